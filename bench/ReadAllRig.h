#pragma once
// A virtual ORVA-B (firmware 1.023) paced on a pty, the parameter thread and a session on it,
// with its configuration read and stored: what the read-all benchmarks time.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "base/Paths.h"
#include "base/Settings.h"
#include "base/State.h"
#include "link/LinkTables.h"
#include "link/Orva_com.h"
#include "params/ParaDb.h"
#include "params/ParaSession.h"
#include "params/Parathread.h"
#include "vdrive/DriveWire.h"
#include "vdrive/NetServer.h"
#include "vdrive/PtyTransport.h"
#include "vdrive/VirtualDrive.h"

namespace orva::bench {

class ReadAllRig {
  public:
    // Empty error: ready; otherwise why not. overTcp: the link reaches the pty through the
    // drive's raw TCP device server (tcp://127.0.0.1:N) instead of opening it.
    ReadAllRig(int portIndex, int baudIndex, int protocolIndex, bool overTcp = false)
        : baudIndex_(baudIndex), protocolIndex_(protocolIndex) {
        char tmpl[] = "/tmp/orva-bench-XXXXXX";
        home_ = ::mkdtemp(tmpl);
        SetPaths(AppPaths{home_, home_, home_});
        vdrive::DriveOptions options;
        options.family = "B";
        options.firmware = 1023;
        options.baudIndex = baudIndex;
        options.protocolIndex = protocolIndex;
        drive_ = std::make_shared<vdrive::VirtualDrive>(options);
        vdrive::WireOptions wire;
        wire.pace = true;
        pty_ = std::make_unique<vdrive::PtyTransport>(vdrive::endpointOf(drive_), wire);
        if (!pty_->start(error)) {
            error = "pty: " + error;
            return;
        }
        SetComDevicePath(portIndex, pty_->devicePath());
        if (overTcp) {
            vdrive::NetServerOptions o;
            o.lineDevice = pty_->devicePath();
            o.line = drive_->line();
            server_ = std::make_unique<vdrive::NetServer>(o);
            if (!server_->start(0, error)) {
                error = "device server: " + error;
                return;
            }
            SetComDevicePath(portIndex, server_->endpoint());
        }
        OnLine = true;
        ComPort = portIndex;
        ComStat = 1;
        ComBaud = baudIndex;
        ComPtrtl = protocolIndex;
        if (!db_.open(home_ / "cfg.sqlite")) {
            error = ErrMsg.get();
            return;
        }
        thread_.databasePath = home_ / "cfg.sqlite";
        // The configuration first (read from the drive and stored), outside any timing.
        const ParaLoadPlan plan = PlanDriveRead(db_, DEV_INF{3, 2, 0, 1023});
        ApplyPlan(set, plan);
        if (!session_.Run(set, plan.command, kFuNothing)) error = session_.error;
    }
    ~ReadAllRig() {
        gComm.ClosePort();
        server_.reset();
        if (pty_) pty_->stop();
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }

    // One read all of the values into `set`; false with `error` set.
    bool readAll() {
        if (session_.Run(set, kParaCmdReadAll, kFuNothing)) return true;
        error = session_.error;
        return false;
    }

    // The bytes and frames one read all puts on the line.
    bool measureLine(uint64_t& bytes, uint64_t& frames) {
        std::atomic<uint64_t> b{0}, f{0};
        gComm.SetTraceHook([&](const FrameTrace& t) {
            b += t.bytes.size();
            ++f;
        });
        const bool ok = readAll();
        gComm.SetTraceHook({});
        bytes = b;
        frames = f;
        return ok;
    }

    LineSettings line() const { return LineFor(baudIndex_, protocolIndex_); }
    std::string label() const {
        const LineSettings l = line();
        return std::string(IsRtuProtocol(protocolIndex_) ? "RTU" : "ASCII") + " " +
               std::to_string(l.baudRate) + " baud";
    }

    PARA_CLASS set;
    std::string error;

  private:
    int baudIndex_, protocolIndex_;
    std::filesystem::path home_;
    std::shared_ptr<vdrive::VirtualDrive> drive_;
    std::unique_ptr<vdrive::PtyTransport> pty_;
    std::unique_ptr<vdrive::NetServer> server_;
    ConfigDatabase db_;
    CParaThread thread_;
    ParaSession session_{thread_, db_};
};

}  // namespace orva::bench
