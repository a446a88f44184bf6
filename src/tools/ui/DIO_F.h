// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TDIO_F: the "DI/O Diagnostic" window. Every DI and DO of the connected drive with its
// function and state, refreshed four times a second; software control of inputs, forced
// outputs, forced servo on and jog. The rules live in CDioSession (tools/Dio.h).
#include <QWidget>
#include <array>
#include <functional>

#include "tools/Dio.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace orva {

// The question " is ON. Turn off?" (Yes = true). Null restores the standard box; tests answer
// it here.
using DioQuestionFn = std::function<bool(QWidget* parent, const QString& text)>;
void SetDioQuestionHook(DioQuestionFn fn);

class TDIO_F : public QWidget {
    Q_OBJECT
  public:
    explicit TDIO_F(QWidget* parent = nullptr);
    ~TDIO_F() override;

    // Activation and deactivation (the MDI frame calls them; tests may too).
    void activate();
    void deactivate();
    // One tick of tmr1.
    void pollTick();

    CDioSession& session() { return s_; }
    bool polling() const;
    QString stateText(int row) const;  // rows 0..7 DI, 8..12 DO
    QString functionText(int row) const;
    bool rowEnabled(int row) const;
    QString statusText() const;

    Q_INVOKABLE void refreshActivationTexts();

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void clearDisplay();
    void showRows();
    void showStates();
    void setState(int row, const DioStateText& t);
    void onSoftwareControl(int i, bool on);
    void onSwitch(int i);
    void onForce(int i, bool on);
    void onServo(bool on);
    void onJog(bool plus, bool down);
    void onJogSpeedEdited();

    CDioSession s_;
    QTimer* tmr1_ = nullptr;
    bool paused_ = false;
    bool activatedOnce_ = false;
    std::array<QLabel*, kDioRows> lb_{};
    std::array<QLabel*, kDioRows> st_{};
    std::array<QCheckBox*, kDioMaxDi> ck_{};
    std::array<QPushButton*, kDioMaxDi> bbDi_{};
    std::array<QPushButton*, kDioMaxDo> sbDo_{};
    QCheckBox* ckForceSvOn_ = nullptr;
    QCheckBox* ckJogINV_ = nullptr;
    QLineEdit* edJogSpd_ = nullptr;
    QPushButton* bbJogP_ = nullptr;
    QPushButton* bbJogN_ = nullptr;
    QPushButton* bbStart_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace orva
