// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ui/AnalogZero_F.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/State.h"
#include "base/Texts.h"
#include "ui/MainWindowHooks.h"
#include "ui/TranslateCaptions.h"

namespace orva {

namespace {

// Help topic number that the Help button passes to the main window's showHelp.
constexpr int kHelpIdAnalog = 517;

// Looks up message id in kAnalogMsgSection and falls back to the given default text when the
// section has no entry for it.
QString Msg(int id, std::string_view def) {
    return QString::fromStdString(MsgText(kAnalogMsgSection, id, def));
}

// The wiring the note asks for: each analog input shorted to the drive's analog ground, or
// wired to the controller's 0 V output.
class WiringFigure : public QWidget {
  public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return QSize(420, 110); }

  protected:
    // Draws a box with three terminals, rowH apart, and their labels. Each terminal's y is y0 + 20
    // + i * rowH, so with y0 10 and rowH 30 the rows sit at 30, 60 and 90. A small circle at x =
    // x0 + w = 140 marks each terminal.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::WindowText);
        p.setPen(QPen(ink, 1.5));
        const char* inputs[] = {"V-REF (speed)", "T-REF (torque)"};
        const int x0 = 10, w = 130, rowH = 30, y0 = 10;
        p.drawRect(x0, y0, w, 3 * rowH);
        p.drawText(QRect(x0, y0 - 2, w, 14), Qt::AlignCenter, "Drive CN1");
        for (int i = 0; i < 3; ++i) {
            const int y = y0 + 20 + i * rowH;
            p.drawText(QRect(x0 + 6, y - 8, w - 18, 16), Qt::AlignVCenter,
                       i < 2 ? inputs[i] : "GND (0 V)");
            p.drawEllipse(QPointF(x0 + w, y), 3, 3);
        }
        // Both inputs to ground (a short, or the controller's 0 V output).
        const int xs = x0 + w + 60;
        // yg is the ground row, the third terminal, at y 90 with the numbers above.
        const int yg = y0 + 20 + 2 * rowH;
        for (int i = 0; i < 2; ++i) {
            const int y = y0 + 20 + i * rowH;
            // Each input's wire starts 3 px right of its terminal circle, just outside its radius
            // of 3, and runs to the bar at xs = 200.
            p.drawLine(x0 + w + 3, y, xs, y);
        }
        // The vertical bar joins both input wires and the ground wire, so the figure shows both
        // inputs tied to 0 V.
        p.drawLine(xs, y0 + 20, xs, yg);
        p.drawLine(x0 + w + 3, yg, xs, yg);
        // The caption sits right of the bar and spans the rows from the first input down to
        // ground.
        p.drawText(QRect(xs + 10, y0 + 20, 220, 3 * rowH - 20), Qt::AlignLeft | Qt::AlignVCenter,
                   Msg(10, "short, or the controller's 0 V output"));
    }
};

}  // namespace

