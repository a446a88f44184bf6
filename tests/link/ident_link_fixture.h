#pragma once
// gComm talking to a FakeDrive, with the program state reset around each test.
#include <gtest/gtest.h>

#include <memory>

#include "base/State.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "link/ident_fake_drive.h"
#include "support/TestLine.h"

namespace orva::testing {

class LinkFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetProgramState();
        AutoDetectStopRequest = false;
        gComm.ClosePort();
        gComm.SetRetryCount(1);
        gComm.SetReadRetryCount(3);
        gComm.bNotify = false;
        gComm.pNotify = nullptr;
        gComm.SetPortFactory(drive->factory());
        drive->regs[0x0000] = 3203;  // P0-00 firmware version
        drive->regs[0x0300] = 1;     // P3-00 station
    }
    void TearDown() override {
        test::ReleaseTestLine();
        AutoDetectStopRequest = false;
    }
    // Puts the drive and the program's link settings on the same line.
    void SameLine(int baud, int protocol, int station) {
        drive->baudIndex = baud;
        drive->protocolIndex = protocol;
        drive->station = station;
        ComBaud = baud;
        ComPtrtl = protocol;
        ComStat = station;
    }

    std::shared_ptr<FakeDrive> drive = MakeFakeDrive();
};

}  // namespace orva::testing
