/*
 * Plays the drive's side of a Modbus-style serial exchange. The drive's factory hands out a port
 * that passes each written frame to hear, and queues the reply for the next reads. hear checks the
 * line settings and unframes either RTU (CRC-16 trailer) or ASCII (colon, hex pairs, LRC, CR LF).
 * It logs what it decoded and, for its own station or station 255, builds a reply. Function 0x10
 * is handled inside hear; other functions go to answer. hear and refuses lock the drive's mutex,
 * while the port's own state has no lock.
 */
#include "link/ident_fake_drive.h"

#include <cstdio>

namespace orva::testing {

namespace {

// Returns the two's complement of the byte sum, so the bytes plus the LRC add to zero mod 256;
// e.g. 01 03 sums to 4, giving 0xFC.
uint8_t Lrc(const std::vector<uint8_t>& bytes) {
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
    return static_cast<uint8_t>(-sum);
}

// Reflected CRC-16 with polynomial 0xA001 and start 0xFFFF; callers send the low byte first.
uint16_t Crc16(const uint8_t* p, size_t n) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

// Only uppercase hex digits count; a lowercase digit gives -1, and the whole frame is then
// rejected.
int HexNibble(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ":" + hex pairs + LRC + CR LF -> the bytes between ":" and the LRC; empty when malformed.
std::vector<uint8_t> DecodeAscii(const uint8_t* d, size_t n) {
    // Nine bytes is the shortest frame: a colon, three hex pairs and CR LF. The parity check on n
    // - 3 makes the hex characters pair up, and together these guarantee bytes is non-empty before
    // back().
    if (n < 9 || d[0] != ':' || d[n - 2] != '\r' || d[n - 1] != '\n' || (n - 3) % 2) return {};
    std::vector<uint8_t> bytes;
    // Stops before CR LF; for n = 9, i takes 1, 3 and 5, giving three bytes, the last being the
    // LRC.
    for (size_t i = 1; i + 2 < n; i += 2) {
        const int hi = HexNibble(d[i]), lo = HexNibble(d[i + 1]);
        if (hi < 0 || lo < 0) return {};
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    const uint8_t lrc = bytes.back();
    bytes.pop_back();
    if (Lrc(bytes) != lrc) return {};
    return bytes;
}

std::vector<uint8_t> EncodeAscii(const std::vector<uint8_t>& bytes) {
    std::string s = ":";
    char buf[4];
    for (uint8_t b : bytes) {
        // A buffer of four holds two hex digits plus the terminator.
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
    }
    std::snprintf(buf, sizeof buf, "%02X", Lrc(bytes));
    s += buf;
    s += "\r\n";
    return {s.begin(), s.end()};
}

class FakeDrivePort : public SerialPort {
  public:
    explicit FakeDrivePort(FakeDrive* drive) : drive_(drive) {}
    bool open(const std::string&) override {
        // Fails with code 2 and leaves the port closed.
        if (drive_->openFails) {
            error_ = {2, "No such device"};
            return false;
        }
        open_ = true;
        return true;
    }
    void close() override {
        open_ = false;
        // Closing discards any reply not yet read.
        pending_.clear();
    }
    bool isOpen() const override { return open_; }
    bool setLine(const LineSettings& line) override {
        // A refused line leaves the current settings unchanged.
        if (drive_->refuses(line)) {
            error_ = {22, "Invalid argument"};
            return false;
        }
        line_ = line;
        return true;
    }
    LineSettings line() const override { return line_; }
    bool setTimeouts(const CommTimeouts& t) override {
        timeouts_ = t;
        return true;
    }
    CommTimeouts timeouts() const override { return timeouts_; }
    // Nothing pending is a timeout at once: the tests need no real waiting.
    bool read(uint8_t* buf, size_t n, size_t& got) override {
        // Never fails; got is 0 when nothing is queued.
        got = std::min(n, pending_.size());
        std::copy(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(got), buf);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(got));
        return true;
    }
    // The reply is computed at once against the current line settings, so the next read already
    // sees it.
    bool write(const uint8_t* buf, size_t n, size_t& written) override {
        written = n;
        const auto reply = drive_->hear(line_, buf, n);
        pending_.insert(pending_.end(), reply.begin(), reply.end());
        return true;
    }
    bool purge() override {
        pending_.clear();
        return true;
    }
    const SerialError& lastError() const override { return error_; }

  private:
    // Not owned: the drive must outlive every port it made.
    FakeDrive* drive_;
    bool open_ = false;
    LineSettings line_;
    CommTimeouts timeouts_;
    std::vector<uint8_t> pending_;
    SerialError error_;
};

}  // namespace

std::shared_ptr<FakeDrive> MakeFakeDrive() {
    return std::make_shared<FakeDrive>();
}

SerialPortFactory FakeDrive::factory() {
    // The tests keep the drive alive while the link may open a port with this factory.
    return
        [this]() -> std::unique_ptr<SerialPort> { return std::make_unique<FakeDrivePort>(this); };
}

bool FakeDrive::refuses(const LineSettings& line) const {
    std::lock_guard lock(m_);
    for (const auto& l : refusedLines)
        if (l == line) return true;
    return false;
}

std::vector<uint8_t> FakeDrive::hear(const LineSettings& line, const uint8_t* data, size_t n) {
    std::lock_guard lock(m_);
    // Counts every frame, including those on a wrong line or that fail to decode, unlike the heard
    // log.
    ++framesWritten_;
    if (silent || !(line == LineFor(baudIndex, protocolIndex))) return {};
    const bool rtu = IsRtuProtocol(protocolIndex);
    std::vector<uint8_t> req;
    if (rtu) {
        // RTU needs at least two bytes besides the CRC; the CRC is checked low byte first, then
        // stripped.
        if (n < 4) return {};
        const uint16_t crc = Crc16(data, n - 2);
        if (data[n - 2] != (crc & 0xFF) || data[n - 1] != (crc >> 8)) return {};
        req.assign(data, data + n - 2);
    } else {
        req = DecodeAscii(data, n);
    }
    // Frames shorter than station, function, address and count are dropped without being logged.
    if (req.size() < 6) return {};
    const int st = req[0], fn = req[1];
    const int address = req[2] * 256 + req[3];
    const int count = req[4] * 256 + req[5];
    // Logged before the station check, so frames for other stations still show in heard.
    heard_.push_back({line, rtu, st, fn, address});
    if (st != station && st != 255) return {};

    if (fn == 0x10) {
        // Data words start at index 7, after the byte count; the loop stops at count or at the end
        // of the data. With count 2, bytes 7–8 go to address and bytes 9–10 go to address + 1.
        for (int i = 0; i < count && 7 + 2 * i + 1 < static_cast<int>(req.size()); ++i)
            regs[static_cast<uint16_t>(address + i)] = static_cast<int16_t>(
                req[static_cast<size_t>(7 + 2 * i)] * 256 + req[static_cast<size_t>(8 + 2 * i)]);
        req.resize(6);  // the reply echoes station, function, address and count
        if (!rtu) return EncodeAscii(req);
        const uint16_t c = Crc16(req.data(), req.size());
        req.push_back(static_cast<uint8_t>(c & 0xFF));
        req.push_back(static_cast<uint8_t>(c >> 8));
        return req;
    }
    // answer's body starts with the function code; the station goes in front, then the framing is
    // added.
    std::vector<uint8_t> body = answer(fn, address, count);
    body.insert(body.begin(), static_cast<uint8_t>(station));
    if (!rtu) return EncodeAscii(body);
    const uint16_t crc = Crc16(body.data(), body.size());
    body.push_back(static_cast<uint8_t>(crc & 0xFF));
    body.push_back(static_cast<uint8_t>(crc >> 8));
    return body;
}

std::vector<uint8_t> FakeDrive::answer(int function, int address, int count) {
    auto exception = [function](uint8_t code) {
        // Exception replies set the function's high bit, e.g. 0x03 becomes 0x83.
        return std::vector<uint8_t>{static_cast<uint8_t>(function | 0x80), code};
    };
    std::vector<uint8_t> out{static_cast<uint8_t>(function)};
    auto word = [&out](int16_t v) {
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        out.push_back(static_cast<uint8_t>(v & 0xFF));
    };
    if (function == 0x67) {
        if (!hasIdentity) return exception(1);
        // Byte count 6 for the three identity words, each sent high byte first.
        out.push_back(6);
        for (int16_t d : dev) word(d);
        return out;
    }
    if (function == 0x03) {
        // More than ten or fewer than one register gives exception 4. A register missing anywhere
        // in the range gives exception 2 and drops the words already built.
        if (count < 1 || count > 10) return exception(4);
        out.push_back(static_cast<uint8_t>(2 * count));
        for (int i = 0; i < count; ++i) {
            const auto it = regs.find(static_cast<uint16_t>(address + i));
            if (it == regs.end()) return exception(2);
            word(it->second);
        }
        return out;
    }
    if (function == 0x06) {  // echo of the request
        // For function 0x06 the count field carries the value, which is stored and echoed.
        regs[static_cast<uint16_t>(address)] = static_cast<int16_t>(count);
        out.push_back(static_cast<uint8_t>(address >> 8));
        out.push_back(static_cast<uint8_t>(address & 0xFF));
        word(static_cast<int16_t>(count));
        return out;
    }
    if (function == 0xF0) {  // a configuration block: address, then 15 words counting up
        // The byte count of 32 matches the 16 words that follow, the first being the requested
        // address.
        out.push_back(32);
        for (int i = 0; i < 16; ++i) word(static_cast<int16_t>(i == 0 ? address : -i));
        return out;
    }
    // Any other function gets exception 1.
    return exception(1);
}

}  // namespace orva::testing
