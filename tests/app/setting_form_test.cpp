// The communication settings window and the COM timeouts window against the in-process
// virtual drive.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/SettingLogic.h"
#include "app/ui/Compar.h"
#include "app/ui/Setting.h"
#include "base/Settings.h"
#include "base/State.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "link/Thdbackground.h"
#include "support/FakeMainWindow.h"
#include "support/TempHome.h"
#include "support/TestLine.h"
#include "ui/RadioGroup.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

using namespace orva;

namespace {

// A single-register write (function 6) as it went out on the line.
struct RegWrite {
    // Taken from the first decoded byte, which is the station the write was addressed to.
    int station;
    // Built from bytes 2 and 3, high byte first, so bytes 03 01 give 0x0301.
    int address;
    int value;
    // The defaulted equality compares station, address and value, so whole vectors of writes can
    // be compared with == against an expected list.
    bool operator==(const RegWrite&) const = default;
};

// RTU frames are used byte for byte. ASCII frames have their leading ':' skipped and each
// following pair of hex characters turned into one byte. Anything that is not a function-6 write
// gives nullopt, so the trace hook can pass every sent frame here and keep only the register
// writes.
std::optional<RegWrite> DecodeWrite(const FrameTrace& f) {
    std::vector<uint8_t> b;
    if (f.rtu) {
        b.assign(f.bytes.begin(), f.bytes.end());
    } else {
        const std::string s(f.bytes.begin(), f.bytes.end());
        // An empty text or one without the leading ':' cannot be an ASCII frame and is dropped
        // before any hex is parsed.
        if (s.empty() || s[0] != ':') return std::nullopt;
        // The loop runs only while two characters remain and stops at '\r', so the closing "\r\n"
        // never reaches stoi and an odd character left at the end is ignored.
        for (size_t i = 1; i + 1 < s.size() && s[i] != '\r'; i += 2)
            b.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    }
    // Six bytes are needed: station, function, two address bytes and two value bytes. Any check
    // bytes after them are never read, and b[1] must be the write function 6.
    if (b.size() < 6 || b[1] != 0x06) return std::nullopt;
    // For example, the bytes 07 06 03 01 00 02 give {7, 0x0301, 2}, the baud write in
    // writeToDriveSendsStationBaudProtocolInOrder.
    return RegWrite{b[0], b[2] << 8 | b[3], b[4] << 8 | b[5]};
}

// Finds a named descendant of the given type, looking through the whole widget tree below w.
template <typename T>
T* Child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    // qFatal ends the run at once, so a renamed or retyped control fails loudly here instead of as
    // a null dereference later in the test.
    if (!c) qFatal("no control %s", name);
    return c;
}

}  // namespace

// QtTest runs each private slot as a test, calling init before it and cleanup after it; slots
// ending in _data supply the rows for the slot of the same name.
class SettingFormTest : public QObject {
    Q_OBJECT

  private:
    // Created in init and destroyed in cleanup, so each test gets its own settings files.
    std::unique_ptr<orva::test::TempHome> home;
    // Shared with the endpoint that the port factory talks to, and reset in cleanup after the port
    // is closed.
    std::shared_ptr<vdrive::VirtualDrive> drive;
    // Receives the window's calls to the main window, so tests can read back caption, panel3,
    // confirmedIdentity, languageChanges and helpIds.
    test::FakeMainWindow fakeMain;
    // Every text the window shows through the setting message hook, in the order shown; init
    // empties it.
    QStringList messages;

    // Any port gComm opens after this reaches the new virtual drive in process. The drive answers
    // only at the family, station, baud index and protocol index given here.
    void attach(const std::string& family, int station, int baud, int protocol) {
        vdrive::DriveOptions o;
        o.family = family;
        o.station = station;
        o.baudIndex = baud;
        o.protocolIndex = protocol;
        drive = std::make_shared<vdrive::VirtualDrive>(o);
        gComm.SetPortFactory(vdrive::InProcessPortFactory(vdrive::endpointOf(drive)));
    }
    // Sets the program's own idea of the link, which may differ from the drive's.
    // writeToDriveFailureKeepsWhatChanged uses protocol 0 against a drive at protocol 3.
    void linkSettings(int station, int baud, int protocol) {
        ComPort = 0;
        ComStat = station;
        ComBaud = baud;
        ComPtrtl = protocol;
    }
    bool anyMessageContains(const QString& text) const {
        for (const QString& m : messages)
            if (m.contains(text)) return true;
        return false;
    }

