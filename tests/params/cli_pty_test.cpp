// orva-cli's parameter commands against orva-vdrive on a pseudo-terminal: a set read from one
// virtual ORVA-B into a .par file, shown, and written into a fresh drive, checked by reading
// it back; the same file through a copy keypad block; a plain ORVA-A and a keypad block read
// on a fresh install with the shipped configurations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "support/Programs.h"

namespace {

using namespace orva::test;

// The "values" array of `par show --json`, numbers only (a configuration loaded from the
// database carries its code and unit texts with the blanks the database stores).
std::string ValuesOf(const std::string& json) {
    const size_t at = json.find("\"values\":[");
    if (at == std::string::npos) return {};
    return std::regex_replace(json.substr(at),
                              std::regex(",\"code\":\"[^\"]*\",\"unit\":\"[^\"]*\""), "");
}

TEST(ParamsCliOnPty, ReadShowWriteIntoAFreshDriveAndReadBack) {
    TempDir home;
    Vdrive source({"--family", "B", "--firmware", "1023"});
    const std::string dev = source.device();
    ASSERT_FALSE(dev.empty());
    ASSERT_EQ(RunCli(home.path, {"--port", dev, "write-reg", "P1-09", "1234"}).status, 0);
    ASSERT_EQ(RunCli(home.path, {"--port", dev, "write-reg", "P3-04", "55"}).status, 0);

    const std::string par = (home.path / "set.par").string();
    CliResult r = RunCli(home.path, {"--port", dev, "params", "read", "--out", par});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Read from Driver OK !"), std::string::npos) << r.out;

    r = RunCli(home.path, {"par", "show", par, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string shown = r.out;
    for (const char* field :
         {"\"ok\":true", "\"fileCode\":26416", "\"formatVersion\":4098", "\"deviceId\":196610",
          "\"machine\":0", "\"configVersion\":1023", "\"parameterVersion\":1023",
          "\"visibleGroups\":5", "\"hiddenGroups\":0", "\"configuration\":true",
          "{\"group\":1,\"number\":9,\"raw\":1234,\"value\":1234,\"text\":\"1234\"",
          "{\"group\":3,\"number\":4,\"raw\":55,\"value\":55,\"text\":\"5.5\""})
        EXPECT_NE(shown.find(field), std::string::npos) << field << "\n" << shown.substr(0, 400);
    r = RunCli(home.path, {"par", "show", par});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nP1-09 = 1234\n"), std::string::npos);

    Vdrive fresh({"--family", "B", "--firmware", "1023"});
    const std::string dev2 = fresh.device();
    ASSERT_FALSE(dev2.empty());
    r = RunCli(home.path, {"--port", dev2, "params", "write", par, "--all"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Write Parameters to Device OK !"), std::string::npos);
    r = RunCli(home.path, {"--port", dev2, "read-regs", "P1-09"});
    EXPECT_EQ(r.out, "1234\n");

    // Everything read back from the fresh drive equals the file.
    const std::string back = (home.path / "back.par").string();
    r = RunCli(home.path, {"--port", dev2, "params", "read", "--out", back});
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunCli(home.path, {"par", "show", back, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ValuesOf(r.out), ValuesOf(shown));
    r = RunCli(home.path, {"--port", dev2, "--json", "params", "compare", par});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"differences\":[]"), std::string::npos) << r.out;

    // The database kept the configuration; another version is not there to convert to.
    r = RunCli(home.path, {"db", "list"});
    EXPECT_EQ(r.out, "ORVA-B 1023 (204 parameters)\n");
    r = RunCli(home.path, {"par", "convert", par, "--to-version", "1025", "--out", back});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Config of Target Version is NOT Existed ! "), std::string::npos);
}

TEST(ParamsCliOnPty, KeypadBlockRoundTrip) {
    TempDir home;
    Vdrive drive({"--family", "B", "--firmware", "1023"});
    const std::string dev = drive.device();
    ASSERT_FALSE(dev.empty());
    ASSERT_EQ(RunCli(home.path, {"--port", dev, "write-reg", "P1-10", "777"}).status, 0);
    const std::string par = (home.path / "set.par").string();
    ASSERT_EQ(RunCli(home.path, {"--port", dev, "params", "read", "--out", par}).status, 0);

    Vdrive keypad({"--family", "KPB"});
    const std::string kdev = keypad.device();
    ASSERT_FALSE(kdev.empty());
    CliResult r = RunCli(home.path, {"--port", kdev, "keypad", "write", "6", par});
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunCli(home.path, {"--port", kdev, "keypad", "list"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("006  ORVA-B  #L  400W  B#L400W - 07\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("007  ----  ----  ----     Empty\n"), std::string::npos);

    const std::string back = (home.path / "kp.par").string();
    r = RunCli(home.path, {"--port", kdev, "keypad", "read", "6", "--out", back});
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunCli(home.path, {"par", "show", back});
    EXPECT_NE(r.out.find("\nP1-10 = 777\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\ncomment: Load from KeyPad\n"), std::string::npos);

    r = RunCli(home.path, {"--port", kdev, "keypad", "rename", "6", "a1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "File Name must be numbers!\n");
    r = RunCli(home.path, {"--port", kdev, "keypad", "delete", "6"});
    EXPECT_EQ(r.out, "Delete OK! ROM Block6\n");
    r = RunCli(home.path, {"--port", kdev, "keypad", "read", "7", "--out", back});
    EXPECT_EQ(r.status, 1);

    r = RunCli(home.path, {"params", "read"});
    EXPECT_EQ(r.status, 2);
}

// orva-cli as a fresh install runs it: nothing below ORVA_HOME, empty XDG folders, the
// shipped files found beside the program (the build tree's share folder).
CliResult RunFresh(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), kCli);
    ChildProcess::Options o;
    o.outFile = (dir / "cli.out").string();
    o.errFile = (dir / "cli.err").string();
    for (char** e = environ; *e; ++e) {
        const std::string v(*e);
        if (v.rfind("ORVA_HOME=", 0) != 0 && v.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
            v.rfind("XDG_DATA_HOME=", 0) != 0 && v.rfind("HOME=", 0) != 0)
            o.env.push_back(v);
    }
    o.env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
    o.env.push_back("XDG_DATA_HOME=" + (dir / "data").string());
    o.env.push_back("HOME=" + dir.string());
    CliResult r;
    {
        ChildProcess cli(std::move(args), o);
        r.status = cli.started() ? cli.finish() : -1;
    }
    r.out = FileText(o.outFile);
    r.err = FileText(o.errFile);
    return r;
}

TEST(ParamsCliOnPty, FreshInstallReadsAPlainOrvaAAndAKeypadBlock) {
    TempDir fresh, fresh2, home;
    {
        Vdrive plainA({"--family", "A", "--firmware", "1012"});
        const std::string dev = plainA.device();
        ASSERT_FALSE(dev.empty());
        const std::string par = (fresh.path / "a.par").string();
        CliResult r = RunFresh(fresh.path, {"--port", dev, "params", "read", "--out", par});
        ASSERT_EQ(r.status, 0) << r.err;
        r = RunFresh(fresh.path, {"par", "show", par});
        EXPECT_NE(r.out.find("\nP0-00 = 1012\n"), std::string::npos) << r.out;
        // The shipped configurations are listed as such; the user's database stays empty.
        r = RunFresh(fresh.path, {"db", "list"});
        EXPECT_NE(r.out.find("ORVA-A 1012 (234 parameters, shipped)\n"), std::string::npos)
            << r.out;
        EXPECT_EQ(RunFresh(fresh.path, {"db", "dump", "--series", "1"}).status, 1);
    }
    // A block written from an ORVA-B 1023 set is read where no drive was ever read.
    Vdrive drive({"--family", "B", "--firmware", "1023"});
    const std::string dev = drive.device();
    ASSERT_FALSE(dev.empty());
    const std::string par = (home.path / "set.par").string();
    ASSERT_EQ(RunCli(home.path, {"--port", dev, "params", "read", "--out", par}).status, 0);
    Vdrive keypad({"--family", "KPB"});
    const std::string kdev = keypad.device();
    ASSERT_FALSE(kdev.empty());
    ASSERT_EQ(RunCli(home.path, {"--port", kdev, "keypad", "write", "3", par}).status, 0);
    const CliResult r = RunFresh(fresh2.path, {"--port", kdev, "keypad", "read", "3", "--out",
                                               (fresh2.path / "k.par").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Read from KeyPad OK !"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// P7-01 as the drive reports it: which access codes are in force.
std::string AccessState(const TempDir& home, const std::string& dev) {
    const CliResult r = RunCli(home.path, {"--port", dev, "read-regs", "P7-01"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// A read-all opens the hidden groups with the factory access codes. Stopped by Ctrl+C half-way
// it takes them back, says how far it got and ends with 130; a read that lost the drive takes
// them back once the drive answers again.
TEST(ParamsCliOnPty, AStoppedOrFailedReadTakesTheAccessCodesBack) {
    TempDir home;
    Vdrive drive({"--family", "B", "--firmware", "1023", "--pace"});
    const std::string dev = drive.device();
    ASSERT_FALSE(dev.empty());
    const std::string before = AccessState(home, dev);
    const std::string par = (home.path / "set.par").string();
    {
        ChildProcess::Options o;
        o.pipeErr = true;
        o.outFile = (home.path / "cli.out").string();
        o.env = ChildProcess::EnvironWith("ORVA_HOME", home.path.string());
        ChildProcess cli({kCli, "--port", dev, "--trace", "params", "read", "--out", par}, o);
        ASSERT_TRUE(cli.started());
        // The trace shows the write of P2-08 (ASCII ":01 06 0208"), then some values.
        std::string line;
        int after = -1;
        while (after < 20 && cli.readLine(cli.err(), line))
            if (after >= 0 || line.find(":01060208") != std::string::npos) ++after;
        ASSERT_EQ(after, 20) << line;
        EXPECT_EQ(cli.finish(SIGINT), 130);
        const std::string rest = ChildProcess::ReadAll(cli.err());
        EXPECT_NE(rest.find("Interrupted after "), std::string::npos) << rest;
    }
    EXPECT_FALSE(fs::exists(par));
    EXPECT_EQ(AccessState(home, dev), before);
}

TEST(ParamsCliOnPty, AReadThatLostTheDriveTakesTheAccessCodesBack) {
    TempDir home;
    const std::string par = (home.path / "set.par").string();
    {
        // The configuration of this firmware into the database first, so that the read below
        // goes straight to the values.
        Vdrive first({"--family", "B", "--firmware", "1023"});
        ASSERT_EQ(
            RunCli(home.path, {"--port", first.device(), "params", "read", "--out", par}).status,
            0);
    }
    // Silent for 1.5 s after 40 answers: in the middle of the values.
    Vdrive drive({"--family", "B", "--firmware", "1023", "--faults", "silent-after=40,for=1500"});
    const std::string dev = drive.device();
    ASSERT_FALSE(dev.empty());
    const std::string before = AccessState(home, dev);
    const CliResult r = RunCli(home.path, {"--port", dev, "params", "read", "--out", par});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("has not answered"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Not put back"), std::string::npos) << r.err;
    EXPECT_EQ(AccessState(home, dev), before);
}

}  // namespace
