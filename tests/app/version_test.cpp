// SPDX-License-Identifier: GPL-3.0-or-later
// Each program answers --version with its name and version and the licence it is under, with
// no display (orva-soft answers before it makes its application object) and no drive.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "base/Licence.h"

namespace {

// status stays -1 and out stays empty when the pipe cannot be opened.
struct ProgramRun {
    int status = -1;
    std::string out;
};

// Collects stdout in 512-byte reads until fread returns 0, then keeps pclose's wait status for
// WIFEXITED and WEXITSTATUS.
ProgramRun RunProgram(const std::string& command) {
    ProgramRun r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    r.status = pclose(p);
    return r;
}

struct Program {
    const char* name;
    const char* exe;
};

class Version : public testing::TestWithParam<Program> {};

TEST_P(Version, NamesTheProgramItsVersionAndTheLicence) {
    const std::string program = GetParam().name;
    // env -u clears the display variables, so the program must answer with no display; 2>&1 puts
    // stderr into out too, and the quotes keep a path with spaces as one word.
    const ProgramRun r =
        RunProgram(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '") +
                   GetParam().exe + "' --version 2>&1");
    ASSERT_TRUE(WIFEXITED(r.status)) << r.out;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), program + " " ORVA_VERSION);
    // Everything after the first newline must be the notice; with no newline, npos + 1 wraps to 0
    // and the whole output is compared.
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), orva::LicenceNotice());
    EXPECT_NE(r.out.find("License GPL-3.0-or-later: GNU GPL version 3 or later"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Programs, Version,
                         testing::Values(Program{"orva-soft", ORVA_SOFT_EXE},
                                         Program{"orva-cli", ORVA_CLI_EXE},
                                         Program{"orva-vdrive", ORVA_VDRIVE_EXE}),
                         [](const auto& p) {
                             // Test names allow no hyphen, so the first one becomes an underscore:
                             // "orva-cli" gives "orva_cli".
                             std::string n = p.param.name;
                             return n.replace(n.find('-'), 1, "_");
                         });

}  // namespace
