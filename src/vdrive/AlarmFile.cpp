#include "vdrive/AlarmFile.h"

#include <charconv>
#include <fstream>
#include <iterator>

#include "vdrive/VirtualDrive.h"

namespace orva::vdrive {

namespace {

constexpr size_t kMaxBytes = 64;  // a code and a line end; anything longer is no code

std::string Trimmed(std::string s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    size_t i = 0;
    while (i < s.size() && blank(s[i])) ++i;
    return s.substr(i);
}

}  // namespace

std::optional<std::string> AlarmFileWatch::poll(VirtualDrive& drive) {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    text.resize(kMaxBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    text = Trimmed(text);
    if (last_ && *last_ == text) return std::nullopt;
    last_ = text;

    int code = 0;
    const char* end = text.data() + text.size();
    if (!text.empty()) {
        const auto [ptr, ec] = std::from_chars(text.data(), end, code);
        if (ec != std::errc{} || ptr != end || text.size() > kMaxBytes)
            return "alarm file " + path_ + ": \"" + text.substr(0, 20) + "\" is no alarm code";
    }
    if (code == 0) {
        drive.clearAlarm();
        return std::string("alarm cleared");
    }
    if (!drive.raiseAlarm(code))
        return "alarm file " + path_ + ": family " + drive.family() + " raises no alarm " +
               std::to_string(code);
    return "alarm " + std::to_string(code) + " raised";
}

}  // namespace orva::vdrive
