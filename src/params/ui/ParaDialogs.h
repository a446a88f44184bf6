// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list editor's dialogs: write choice, compare kind, configuration source, model
// information, version conversion (target and user value) and the keypad dialogs.
#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

#include "params/ParaModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;
class QProgressBar;
class QPlainTextEdit;

namespace orva {

class CParaThread;

// "Write Parameters to Driver": changed or all.
class TParaWriteDlg_F : public QDialog {
    Q_OBJECT
  public:
    explicit TParaWriteDlg_F(QWidget* parent = nullptr);
    int option() const;  // kWriteChanged / kWriteAll
    QRadioButton* rbChanged;
    QRadioButton* rbAll;
};

// The three kinds of compare.
class TParaCmpType_F : public QDialog {
    Q_OBJECT
  public:
    explicit TParaCmpType_F(QWidget* parent = nullptr);
    int kind() const;
    QRadioButton* rbKind[3];
};

// The source of a configuration: a version, a .par file or the connected drive.
class TParaConfig_F : public QDialog {
    Q_OBJECT
  public:
    enum Source { None, Spec, File, Servo };
    TParaConfig_F(QWidget* parent, bool orvaB,
                  std::function<std::vector<int32_t>(int dev1)> versions);
    Source source() const;
    int dev1() const;  // 1 ORVA-A, 2 ORVA-B
    QString versionText() const;
    void fillVersions();

    QRadioButton* rbSpec;
    QRadioButton* rbFile;
    QRadioButton* rbServo;
    QComboBox* cbxSeries;
    QComboBox* cbxVersion;

  private:
    std::function<std::vector<int32_t>(int)> versions_;
};

// "Edit Parameter information": motor entry, keypad name characters and comment.
class TParaModel_F : public QDialog {
    Q_OBJECT
  public:
    TParaModel_F(QWidget* parent, const MDL_INF& mdl);
    void accept() override;
    MDL_INF result() const { return mdl_; }

    QComboBox* cbxModel;
    QLabel* lblPrefix;
    QLineEdit* edtName;
    QLineEdit* edtComment;

  private:
    MDL_INF mdl_;
};

// "Convert Version": the connected drive's version or a selected one.
class TParaChgVer_F : public QDialog {
    Q_OBJECT
  public:
    TParaChgVer_F(QWidget* parent, int32_t identityCode, const std::vector<int32_t>& versions);
    bool toDriver() const;
    std::optional<int32_t> selectedVersion() const;

    QRadioButton* rbDriver;
    QRadioButton* rbSelect;
    QComboBox* cbxVersion;
    QLabel* lblSeries;
};

// "Version Conversion Needs User  Input Para. Value ": both records, entry checked against the
// new limits. Accepted: value() holds the entry; rejected or "Default": the default.
class TParaCVTUser_F : public QDialog {
    Q_OBJECT
  public:
    TParaCVTUser_F(QWidget* parent, const QString& logText, const PARA_ITEM& source, int32_t oldVer,
                   const PARA_ITEM& target, int32_t newVer);
    std::optional<int32_t> value() const { return value_; }
    bool allDefault() const;
    void enter();

    QLineEdit* edtValue;
    QPushButton* btnEnter;
    QPushButton* btnDefault;
    QCheckBox* cbAllDefault;
    QLabel* lblMessage;
    QLabel* lblSource;
    QLabel* lblTarget;

  private:
    PARA_ITEM target_;
    std::optional<int32_t> value_;
};

// The two-character name of a keypad block.
class TParaKpdInputFileName_F : public QDialog {
    Q_OBJECT
  public:
    // `extended` true: the list editor's write name (exactly two characters); false: a
    // rename (two characters 0-9 or A-Z).
    TParaKpdInputFileName_F(QWidget* parent, const QString& fileText, const QString& prefix,
                            const QString& name, bool extended);
    void accept() override;
    QString name() const;

    QLabel* lblFile;
    QLabel* lblPrefix;
    QLineEdit* edtName;

  private:
    bool extended_;
};

// "Keypad R/W": the keypad's blocks, scan, rename and delete.
class TParaKpdFiles_F : public QDialog {
    Q_OBJECT
  public:
    TParaKpdFiles_F(QWidget* parent, CParaThread& thread, int32_t keypadId, bool writeMode);
    // The selected block (row - 1), or -1.
    int selectedBlock() const;
    // The file text of the selected row ("B#L400W - A1").
    QString selectedFileText() const;
    // One scan pass (the timer's tick).
    void scan();
    bool renameBlock(int block, const QString& name);
    bool deleteBlock(int block);
    bool hasData(int block) const;

    QTableWidget* grdFiles;
    QPushButton* btnOK;
    QPushButton* btnScan;
    QProgressBar* pbScan;

  private:
    void contextMenu(const QPoint& pos);
    CParaThread& thread_;
    int32_t keypadId_;
    bool stop_ = false;
    bool hasData_[100] = {};
    QTimer* timer_;
};

}  // namespace orva
