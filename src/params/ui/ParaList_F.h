// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parameter list editor: one tab and grid per group of the working set, read, write,
// compare, convert, configuration, open and save, driven through the parameter thread.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/MessageTarget.h"
#include "params/ParaDb.h"
#include "params/ParaModel.h"
#include "params/ParaSession.h"

class QAction;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;
class QToolBar;

namespace orva {

class CParaThread;
class ParaGridModel;
class WindowMessageTarget;

class TParaList_F : public QWidget, private ParaSessionObserver {
    Q_OBJECT
  public:
    explicit TParaList_F(QWidget* parent = nullptr);
    ~TParaList_F() override;

    // Tool-bar actions.
    void readParameters();
    void writeParameters();
    void compareParameters();
    void convertParameters();
    void configDialog();
    void openFile();
    void openParFile(const QString& path);
    void saveFile();
    // Word, Excel and text lists: import (header first, then the values) and print.
    void openDocFile(const QString& path);
    void printParameters(bool differencesOnly);
    // File/Open of the main window: a .par file or a list, by extension.
    Q_INVOKABLE void openFileByName(const QString& path);
    void modelInfo();
    void stopThread();
    void showHelpPage();
    void reloadSampleConfig();
    void replaceThread();
    void dumpSets();

    // Editing a value cell (row = record index): Enter writes at once, else marks "*".
    void applyEntry(int group, int row, const QString& text, bool writeNow);
    // Selecting a Code cell: re-read that parameter.
    void rereadParameter(int group, int row);

    // State for tests and the other windows.
    PARA_CLASS& workPara() { return *workPara_; }
    const MDL_INF& modelInformation() const { return mdlInf_; }
    bool loaded() const { return loaded_; }
    bool editorEnabled() const { return enabled_; }
    bool busy() const;
    QString savedState() const;
    ParaGridModel* groupModel(int g) const;
    ParaGridModel* compareModel() const { return cmpModel_; }
    QTableView* groupView(int g) const;
    QTabWidget* tabs() const { return tabs_; }
    const std::vector<std::string>& logLines() const { return log_; }
    ConfigDatabase& database() { return db_; }

    QSize sizeHint() const override { return QSize(1000, 600); }

  protected:
    void changeEvent(QEvent* e) override;

  private:
    // False (and the reason shown) while the scope runs or no parameters are loaded.
    bool loadedAndScopeIdle();
    void saveDocFile(const QString& path);
    void buildToolBar();
    QAction* addTool(const char* name, const QString& hint, const QString& text);
    bool startCommand(int32_t cmd);
    void setEditorEnabled(bool on);
    void resetWorkPara(const DEV_INF& dev, bool fake, int32_t nGpLimit);
    // Starts loading a file the plan describes (or shows why it cannot be loaded).
    void startLoad(const ParaLoadPlan& plan, const std::string& file);
    void deleteTabs();
    void addGroupTab(int count);
    void selectGroupTab(int g);
    void scrollAllTop();
    void log(const std::string& line);
    void showPanel();
    QString description(int g, int no) const;
    QStringList headerTexts() const;
    void loadDone();
    void commParamWritten(int64_t lParam);

    // What the session shows (ParaSessionObserver).
    void CommandStarted(int32_t command) override;
    void GroupStarted(int count) override;
    void ConfShown(int g, int index) override;
    void ValueShown(int g, int index, const PARA_ITEM& item) override;
    void Written(int g, int index) override;
    void CommParamWritten(int64_t lParam) override;
    void ModelCompared(const MDL_INF& drive) override;
    void Compared(int g, int index, bool differs) override;
    void Failed(const std::string& text, int64_t how) override;
    void Done(int64_t message) override;
    void Idle(bool followUp) override;
    bool identify(DEV_INF& drv);
    bool startConversion(const DEV_INF& target, int followUp);
    void setCaptionText(const QString& tail);
    CParaThread& thr();

    QToolBar* toolBar_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QLabel* lblSaved_ = nullptr;
    QLineEdit* edtVersion_ = nullptr;  // replaces the version of an opened .par when shown
    std::vector<ParaGridModel*> models_;
    std::vector<QTableView*> views_;
    ParaGridModel* cmpModel_ = nullptr;
    QWidget* cmpPage_ = nullptr;
    WindowMessageTarget* target_ = nullptr;

    std::unique_ptr<PARA_CLASS> workPara_;
    std::unique_ptr<PARA_CLASS> oldWorkPara_;
    ConfigDatabase db_;
    // The one conversation with the parameter thread (declared after db_, which it uses).
    ParaSession session_{thr(), db_};
    MDL_INF mdlInf_;
    std::vector<std::string> log_;
    std::string fileName_;  // saved-state: empty = "No Saved !"

    bool loaded_ = false;
    bool enabled_ = true;
    bool showCfgMsg_ = false;
    bool firstReadShown_ = false;
    int followUp_ = 8;
    int lang_ = 0;
};

}  // namespace orva
