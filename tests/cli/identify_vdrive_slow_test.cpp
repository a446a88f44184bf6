// orva-cli's auto-detection against orva-vdrive on a pseudo-terminal, at the real timeouts.
#include <gtest/gtest.h>

#include "support/Programs.h"

namespace {

using namespace orva::test;

// The search of the settings window over the real port: protocol 7, baud 3 after 46 probes.
TEST(CliOnPty, AutoDetectFindsTheDrive) {
    TempDir home;
    Vdrive drive({"--family", "B", "--station", "5", "--baud-index", "3", "--protocol-index", "7"});
    const std::string dev = drive.device();
    ASSERT_FALSE(dev.empty());
    const CliResult r = RunCli(home.path, {"--port", dev, "--trace", "--json", "autodetect"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"ok\":true,\"command\":\"autodetect\",\"station\":5,\"baudIndex\":3,"
              "\"protocolIndex\":7}\n");
    size_t probes = 0;
    for (size_t p = r.err.find("probe "); p != std::string::npos; p = r.err.find("probe ", p + 1))
        ++probes;
    EXPECT_EQ(probes, 46u);
    EXPECT_NE(r.err.find("probe baud-index 3 protocol-index 7\n"), std::string::npos);
}

}  // namespace
