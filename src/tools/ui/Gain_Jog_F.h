// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TGain_Jog_F: the gain tuning window. Off-line gain computation beside the drive's own gains
// ("In Drive"), upload, import and download with a read-back check, and an ORVA-B drive's
// on-line auto-tuning. The drive work lives in tools/GainTuning.h and tools/GainCompute.h.
#include <QDialog>
#include <array>
#include <functional>

#include "tools/GainTuning.h"
#include "tools/ui/DriveToolWindow.h"
#include "tools/ui/GainPanelHost.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class QTimer;

namespace orva {
class GainPanelBox;
}

namespace orva {

// The window's Yes/No questions ("Download to Drive?", "Motor will Run,Are you Ready ?" and
// the manual-mode warning): Yes = true. Null restores the real boxes; tests answer here.
using GainQuestionFn = std::function<bool(QWidget* parent, const QString& text)>;
void SetGainQuestionHook(GainQuestionFn fn);

// The warning shown while a download finds the drive in an auto-tuning mode.
class TGainMsg_F : public QDialog {
    Q_OBJECT
  public:
    explicit TGainMsg_F(QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* e) override;
};

class TGain_Jog_F : public DriveToolWindow, public GainPanelHost {
    Q_OBJECT
  public:
    explicit TGain_Jog_F(QWidget* parent = nullptr);
    ~TGain_Jog_F() override;

    void refreshActivationTexts() override;

    // The handlers (tests call them as the buttons do).
    void compute();
    void upload();
    void import();
    void download();
    void writeNow();
    // One tick of tmrWaitTuneOK.
    void tuneTick();
    bool tuning() const { return tuning_.running(); }

    // GainPanelHost
    int machineTypeIndex() const override;
    void selectMachineType(int index) override;
    void setMachineTypeLocked(bool locked) override;
    void selectMotorRow(int row) override;
    bool computeGainsWith(const QString& inertiaRatio, int bandwidth) override;

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    // The layout, part by part.
    QWidget* buildOffLinePage();
    QWidget* buildOnLinePage();
    void buildGainColumns();
    void showFftAnalysis() override;
    // Closes the control panel (restoring the drive) before the window goes.
    void closeControlPanel();

    void adaptToMachineType();
    void pageChanged(int page);
    void assignBandwidth(bool byP2_31);
    void refreshComputeCaption();
    void showInDrive(int machine, const tools::GainValues& v);
    void toggleColour(QGroupBox* box, bool& red);
    void startTuning();
    void endTuning(tools::CAutoTuning::Outcome outcome, const QString& error);
    tools::TuningRequest tuningRequest() const;
    bool offLinePage() const;

    QComboBox* cbMacType_ = nullptr;
    QComboBox* cbMotorType_ = nullptr;
    QTabWidget* pgctlMethod_ = nullptr;
    QLineEdit* edBW_ = nullptr;
    QLineEdit* edJ_Ratio_ = nullptr;
    QComboBox* cbxRigid_ = nullptr;
    QLabel* st_r_max_ = nullptr;
    QCheckBox* ckAssignBW0_ = nullptr;
    QCheckBox* ckAssignBW_ = nullptr;
    QComboBox* cbxP2_31_ = nullptr;
    QGroupBox* gbP2_32_ = nullptr;
    QRadioButton* rbX1_ = nullptr;
    QRadioButton* rbX2_ = nullptr;
    QLineEdit* edTurn_ = nullptr;
    QLineEdit* edFreq_ = nullptr;
    QLineEdit* edTime_ = nullptr;
    QPushButton* bbWriteNow_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* bbCompute_ = nullptr;
    QGroupBox* gbInDrive_ = nullptr;
    QGroupBox* gbCalc_ = nullptr;
    std::array<QLabel*, tools::kGainSlots> stC_{};    // "In Drive" texts by slot
    std::array<QLineEdit*, tools::kGainSlots> ed_{};  // "Calculation" edits by slot
    QLabel* stBW_ = nullptr;
    QLabel* lbP1_37Unit_ = nullptr;
    QPlainTextEdit* memo1_ = nullptr;
    // Where the control panel goes; hidden while it holds nothing.
    QScrollArea* scroll_ = nullptr;  // the window's content scrolls sideways when narrow
    QWidget* content_ = nullptr;
    QWidget* panelArea_ = nullptr;
    GainPanelBox* panel_ = nullptr;  // the control panel, inside panelArea_
    QTimer* tmrWaitTuneOK_ = nullptr;

    // Entries 0-11 "In Drive", 12-23 the values to download.
    std::array<int16_t, 2 * tools::kGainSlots> gainTable_{};
    tools::CAutoTuning tuning_;
    bool calcRed_ = false;
    bool inDriveRed_ = false;
};

}  // namespace orva
