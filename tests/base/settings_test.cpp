/*
 * Checks that startup settings are read from ORVA_SOFT.ini in a temporary home with fixed defaults
 * for absent keys, that each save point rewrites only its own keys, and where AppPaths puts
 * writable files, shipped resources and the database. Each test writes the files it needs through
 * TempHome before calling open(), then LoadStartupSettings fills the shared globals. Because those
 * globals outlive a test, stray values are set first so that an expectation can only pass if
 * loading assigned it.
 */
#include "base/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/TempHome.h"

namespace orva {
namespace {

TEST(Settings, DefaultsWithoutAFile) {
    test::TempHome home;
    ASSERT_TRUE(home.open());
    // Set to non-default values so that the expected 0 and 1 prove the defaults are assigned
    // rather than left over from another test.
    nLangSW = 2;
    ComStat = 9;
    LoadStartupSettings();
    EXPECT_EQ(nLangSW, 0);
    EXPECT_EQ(DevIdx, 0);
    EXPECT_EQ(ComPort, 0);
    EXPECT_EQ(ComStat, 1);
    EXPECT_EQ(ComBaud, 1);
    EXPECT_EQ(ComPtrtl, 0);
    EXPECT_FALSE(AssignedStation);
    EXPECT_EQ(S20M2, 1);
    EXPECT_EQ(ScopeShakingMode, 1);
    // Without a [Ports] entry the zero-based index becomes the ttyS suffix directly: index 2 gives
    // /dev/ttyS2.
    EXPECT_EQ(ComDevicePath(2), "/dev/ttyS2");
}

TEST(Settings, ReadsEveryKey) {
    test::TempHome home;
    // COM3 in [Ports] is one-based and overrides index 2, while index 0 keeps the ttyS default.
    home.write("ORVA_SOFT.ini",
               "[Global]\nLangSW=1\nDevIdx=3\n[Comm]\nPort=2\nSta=17\nBaud=5\nProtocol=7\n"
               "AssignedStation=1\n[SCOPE]\nS20M2=0\nScopeShakingMode=0\n"
               "[Ports]\nCOM3=/dev/serial/by-id/usb-adapter\n");
    ASSERT_TRUE(home.open());
    LoadStartupSettings();
    EXPECT_EQ(nLangSW, 1);
    EXPECT_EQ(DevIdx, 3);
    EXPECT_EQ(ComPort, 2);
    EXPECT_EQ(ComStat, 17);
    EXPECT_EQ(ComBaud, 5);
    EXPECT_EQ(ComPtrtl, 7);
    EXPECT_TRUE(AssignedStation);
    EXPECT_EQ(S20M2, 0);
    EXPECT_EQ(ScopeShakingMode, 0);
    EXPECT_EQ(ComDevicePath(2), "/dev/serial/by-id/usb-adapter");
    EXPECT_EQ(ComDevicePath(0), "/dev/ttyS0");
}

TEST(Settings, SavePointsWriteTheirKeysAndNothingElse) {
    test::TempHome home;
    home.write("ORVA_SOFT.ini", "[Mine]\nkept=yes\n");
    ASSERT_TRUE(home.open());
    nLangSW = 2;
    ComPort = 4;  // not saved by the language switch
    ASSERT_TRUE(SaveLanguage());
    // The expected text shows a rewrite with CRLF endings, a blank line before the new section,
    // the foreign [Mine] section kept first, and no Port key although ComPort was changed.
    EXPECT_EQ(home.read("ORVA_SOFT.ini"), "[Mine]\r\nkept=yes\r\n\r\n[Global]\r\nLangSW=2\r\n");

    ScopeShakingMode = 0;
    ASSERT_TRUE(SaveScopeShakingMode());
    // Only a substring is checked because this save adds a section to a file already holding two.
    EXPECT_NE(home.read("ORVA_SOFT.ini").find("[SCOPE]\r\nScopeShakingMode=0"), std::string::npos);

    ComStat = 12;
    ComBaud = 3;
    ComPtrtl = 8;
    AssignedStation = true;
    DevIdx = 4;
    ASSERT_TRUE(SaveSettingsOnExit());
    // A fresh start reads back what was in force at the end.
    ResetProgramState();
    // With the globals reset and the files released, the values checked next can only come from
    // what the three saves wrote; ComPort reading back 4 shows the exit save writes Port.
    ReleaseSettingsFiles();
    ASSERT_TRUE(home.open());
    LoadStartupSettings();
    EXPECT_EQ(nLangSW, 2);
    EXPECT_EQ(ComPort, 4);
    EXPECT_EQ(ComStat, 12);
    EXPECT_EQ(ComBaud, 3);
    EXPECT_EQ(ComPtrtl, 8);
    EXPECT_TRUE(AssignedStation);
    EXPECT_EQ(DevIdx, 4);
    EXPECT_EQ(ScopeShakingMode, 0);
    // The foreign section must survive all three saves.
    EXPECT_EQ(SettingsIni().readString("Mine", "kept", ""), "yes");
}

TEST(Paths, PortableHomeHoldsEveryFile) {
    ::setenv("ORVA_HOME", "/opt/orva-home", 1);
    const AppPaths p = AppPaths::fromEnvironment();
    ::unsetenv("ORVA_HOME");
    EXPECT_EQ(p.writable("ORVA_SOFT.ini"), "/opt/orva-home/ORVA_SOFT.ini");
    EXPECT_EQ(p.resource("Caption.ini"), "/opt/orva-home/Caption.ini");
    EXPECT_EQ(p.database(), "/opt/orva-home/Data/ORVA_ALL.sqlite");
}

TEST(Paths, XdgFoldersAndAUserCopyOfAShippedFile) {
    test::TempHome home;
    const auto saved = [](const char* n) {
        const char* v = std::getenv(n);
        return v ? std::string(v) : std::string();
    };
    // An empty saved value is treated as unset when restoring below.
    const std::string oldConfig = saved("XDG_CONFIG_HOME"), oldData = saved("XDG_DATA_HOME");
    ::unsetenv("ORVA_HOME");
    ::setenv("XDG_CONFIG_HOME", home.path("cfg").c_str(), 1);
    ::setenv("XDG_DATA_HOME", home.path("data").c_str(), 1);
    ::setenv("ORVA_SHARE_DIR", home.path("share").c_str(), 1);
    const AppPaths p = AppPaths::fromEnvironment();
    ::unsetenv("ORVA_SHARE_DIR");
    oldConfig.empty() ? ::unsetenv("XDG_CONFIG_HOME")
                      : ::setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    oldData.empty() ? ::unsetenv("XDG_DATA_HOME") : ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);

    // Config files go under XDG_CONFIG_HOME/orva-soft, the database under
    // XDG_DATA_HOME/orva-soft/Data, and shipped resources under ORVA_SHARE_DIR.
    EXPECT_EQ(p.writable("LOG.ini"), home.path("cfg/orva-soft/LOG.ini"));
    EXPECT_EQ(p.database(), home.path("data/orva-soft/Data/ORVA_ALL.sqlite"));
    EXPECT_EQ(p.resource("Caption.ini"), home.path("share/Caption.ini"));
    std::filesystem::create_directories(home.path("cfg/orva-soft"));
    home.write("cfg/orva-soft/Caption.ini", "[x]\n");
    // Once a user copy exists in the config folder, resource() returns it instead of the shipped
    // one, so the lookup happens at call time, not when p was built.
    EXPECT_EQ(p.resource("Caption.ini"), home.path("cfg/orva-soft/Caption.ini"));
}

}  // namespace
}  // namespace orva
