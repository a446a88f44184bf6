#pragma once
// The parameter thread against the virtual drive in-process, with a configuration database in
// a fresh home folder.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/State.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "params/ParaDb.h"
#include "params/ParaSession.h"
#include "params/Parathread.h"
#include "support/TempHome.h"
#include "support/TestLine.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

namespace orva::test {

class ParaThreadFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        OnLine = true;
        ComPort = 0;
        ComStat = 1;
        ComBaud = 1;
        ComPtrtl = 0;
        gComm.ClosePort();
        gComm.SetRetryCount(1);
        dbPath = home.path("ORVA_ALL.sqlite");
        ASSERT_TRUE(db.open(dbPath)) << ErrMsg.get();
        thread.databasePath = dbPath;
        session.log = [this](const std::string& s) { log.push_back(s); };
        session.messageTimeout = std::chrono::seconds(120);
    }
    void TearDown() override {
        thread.Stop();
        thread.WaitIdle(std::chrono::seconds(30));
        test::ReleaseTestLine();
    }

    // Puts a fresh virtual drive on the line (station 1, baud index 1, protocol 0).
    std::shared_ptr<vdrive::VirtualDrive> Attach(const std::string& family, int firmware,
                                                 vdrive::WireOptions wire = {}) {
        vdrive::DriveOptions o;
        o.family = family;
        o.firmware = firmware;
        drive = std::make_shared<vdrive::VirtualDrive>(o);
        auto inner = vdrive::InProcessPortFactory(vdrive::endpointOf(drive), wire);
        gComm.SetPortFactory([inner, this] {
            ++portsMade;
            return inner();
        });
        gComm.ClosePort();
        return drive;
    }

    // Loads `set` for an ORVA-B drive of `firmware` as the list editor's read does: the
    // configuration (from the database, or read and stored first) and then the values.
    bool ReadDrive(PARA_CLASS& set, int firmware) {
        const ParaLoadPlan plan = PlanDriveRead(db, DEV_INF{3, 2, 0, firmware});
        if (!plan.ok) return false;
        ApplyPlan(set, plan);
        return session.Run(set, plan.command, plan.followUp);
    }

    // Index of P<g>-<no> in its group.
    static int IndexOf(const PARA_CLASS& set, int g, int no) {
        for (int i = 0; i < set.recordCount(g); ++i)
            if (set.pParAry[size_t(g)][size_t(i)].nNo == no) return i;
        return -1;
    }

    TempHome home;
    std::filesystem::path dbPath;
    ConfigDatabase db;
    CParaThread thread;
    ParaSession session{thread, db};
    std::vector<std::string> log;
    std::shared_ptr<vdrive::VirtualDrive> drive;
    std::atomic<int> portsMade{0};
};

}  // namespace orva::test
