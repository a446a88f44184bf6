// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stop-condition dialog of the scope window: channel, comparison, value and lasting time.
// The window only shows the condition in two labels; no capture uses it.
#include <QDialog>

class QComboBox;
class QLineEdit;

namespace orva {

struct ScopeStopCondition {
    int channel = 0;  // 0 "Channel 1", 1 "Channel 2"
    int op = 0;       // 0 ">=", 1 "=", 2 "<="
    double value = 0;
    int lastingMs = 0;
};

// The two label texts: "Stop : Ch " + n + op + " " + value, "Lasting for " + ms + " msec".
QString StopConditionText(const ScopeStopCondition& c);
QString StopLastingText(const ScopeStopCondition& c);

class TScopeStop_F : public QDialog {
    Q_OBJECT
  public:
    TScopeStop_F(const ScopeStopCondition& c, QWidget* parent = nullptr);
    // The condition entered; valid after accept().
    ScopeStopCondition condition() const { return c_; }
    void accept() override;

  private:
    ScopeStopCondition c_;
    QComboBox* cbxChannel_ = nullptr;
    QComboBox* cbxOp_ = nullptr;
    QLineEdit* edValue_ = nullptr;
    QLineEdit* edTime_ = nullptr;
};

}  // namespace orva