  private slots:
    // Resets the shared globals each test relies on: a closed port, one retry, no manual timeouts,
    // no pending stop request and an empty message list. The hooks are then pointed at this
    // object's fakeMain and messages.
    void init() {
        home = std::make_unique<orva::test::TempHome>();
        gComm.ClosePort();
        gComm.SetRetryCount(1);
        gComm.SetManualSetting({});
        AutoDetectStopRequest = false;
        messages.clear();
        // fakeMain is assigned in place, so the address handed to SetMainWindowHooks next stays
        // the one the window calls.
        fakeMain = test::FakeMainWindow{};
        SetMainWindowHooks(&fakeMain);
        SetSettingMessageHook([this](QWidget*, const QString& text) { messages << text; });
    }
    // Undoes init: the port is released and closed and the hooks cleared before the drive and the
    // temporary home go, so nothing still points at them.
    void cleanup() {
        ForceReleasePort();
        gComm.ClosePort();
        gComm.SetTraceHook(nullptr);
        gComm.SetManualSetting({});
        test::ReleaseTestLine();
        SetMainWindowHooks(nullptr);
        SetSettingMessageHook(nullptr);
        drive.reset();
        home.reset();
    }

    // Each row gives the station text typed and the one message expected. 0 and 255 lie just
    // outside 1..254, and "7a" fails the integer check instead.
    void okOnLineRefusesABadStation_data() {
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << "0"
                              << "Station no. must be within range(1,254)";
        QTest::newRow("above") << "255"
                               << "Station no. must be within range(1,254)";
        QTest::newRow("text") << "7a"
                              << "Station number must be an interger";
    }
    // The device entry and link settings match the attached drive, so only the station check can
    // refuse. The window then stays open, off-line, with the port never opened.
    void okOnLineRefusesABadStation() {
        QFETCH(QString, station);
        QFETCH(QString, expected);
        QVERIFY(home->open());
        attach("B", 1, 1, 0);
        linkSettings(1, 1, 0);
        TSetting_F w;
        w.show();
        Child<QRadioButton>(w, "rbOnLine")->setChecked(true);
        Child<QComboBox>(w, "cbxStation")->setCurrentText(station);
        Child<QComboBox>(w, "cbDevByUser")->setCurrentIndex(3);
        QTest::mouseClick(Child<QPushButton>(w, "bbOK"), Qt::LeftButton);
        QCOMPARE(messages, QStringList{expected});
        QVERIFY(w.isVisible());
        QVERIFY(!OnLine);
        QVERIFY(!gComm.bOpened);
    }

