// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The data scope window: scope type and channel choices, Run/Stop of the acquisition thread,
// the plot (live while a capture runs, then navigated), readouts, open, save, exports and
// print. The logic lives in CScopeSession and the view functions; this class shows them.
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>

#include "scope/ScopeSession.h"
#include "scope/render/ScopeRender.h"

class QAction;
class QCheckBox;
class QHBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QSlider;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace orva {

class WindowMessageTarget;
class ScopePlotWidget;

class TScopeALL_F : public QWidget {
    Q_OBJECT
  public:
    explicit TScopeALL_F(QWidget* parent = nullptr);
    ~TScopeALL_F() override;

    // False when creation failed (the window has shown why and closes itself).
    bool created() const { return created_; }

    // Commands (tool bar, keys, menus).
    void run();
    void showAll();
    void zoomIn();
    void zoomOut();
    void previous();
    void previousFromCaption(const QString& caption);
    void shiftLeft();
    void shiftRight();
    void shiftUp();
    void shiftDown();
    void clearScope();
    void toggleScreen();
    void openFile();
    bool openScpFile(const QString& path);
    // File > Open of the main window hands a scope file here.
    Q_INVOKABLE void openFileByName(const QString& path);
    void saveFile();
    bool saveAs(const QString& path);
    void print(bool preview);
    void printScreen() { print(false); }
    void chooseType(int item);
    void showStopDialog();
    void toggleDataInformation();
    void toggleShaking();
    void showHelpPage();
    // The FFT dialog over samples start..end of channels 1 and 2 (a drag with the FFT box).
    void openFft(int start, int end);
    Q_INVOKABLE void refreshActivationTexts();

    // Plot mouse events in image coordinates (the plot widget forwards them).
    void mouseDown(QPoint p);
    void mouseMove(QPoint p, bool buttonHeld);
    void mouseUp(QPoint p);
    void doubleClick(QPoint p);
    // The wheel: `steps` notches (positive: in) on the time axis about the sample under the
    // mouse, on the value axis with `values` (Ctrl held). The middle button pans.
    void wheelZoom(QPoint p, int steps, bool values);
    void panBegin(QPoint p);
    void panMove(QPoint p);
    void panEnd();
    // The plot image follows the plot widget's size and device pixel ratio, and is drawn
    // again when either changed.
    void fitPlot();

    // For tests and the plot widget.
    CScopeSession& session() { return session_; }
    const QImage& plotImage() const { return image_; }
    QImage& plotImage() { return image_; }
    bool running() const { return running_; }
    QRect rubberBand() const { return rubber_; }
    int progressValue() const;
    int progressMaximum() const;
    QStringList messageLines() const;
    QString readout(const char* name) const;
    // The bit boxes of channel 1 or 2: shown, and which are lit (yellow).
    bool bitPanelShown(int k) const;
    QString bitPanelTitle(int k) const;
    int litBits(int k) const;
    // The Data information page's step metrics of the chosen channel over the shown span.
    QString stepMetricsText() const;
    // The live timer's pending sample count (drawn on its next tick).
    int pendingSamples() const { return pending_; }
    // Draws what is pending now (what the timer does).
    void drawPending();

    const ScopeColors& colors() const { return colors_; }

    QSize sizeHint() const override { return QSize(1100, 640); }

  signals:
    // A drag with the FFT box checked: the span start..end of channels 1 and 2.
    void fftSpanChosen(int start, int end);

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    // The window's texts of the caption and message files.
    static QString caption(const char* name, const char* def);
    static QString msg(int key, const char* def);

