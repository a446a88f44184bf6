// The setup wizard window against the virtual ORVA-B in-process: read from the drive, the
// pages and panels each mode shows, a write, a save and an open. Boxes and dialogs go through
// the parameter windows' hooks.
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <memory>

#include "base/State.h"
#include "link/DriveNames.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "params/Parathread.h"
#include "support/TestLine.h"
#include "tools/ParaWizard.h"
#include "tools/ShippedTexts.h"
#include "tools/ui/ParaWizard_F.h"
#include "ui/DialogHooks.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

using namespace orva;

namespace {
constexpr int kWait = 30000;

// A field is on screen when its tab is shown and nothing between the tab and it is hidden.
bool FieldShown(TParaWizard_F& w, const std::string& name) {
    QLineEdit* e = w.edit(name);
    for (int i = 0; i < w.pages()->count(); ++i)
        if (w.pages()->widget(i)->isAncestorOf(e))
            return w.pages()->isTabVisible(i) && e->isVisibleTo(w.pages()->widget(i));
    return false;
}
}  // namespace

class WizardGuiTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<test::ShippedTextsHome> home;
    std::shared_ptr<vdrive::VirtualDrive> drive;
    QStringList boxes;
    QString chosenFile;

    void load(TParaWizard_F& w) { QTRY_VERIFY_WITH_TIMEOUT(w.loaded() && !w.busy(), kWait); }

  private slots:
    void init() {
        home = std::make_unique<test::ShippedTextsHome>();
        vdrive::DriveOptions o;
        o.family = "B";
        drive = std::make_shared<vdrive::VirtualDrive>(o);
        test::UseTestLine(vdrive::InProcessPortFactory(vdrive::endpointOf(drive)), 0);
        boxes.clear();
        SetParaBoxHook([this](QWidget*, const QString&, const QString& text, bool) {
            boxes.push_back(text);
            return true;
        });
        SetParaFileHook([this](QWidget*, const QString&, bool) { return chosenFile; });
    }

    void cleanup() {
        if (thrdPara) {
            thrdPara->Stop();
            thrdPara->WaitIdle(std::chrono::seconds(30));
        }
        thrdPara.reset();
        test::ReleaseTestLine();
        SetParaBoxHook(nullptr);
        SetParaFileHook(nullptr);
        home.reset();
    }

    void readShowsThePagesOfEachMode() {
        TParaWizard_F w;
        w.show();
        QVERIFY(!w.pages()->isVisibleTo(&w));  // nothing to show before a load
        w.readFromDrive();
        load(w);
        QCOMPARE(boxes.value(0), QString("Read from Driver OK !"));
        // The drive holds mode 0; ORVA-B offers no Pr mode.
        QCOMPARE(WizardModeOfListText(w.modeList()->currentText().toStdString()), 0);
        QCOMPARE(w.modeList()->count(), 8);
        for (int i = 0; i < w.modeList()->count(); ++i) {
            const int m = *WizardModeOfListText(w.modeList()->itemText(i).toStdString());
            QVERIFY(m != 1 && m != 8 && m != 9);
        }
        QCOMPARE(w.edit("edP144")->text(), QString("16"));

        // Every field of the drive is on screen exactly when its mode shows it, in every mode
        // the list offers (pages, switch panels and the torque group that moves between pages).
        for (int i = 0; i < w.modeList()->count(); ++i) {
            w.modeList()->setCurrentIndex(i);
            const int mode = *WizardModeOfListText(w.modeList()->itemText(i).toStdString());
            const WizardPages p = WizardPagesFor(mode);
            QCOMPARE(w.pageShown(WizardPage::General), true);
            QCOMPARE(w.pageShown(WizardPage::Position), p.position);
            QCOMPARE(w.pageShown(WizardPage::Speed), p.speed);
            QCOMPARE(w.pageShown(WizardPage::Torque), p.torque);
            QCOMPARE(w.pageShown(WizardPage::Pr), false);
            for (const WizardField& f : WizardFieldsFor(kIdentityOrvaB))
                QVERIFY2(FieldShown(w, f.edit) == WizardFieldPage(f.edit, mode).has_value(),
                         (f.edit + " in mode " + std::to_string(mode)).c_str());
        }
        // The tool bar places the shown list at its next layout pass.
        QTRY_COMPARE(w.modeList()->isVisible(), true);

        // The pulse type dialog: the picture clicked sets the code, the labels and the picture.
        SetParaDialogHook([](QDialog* d) {
            auto* input = qobject_cast<TParaWizardInput_F*>(d);
            if (!input) return int(QDialog::Rejected);
            input->findChild<QToolButton*>("Image101")->click();
            return int(QDialog::Accepted);
        });
        w.choosePulseType();
        SetParaDialogHook(nullptr);
        QCOMPARE(w.form().pulseType, 101);
        QCOMPARE(w.findChild<QLabel*>("lbLogic")->text(), QString("Nagative Logic"));
        QCOMPARE(w.findChild<QLabel*>("lbPulseType")->text(), QString("CW+CCW pulse"));
        QVERIFY(!w.findChild<QToolButton*>("Image12")->icon().isNull());
    }

    void writeChangesThePageAndSaveOpenKeepIt() {
        TParaWizard_F w;
        w.show();
        w.readFromDrive();
        load(w);
        QVERIFY(w.selectMode(2));
        w.edit("edSinS1")->setText("321");
        boxes.clear();
        w.writeToDrive();
        QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), kWait);
        QCOMPARE(boxes.value(0), QString("Write Parameters to Device OK !"));
        QCOMPARE(drive->reg(ParaAddress(1, 9)), uint16_t{321});
        QCOMPARE(drive->reg(ParaAddress(1, 1)), uint16_t{2});
        QVERIFY(w.writeLog().find("P1-09 Parameter Writting Success!, \n") != std::string::npos);

        // An empty field of a shown page stops the write and names its parameter.
        w.edit("edSinS2")->clear();
        drive->setReg(ParaAddress(1, 10), 222);
        boxes.clear();
        w.writeToDrive();
        QCOMPARE(boxes.value(0), QString("P1-10: Input is Empty! \n"));
        QCOMPARE(drive->reg(ParaAddress(1, 10)), uint16_t{222});
        w.edit("edSinS2")->setText("200");

        chosenFile = QString::fromStdString(home->path("wizard.par").string());
        boxes.clear();
        w.saveFile();
        QCOMPARE(boxes.value(0), QString("Parameter File Save OK !"));

        TParaWizard_F opened;
        opened.show();
        opened.openParFile(chosenFile);
        load(opened);
        QVERIFY(opened.windowTitle().endsWith("[" + chosenFile + "]"));
        QCOMPARE(WizardModeOfListText(opened.modeList()->currentText().toStdString()), 2);
        QCOMPARE(opened.edit("edSinS1")->text(), QString("321"));
    }
};

QTEST_MAIN(WizardGuiTest)
#include "wizard_gui_test.moc"