// Builds the window: the note, the wiring figure, one grid row per input, the status line and
// Help.
TAnalogZero_F::TAnalogZero_F(QWidget* parent) : DriveToolWindow(parent) {
    setObjectName("AnalogZero_F");
    setWindowTitle("Analog input offset zeroing");
    auto* note = new QLabel(
        QString::fromUtf8("Note：Before using this software function, please ensure to short the "
                          "internal circuit first or connect to the 0V output terminal of the "
                          "controller in advance (shown as the figure below)."),
        this);
    note->setObjectName("lbNote");
    note->setWordWrap(true);
    // Offsets are only shown here, never typed, so the fields are read-only. The drive does the
    // zeroing.
    auto makeValue = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(90);
        return e;
    };
    edSpeed_ = makeValue("edSpeed");
    edTorque_ = makeValue("edTorque");
    bbSpeed_ = new QPushButton("Speed", this);
    bbSpeed_->setObjectName("bbSpeed");
    bbTorque_ = new QPushButton("Torque", this);
    bbTorque_->setObjectName("bbTorque");
    stInfo_ = new QLabel(this);
    stInfo_->setObjectName("stInfo");
    auto* help = new QPushButton("Help", this);
    help->setObjectName("BitBtn1");
    // Sets the platform's standard help key as the Help button's shortcut.
    help->setShortcut(QKeySequence::HelpContents);

    auto* grid = new QGridLayout;
    auto* lbSpeed = new QLabel("Speed input offset", this);
    lbSpeed->setObjectName("lbSpeed");
    auto* lbTorque = new QLabel("Torque input offset", this);
    lbTorque->setObjectName("lbTorque");
    auto* mv1 = new QLabel("mV", this);
    mv1->setObjectName("lbmV1");
    auto* mv2 = new QLabel("mV", this);
    mv2->setObjectName("lbmV2");
    grid->addWidget(lbSpeed, 0, 0);
    grid->addWidget(edSpeed_, 0, 1);
    grid->addWidget(mv1, 0, 2);
    grid->addWidget(bbSpeed_, 0, 3);
    grid->addWidget(lbTorque, 1, 0);
    grid->addWidget(edTorque_, 1, 1);
    grid->addWidget(mv2, 1, 2);
    grid->addWidget(bbTorque_, 1, 3);
    // The empty stretching column 4 keeps the four used columns packed to the left.
    grid->setColumnStretch(4, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    auto* figure = new WiringFigure(this);
    figure->setObjectName("imgWiring");
    // Fixing the minimum at the size hint keeps the layout from squeezing the drawing.
    figure->setMinimumSize(figure->sizeHint());
    layout->addWidget(figure);
    layout->addLayout(grid);
    layout->addWidget(stInfo_);
    layout->addStretch();
    layout->addWidget(help, 0, Qt::AlignRight);

    connect(bbSpeed_, &QPushButton::clicked, this, [this] { zero(AnalogInput::Speed); });
    connect(bbTorque_, &QPushButton::clicked, this, [this] { zero(AnalogInput::Torque); });
    connect(help, &QPushButton::clicked, this, [] {
        // The main window hooks may be absent, for example in tests. Help then does nothing.
        if (MainWindowHooks()) MainWindowHooks()->showHelp(kHelpIdAnalog);
    });
    move(10, 10);
}

// The open flag is cleared both here and in closeEvent, so a window destroyed without a close
// event is also counted as closed.
TAnalogZero_F::~TAnalogZero_F() {
    WindowOpen.analogZero = false;
}

void TAnalogZero_F::closeEvent(QCloseEvent* e) {
    WindowOpen.analogZero = false;
    e->accept();
}

void TAnalogZero_F::refreshActivationTexts() {
    TranslateCaptions(this);
    refresh();
}

// Runs on each activation and after each successful zeroing. The zero buttons are usable only
// after an Ok read; any other result clears both fields. Only ReadFailed raises a message. The
// message goes through message(), so closing the box is not taken as a fresh activation that would
// read and fail again.
void TAnalogZero_F::refresh() {
    AnalogOffsets off;
    const AnalogReadResult r = ReadAnalogOffsets(off);
    const bool ok = r == AnalogReadResult::Ok;
    bbSpeed_->setEnabled(ok);
    bbTorque_->setEnabled(ok);
    if (ok) {
        edSpeed_->setText(QString::number(off.speedMv));
        edTorque_->setText(QString::number(off.torqueMv));
    } else {
        edSpeed_->clear();
        edTorque_->clear();
    }
    if (r == AnalogReadResult::ReadFailed) message(QString::fromStdString(ErrMsg.get()));
}

// The button's own caption prefixes the result, giving for example "Speed Zeroing Fail!". On
// success the offsets are read again, so the fields show the values the drive now holds.
void TAnalogZero_F::zero(AnalogInput input) {
    QPushButton* button = input == AnalogInput::Speed ? bbSpeed_ : bbTorque_;
    stInfo_->clear();
    if (!ZeroAnalogInput(input)) {
        stInfo_->setText(button->text() + " " + Msg(2, "Zeroing Fail!"));
        message(QString::fromStdString(ErrMsg.get()));
        return;
    }
    stInfo_->setText(button->text() + " " +
                     Msg(3, input == AnalogInput::Speed ? "Zeroing Success!" : "Success!"));
    refresh();
}

}  // namespace orva