    // The layout, part by part.
    void build();
    void buildToolBar(QVBoxLayout* top);
    QHBoxLayout* buildReadouts();
    void buildTypeChoice(QVBoxLayout* side);
    void buildChannels(QVBoxLayout* side);
    void buildTrigger(QVBoxLayout* side);
    void buildRunPanel(QVBoxLayout* side);
    QWidget* buildInfoPanel();
    void buildPlotMenu();
    QToolButton* addTool(QWidget* bar, const char* name, const QString& text,
                         const QKeySequence& key, void (TScopeALL_F::*slot)());
    void onMessage(const WindowMessage& m);
    void applyType();
    void fillChannelLists();
    void setIdleControls();
    void setRunningControls();
    void redraw();
    void redrawEmpty();
    // While Data information is shown: a row of the view computation for the main window's
    // scope grid and, with "Check SCP Buffer" ticked, the checked buffers.
    void diagnose(const char* event, int markerX = -1);
    void refreshReadouts();
    void refreshRelative();
    void refreshPreviousMenu();
    void refreshSampleTime();
    void refreshStopLabels();
    void refreshBitPanels();
    void refreshStepMetrics();
    void colourBits(int k, int16_t value);
    void pickColour(int which);
    bool viewAllowed() const;
    void viewMoved(ViewMove m);
    void tell(const QString& text);
    void syncChannelsFromSession();
    QString titleBase() const;
    // The channel lists' variables in the current language (the choices stay).
    void refreshChannelCaptions();
    // The run button's caption: "Run", or "Stop" while a capture runs.
    static QString runCaption(bool running);

    CScopeSession session_;
    QImage image_;
    ScopeColors colors_;
    LiveDrawer live_;
    WindowMessageTarget* target_ = nullptr;
    QTimer* liveTimer_ = nullptr;
    int pending_ = 0;
    bool running_ = false;
    bool created_ = false;
    QString title_;
    QPoint press_;
    bool pressed_ = false;
    QRect rubber_;
    bool panning_ = false;
    bool panPushed_ = false;
    QPoint panPress_;
    ViewWindow panFrom_;
    std::array<int16_t, 3> reference_{};

    ScopePlotWidget* plot_ = nullptr;
    QComboBox* cbxType_ = nullptr;
    QRadioButton* rbContinue_ = nullptr;
    QRadioButton* rbTrigger_ = nullptr;
    std::array<QCheckBox*, 3> cbCh_{};
    std::array<QComboBox*, 3> cbxCh_{};
    std::array<QLabel*, 3> lbValue_{};
    std::array<QLabel*, 3> lbRelative_{};
    std::array<QToolButton*, 3> paCh_{};
    QCheckBox* cbHighBaud_ = nullptr;
    QCheckBox* cbFFT_ = nullptr;
    QCheckBox* cbLongTerm_ = nullptr;
    QCheckBox* cbCheckBuffer_ = nullptr;
    QLineEdit* edDivider_ = nullptr;
    QSlider* tbDivider_ = nullptr;
    QComboBox* cbxTrigger_ = nullptr;
    QLineEdit* edRpm_ = nullptr;
    QLineEdit* edNote_ = nullptr;
    QLineEdit* edStep_ = nullptr;
    QLabel* lbSampleTime_ = nullptr;
    QLabel* lbTime_ = nullptr;
    QLabel* lbInterval_ = nullptr;
    QLabel* lbDevice_ = nullptr;
    QLabel* lbState_ = nullptr;
    QLabel* lbStatus_ = nullptr;
    QLabel* lbStop1_ = nullptr;
    QLabel* lbStop2_ = nullptr;
    QToolButton* bbRun_ = nullptr;
    QToolButton* tbSecBuff_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QListWidget* messages_ = nullptr;
    QWidget* triggerGroup_ = nullptr;
    QWidget* infoPanel_ = nullptr;
    QPlainTextEdit* infoMemo_ = nullptr;
    QComboBox* cbxMetricsCh_ = nullptr;
    QLineEdit* edMetricsTarget_ = nullptr;
    QLabel* lbStepMetrics_ = nullptr;
    QMenu* previousMenu_ = nullptr;
    // DI/DO bit boxes of channels 1 and 2 (type 101, the DI or DO status variables).
    std::array<QWidget*, 2> bitPanel_{};
    std::array<QLabel*, 2> bitTitle_{};
    std::array<std::array<QLabel*, 6>, 2> bits_{};
    QMenu* popup_ = nullptr;

    // Stop condition (shown only).
    int stopChannel_ = 0;
    int stopOp_ = 0;
    double stopValue_ = 0;
    int stopMs_ = 0;
};

}  // namespace orva
