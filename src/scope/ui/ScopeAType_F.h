// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The FFT analysis window of ORVA-A family drives, opened modally from the gain window's
// control panel: its own trigger capture of one or two variables into float arrays, the
// 1024-point transform, the time or frequency view with drag zoom, the step metrics of the
// shown time span. In active mode the control panel moves the motor between its two taught
// points during the capture. The logic lives in CScopeAType; this class shows it.
#include <QDialog>
#include <QImage>
#include <QStringList>
#include <array>

#include "scope/ScopeAType.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QWidget;

namespace orva {

class PlotImageWidget;
class WindowMessageTarget;

class TScopeAType_F : public QDialog {
    Q_OBJECT
  public:
    // `panel`: the gain window's control panel, or null (passive mode only).
    explicit TScopeAType_F(QWidget* parent = nullptr, GainPanelCalls* panel = nullptr);
    ~TScopeAType_F() override;

    // The one way in: builds the window and shows it modally; returns the dialog's result.
    static int runModal(QWidget* parent, GainPanelCalls* panel);

    // Activation: the firmware check and the mode (caption, colour, trigger choice, first
    // message line). False when the drive was refused (the text has been shown).
    bool activate();
    // Start, or Stop while this window's capture runs (Ctrl+F does the same).
    void startStop();
    void setDomain(FftDomain d);
    // The pop-up's "Save to File ...", and the save itself.
    void saveToFile();
    bool saveBitmap(const QString& path);
    void showHelpPage();

    // For tests.
    CScopeAType& core() { return core_; }
    bool activeMode() const { return active_; }
    bool running() const { return core_.running; }
    const QImage& plotImage() const { return image_; }
    QRect plotArea() const;
    QStringList messageLines() const;
    int progressValue() const;
    int progressMaximum() const;
    QString metricsText() const;
    // Plot mouse events in image coordinates.
    void mouseDownAt(QPoint p);
    void mouseUpAt(QPoint p);
    void doubleClickAt();

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

  private:
    void build();
    void onMessage(const WindowMessage& m);
    void lockControls(bool running);
    void refreshMessages();
    void redraw();
    bool closeAllowed();
    bool mouseAllowed() const;

    GainPanelCalls* panel_;
    CScopeAType core_;
    bool active_ = false;
    QImage image_;
    WindowMessageTarget* target_ = nullptr;
    // What the thread held before this window gave it the panel and the GUI hand-over.
    GainPanelCalls* prevPanel_ = nullptr;
    GuiInvoke prevInvoke_;
    bool handedOver_ = false;
    QPoint press_;
    bool pressed_ = false;
    PlotImageWidget* plot_ = nullptr;

    QComboBox* cbxCapture_ = nullptr;
    QComboBox* cbxDomain_ = nullptr;
    QComboBox* cbxTrigger_ = nullptr;
    QLineEdit* edRpm_ = nullptr;
    QLineEdit* edTarget_ = nullptr;
    QCheckBox* cbLongTerm_ = nullptr;
    QPushButton* bbStart_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QListWidget* messages_ = nullptr;
    QLabel* lbMetrics_ = nullptr;
    QWidget* gbAdvanced_ = nullptr;
    QCheckBox* cbAdvanced_ = nullptr;
    std::array<QCheckBox*, 2> cbCh_{};
    std::array<QComboBox*, 2> cbxCh_{};
};

}  // namespace orva
