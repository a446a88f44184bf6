// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The virtual drive on the network: a device server or gateway in front of the drive's
// pseudo-terminal, listening on 127.0.0.1 only.
//
//   Tcp        raw TCP: bytes pass unchanged between the connection and the line.
//   Rfc2217    Telnet with the COM-port option: the client's baud rate, data size, parity and
//              stop size are set on the line (so a mismatch goes unheard, as on a real line);
//              data bytes 0xFF are doubled.
//   ModbusTcp  a Modbus TCP gateway: each MBAP request goes onto the line as a serial frame in
//              the line's framing (unit = station) and the reply comes back with the request's
//              transaction; no reply within the gateway's limit gives exception 0x0B; unit 0 is
//              a broadcast and gets no reply.
//
// One client at a time, as a device server's serial port: a second connection is closed at
// once. When the line hangs up (the drive's vanish-after fault) the client's connection is
// closed mid-exchange and the server stops.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "link/SerialPort.h"

namespace orva::vdrive {

enum class NetService : uint8_t { Tcp, Rfc2217, ModbusTcp };

struct NetServerOptions {
    NetService service = NetService::Tcp;
    std::string lineDevice;  // the pty slave the server talks to
    LineSettings line;       // the line's settings until a client sets others (RFC 2217)
    bool rtu = false;        // the line's framing (Modbus TCP)
    std::chrono::milliseconds gatewayLimit{500};  // Modbus TCP: wait for a reply this long
};

class NetServer {
  public:
    explicit NetServer(NetServerOptions options);
    ~NetServer();
    NetServer(const NetServer&) = delete;
    NetServer& operator=(const NetServer&) = delete;

    // Listens on 127.0.0.1:port (0: a free port) and starts serving. False with `error` set.
    bool start(uint16_t port, std::string& error);
    void stop();
    uint16_t port() const { return port_; }
    // "tcp://127.0.0.1:N", "rfc2217://..." or "modbus-tcp://..."
    std::string endpoint() const;

    bool running() const { return running_.load(); }
    // Set when the server stopped on its own (the line hung up or failed).
    std::string failure() const;
    uint64_t connections() const { return connections_.load(); }
    // The server stopped because the line hung up (the drive went away).
    bool lineHungUp() const { return hungUp_.load(); }

  private:
    void run();
    void fail(const std::string& why);

    NetServerOptions options_;
    int listen_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> connections_{0};
    std::atomic<bool> hungUp_{false};
    mutable std::mutex failureMutex_;
    std::string failure_;
};

}  // namespace orva::vdrive
