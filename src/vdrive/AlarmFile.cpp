// SPDX-License-Identifier: GPL-3.0-or-later
#include "vdrive/AlarmFile.h"

#include <charconv>
#include <fstream>

#include "vdrive/VirtualDrive.h"

namespace orva::vdrive {

namespace {

// The file is read up to one byte past this limit, so text that is longer than the limit can be
// told apart from text that fits it exactly.
constexpr size_t kMaxBytes = 64;  // a code and a line end; anything longer is no code

std::string_view Trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    return s;
}

}  // namespace

// std::from_chars has to use up the whole trimmed text and takes no sign other than '-', so "5x",
// "+5" and a value too large for int give nothing, and "-3" is parsed and then refused. For
// example, " 7\n" gives 7 and "\r\n" gives 0.
std::optional<int> AlarmFileCode(std::string_view text) {
    text = Trimmed(text);
    if (text.empty()) return 0;
    int code = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, code);
    if (ec != std::errc{} || ptr != end || code < 0) return std::nullopt;
    return code;
}

std::optional<std::string> AlarmFileWatch::poll(VirtualDrive& drive) {
    // A file that cannot be opened leaves last_ as it is, so when the file comes back with the
    // same contents it is not applied a second time.
    std::ifstream in(path_, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(kMaxBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (last_ && *last_ == text) return std::nullopt;
    // last_ is stored before the text is checked, so a bad text is reported once and not on every
    // poll.
    last_ = text;

    // Text over the limit is refused without parsing, because it was cut at kMaxBytes + 1 bytes
    // and what was read may be only part of a number.
    const std::optional<int> code = text.size() > kMaxBytes ? std::nullopt : AlarmFileCode(text);
    if (!code)
        return "alarm file " + path_ + ": \"" + std::string(Trimmed(text).substr(0, 20)) +
               "\" is no alarm code";
    if (*code == 0) {
        drive.clearAlarm();
        return std::string("alarm cleared");
    }
    if (!drive.raiseAlarm(*code))
        return "alarm file " + path_ + ": family " + drive.family() + " raises no alarm " +
               std::to_string(*code);
    return "alarm " + std::to_string(*code) + " raised";
}

}  // namespace orva::vdrive
