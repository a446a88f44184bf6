// SPDX-License-Identifier: GPL-3.0-or-later
// The settings window takes a network endpoint as the device of a COM number and goes
// on-line through it; the list editor then reads the drive over the same connection. The
// drive runs in this process on a pty with its raw TCP device server in front.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <string>

#include "app/ui/Setting.h"
#include "base/Settings.h"
#include "base/State.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "params/Parathread.h"
#include "params/ui/ParaList_F.h"
#include "support/FakeMainWindow.h"
#include "support/TempHome.h"
#include "ui/DialogHooks.h"
#include "vdrive/NetServer.h"
#include "vdrive/PtyTransport.h"
#include "vdrive/VirtualDrive.h"

using namespace orva;

namespace {

// Finds the named child control of type T. A missing control aborts the run with qFatal, so
// callers never get null.
template <typename T>
T* Child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no control %s", name);
    return c;
}

}  // namespace

class SettingNetTest : public QObject {
    Q_OBJECT

  private slots:
    // Builds the chain of drive, pty and TCP server, then sets the server's endpoint as the device
    // of COM index 2. Through it the settings window goes on-line and the parameter list is read,
    // and everything is torn down at the end.
    void settingsWindowGoesOnLineOverTcpAndTheListEditorReads() {
        test::TempHome home;
        // SysMessage.ini is copied in before home.open(), so the opened home finds it.
        std::filesystem::copy_file(
            std::filesystem::path(ORVA_BINARY_DIR) / "share/orva-soft/SysMessage.ini",
            home.path("SysMessage.ini"));
        QVERIFY(home.open());
        vdrive::DriveOptions o;
        o.family = "B";
        o.baudIndex = 2;
        o.protocolIndex = 7;
        auto drive = std::make_shared<vdrive::VirtualDrive>(o);
        // The pty stands in for a serial line to the drive, and the server relays that line to TCP
        // using the drive's line settings.
        vdrive::PtyTransport pty(vdrive::endpointOf(drive), {});
        std::string error;
        QVERIFY2(pty.start(error), error.c_str());
        vdrive::NetServerOptions so;
        so.lineDevice = pty.devicePath();
        so.line = drive->line();
        vdrive::NetServer server(so);
        QVERIFY2(server.start(0, error), error.c_str());

        test::FakeMainWindow fakeMain;
        SetMainWindowHooks(&fakeMain);
        QStringList messages;
        // Message boxes are collected instead of shown. The parameter box hook answers every
        // question with no and every other box with yes.
        SetSettingMessageHook([&](QWidget*, const QString& text) { messages << text; });
        QStringList boxes;
        SetParaBoxHook([&](QWidget*, const QString&, const QString& text, bool question) {
            boxes << text;
            return !question;
        });
        // Reopening the port closes gComm and opens it again with the current ComPort, ComBaud and
        // ComPtrtl globals.
        SetPortReopenHook([] {
            gComm.ClosePort();
            return gComm.OpenPort(ComPort, ComBaud, ComPtrtl);
        });
        // The globals start off-line at the drive's own baud index 2 and protocol 7, on port index
        // 2.
        OnLine = false;
        ComPort = 2;
        ComStat = 1;
        ComBaud = 2;
        ComPtrtl = 7;
        {
            TSetting_F w;
            // An empty device scan leaves only the typed endpoint as a device.
            w.setDeviceScan([] { return std::vector<std::string>{}; });
            w.show();
            Child<QComboBox>(w, "cbxPort")->setCurrentIndex(2);
            auto* device = Child<QComboBox>(w, "cbxPortDevice");
            device->setEditText(QString::fromStdString(server.endpoint()));
            // setEditText does not emit editingFinished, so the signal is emitted here to commit
            // the text; afterwards ComDevicePath(2) must hold the endpoint.
            emit device->lineEdit()->editingFinished();
            QCOMPARE(ComDevicePath(2), server.endpoint());
            Child<QRadioButton>(w, "rbOnLine")->setChecked(true);
            Child<QComboBox>(w, "cbDevByUser")->setCurrentIndex(3);
            // OK, with on-line and device index 3 chosen, must raise no message, set OnLine and
            // store the identity {3, 2, 0, 1025}.
            QTest::mouseClick(Child<QPushButton>(w, "bbOK"), Qt::LeftButton);
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join('|')));
            QVERIFY(OnLine);
            QCOMPARE(CurDevInf.get(), (DEV_INF{3, 2, 0, 1025}));
        }
        {
            TParaList_F list;
            list.show();
            list.readParameters();
            // Reading goes on in the background, so this waits up to 60 s for the list to be
            // loaded, idle and editable.
            QTRY_VERIFY_WITH_TIMEOUT(list.loaded() && !list.busy() && list.editorEnabled(), 60000);
            // rror matches both Error and error in the last box text, if there was one.
            QVERIFY2(boxes.isEmpty() || !boxes.last().contains("rror"),
                     qPrintable(boxes.join('|')));
            // The list was read over at least one TCP connection to the server.
            QVERIFY(server.connections() >= 1);
        }
        // The parameter thread is stopped and waited idle before it is released. Then the port is
        // freed and every hook cleared, so no later test sees them.
        if (thrdPara) {
            thrdPara->Stop();
            thrdPara->WaitIdle(std::chrono::seconds(30));
        }
        thrdPara.reset();
        ForceReleasePort();
        SetPortReopenHook(nullptr);
        gComm.ClosePort();
        SetParaBoxHook(nullptr);
        SetSettingMessageHook(nullptr);
        SetMainWindowHooks(nullptr);
        OnLine = false;
    }
};

QTEST_MAIN(SettingNetTest)
#include "setting_net_test.moc"
