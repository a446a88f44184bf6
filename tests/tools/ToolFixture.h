#pragma once
// The drive tools against the virtual drive in-process (ToolLine.h), with the shipped texts.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>

#include "base/State.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "support/TestLine.h"
#include "tools/ShippedTexts.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

namespace orva::test {

class ToolFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // 9600 8E1 RTU, as the drives below are started.
        UseTestLine(VanishingLine(line.endpoint(), gone), 7);
    }
    void TearDown() override {
        ScopeState = 0;
        ReleaseTestLine();
    }

    // Puts a fresh drive of `family` on the line (station 1, 9600 baud, RTU 8E1).
    std::shared_ptr<vdrive::VirtualDrive> Attach(const std::string& family, int firmware = 0) {
        vdrive::DriveOptions o;
        o.family = family;
        o.firmware = firmware;
        o.protocolIndex = 7;
        auto d = std::make_shared<vdrive::VirtualDrive>(o);
        line.put(d);
        return d;
    }

    ShippedTextsHome home;
    SwitchableLine line;
    std::shared_ptr<std::atomic<bool>> gone = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace orva::test
