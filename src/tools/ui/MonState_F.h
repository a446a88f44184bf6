// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TMonState_F: the "Status Monitor" window. One row per status item (a name label and a value
// box) as its monitor session (CMonSession) tells it; the session decodes the monitor thread's
// posted messages. Run/Stop, help, and a log of the values to a CSV file while it runs.
#include <QElapsedTimer>
#include <QWidget>
#include <optional>
#include <vector>

#include "tools/MonSession.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace orva {

class TMonThread;
class WindowMessageTarget;

class TMonState_F : public QWidget, private MonSessionObserver {
    Q_OBJECT
  public:
    // The thread is the program's monitor thread (thrdMon); it must outlive the window.
    explicit TMonState_F(TMonThread& thread, QWidget* parent = nullptr);
    ~TMonState_F() override;

    // Activation: refused while the gain window's control panel is open; otherwise the rows
    // are named and the thread started when it sleeps.
    void activate();
    // bbStop: stop a running thread, start a sleeping one.
    void toggleRun();
    // "Log to file...": starts a CSV log of every value to `file` (stops one under way).
    bool startLog(const QString& file, QString* error = nullptr);
    void stopLog();
    bool logging() const { return session_.Logging(); }

    // For tests.
    int rowCount() const { return static_cast<int>(values_.size()); }
    QString valueText(int i) const;
    QString rowName(int i) const;
    QString deviceLine() const;
    QString runCaption() const;
    int rebuilds() const { return rebuilds_; }

    Q_INVOKABLE void refreshActivationTexts();

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void onMessage(const WindowMessage& m);
    // MonSessionObserver
    void MonRowsBuilt(bool exchanged) override;
    void MonValue(int item, const std::string& text, std::optional<int16_t> raw) override;
    void MonInitFailed(const std::string& text) override;
    void MonRunning(bool running, const std::string& lostText) override;
    bool rebuildRows();
    void nameRows();
    void freeRows();
    void layoutButtons();
    void chooseLogFile();

    TMonThread& thread_;
    CMonSession session_;
    WindowMessageTarget* target_ = nullptr;
    QLabel* stMonDev_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QGroupBox* gpbxMon_ = nullptr;
    QLabel* lbItems_ = nullptr;
    QLabel* lbValue_ = nullptr;
    QWidget* pnlVal_ = nullptr;
    QPushButton* bbStop_ = nullptr;
    QPushButton* bbHelp_ = nullptr;
    QPushButton* bbLog_ = nullptr;
    std::vector<QLabel*> labels_;
    std::vector<QLabel*> values_;
    int nMaxMonItemNo = 0;
    bool allocated_ = false;
    int rebuilds_ = 0;
    bool activatedOnce_ = false;
    QElapsedTimer logClock_;
};

}  // namespace orva
