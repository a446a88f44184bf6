// SPDX-License-Identifier: GPL-3.0-or-later
// The port the link opens unless a test or the in-process virtual drive supplies another: a
// local serial device, or a network endpoint (tcp://, rfc2217://, modbus-tcp://), chosen by
// the device text at each open.
#include <chrono>

#include "base/Settings.h"
#include "link/NetEndpoint.h"
#include "link/NetSerialPort.h"
#include "link/Orva_com.h"
#include "link/PosixSerialPort.h"

namespace orva {

namespace {

// Forwards every call to an inner port that is created anew at each open; the line settings and
// timeouts are remembered here so they survive the change of port type.
class DeviceOrEndpointPort final : public SerialPort {
  public:
    bool open(const std::string& device) override {
        // A previous port is closed before it is replaced.
        if (port_) port_->close();
        if (IsNetEndpoint(device))
            port_ = std::make_unique<NetSerialPort>(std::chrono::milliseconds(NetLatencyMs()));
        else
            port_ = std::make_unique<PosixSerialPort>();
        // Settings made while no port existed are applied before open, so the new port starts with
        // them.
        port_->setTimeouts(timeouts_);
        port_->setLine(line_);
        return port_->open(device);
    }
    void close() override {
        if (port_) port_->close();
    }
    bool isOpen() const override { return port_ && port_->isOpen(); }
    bool setLine(const LineSettings& line) override {
        // When the open port rejects the settings, the remembered ones stay as they were.
        if (port_ && !port_->setLine(line)) return false;
        line_ = line;
        return true;
    }
    LineSettings line() const override { return line_; }
    bool setTimeouts(const CommTimeouts& t) override {
        // The value is remembered even when the open port rejects it, so the next open applies it.
        timeouts_ = t;
        return port_ ? port_->setTimeouts(t) : true;
    }
    // Before the first open this reports the remembered timeouts.
    CommTimeouts timeouts() const override { return port_ ? port_->timeouts() : timeouts_; }
    bool read(uint8_t* buf, size_t n, size_t& got) override {
        // The count is zeroed first, so a caller sees 0 when there is no port.
        got = 0;
        return port_ ? port_->read(buf, n, got) : false;
    }
    bool write(const uint8_t* buf, size_t n, size_t& written) override {
        written = 0;
        return port_ ? port_->write(buf, n, written) : false;
    }
    bool purge() override { return port_ ? port_->purge() : false; }
    // Without an inner port the error is a fixed "not open" one.
    const SerialError& lastError() const override { return port_ ? port_->lastError() : none_; }

  private:
    std::unique_ptr<SerialPort> port_;
    LineSettings line_{};
    CommTimeouts timeouts_{};
    SerialError none_{EBADF, "The port is not open.", false};
};

}  // namespace

SerialPortFactory DefaultSerialPortFactory() {
    // Each call makes a fresh port that has no inner port until it is opened.
    return []() -> std::unique_ptr<SerialPort> { return std::make_unique<DeviceOrEndpointPort>(); };
}

}  // namespace orva
