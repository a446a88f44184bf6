// The shell's decisions without windows: help pages, status panels, closing, file kinds,
// support page and flashing programs from the settings, the one-copy lock.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/Help.h"
#include "app/MainShell.h"
#include "app/SingleInstance.h"
#include "base/State.h"
#include "base/Texts.h"
#include "support/TempHome.h"

namespace orva {
namespace {

// Each window id maps to its help page. Ids with no page, such as 0, 257 and 1027, give an empty
// name.
TEST(ShellHelp, WindowIdsMapToTheirPages) {
    const std::pair<int, const char*> cases[] = {
        {258,  "110ComPort.htm"   },
        {273,  "110ComPort.htm"   },
        {274,  "120Language.htm"  },
        {513,  "210Scope.htm"     },
        {518,  "210Scope.htm"     },
        {519,  "210Scope.htm"     },
        {520,  "210Scope.htm"     },
        {514,  "220Gain.htm"      },
        {521,  "220Gain.htm"      },
        {522,  "220Gain.htm"      },
        {515,  "230DIO.htm"       },
        {516,  "240mon.htm"       },
        {517,  "250AnalogZero.htm"},
        {769,  "310Module.htm"    },
        {770,  "320Alarm.htm"     },
        {1025, "410Para_List.htm" },
        {1026, "420StupWizard.htm"},
        {0,    ""                 },
        {257,  ""                 },
        {1027, ""                 },
    };
    for (const auto& [id, page] : cases) EXPECT_EQ(HelpPageForId(id), page) << id;
}

// The help file follows the language index, and 7, which is out of range, falls back to English.
// The parameter page follows the device identity code, and unlisted codes such as 0x10002 and
// 0x08000000 fall back to the A page.
TEST(ShellHelp, FilesByLanguageAndParameterPagesByDevice) {
    EXPECT_EQ(HelpFileName(0), "ORVA_Soft_ENG.chm");
    EXPECT_EQ(HelpFileName(1), "ORVA_Soft_CHT.chm");
    EXPECT_EQ(HelpFileName(2), "ORVA_Soft_CHS.chm");
    EXPECT_EQ(HelpFileName(7), "ORVA_Soft_ENG.chm");
    EXPECT_EQ(ParaHelpPage(0x10000), "021ParaContent_A.htm");
    EXPECT_EQ(ParaHelpPage(0x10001), "022ParaContent_AP.htm");
    EXPECT_EQ(ParaHelpPage(0x10004), "023ParaContent_AB.htm");
    EXPECT_EQ(ParaHelpPage(0x20000), "024ParaContent_B.htm");
    EXPECT_EQ(ParaHelpPage(0x10002), "021ParaContent_A.htm");
    EXPECT_EQ(ParaHelpPage(0x08000000), "021ParaContent_A.htm");
    // An address joins the file and the page as file::/HTML/page; with no page it is the file name
    // alone.
    EXPECT_EQ(HelpAddress("ORVA_Soft_CHS.chm", kHelpTopicPage),
              "ORVA_Soft_CHS.chm::/HTML/010Main.htm");
    EXPECT_EQ(HelpAddress("ORVA_Soft_ENG.chm", ""), "ORVA_Soft_ENG.chm");
}

// The language folder comes from the file name's suffix, and an address without a page opens
// 010Main.htm. Traversal, subfolders, an empty or .. page, another file name and a bare path are
// all refused.
TEST(ShellHelp, AddressesResolveOnlyToShippedPages) {
    auto loc = ParseHelpAddress("ORVA_Soft_CHT.chm::/HTML/110ComPort.htm");
    ASSERT_TRUE(loc);
    EXPECT_EQ(HelpPagePath("/h", *loc), std::filesystem::path("/h/CHT/HTML/110ComPort.htm"));
    loc = ParseHelpAddress("ORVA_Soft_ENG.chm");
    ASSERT_TRUE(loc);
    EXPECT_EQ(HelpPagePath("/h", *loc), std::filesystem::path("/h/ENG/HTML/010Main.htm"));
    for (const char* bad :
         {"ORVA_Soft_ENG.chm::/HTML/../../../etc/passwd", "ORVA_Soft_ENG.chm::/HTML/sub/page.htm",
          "ORVA_Soft_ENG.chm::/HTML/", "ORVA_Soft_ENG.chm::/HTML/..",
          "other.chm::/HTML/010Main.htm", "/etc/passwd"})
        EXPECT_FALSE(ParseHelpAddress(bad)) << bad;
}

// In these cases the first panel is 250, or a fifth of the bar when that is wider (1920 gives
// 384). The second is 150, the last 80, and the third takes the rest: 800 - 250 - 150 - 80 = 320.
// At 100 the third is clamped to 0 and the last keeps its 80.
TEST(ShellMain, StatusPanelsKeepTheLastPanelOnTheBar) {
    EXPECT_EQ(StatusPanelWidths(800), (std::array<int, 4>{250, 150, 320, 80}));
    EXPECT_EQ(StatusPanelWidths(1250), (std::array<int, 4>{250, 150, 770, 80}));
    EXPECT_EQ(StatusPanelWidths(1920), (std::array<int, 4>{384, 150, 1306, 80}));
    EXPECT_EQ(StatusPanelWidths(100), (std::array<int, 4>{250, 150, 0, 80}));
}

// Only ScopeState 1 refuses. The reason is the built-in English text in language 0 and the
// SysMessage.ini entry 1.1 in language 1.
TEST(ShellMain, ClosingRefusedOnlyWhileTheScopeRuns) {
    test::TempHome home;
    home.write("SysMessage.ini", "[Global value]\n1.1=示波器執行中!\n");
    ASSERT_TRUE(home.open());
    std::string why;
    for (int state : {0, 2, 3}) {
        ScopeState = state;
        EXPECT_TRUE(MainWindowMayClose(&why)) << state;
    }
    ScopeState = 1;
    EXPECT_FALSE(MainWindowMayClose(&why));
    EXPECT_EQ(why, "Scope is Running!");
    nLangSW = 1;
    EXPECT_FALSE(MainWindowMayClose(&why));
    EXPECT_EQ(why, "示波器執行中!");
}

// Message.ini holds only the text 106.2, so in language 2 the tbMon hint comes from it. The tbGain
// hint, read before that switch, is the built-in text.
TEST(ShellMain, CaptionsHintsAndFileKinds) {
    test::TempHome home;
    home.write("Message.ini", "[Main_F]\n106.2=状态监视\n");
    ASSERT_TRUE(home.open());
    EXPECT_EQ(DeviceCaption("ORVA-B Servo"), "Varne ORVA-Soft - ORVA-B Servo");
    EXPECT_EQ(OnLineText(true), "ON Line");
    EXPECT_EQ(OnLineText(false), "OFF Line");
    ASSERT_EQ(ToolHints().size(), 16u);
    for (const ToolHint& h : ToolHints()) {
        if (h.button == "tbGain") {
            EXPECT_EQ(ToolHintText(h), "Servo Tuning ");
        }
        if (h.button == "tbAbout") {
            EXPECT_EQ(h.msgId, 112);
        }
        if (h.button == "tbTileV") {
            EXPECT_EQ(h.msgId, 122);
        }
    }
    nLangSW = 2;
    for (const ToolHint& h : ToolHints())
        if (h.button == "tbMon") {
            EXPECT_EQ(ToolHintText(h), "状态监视");
        }
    // File kinds go by the extension regardless of case: .scp is a scope file, .par a parameter
    // file, and .docx and .xls are list files. The bare name par has no extension and opens
    // nothing.
    EXPECT_EQ(FileKindOf("/x/a.SCP"), OpenFileKind::Scope);
    EXPECT_EQ(FileKindOf("b.Par"), OpenFileKind::Parameter);
    EXPECT_EQ(FileKindOf("c.txt"), OpenFileKind::None);
    EXPECT_EQ(FileKindOf("/x/list.DOCX"), OpenFileKind::ParameterList);
    EXPECT_EQ(FileKindOf("list.xls"), OpenFileKind::ParameterList);
    EXPECT_EQ(FileKindOf("par"), OpenFileKind::None);
}

// Without a settings file, the support page differs between languages 0 and 1, and language 2
// shares language 0's page. The DSP flash program defaults into the given bin folder.
TEST(ShellMain, SupportPageAndFlashProgramsComeFromTheSettings) {
    test::TempHome home;
    ASSERT_TRUE(home.open());
    EXPECT_NE(SupportUrl(0), SupportUrl(1));
    EXPECT_EQ(SupportUrl(2), SupportUrl(0));
    EXPECT_EQ(FlashProgram(false, "/opt/orva/bin").parent_path(), "/opt/orva/bin");
    // With the settings file, the URL is taken as it is, a bare program name is joined to the bin
    // folder, and a full path is used whole.
    home.write("ORVA_SOFT.ini",
               "[Global]\nSupportUrl=https://example.org/s\nDspFlashApp=dspflash\n"
               "KeypadFlashApp=/usr/local/bin/kpd flash\n");
    ASSERT_TRUE(home.open());
    EXPECT_EQ(SupportUrl(0), "https://example.org/s");
    EXPECT_EQ(FlashProgram(false, "/opt/orva/bin"), "/opt/orva/bin/dspflash");
    // A path with spaces is one program, not a command line.
    EXPECT_EQ(FlashProgram(true, "/opt/orva/bin"), "/usr/local/bin/kpd flash");
}

// A second lock object on the same path is refused while the first holds it, and so is a forked
// child, whose exit code 0 reports the refusal. After release the second object acquires the lock.
// A path under a folder that does not exist gives Error with a non-empty text.
TEST(ShellInstance, SecondLockRefusedUntilTheFirstEnds) {
    test::TempHome home;
    const auto path = home.path("run") / "ORVA_SOFT_V30214.lock";
    SingleInstanceLock first, second;
    ASSERT_EQ(first.acquire(path), SingleInstanceLock::Result::Acquired);
    EXPECT_EQ(second.acquire(path), SingleInstanceLock::Result::AlreadyRunning);
    EXPECT_FALSE(second.held());
    // Another process is refused as well.
    const pid_t child = fork();
    if (child == 0) {
        SingleInstanceLock other;
        // _exit ends the child without running the test framework's exit handlers.
        _exit(other.acquire(path) == SingleInstanceLock::Result::AlreadyRunning ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    first.release();
    EXPECT_EQ(second.acquire(path), SingleInstanceLock::Result::Acquired);
    SingleInstanceLock third;
    EXPECT_EQ(third.acquire("/proc/no/such/dir/x.lock"), SingleInstanceLock::Result::Error);
    EXPECT_FALSE(third.errorText().empty());
}

}  // namespace
}  // namespace orva
