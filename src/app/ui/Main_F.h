// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: MDI frame with the menu, two tool bars, the status bar, the project panel
// with the hidden debug panel, and the hub that opens the tool windows, the resident dialogs
// and help.
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

#include "app/ui/About_F.h"
#include "app/ui/Help_F.h"
#include "app/ui/MainGod_F.h"
#include "ui/MainWindowHooks.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QTimer;
class QToolButton;
class QWidget;

namespace orva {

class TSetting_F;

class TAppBackgroundThread;
class TStatusBar;

// The tool windows the main window opens as single MDI children.
enum class ToolWindow {
    Scope,
    GainJog,
    Dio,
    Monitor,
    AnalogZero,
    SysInf,
    Alarm,
    ParaList,
    ParaWizard,
    ConfTool,
    CaptionTool
};

class TMain_F : public QMainWindow, public MainWindowHooksIface {
    Q_OBJECT
  public:
    // Runs the main window's start-up steps (caption walk, hints, background thread, project
    // panel); the settings files must be open and the start-up settings loaded.
    explicit TMain_F(QWidget* parent = nullptr);
    ~TMain_F() override;

    // Creates the resident dialogs; the first settings dialog waits for them.
    void createResidentWindows();
    // The settings window, for start-up options.
    TSetting_F* settingWindow() const;
    // Arms the 100 ms timer that opens the settings dialog once.
    void startFirstSettingsTimer();
    // The desktop asks the program to end (SIGTERM, SIGINT, SIGHUP): open dialogs are
    // cancelled, every tool window closes (captures and threads stop, panels restore the
    // drive) and the event loop ends with 128 + sig. Unlike closing, nothing can refuse.
    void endOnSignal(int sig);

    // A tool window's factory: enables its menu entry and button. Without one, the entry
    // stays disabled.
    using ToolFactory = std::function<QWidget*(TMain_F*)>;
    void setToolFactory(ToolWindow tool, ToolFactory factory);
    // Shows the existing window or creates it; null when the tool is not available.
    QWidget* openToolWindow(ToolWindow tool);

    // Menu actions.
    // File/Open: the file dialog with filter `filter` (0 all, 1 parameter, 2 scope) preselected.
    void openFileDialog(int filter);
    // Hands a file to the window its extension names (it opens or shows that window); false
    // when no window takes it. The window receives it through its openFileByName(QString).
    bool openFileByName(const QString& path);
    void openSettingsDialog(int tab = -1);
    void setLanguage(int lang);
    void showMaintenanceDialog();
    void toggleDebugPanel();
    void setProjectPanelVisible(bool on) override;
    void showHelpAddress(const QString& address) override;
    void showTopicHelp();
    void showParameterHelp();
    void openSupportPage();
    void startFlashProgram(bool keypad);
    void setToolHints();

    // MainWindowHooksIface
    void setDeviceCaption(const QString& typeName) override;
    void setStatusPanel(int panel, const QString& text) override;
    void languageChanged() override;
    void deviceConfirmed(int32_t identityCode) override;
    void releaseGainControlPanel() override;
    void showHelp(int helpId) override;
    QWidget* mainWidget() override { return this; }

    // For tests and the debug panel.
    TStatusBar* statusBarApp() const { return statusBar_; }
    QMdiArea* mdiArea() const { return mdi_; }
    TAppBackgroundThread* backgroundThread() const { return bgThread_.get(); }
    THelp_F* helpWindow() const { return help_; }
    TMainGod_F* maintenanceDialog() const { return god_; }
    QWidget* settingsDialog() const { return setting_; }
    bool debugPanelVisible() const;
    bool projectPanelVisible() const;
    QPlainTextEdit* messageMemo() const { return memo_; }
    // Applies the maintenance switches to the menu after the dialog closed.
    void applyMaintenanceSwitches(bool orvaToolTicked);
    // The first settings dialog has been opened.
    bool firstSettingsShown() const { return firstSettingsShown_; }
    // Gives the tool-bar buttons (and their menu entries) their icons; the first settings
    // dialog does it once it has been drawn, so that drawing them does not delay it.
    void loadToolIcons();

  protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

  private:
    void buildMenus();
    void buildToolBars();
    void buildProjectPanel();
    void buildDebugPanel(QWidget* page);
    // The two grids of the scope window's diagnostic rows (debug panel, tab "Scope").
    void buildScopeGrids(QWidget* page);
    void refreshDebugPanel();
    void appendMemo(const QString& line);
    void onFirstSettingsTick();
    void updateToolActions();
    QAction* addAction(QMenu* menu, const char* name, const char* text);
    QToolButton* addToolButton(QWidget* bar, const char* name, const char* text, QAction* action,
                               const char* icon);
    QMdiSubWindow* findToolSubWindow(ToolWindow tool) const;

    QMdiArea* mdi_ = nullptr;
    TStatusBar* statusBar_ = nullptr;
    QWidget* projectPanel_ = nullptr;
    QLabel* projectTitle_ = nullptr;
    QToolButton* projectWidthButton_ = nullptr;
    QWidget* projectBody_ = nullptr;
    QTabWidget* debugTabs_ = nullptr;
    QWidget* messagePage_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QTimer* debugTimer_ = nullptr;
    QTimer* firstSettingsTimer_ = nullptr;
    QTimer* undoRetryTimer_ = nullptr;
    void startUndoRetryTimer();
    // Writes back a control panel restore that failed, when due (or `now`).
    // What an activity could not put back on the drive, tried again (growing pauses; at once
    // when `now`); the user hears when it got through.
    void retryPendingUndo(bool now);
    std::map<std::string, QCheckBox*> debugFlags_;
    QLabel* debugPortOwner_ = nullptr;
    QCheckBox* traceBox_ = nullptr;
    bool projectWide_ = true;

    struct PendingIcon {
        QToolButton* button;
        QAction* action;
        const char* icon;
    };
    std::vector<PendingIcon> pendingIcons_;  // until loadToolIcons
    std::map<std::string, QAction*> actions_;
    QActionGroup* langGroup_ = nullptr;
    QMenu* burnMenu_ = nullptr;
    QActionGroup* openWindows_ = nullptr;  // the Window menu's list of open windows
    // The Window menu lists the open windows, the active one checked; choosing one shows it.
    void listOpenWindows(QMenu* window);
    // Status panel 1 names the active tool window.
    void showActiveWindowCaption();
    std::map<ToolWindow, ToolFactory> factories_;
    std::map<ToolWindow, QPointer<QMdiSubWindow>> toolWindows_;
    // Entries enabled once a device is confirmed (file menu, scope, wizard) and the one that
    // depends on the device (analog zero).
    bool deviceConfirmed_ = false;
    bool analogAllowed_ = false;

    std::unique_ptr<TAppBackgroundThread> bgThread_;
    QPointer<QWidget> setting_;
    QPointer<QWidget> comPar_;
    QPointer<TMainGod_F> god_;
    QPointer<TORVA_A_About_F> about_;
    QPointer<THelp_F> help_;
    bool residentReady_ = false;
    bool firstSettingsShown_ = false;
    qint64 flashPid_[2] = {0, 0};
};

}  // namespace orva
