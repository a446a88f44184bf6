// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parameter setup wizard: the drive's parameters by control mode instead of by number.
// Reads the set from the drive or a .par file through the parameter thread (the same session
// as the list editor), shows the pages the chosen mode needs, checks every shown field and
// writes the marked parameters to the drive or saves the set as a .par file. The rules live in
// tools/ParaWizard.h; this window only shows them.
#include <QDialog>
#include <QPixmap>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "params/ParaDb.h"
#include "params/ParaModel.h"
#include "params/ParaSession.h"
#include "tools/ParaWizard.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;

namespace orva {

class CParaThread;
class WindowMessageTarget;

// The pulse command type: six pictures with radio buttons (codes 0, 1, 2 and 100, 101, 102).
class TParaWizardInput_F : public QDialog {
    Q_OBJECT
  public:
    TParaWizardInput_F(QWidget* parent, int code);
    int code() const;
    void choose(int code);

  private:
    QButtonGroup* group_ = nullptr;
};

// The picture of a pulse type code: icons/Positive-AB.jpg ... when installed, else our own
// diagram (icons/Positive-AB.svg ...); and its two labels.
QPixmap PulseTypePixmap(int code);
QString PulseLogicText(int code);
QString PulseTypeText(int code);

class TParaWizard_F : public QWidget, private ParaSessionObserver {
    Q_OBJECT
  public:
    explicit TParaWizard_F(QWidget* parent = nullptr);
    ~TParaWizard_F() override;

    // Tool-bar actions.
    void readFromDrive();
    void openFile();
    void openParFile(const QString& path);
    void saveFile();
    void writeToDrive();
    void showHelpPage();
    void choosePulseType();
    // Selects a control mode in the list (the list's own change: pages laid out, fields refilled).
    bool selectMode(int mode);
    // The texts the caption walk does not reach (the written-values headers), after a language
    // change.
    Q_INVOKABLE void refreshActivationTexts() { refreshHeaders(); }

    // State for tests.
    bool loaded() const { return loaded_; }
    bool busy() const;
    PARA_CLASS& workPara() { return *set_; }
    WizardForm form() const;
    QLineEdit* edit(const std::string& name) const;
    QTabWidget* pages() const { return tabs_; }
    bool pageShown(WizardPage page) const;
    QComboBox* modeList() const { return cbCtlMode_; }
    const std::string& writeLog() const { return writeLog_; }
    QTableWidget* writtenStatus() const { return sgWrittenStatus_; }

    QSize sizeHint() const override { return QSize(900, 640); }

  protected:
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    // ParaSessionObserver
    void SizesKnown() override;
    void GroupStarted(int count) override;
    void ConfShown(int g, int index) override;
    void ValueShown(int g, int index, const PARA_ITEM& item) override;
    void Written(int g, int index) override;
    void Failed(const std::string& text, int64_t how) override;
    void Done(int64_t message) override;
    void Idle(bool followUp) override;

    void buildToolBar(QVBoxLayout* lay);
    void buildPages();
    void buildGeneral();
    void buildPosition();
    void buildSpeed();
    void buildTorque();
    void buildPr();
    QLineEdit* addField(QFormLayout* form, const std::string& name);
    QCheckBox* addSwitch(QFormLayout* form, const char* objectName, const QString& text);
    bool startLoad(const ParaLoadPlan& plan, bool fromFile, const std::string& file);
    bool begin(int32_t command, int followUp);
    void setBusy(bool on);
    void step();
    void loadDone();
    void hidePages();
    void layoutPages(int mode);
    void showForm(const WizardForm& f);
    void updateGear();
    void updateSwitchEdits();
    void showPulseType(int code);
    void refreshHeaders();
    void toggleDiagnostics();
    int32_t wizardDevice() const;
    CParaThread& thr();

    QTabWidget* tabs_ = nullptr;
    QComboBox* cbCtlMode_ = nullptr;
    QAction* modeAction_ = nullptr;  // the list's place in the tool bar (hides it)
    QLabel* lbInfo1_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QCheckBox* cbShowWrittenVals_ = nullptr;
    std::vector<QAction*> tools_;
    std::map<std::string, QLineEdit*> edits_;
    std::map<std::string, QLabel*> ranges_;
    std::map<std::string, QLabel*> captions_;
    std::vector<QComboBox*> di_, do_;
    std::vector<QRadioButton*> diA_, diB_, doA_, doB_;
    QRadioButton* rbCW_ = nullptr;
    QRadioButton* rbCCW_ = nullptr;
    QCheckBox* cbEncoderNegative_ = nullptr;
    QComboBox* cbxMonitor_ = nullptr;
    QRadioButton* rbP146Y0_ = nullptr;
    QRadioButton* rbP146Y1_ = nullptr;
    QLabel* lbP146Range_ = nullptr;
    QLabel* image12_ = nullptr;
    QLabel* lbLogic_ = nullptr;
    QLabel* lbPulse_ = nullptr;
    QComboBox* rgP100Y_ = nullptr;
    QGroupBox* gbGR_ = nullptr;
    std::map<std::string, QLabel*> gearRatios_;
    QLabel* lbGearError_ = nullptr;
    std::map<std::string, QCheckBox*> switches_;
    std::map<std::string, std::vector<std::string>> switchEdits_;
    std::map<std::string, QWidget*> panels_;  // the switch panels by switch name
    QGroupBox* gbTorqueShared_ = nullptr;
    std::map<WizardPage, QWidget*> pageWidgets_;
    std::map<WizardPage, QVBoxLayout*> pageLayouts_;
    QLabel* stSinSR0_ = nullptr;
    QLabel* stTinTR0_ = nullptr;
    QTableWidget* sgWrittenStatus_ = nullptr;
    QWidget* tsWrittenStatus_ = nullptr;
    QPlainTextEdit* diagValues_ = nullptr;
    QPlainTextEdit* diagReport_ = nullptr;
    WindowMessageTarget* target_ = nullptr;

    std::unique_ptr<PARA_CLASS> set_;
    ConfigDatabase db_;
    ParaSession session_{thr(), db_};
    MDL_INF mdl_;
    std::map<std::pair<int, int>, int32_t> original_;  // values as loaded
    std::string writeLog_;
    std::string fileName_;
    int pulseType_ = 0;
    int followUp_ = kFuNothing;
    bool fromFile_ = false;
    bool loaded_ = false;
    bool running_ = false;
    bool diagnostics_ = false;
    int lang_ = 0;
};

}  // namespace orva
