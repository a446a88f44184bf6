// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A virtual drive on a pseudo-terminal: programs open the slave device as they would a
// serial port. A thread reads what they write from the master side, lets the drive hear it
// when the line settings the program set on the slave match the drive's own, and writes the
// drive's answers back to the master.
//
// Linux keeps the baud rate and stop bits a program sets on a pty slave, but forces 8 data
// bits and no parity: only baud rate and stop bits are checked here. When pacing, characters
// are timed with the drive's own data bits and parity.
//
// The line is read from the slave when the bytes are picked up, a moment after the program
// wrote them; a program that changes its settings at once after writing (without waiting for
// an answer) may be judged by the new ones.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "link/SerialPort.h"
#include "vdrive/DriveWire.h"

namespace orva::vdrive {

class PtyTransport {
  public:
    PtyTransport(DriveEndpoint drive, WireOptions options);
    ~PtyTransport();
    PtyTransport(const PtyTransport&) = delete;
    PtyTransport& operator=(const PtyTransport&) = delete;

    // Creates the pty (slave raw, at the drive's baud rate and stop bits) and starts serving
    // it. False with `error` set when the pty cannot be made.
    bool start(std::string& error);
    // Stops serving and closes the pty (programs that have the slave open see it hang up).
    void stop();

    // The slave device programs open, e.g. "/dev/pts/3".
    const std::string& devicePath() const { return path_; }

    // Set when the transport stopped on its own (the pty failed); empty otherwise.
    std::string failure() const;
    bool running() const { return running_.load(); }
    // Set when the transport closed the line on purpose (the faults' vanish-after): programs
    // that have the slave open see it hang up.
    bool vanished() const { return vanished_.load(); }

    uint64_t mismatchedRequests() const { return mismatched_.load(); }
    uint64_t heardRequests() const { return heard_.load(); }
    // Requests heard whose answers (if any) have been written to the pty in full.
    uint64_t settledRequests() const { return settled_.load(); }
    uint64_t bytesReceived() const { return received_.load(); }
    uint64_t bytesSent() const { return sent_.load(); }

    // The line a program set on the slave, as far as a pty keeps it (baud rate, stop bits;
    // data bits and parity read 8N). Empty when the baud rate is not one we know.
    static std::optional<LineSettings> SlaveLine(int slaveFd);

  private:
    void run();
    // The line the program set on the slave, completed with the drive's character format.
    LineSettings programLine() const;
    void fail(const std::string& why);

    DriveEndpoint drive_;
    DriveWire wire_;
    int master_ = -1;
    int slave_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::string path_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> vanished_{false};
    std::atomic<uint64_t> mismatched_{0};
    std::atomic<uint64_t> heard_{0};
    std::atomic<uint64_t> settled_{0};
    std::atomic<uint64_t> received_{0};
    std::atomic<uint64_t> sent_{0};
    mutable std::mutex failureMutex_;
    std::string failure_;
};

// Baud rate of a termios speed constant (0 when unknown), and back (B0 when unknown).
uint32_t BaudOfSpeed(unsigned speed);
unsigned SpeedOfBaud(uint32_t baud);

}  // namespace orva::vdrive
