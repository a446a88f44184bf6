// SPDX-License-Identifier: GPL-3.0-or-later
#include "vdrive/NetSession.h"

#include <termios.h>

#include "vdrive/PtyTransport.h"

namespace orva::vdrive {

// cfmakeraw sets 8 data bits and no parity. Only the speed and stop bits come from `line`. VMIN
// and VTIME of 0 make reads return at once. An unknown baud rate returns false before the device
// is changed.
bool SetPtyLine(int fd, const LineSettings& line) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    if (line.stopBits == 2) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const speed_t speed = SpeedOfBaud(line.baudRate);
    if (speed == B0) return false;
    ::cfsetspeed(&t, speed);
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// The length of a complete serial reply at the start of `b` (0: not complete yet), for the
// functions the drive answers; an unknown function is complete when its checksum holds.
size_t SerialReplyLength(std::span<const uint8_t> b, bool rtu) {
    // An ASCII reply is complete at its first CR LF, and the length counts the LF.
    if (!rtu) {
        for (size_t i = 1; i < b.size(); ++i)
            if (b[i - 1] == '\r' && b[i] == '\n') return i + 1;
        return 0;
    }
    // Three bytes give station, function and byte count. Functions 0x03, 0x67 and 0xF0 need 5 plus
    // the count: for example, a count of 4 needs 9 bytes. Functions 0x06 and 0x10 need 8 bytes,
    // and an exception reply needs 5.
    if (b.size() < 3) return 0;
    const uint8_t fn = b[1];
    size_t need = 0;
    if (fn == 0x03 || fn == 0x67 || fn == 0xF0)
        need = 5u + b[2];
    else if (fn == 0x06 || fn == 0x10)
        need = 8;
    else if (fn & 0x80)
        need = 5;
    if (need == 0) {
        // The reply is complete at the first prefix of 4 or more bytes whose last two bytes, low
        // byte first, are the CRC of the rest.
        for (size_t n = 4; n <= b.size(); ++n)
            if (ModbusCrc16(b.first(n - 2)) == (b[n - 2] | b[n - 1] << 8)) return n;
        return 0;
    }
    return b.size() >= need ? need : 0;
}

// [station, function, data...] of a serial reply whose checksum holds.
std::optional<std::vector<uint8_t>> SerialReplyBody(std::span<const uint8_t> b, bool rtu) {
    if (rtu) {
        if (b.size() < 4 ||
            ModbusCrc16(b.first(b.size() - 2)) != (b[b.size() - 2] | b[b.size() - 1] << 8))
            return std::nullopt;
        // Drops the two CRC bytes.
        return std::vector<uint8_t>(b.begin(), b.end() - 2);
    }
    auto nibble = [](uint8_t c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    // Nine bytes is the shortest frame: ':' plus three hex pairs plus CR LF. The loop decodes
    // pairs up to the last two bytes, whatever those are. The last decoded byte is the LRC of the
    // others and is dropped.
    if (b.size() < 9 || b[0] != ':') return std::nullopt;
    std::vector<uint8_t> body;
    for (size_t i = 1; i + 3 < b.size(); i += 2) {
        const int hi = nibble(b[i]), lo = nibble(b[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        body.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    if (body.size() < 3 ||
        ModbusLrc(std::span<const uint8_t>(body).first(body.size() - 1)) != body.back())
        return std::nullopt;
    body.pop_back();
    return body;
}

}  // namespace orva::vdrive
