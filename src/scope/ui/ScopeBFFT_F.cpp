// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/ui/ScopeBFFT_F.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "base/State.h"
#include "base/Texts.h"
#include "scope/render/FftRender.h"
#include "scope/render/ScopeRender.h"
#include "scope/ui/PlotImageWidget.h"
#include "ui/DialogHooks.h"

namespace orva {

namespace {
// `kLeft` is the left edge of the plotting area inside the image. `plotArea` also leaves 50 pixels
// free at the bottom.
constexpr int kLeft = 40;     // plot left margin
constexpr int kImageW = 640;  // the plot's first size; it follows the dialog
constexpr int kImageH = 400;
// The starting size of the dialog adds this height and 40 pixels for the bottom row to the image
// size.
constexpr int kToolH = 40;  // the tool bar above the image
const char* const kSection = "ScopeBFFT_F";
}  // namespace

TScopeBFFT_F::TScopeBFFT_F(QWidget* parent) : QDialog(parent) {
    setObjectName("ScopeBFFT_F");
    setWindowTitle("FFT");
    // The tool bar, the plot taking the room the dialog has, the factor and OK below.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(2);
    auto* bar = new QToolBar(this);
    bar->setFixedHeight(kToolH);
    layout->addWidget(bar);
    // `key` is the message number looked up in section `kSection`; `hint` is the text used when no
    // message is found.
    struct Tool {
        const char* name;
        const char* text;
        int key;
        const char* hint;
        void (TScopeBFFT_F::*fn)();
    };
    const Tool tools[] = {
        {"tbShowALL",    "All",      103, "Show All Screen", &TScopeBFFT_F::showAll   },
        {"tbZoomIn",     "Zoom In",  104, "Zoom in",         &TScopeBFFT_F::zoomIn    },
        {"tbZoomOut",    "Zoom Out", 105, "Zoom out",        &TScopeBFFT_F::zoomOut   },
        {"tbPrevious",   "Previous", 106, "Privous Screen",  &TScopeBFFT_F::previous  },
        {"tbShiftLeft",  "<<",       107, "Shift Left",      &TScopeBFFT_F::shiftLeft },
        {"tbShiftRight", ">>",       108, "Shift Right",     &TScopeBFFT_F::shiftRight},
        {"tbShiftUp",    "Up",       109, "Shift Up",        &TScopeBFFT_F::shiftUp   },
        {"tbShiftDown",  "Down",     110, "Shift Down",      &TScopeBFFT_F::shiftDown },
    };
    for (const Tool& t : tools) {
        auto* b = new QToolButton(bar);
        b->setObjectName(t.name);
        b->setText(t.text);
        b->setToolTip(QString::fromStdString(MsgText(kSection, t.key, t.hint)));
        connect(b, &QToolButton::clicked, this, t.fn);
        bar->addWidget(b);
        // Previous is still created and connected but hidden, so it never appears on the bar.
        if (std::string_view(t.name) == "tbPrevious") b->hide();
    }
    image_ = QImage(kImageW, kImageH, QImage::Format_RGB32);
    image_.fill(Qt::black);
    plot_ = new PlotImageWidget(this, image_, QSize(kImageW / 2, kImageH / 2));
    plot_->setObjectName("imgFFT");
    // `FitImage` returns true when it resized the image, and only then is the plot drawn again.
    plot_->resized = [this] {
        if (plot_->FitImage(image_)) redraw();
    };
    // A press only records where it happened. `dragTo`, called on release, decides whether it was
    // a zoom.
    plot_->pressed = [this](QPoint p) {
        press_ = p;
        pressed_ = true;
    };
    plot_->released = [this](QPoint p) { dragTo(p); };
    // Clearing `pressed_` stops the release that comes with a double click from ending a drag
    // zoom.
    plot_->doubleClicked = [this] {
        pressed_ = false;
        showAll();
    };
    layout->addWidget(plot_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(4, 0, 10, 0);
    lbFactor_ = new QLabel(this);
    lbFactor_->setObjectName("lbFactor");
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("bbOK");
    ok->setMinimumWidth(80);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(lbFactor_, 1);
    bottom->addWidget(ok);
    layout->addLayout(bottom);
    resize(kImageW, kImageH + kToolH + 40);
}

bool TScopeBFFT_F::Prepare(int n) {
    return PrepareFftDialog(d_, n);
}

void TScopeBFFT_F::Fill(CQueue_Short* ch1, CQueue_Short* ch2, int fromTail) {
    FillFftDialog(d_, ch1, ch2, fromTail);
}

void TScopeBFFT_F::SetNames(const std::string& ch1, const std::string& ch2) {
    names_ = {ch1, ch2};
}

// The history is cleared because views from earlier data do not fit the new spectrum. The view
// starts at all bins, 0 to N/2 − 1; for N = 1024 that is bins 0 to 511.
void TScopeBFFT_F::Compute() {
    history_.Clear();
    ComputeFftDialog(d_);
    view_.first = 0;
    view_.last = d_.N / 2 - 1;
    findRange();
    lbFactor_->setText("Vertical factor: " + QString::number(d_.verticalFactor, 'g', 6));
    setWindowTitle("FFT : " + QString::number(d_.N) + " Pts.");
    redraw();
}

void TScopeBFFT_F::findRange() {
    // Both spectra always count toward the vertical range.
    const bool used[2] = {true, true};
    const ValueRange r =
        FindRange(d_.magnitude[0].data(), d_.magnitude[1].data(), used, view_.first, view_.last);
    view_.top = r.top;
    view_.bottom = r.bottom;
    LimitView(view_, d_.N);
}

// Uses the image's device-independent size, so the area is in the same logical coordinates as
// mouse positions on high-DPI screens.
QRect TScopeBFFT_F::plotArea() const {
    const QSize size = image_.deviceIndependentSize().toSize();
    return QRect(kLeft, 0, size.width() - kLeft, size.height() - 50);
}

void TScopeBFFT_F::redraw() {
    FftPlot p;
    p.area = plotArea();
    p.background = QColor(0, 0, 128);
    // With fewer than 4 points, `p.data` is left at its default and no magnitudes are passed to
    // the drawing.
    if (d_.N >= 4) p.data = {d_.magnitude[0].data(), d_.magnitude[1].data()};
    p.names = {QString::fromStdString(names_[0]), QString::fromStdString(names_[1])};
    p.view = view_;
    p.xUnit = DialogBinHz(d_.N);
    DrawFftPlot(image_, p);
    update();
}

// Saves the current view before a change. Top and bottom map to `nMax` and `nMin` as rounded
// thousandths, so 2.3456 is stored as 2346 and comes back as 2.346 in `previous`.
void TScopeBFFT_F::push() {
    // The range is kept in thousandths in the integer history.
    history_.Push(ViewWindow{view_.first, static_cast<int32_t>(std::lround(view_.top * 1000)),
                             view_.last, static_cast<int32_t>(std::lround(view_.bottom * 1000))});
}

void TScopeBFFT_F::showAll() {
    push();
    view_.first = 0;
    view_.last = d_.N / 2 - 1;
    findRange();
    redraw();
}
void TScopeBFFT_F::zoomIn() {
    push();
    ZoomIn(view_, d_.N);
    redraw();
}
void TScopeBFFT_F::zoomOut() {
    push();
    ZoomOut(view_, d_.N);
    redraw();
}
// Shifts do not push the view onto the history. When a shift fails, a message is shown and the
// plot is still redrawn.
void TScopeBFFT_F::shiftLeft() {
    if (!ShiftLeft(view_, d_.N))
        ParaShow(this, QString::fromStdString(MsgText(kSection, 120, "Out of boundaries!")));
    redraw();
}
void TScopeBFFT_F::shiftRight() {
    if (!ShiftRight(view_, d_.N))
        ParaShow(this, QString::fromStdString(MsgText(kSection, 120, "Out of boundaries!")));
    redraw();
}
void TScopeBFFT_F::shiftUp() {
    ShiftUp(view_);
    redraw();
}
void TScopeBFFT_F::shiftDown() {
    ShiftDown(view_);
    redraw();
}
// With an empty history nothing changes. A restored view is limited again to the current N.
void TScopeBFFT_F::previous() {
    if (const auto v = history_.Pop()) {
        view_ = FftView{v->nStart, v->nEnd, v->nMax / 1000.0, v->nMin / 1000.0};
        LimitView(view_, d_.N);
        redraw();
    }
}

bool TScopeBFFT_F::saveBitmap(const QString& path) {
    if (!SavePlotImage(image_, path)) {
        ParaShow(this, QString::fromStdString(ErrMsg.get()));
        return false;
    }
    return true;
}

// A drag is handled once per press. The view is pushed only when DragZoomView returns a new view,
// so the history holds the view from before the zoom.
void TScopeBFFT_F::dragTo(QPoint at) {
    if (!pressed_) return;
    pressed_ = false;
    const QRect a = plotArea();
    const auto n = DragZoomView(view_, press_.x(), press_.y(), at.x(), at.y(), a.left(), a.width(),
                                a.height(), d_.N);
    if (!n) return;
    push();
    view_ = *n;
    redraw();
}

// A local menu with a single entry; `exec` blocks until it closes and returns the chosen action.
void TScopeBFFT_F::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    QAction* save = menu.addAction("Save As BMP File (*.bmp)");
    if (menu.exec(e->globalPos()) == save) saveAsBmp();
}

void TScopeBFFT_F::saveAsBmp() {
    QString path = ParaChooseFile(this, "Write BMP file", "Bitmap (*.bmp)", true);
    if (path.isEmpty()) return;
    if (!path.endsWith(".bmp", Qt::CaseInsensitive)) path += ".bmp";
    if (!ParaMayOverwrite(this, path, "Write BMP file", "File already Existed ! Overwrite ?"))
        return;
    saveBitmap(path);
}

}  // namespace orva
