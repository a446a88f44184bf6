#pragma once
// The program's line in tests: a virtual drive in-process, the link settings that reach it,
// a drive that can be exchanged, fall silent or vanish while a tool polls it, and the real
// serial ports put back afterwards.
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/State.h"
#include "link/DriveOwner.h"
#include "link/Identify.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "link/SerialPort.h"
#include "vdrive/DriveWire.h"
#include "vdrive/InProcessPort.h"
#include "vdrive/VirtualDrive.h"

namespace orva::test {

// The far end of the line: the drive on it can be exchanged, or stop answering.
class SwitchableLine {
  public:
    void put(std::shared_ptr<vdrive::VirtualDrive> d) {
        std::lock_guard lock(m_);
        drive_ = std::move(d);
    }
    std::shared_ptr<vdrive::VirtualDrive> drive() const {
        std::lock_guard lock(m_);
        return drive_;
    }
    std::atomic<bool> silent{false};

    vdrive::DriveEndpoint endpoint() {
        vdrive::DriveEndpoint e;
        e.receive = [this](std::span<const uint8_t> bytes, vdrive::Clock::time_point now) {
            auto d = drive();
            if (silent || !d) return std::vector<uint8_t>{};
            return d->receive(bytes, now);
        };
        e.line = [this] { return drive()->line(); };
        return e;
    }

  private:
    mutable std::mutex m_;
    std::shared_ptr<vdrive::VirtualDrive> drive_;
};

// A port that fails every call once the device has gone, as a pulled USB adapter does.
class VanishingPort final : public SerialPort {
  public:
    VanishingPort(std::unique_ptr<SerialPort> inner, std::shared_ptr<std::atomic<bool>> gone)
        : inner_(std::move(inner)), gone_(std::move(gone)) {}
    bool open(const std::string& device) override {
        device_ = device;
        return !vanished() && inner_->open(device);
    }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    bool setLine(const LineSettings& l) override { return !vanished() && inner_->setLine(l); }
    LineSettings line() const override { return inner_->line(); }
    bool setTimeouts(const CommTimeouts& t) override { return inner_->setTimeouts(t); }
    CommTimeouts timeouts() const override { return inner_->timeouts(); }
    bool read(uint8_t* b, size_t n, size_t& got) override {
        got = 0;
        return !vanished() && inner_->read(b, n, got);
    }
    bool write(const uint8_t* b, size_t n, size_t& w) override {
        w = 0;
        return !vanished() && inner_->write(b, n, w);
    }
    bool purge() override { return inner_->purge(); }
    const SerialError& lastError() const override { return *gone_ ? error_ : inner_->lastError(); }

  private:
    bool vanished() {
        if (!*gone_) return false;
        error_ = SerialError{EIO, "Serial device " + device_ +
                                      " has gone away (USB adapter unplugged or device removed)."};
        return true;
    }
    std::unique_ptr<SerialPort> inner_;
    std::shared_ptr<std::atomic<bool>> gone_;
    std::string device_;
    SerialError error_;
};

// The in-process line to `endpoint` through ports that fail once `gone` is set.
inline SerialPortFactory VanishingLine(vdrive::DriveEndpoint endpoint,
                                       std::shared_ptr<std::atomic<bool>> gone) {
    auto inner = vdrive::InProcessPortFactory(std::move(endpoint));
    return [inner, gone] { return std::make_unique<VanishingPort>(inner(), gone); };
}

// Puts the program on-line through `factory` with one retry, at 9600 baud with the protocol
// index the drive was started with, closing any port left open.
inline void UseTestLine(SerialPortFactory factory, int protocol) {
    TheDriveOwner().Reset();
    OnLine = true;
    ComPort = 0;
    ComStat = 1;
    ComBaud = 1;
    ComPtrtl = protocol;
    gComm.SetRetryCount(1);
    gComm.SetPortFactory(std::move(factory));
    gComm.ClosePort();
}

// Puts a drive of `options` on the line in-process (the port is closed first, so the next
// exchange opens the new line). The link settings stay as they are.
inline std::shared_ptr<vdrive::VirtualDrive> PutDrive(const vdrive::DriveOptions& options) {
    auto drive = std::make_shared<vdrive::VirtualDrive>(options);
    gComm.ClosePort();
    gComm.SetPortFactory(vdrive::InProcessPortFactory(vdrive::endpointOf(drive)));
    return drive;
}

// Puts a fresh drive at 115200 baud, RTU (protocol index 6) on the line and identifies it as
// the settings window would, so that it is the program's device; false when that fails.
inline bool AttachIdentified(const char* family, int firmware,
                             std::shared_ptr<vdrive::VirtualDrive>& drive) {
    vdrive::DriveOptions o;
    o.family = family;
    o.firmware = firmware;
    o.baudIndex = 5;
    o.protocolIndex = 6;
    drive = PutDrive(o);
    ComPort = 0;
    ComBaud = 5;
    ComPtrtl = 6;
    ComStat = 1;
    DEV_INF inf;
    if (!IdentifyDriveInf(kIdentifyOpenClose, inf)) return false;
    CurDevInf = inf;
    return true;
}

// Frees the port and puts the real serial ports back; nothing of one test's activities stays
// with the drive's owner.
inline void ReleaseTestLine() {
    TheDriveOwner().Reset();
    ForceReleasePort();
    gComm.ClosePort();
    gComm.SetPortFactory(DefaultSerialPortFactory());
}

}  // namespace orva::test
