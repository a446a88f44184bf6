// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The about box: picture, name, version, build and the versions of the parts it is made of.
#include <QDialog>

namespace orva {

class TORVA_A_About_F : public QDialog {
    Q_OBJECT
  public:
    explicit TORVA_A_About_F(QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* e) override;
};

}  // namespace orva