    // The first OK picks entry 0 while the drive answers as entry 3's type. The result is exactly
    // one mismatch message, the window kept open, and no identity confirmed (-1). The second OK
    // with entry 3 passes and goes on-line.
    void okOnLineRefusesAnotherDeviceTypeThenAcceptsTheRightOne() {
        QVERIFY(home->open());
        attach("B", 1, 1, 0);
        linkSettings(1, 1, 0);
        TSetting_F w;
        w.show();
        Child<QRadioButton>(w, "rbOnLine")->setChecked(true);
        Child<QComboBox>(w, "cbDevByUser")->setCurrentIndex(0);  // ORVA-A, but an ORVA-B answers
        QTest::mouseClick(Child<QPushButton>(w, "bbOK"), Qt::LeftButton);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0],
                 QStringLiteral("The selected device type is NOT the same as the connected device "
                                "type!\n\nThe selected device type:ORVA-A Servo \nThe connected "
                                "device type:ORVA-B Servo"));
        QVERIFY(w.isVisible());
        QVERIFY(!OnLine);
        QCOMPARE(fakeMain.confirmedIdentity, -1);

        messages.clear();
        Child<QComboBox>(w, "cbDevByUser")->setCurrentIndex(3);
        QTest::mouseClick(Child<QPushButton>(w, "bbOK"), Qt::LeftButton);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('|')));
        QVERIFY(!w.isVisible());
        QVERIFY(OnLine);
        // Read from the drive. okOffLineTakesTheChosenDevice gets the same first three fields but
        // 0 in the last, since no drive is asked there.
        QCOMPARE(CurDevInf.get(), (DEV_INF{3, 2, 0, 1025}));
        QCOMPARE(DevIdx.load(), 3);
        QCOMPARE(fakeMain.caption, QStringLiteral("ORVA-B Servo"));
        QCOMPARE(fakeMain.panel3, QStringLiteral("ON Line"));
        QCOMPARE(fakeMain.confirmedIdentity, 0x30002);
        QCOMPARE(fakeMain.languageChanges, 1);
    }

    // OnLine starts true to show that OK turns it off. Choosing off-line disables the port and
    // write controls, and the device comes only from the chosen list entry.
    void okOffLineTakesTheChosenDevice() {
        QVERIFY(home->open());
        OnLine = true;
        TSetting_F w;
        w.show();
        Child<QRadioButton>(w, "rbOffLine")->setChecked(true);
        QVERIFY(!Child<QComboBox>(w, "cbxPort")->isEnabled());
        QVERIFY(!Child<QPushButton>(w, "bbWriteCom")->isEnabled());
        Child<QComboBox>(w, "cbDevByUser")->setCurrentIndex(3);
        QTest::mouseClick(Child<QPushButton>(w, "bbOK"), Qt::LeftButton);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('|')));
        QVERIFY(!w.isVisible());
        QVERIFY(!OnLine);
        const DEV_INF dev = CurDevInf;
        QCOMPARE(dev.identityCode(), 0x30002);
        QCOMPARE(dev, (DEV_INF{3, 2, 0, 0}));
        QCOMPARE(fakeMain.panel3, QStringLiteral("OFF Line"));
        QCOMPARE(fakeMain.caption, QStringLiteral("ORVA-B Servo"));
        QCOMPARE(fakeMain.confirmedIdentity, 0x30002);
        QCOMPARE(DevIdx.load(), 3);
    }

    // Sent frames may be traced on another thread than the test's, so the collected writes are
    // guarded by a mutex.
    void writeToDriveSendsStationBaudProtocolInOrder() {
        QVERIFY(home->open());
        attach("B", 1, 1, 0);
        linkSettings(1, 1, 0);
        OnLine = true;
        std::mutex m;
        std::vector<RegWrite> writes;
        gComm.SetTraceHook([&](const FrameTrace& f) {
            if (f.direction != FrameDirection::Sent) return;
            if (auto w = DecodeWrite(f)) {
                std::lock_guard lock(m);
                writes.push_back(*w);
            }
        });
        TSetting_F w;
        w.show();
        QVERIFY(Child<QPushButton>(w, "bbWriteCom")->isEnabled());
        // The spaces around 7 show that the station text is trimmed before use.
        Child<QComboBox>(w, "cbxStation")->setCurrentText(QStringLiteral(" 7 "));
        Child<QComboBox>(w, "cbxBaud")->setCurrentIndex(2);
        Child<QComboBox>(w, "cbxProtocol")->setCurrentIndex(6);
        QTest::mouseClick(Child<QPushButton>(w, "bbWriteCom"), Qt::LeftButton);
        QCOMPARE(messages, QStringList{"Set Com Port Satation, Baud Rate, Protocol Successfully!"});
        {
            std::lock_guard lock(m);
            // Only the first write goes to the old station 1; baud and protocol go to station 7.
            // The drive takes each value as it arrives, so the window must follow it after every
            // write.
            const std::vector<RegWrite> want{
                {1, 0x0300, 7},
                {7, 0x0301, 2},
                {7, 0x0302, 6}
            };
            QVERIFY(writes == want);
        }
        const vdrive::DriveLink link = drive->link();
        QCOMPARE(link.station, 7);
        QCOMPARE(link.baudIndex, 2);
        QCOMPARE(link.protocolIndex, 6);
        QCOMPARE(ComStat.load(), 7);
        QCOMPARE(ComBaud.load(), 2);
        QCOMPARE(ComPtrtl.load(), 6);
        // The port is handed back once the writes are done, whether they succeed or not.
        QCOMPARE(PortUser.load(), kPortUserNone);
        // The program follows the drive: it still answers at the new settings.
        DEV_INF inf;
        // Identification succeeds only if the program now opens the port at station 7, baud index
        // 2 and protocol index 6.
        QVERIFY2(IdentifyDriveInf(kIdentifyOpenClose, inf),
                 qPrintable(QString::fromStdString(ErrMsg)));
        QCOMPARE(inf.identityCode(), 0x30002);
    }

    void writeToDriveFailureKeepsWhatChanged() {
        // The drive listens at another protocol: the very first write gets no answer.
        QVERIFY(home->open());
        // The drive at protocol 3 cannot understand the program's protocol 0 frames.
        attach("B", 1, 1, 3);
        linkSettings(1, 1, 0);
        OnLine = true;
        TSetting_F w;
        w.show();
        Child<QComboBox>(w, "cbxStation")->setCurrentText(QStringLiteral("9"));
        QTest::mouseClick(Child<QPushButton>(w, "bbWriteCom"), Qt::LeftButton);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("Write Error!\n")), qPrintable(messages[0]));
        // The failed station write changes neither the program's station nor the drive's.
        QCOMPARE(ComStat.load(), 1);
        QCOMPARE(PortUser.load(), kPortUserNone);
        QCOMPARE(drive->link().station, 1);
    }

    // The drive sits at station 23, baud index 4, protocol index 1, while the program starts at 1,
    // 1, 0, so only a search can find it. The search runs on the background thread, and the long
    // timeout leaves room for many combinations to be tried.
    void autoDetectFindsTheDrive() {
        QVERIFY(home->open());
        attach("B", 23, 4, 1);
        linkSettings(1, 1, 0);
        TAppBackgroundThread thread(gComm);
        TSetting_F w(nullptr, &thread);
        w.show();
        Child<QRadioButton>(w, "rbOnLine")->setChecked(true);
        auto* button = Child<QPushButton>(w, "bbAutoDetc");
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), QStringLiteral("Stop Auto Detect"));
        QVERIFY(!Child<QPushButton>(w, "bbOK")->isEnabled());
        QVERIFY(!Child<QPushButton>(w, "bbCancel")->isEnabled());
        QVERIFY(!Child<QPushButton>(w, "bbWriteCom")->isEnabled());
        // QTRY_ keeps the event loop running while it waits, so the window's updates from the
        // search thread are delivered.
        QTRY_VERIFY_WITH_TIMEOUT(!w.autoDetect().running(), 120000);
        QCOMPARE(messages, QStringList{"Auto Detection Success !"});
        QCOMPARE(button->text(), QStringLiteral("Start Auto Detect"));
        QVERIFY(Child<QPushButton>(w, "bbOK")->isEnabled());
        QVERIFY(Child<QPushButton>(w, "bbWriteCom")->isEnabled());
        QCOMPARE(Child<QComboBox>(w, "cbxStation")->currentText(), QStringLiteral("23"));
        QCOMPARE(Child<QComboBox>(w, "cbxBaud")->currentIndex(), 4);
        QCOMPARE(Child<QComboBox>(w, "cbxProtocol")->currentIndex(), 1);
        QCOMPARE(Child<QComboBox>(w, "cbDevByUser")->currentIndex(), 3);
        QCOMPARE(Child<QProgressBar>(w, "pbAuto")->value(), kAutoProgressMax);
        QCOMPARE(CurDevInf.get(), (DEV_INF{3, 2, 0, 1025}));
        // The search closes the port and suspends the thread after finishing, leaving the link
        // free for OK.
        QVERIFY(!gComm.bOpened);
        QVERIFY(thread.waitSuspended(std::chrono::seconds(60)));

        // OK goes on-line with what was found.
        QTest::mouseClick(Child<QPushButton>(w, "bbOK"), Qt::LeftButton);
        QVERIFY(OnLine);
        QCOMPARE(fakeMain.caption, QStringLiteral("ORVA-B Servo"));
    }

    // The endpoint answers every request with no bytes and reports default line settings, so no
    // combination ever succeeds.
    void autoDetectStopsOnRequest() {
        QVERIFY(home->open());
        // Nothing answers, so only the stop can end the search early.
        gComm.SetPortFactory(vdrive::InProcessPortFactory(
            vdrive::DriveEndpoint{[](std::span<const uint8_t>, vdrive::Clock::time_point) {
                                      return std::vector<uint8_t>{};
                                  },
                                  [] { return LineSettings{}; }}));
        linkSettings(1, 1, 0);
        TAppBackgroundThread thread(gComm);
        TSetting_F w(nullptr, &thread);
        w.show();
        Child<QRadioButton>(w, "rbOnLine")->setChecked(true);
        auto* button = Child<QPushButton>(w, "bbAutoDetc");
        QTest::mouseClick(button, Qt::LeftButton);
        // Waiting for progress 2 makes the stop land in the middle of the search, not before it
        // starts.
        QTRY_VERIFY_WITH_TIMEOUT(Child<QProgressBar>(w, "pbAuto")->value() >= 2, 60000);
        QCOMPARE(button->text(), QStringLiteral("Stop Auto Detect"));
        QTest::mouseClick(button, Qt::LeftButton);  // stop
        QTRY_VERIFY_WITH_TIMEOUT(!w.autoDetect().running(), 60000);
        QVERIFY(thread.waitSuspended(std::chrono::seconds(60)));
        // The search and then the thread report the end: the stop text shows twice.
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 2, 30000);
        QCOMPARE(messages, (QStringList{"Stop Auto Detect", "Stop Auto Detect"}));
        QCOMPARE(button->text(), QStringLiteral("Start Auto Detect"));
        QVERIFY(Child<QPushButton>(w, "bbOK")->isEnabled());
        QVERIFY(Child<QPushButton>(w, "bbCancel")->isEnabled());
        // Write stays disabled because no drive was found, while OK and Cancel come back.
        QVERIFY(!Child<QPushButton>(w, "bbWriteCom")->isEnabled());
        QCOMPARE(Child<QProgressBar>(w, "pbAuto")->value(), kAutoProgressMax);
        QCOMPARE(ComBaud.load(), 1);  // nothing found, nothing changed
    }

    // ScopeState 1 makes both buttons refuse with the same message. The search never starts, the
    // thread stays idle and the drive's station is untouched.
    void scopeRunningRefusesDetectionAndWrite() {
        QVERIFY(home->open());
        attach("B", 1, 1, 0);
        linkSettings(1, 1, 0);
        OnLine = true;
        ScopeState = 1;
        TAppBackgroundThread thread(gComm);
        TSetting_F w(nullptr, &thread);
        w.show();
        QTest::mouseClick(Child<QPushButton>(w, "bbAutoDetc"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(w, "bbWriteCom"), Qt::LeftButton);
        QCOMPARE(messages, (QStringList{"Scope is Running!", "Scope is Running!"}));
        QVERIFY(!w.autoDetect().running());
        QCOMPARE(thread.nState.load(), TAppBackgroundThread::kStateIdle);
        QCOMPARE(drive->link().station, 1);
    }

    void deviceListLanguageAndHelp() {
        // The text files are written before open so the window finds them. Only some entries get
        // texts, to show which ones fall back to their names.
        home->write("Message.ini",
                    "[Setting_F]\n203.0=ORVA-B drive\n203.1=ORVA-B TC\n"
                    "200.1=ORVA-A TC\n");
        home->write("Caption.ini", "[Setting_F]\nbbOK.Cap.1=OK-TC\n");
        QVERIFY(home->open());
        DevIdx = 3;
        TSetting_F w;
        w.show();
        auto* list = Child<QComboBox>(w, "cbDevByUser");
        QCOMPARE(list->count(), 6);
        QCOMPARE(list->currentIndex(), 3);
        QCOMPARE(list->itemText(3), QStringLiteral("ORVA-B drive"));
        // Entries without a text keep their names: the list never shows blank lines.
        QCOMPARE(list->itemText(4), QStringLiteral("ORVA-B  Keypad A"));

        // Changing the language radio group sets nLangSW and relabels the list at once without
        // moving the selection.
        Child<TRadioGroup>(w, "rdgpLang")->setItemIndex(1);
        QCOMPARE(nLangSW.load(), 1);
        QCOMPARE(list->itemText(3), QStringLiteral("ORVA-B TC"));
        QCOMPARE(list->itemText(0), QStringLiteral("ORVA-A TC"));
        QCOMPARE(list->currentIndex(), 3);
        nLangSW = 0;
        // Invoked by name through the meta-object system, which returns false unless
        // refreshActivationTexts is a slot or invokable. The texts follow whatever nLangSW holds
        // at the call.
        QVERIFY(QMetaObject::invokeMethod(&w, "refreshActivationTexts"));
        QCOMPARE(list->itemText(3), QStringLiteral("ORVA-B drive"));
        nLangSW = 1;
        QVERIFY(QMetaObject::invokeMethod(&w, "refreshActivationTexts"));
        QCOMPARE(list->itemText(3), QStringLiteral("ORVA-B TC"));
        // The window's captions follow; those without a text keep theirs.
        QCOMPARE(Child<QPushButton>(w, "bbOK")->text(), QStringLiteral("OK-TC"));
        QCOMPARE(Child<QPushButton>(w, "bbCancel")->text(), QStringLiteral("Cancel"));

        // Entry 0 (ORVA-A) is the one that asks for an assigned station.
        list->setCurrentIndex(0);
        // setCurrentIndex never emits activated, which Qt sends only on user choice, so the signal
        // is emitted by hand to run the window's handler.
        emit list->activated(0);
        QVERIFY(Child<QCheckBox>(w, "cbAssignSta")->isChecked());
        list->setCurrentIndex(2);
        emit list->activated(2);
        QVERIFY(!Child<QCheckBox>(w, "cbAssignSta")->isChecked());

        // The help button sends a different id per tab: 273 from the first tab and 274 after
        // switching to tab 1.
        QTest::mouseClick(Child<QPushButton>(w, "BitBtn1"), Qt::LeftButton);
        w.setCurrentTab(1);
        QTest::mouseClick(Child<QPushButton>(w, "BitBtn1"), Qt::LeftButton);
        QCOMPARE(fakeMain.helpIds, (std::vector<int>{273, 274}));

        // OK keeps the language.
        Child<QRadioButton>(w, "rbOffLine")->setChecked(true);
        QTest::mouseClick(Child<QPushButton>(w, "bbOK"), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        // Going off-line with OK writes the chosen language into the settings file.
        QVERIFY(home->read("ORVA_SOFT.ini").find("LangSW=1") != std::string::npos);
    }

    void portListMapsComNumbersToDevices() {
        QVERIFY(home->open());
        TSetting_F w;
        w.setDeviceScan([] { return std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyS2"}; });
        w.show();
        auto* port = Child<QComboBox>(w, "cbxPort");
        auto* device = Child<QComboBox>(w, "cbxPortDevice");
        // Port item i reads COM(i+1), so index 253 is COM254 and index 2 below is COM3.
        QCOMPARE(port->count(), 254);
        QCOMPARE(port->itemText(253), QStringLiteral("COM254"));
        port->setCurrentIndex(2);
        QCOMPARE(device->currentText(), QStringLiteral("/dev/ttyS2"));
        // The device list holds the port's mapped path first, then the other scanned paths. With
        // two paths found, that makes two entries.
        QCOMPARE(device->count(), 2);  // the mapped path, then the others found
        QCOMPARE(device->itemText(1), QStringLiteral("/dev/ttyUSB0"));
        device->setCurrentIndex(1);
        emit device->activated(1);
        // Choosing a device stores it for that port number only. Port 1 keeps /dev/ttyS1 even
        // though the scan did not find it.
        QCOMPARE(ComDevicePath(2), std::string("/dev/ttyUSB0"));
        QCOMPARE(ComDevicePath(1), std::string("/dev/ttyS1"));
        port->setCurrentIndex(1);
        port->setCurrentIndex(2);
        // Leaving the port and coming back shows the stored mapping, not the default path.
        QCOMPARE(device->currentText(), QStringLiteral("/dev/ttyUSB0"));
    }

    void listTexts() {
        // Each item reads "index : value". Protocol items give data bits, parity, stop bits and
        // the mode.
        QCOMPARE(BaudItemText(0), std::string("0 : 4800"));
        QCOMPARE(BaudItemText(5), std::string("5 : 115200"));
        QCOMPARE(ProtocolItemText(0), std::string("0 : 7,N,2  ( ASCII )"));
        QCOMPARE(ProtocolItemText(4), std::string("4 : 8,E,1  ( ASCII )"));
        QCOMPARE(ProtocolItemText(8), std::string("8 : 8,O,1  ( RTU )"));
    }

    // The window's fields are read when a port opens, not when typed. So each OpenPort below shows
    // what the fields held at that moment.
    void timeoutsWindowManualSettingReachesOpenPort() {
        QVERIFY(home->open());
        attach("B", 1, 1, 0);
        TComPar_F w;
        w.show();
        auto* manual = Child<QCheckBox>(w, "cbManual");
        auto* interval = Child<QLineEdit>(w, "edReadInterval");
        auto* total = Child<QLineEdit>(w, "edReadTotal");
        // Timeout fields and Set Timeout stay disabled until the manual setting is checked.
        QVERIFY(!interval->isEnabled());
        QVERIFY(!Child<QPushButton>(w, "bbSetTimeout")->isEnabled());
        manual->setChecked(true);
        QVERIFY(interval->isEnabled());
        interval->setText(QStringLiteral("20"));
        total->setText(QStringLiteral("200"));
        Child<QLineEdit>(w, "edReadRetryCount")->setText(QStringLiteral("5"));

        QVERIFY(gComm.OpenPort(0, 1, 0));
        CommTimeouts t = gComm.CurrentTimeouts();
        QCOMPARE(t.ReadIntervalTimeout, 20u);
        QCOMPARE(t.ReadTotalTimeoutConstant, 200u);
        // Both the link's recorded timeouts and those of the open port object hold 200, so the
        // value reached the port itself.
        QCOMPARE(gComm.hCom->timeouts().ReadTotalTimeoutConstant, 200u);
        QCOMPARE(gComm.GetReadRetryCount(), 5);
        gComm.ClosePort();

        // A field that is no integer makes the open fail while the manual setting is on.
        total->setText(QStringLiteral("2x"));
        QVERIFY(!gComm.OpenPort(0, 1, 0));
        QVERIFY(ErrMsg.get().find("'2x' is not a valid integer value") != std::string::npos);
        QTest::mouseClick(Child<QPushButton>(w, "bbSetTimeout"), Qt::LeftButton);
        QCOMPARE(messages, QStringList{"'2x' is not a valid integer value"});
        gComm.ClosePort();

        // Set Timeout applies to the open port at once; Set Retry Count stores both counts.
        manual->setChecked(false);
        QVERIFY(gComm.OpenPort(0, 1, 0));
        QCOMPARE(gComm.CurrentTimeouts().ReadTotalTimeoutConstant, 120u);  // 9600 baud row
        manual->setChecked(true);
        total->setText(QStringLiteral("300"));
        QTest::mouseClick(Child<QPushButton>(w, "bbSetTimeout"), Qt::LeftButton);
        QCOMPARE(gComm.hCom->timeouts().ReadTotalTimeoutConstant, 300u);
        Child<QLineEdit>(w, "edRetryCount")->setText(QStringLiteral("2"));
        Child<QLineEdit>(w, "edReadRetryCount")->setText(QStringLiteral("4"));
        QTest::mouseClick(Child<QPushButton>(w, "bbSetRetry"), Qt::LeftButton);
        QCOMPARE(gComm.GetRetryCount(), 2u);
        QCOMPARE(gComm.GetReadRetryCount(), 4);

        // Get Current Setting shows what the link uses.
        manual->setChecked(false);
        gComm.ClosePort();
        // With the manual setting off and baud index 2, Get Current Setting fills the fields with
        // what the open link uses, not with the earlier entries.
        QVERIFY(gComm.OpenPort(0, 2, 0));
        QTest::mouseClick(Child<QPushButton>(w, "bbGetCurrent"), Qt::LeftButton);
        QCOMPARE(interval->text(), QStringLiteral("13"));
        QCOMPARE(total->text(), QStringLiteral("50"));
        QCOMPARE(Child<QLineEdit>(w, "edRetryCount")->text(), QStringLiteral("2"));
        QCOMPARE(Child<QLineEdit>(w, "edReadRetryCount")->text(), QStringLiteral("3"));
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include below is needed
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(SettingFormTest)
#include "setting_form_test.moc"
