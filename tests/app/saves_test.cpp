// Saves that survive a kill and a full disk: a parameter file, a scope file and the settings
// file are each saved by a child process that is killed at random points, and by one whose
// file size is limited (a full disk). The old file stays whole, and no temporary file is left
// once the file is opened again (the next start).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "base/DriveIdentity.h"
#include "base/IniFile.h"
#include "base/State.h"
#include "params/FileObj.h"
#include "params/ParaFixtures.h"
#include "scope/ScpFile.h"
#include "support/TempHome.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

// One kind of save: `save(path, version)` writes version `version` (a larger version makes a
// larger file); `open(path)` is what the next start does with it; `failText` begins the
// save's own error text.
struct SaveKind {
    const char* name;
    const char* file;
    std::function<bool(const fs::path&, int)> save;
    std::function<void(const fs::path&)> open;
    const char* failText;
};

std::vector<SaveKind> Kinds() {
    return {
        {"par", "drive.par",
         [](const fs::path& p, int v) {
             const PARA_CLASS set = test::MakeSet({20 * v, 30, 20}, 3);
             return Save_Parameter_File(p, set, MDL_INF{}, "1.00");
         }, [](const fs::path& p) { CFileObj f(p); },     "Save to Parameter File Failed !" },
        {"scp", "capture.scp",
         [](const fs::path& p, int v) {
             ScpFileData d;
             d.fCode = kScpCode;
             d.fVer = kScpVersion;
             d.nDevID = kIdentityOrvaB;
             d.nScopeType = 101;
             d.nCatchPoints = 1024;
             ScpChannel c;
             c.nCh = 1;
             c.nIdx = 1;
             c.strFormat = "%10.0f";
             c.strName = "Motor speed [rpm]";
             c.samples.assign(size_t(2000 * v), int16_t(v));
             d.nDataNo = uint32_t(c.samples.size());
             d.channels = {c};
             d.nChNo = 1;
             return SaveScpFile(p, d);
         }, [](const fs::path& p) {
             ScpFileData d;
             LoadScpFile(p, d);
         },                                    "Save Scope Data File II Error  !"},
        {"ini", "ORVA_SOFT.ini",
         [](const fs::path& p, int v) {
             IniFile ini(p);
             for (int i = 0; i < 300 * v; ++i)
                 ini.writeString("Recent", "File" + std::to_string(i),
                                 std::string(40, char('a' + v)));
             std::string error;
             const bool ok = ini.save(&error);
             if (!ok) ErrMsg = error;
             return ok;
         }, [](const fs::path& p) { IniFile(p).load(); }, "Cannot write"                    },
    };
}

std::string Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

int TempFilesIn(const fs::path& dir) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        n += e.path().filename().string().find(".tmp.") != std::string::npos;
    return n;
}

TEST(Saves, AKilledSaveLeavesTheOldFileAndNoTempFileAtTheNextStart) {
    std::mt19937 random(13);
    for (const SaveKind& kind : Kinds()) {
        test::TempHome home;
        const fs::path target = home.path(kind.file);
        // The two versions the writer alternates between, as whole files.
        ASSERT_TRUE(kind.save(home.path("v1"), 1)) << ErrMsg.get();
        ASSERT_TRUE(kind.save(home.path("v2"), 2)) << ErrMsg.get();
        const std::string v1 = Read(home.path("v1")), v2 = Read(home.path("v2"));
        ASSERT_NE(v1, v2);
        ASSERT_TRUE(kind.save(target, 1));
        int leftBehind = 0;
        for (int round = 0; round < 25; ++round) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                for (int i = 0;; ++i) kind.save(target, 1 + (i & 1));
            }
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20'000)(random)));
            ::kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            const std::string now = Read(target);
            EXPECT_TRUE(now == v1 || now == v2)
                << kind.name << ": a whole old or new file, round " << round;
            leftBehind += TempFilesIn(home.dir());
            kind.open(target);  // the next start
            EXPECT_EQ(TempFilesIn(home.dir()), 0) << kind.name << ", round " << round;
        }
        std::cout << kind.name
                  << ": temporary files left by 25 kills, removed at the next start: " << leftBehind
                  << "\n";
    }
}

TEST(Saves, AFullDiskGivesTheSavesOwnErrorAndKeepsTheOldFile) {
    for (const SaveKind& kind : Kinds()) {
        test::TempHome home;
        const fs::path target = home.path(kind.file);
        ASSERT_TRUE(kind.save(target, 1)) << ErrMsg.get();
        const std::string old = Read(target);
        ASSERT_TRUE(kind.save(home.path("big"), 4));
        const auto bigSize = fs::file_size(home.path("big"));
        ASSERT_GT(bigSize, old.size() + 16);
        // A child whose files may not grow past the old file's size: the disk is full for it.
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{old.size() + 8, old.size() + 8};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const bool ok = kind.save(target, 4);
            const std::string report = (ok ? "saved\n" : "failed\n") + ErrMsg.get();
            [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], report.data(), report.size());
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        std::string report;
        char buf[1024];
        for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
            report.append(buf, size_t(n));
        ::close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(report.starts_with("failed\n")) << kind.name << ": " << report;
        EXPECT_NE(report.find(kind.failText), std::string::npos) << kind.name << ": " << report;
        EXPECT_NE(report.find("File too large"), std::string::npos) << kind.name << ": " << report;
        EXPECT_EQ(Read(target), old) << kind.name;
        EXPECT_EQ(TempFilesIn(home.dir()), 0) << kind.name << ": the failed save cleans up";
    }
}

}  // namespace
}  // namespace orva
