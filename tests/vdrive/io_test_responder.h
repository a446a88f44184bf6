#pragma once
// A small far end for the transport tests: it answers every line that ends in '\n' with
// "R<n>" (n counts the lines it heard), padded with n % 5 'x' bytes, then CR LF.
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "link/SerialPort.h"
#include "vdrive/DriveWire.h"

namespace orva::vdrive::test {

class LineResponder {
  public:
    explicit LineResponder(LineSettings line) : line_(line) {}

    std::vector<uint8_t> receive(std::span<const uint8_t> bytes, Clock::time_point) {
        std::lock_guard lock(m_);
        std::vector<uint8_t> out;
        for (uint8_t b : bytes) {
            if (b != '\n') continue;
            ++lines_;
            const std::string r =
                "R" + std::to_string(lines_) + std::string(lines_ % 5, 'x') + "\r\n";
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    }
    LineSettings line() const {
        std::lock_guard lock(m_);
        return line_;
    }
    void setLine(const LineSettings& l) {
        std::lock_guard lock(m_);
        line_ = l;
    }
    int lines() const {
        std::lock_guard lock(m_);
        return lines_;
    }
    static std::string answer(int n) {
        return "R" + std::to_string(n) + std::string(n % 5, 'x') + "\r\n";
    }

  private:
    mutable std::mutex m_;
    LineSettings line_;
    int lines_ = 0;
};

}  // namespace orva::vdrive::test
