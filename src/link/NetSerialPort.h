// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SerialPort over a network connection: a serial device server (raw TCP or RFC 2217) or a
// Modbus TCP gateway (link/NetEndpoint.h). The drive link cannot tell it from a local port.
//
// Reads keep the serial port's timing rules (SerialPort.h), with the network allowance added to
// every waiting limit. Writes are bounded by the write timeout as on a tty. The far end closing
// or resetting the connection is a vanished device: every later call fails with a text that
// says to reconnect, as after an unplugged adapter.
//
// Ownership follows the serial port's: one owner per endpoint on this machine, held with an
// flock on a lock file named after host and port in the system's temporary directory.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/NetCodecs.h"
#include "link/NetEndpoint.h"
#include "link/SerialPort.h"

namespace orva {

class NetSerialPort final : public SerialPort {
  public:
    // `allowance`: added to the read limits; `connectLimit`: how long a connection may take.
    explicit NetSerialPort(std::chrono::milliseconds allowance,
                           std::chrono::milliseconds connectLimit = std::chrono::seconds(5));
    ~NetSerialPort() override;
    NetSerialPort(const NetSerialPort&) = delete;
    NetSerialPort& operator=(const NetSerialPort&) = delete;

    // `device` is an endpoint text (tcp://..., rfc2217://..., modbus-tcp://...).
    bool open(const std::string& device) override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }

    bool setLine(const LineSettings& line) override;
    LineSettings line() const override { return line_; }
    bool setTimeouts(const CommTimeouts& t) override;
    CommTimeouts timeouts() const override;

    bool read(uint8_t* buf, size_t n, size_t& got) override;
    bool write(const uint8_t* buf, size_t n, size_t& written) override;
    bool purge() override;

    const SerialError& lastError() const override { return err_; }

  private:
    bool fail(int code, std::string text);
    bool failVanished(int code);
    bool failNotOpen();
    bool connectTo(const NetEndpoint& e);
    bool sendAll(const std::vector<uint8_t>& bytes, bool bounded,
                 std::chrono::steady_clock::time_point deadline, size_t& sent);
    // Takes what the connection holds now (no waiting) through the codec; false on a closed
    // or failed connection.
    bool pull();

    std::chrono::milliseconds allowance_;
    std::chrono::milliseconds connectLimit_;
    int fd_ = -1;
    int lockFd_ = -1;
    bool vanished_ = false;
    std::string where_;  // host:port for messages
    std::unique_ptr<StreamCodec> codec_;
    std::vector<uint8_t> rx_;  // what the link has still to read
    size_t rxStart_ = 0;
    LineSettings line_{};
    mutable std::mutex timeoutsMutex_;
    CommTimeouts timeouts_{};
    SerialError err_;
};

// The lock file that makes one program the owner of an endpoint on this machine.
std::string EndpointLockPath(const NetEndpoint& e);

}  // namespace orva
