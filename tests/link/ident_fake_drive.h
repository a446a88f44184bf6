#pragma once
// A small drive at the other end of a SerialPort, for the identification and auto-detection
// tests: it answers only when the line settings are its own, speaks the framing of its
// protocol index, and keeps a log of what it heard. Its framing code is written here on
// purpose, apart from the link's, so that the two cannot share a mistake.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/LinkTables.h"
#include "link/SerialPort.h"

namespace orva::testing {

struct HeardFrame {
    LineSettings line;
    bool rtu;
    int station;
    int function;
    int address;
};

class FakeDrive {
  public:
    int baudIndex = 1;
    int protocolIndex = 0;
    int station = 1;
    bool hasIdentity = true;  // answers function 0x67
    bool silent = false;      // answers nothing at all
    int16_t dev[3] = {3, 2, 0};
    std::map<uint16_t, int16_t> regs;
    // Line settings the port refuses (setLine fails), e.g. to provoke "DCB Error !".
    std::vector<LineSettings> refusedLines;
    bool openFails = false;

    // What the drive heard, frames it could decode on its own line only.
    std::vector<HeardFrame> heard() const {
        std::lock_guard lock(m_);
        return heard_;
    }
    void clearHeard() {
        std::lock_guard lock(m_);
        heard_.clear();
    }
    int framesWritten() const {
        std::lock_guard lock(m_);
        return framesWritten_;
    }

    SerialPortFactory factory();

    // Bytes written on `line`; returns the reply (empty for none).
    std::vector<uint8_t> hear(const LineSettings& line, const uint8_t* data, size_t n);
    bool refuses(const LineSettings& line) const;

    mutable std::mutex m_;

  private:
    std::vector<uint8_t> answer(int function, int address, int count);
    std::vector<HeardFrame> heard_;
    int framesWritten_ = 0;
};

std::shared_ptr<FakeDrive> MakeFakeDrive();

}  // namespace orva::testing
