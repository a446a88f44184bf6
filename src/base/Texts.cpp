// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Texts.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>

#include "base/DriveIdentity.h"
#include "base/Paths.h"

namespace orva {

namespace {

// One IniFile per file; OpenSettingsFiles() fills them and the accessors below hand out the same
// objects.
IniFile gCaption, gMessage, gSettings, gSysMessage, gLog;

// gSinkMutex guards only the three sink functions; gLogMutex separately serialises writes and
// saves of LOG.ini.
std::mutex gSinkMutex;
TextSink gDebugSink, gPanelSink;
StatusSink gStatusSink;
std::mutex gLogMutex;

// All-whitespace input gives an empty view; "  12 \n" gives "12".
std::string_view Trim(std::string_view s) {
    const char* ws = " \t\r\n\f\v";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// The sink is copied under the lock and called after it is released. A sink that runs long, or
// that itself calls a Set*Sink function, then never holds gSinkMutex. Returns false when no sink
// is set.
template <typename Sink, typename... A>
bool CallSink(const Sink& sink, A&&... args) {
    Sink copy;
    {
        std::lock_guard lock(gSinkMutex);
        copy = sink;
    }
    if (!copy) return false;
    copy(std::forward<A>(args)...);
    return true;
}

}  // namespace

IniFile& CaptionIni() {
    return gCaption;
}
IniFile& MessageIni() {
    return gMessage;
}
IniFile& SettingsIni() {
    return gSettings;
}
IniFile& SysMessageIni() {
    return gSysMessage;
}
IniFile& LogIni() {
    return gLog;
}

bool OpenSettingsFiles() {
    const AppPaths paths = Paths();
    struct File {
        IniFile& ini;
        std::filesystem::path path;
    } files[] = {
        {gCaption,    paths.resource("Caption.ini")   },
        {gMessage,    paths.resource("Message.ini")   },
        {gSettings,   paths.writable("ORVA_SOFT.ini") },
        {gSysMessage, paths.resource("SysMessage.ini")},
        {gLog,        paths.writable("LOG.ini")       },
    };
    // Files load in table order and loading stops at the first failure; files loaded before it
    // stay loaded.
    for (File& f : files) {
        f.ini.setPath(f.path);
        // errno is cleared first so that err reports what load() set. It is 0 when load() failed
        // without touching errno.
        errno = 0;
        std::string error;
        if (!f.ini.load(&error)) {
            const int err = errno;
            ErrMsg = "@0-1-0\nInit_INI_File() fail!\nGetLastError()=" + std::to_string(err) + ":" +
                     std::strerror(err) + "\n" + error;
            return false;
        }
    }
    return true;
}

void ReleaseSettingsFiles() {
    // Clearing the path as well makes DebugLogAt() write to stderr again until the files are
    // reopened.
    for (IniFile* f : {&gCaption, &gMessage, &gSettings, &gSysMessage, &gLog}) {
        f->clear();
        f->setPath({});
    }
}

std::string LangKey(int id) {
    // nLangSW is read at every call, so a language switch affects the next lookup. With nLangSW 1,
    // id 12 gives "12.1".
    return std::to_string(id) + "." + std::to_string(nLangSW.load());
}

std::string LangKey(std::string_view name) {
    return std::string(name) + "." + std::to_string(nLangSW.load());
}

std::string MsgText(std::string_view section, int id, std::string_view def) {
    return gMessage.readString(section, LangKey(id), def);
}

std::string SysText(int id, std::string_view def) {
    return SysSectionText("Global value", id, def);
}

std::string SysSectionText(std::string_view section, int id, std::string_view def) {
    return gSysMessage.readString(section, LangKey(id), def);
}

std::string CaptionText(std::string_view section, int id, std::string_view def) {
    return gCaption.readString(section, LangKey(id), def);
}

std::string CaptionByName(std::string_view section, std::string_view name, std::string_view def) {
    // With language 0, "Cap" gives "Cap.0" and "OK_B" gives "OK_B.Cap.0".
    const std::string key = name == "Cap" ? LangKey("Cap") : LangKey(std::string(name) + ".Cap");
    return gCaption.readString(section, key, def);
}

std::string CaptionHint(std::string_view section, std::string_view name) {
    return gCaption.readString(section, LangKey(std::string(name) + ".Hint"), "");
}

std::string ParaDescriptionSection(int32_t identityCode, int subType, int group, int number) {
    const auto is = [&](int g, int n) { return group == g && number == n; };
    // Order matters: subType 2 wins over everything. P1-31 and P2-31 are "AB_PARA" only with
    // subType 4, while P1-57, P1-58 and P4-25 are "AB_PARA" for any other subType.
    if (identityCode == kIdentityOrvaA) {
        if (subType == 2) return "A_PARA_WIDING";
        if (subType == 4 && (is(1, 31) || is(2, 31))) return "AB_PARA";
        if (is(1, 57) || is(1, 58) || is(4, 25)) return "AB_PARA";
        return "A_PARA";
    }
    if (identityCode == kIdentityOrvaB) return "B_PARA";
    return {};
}

std::string ParaDescription(int32_t identityCode, int subType, int group, int number,
                            std::string_view def) {
    const std::string section = ParaDescriptionSection(identityCode, subType, group, number);
    if (section.empty()) return {};
    char key[48];
    // Group 3, number 5, language 1 give "P3-05.1"; the number is zero-padded to two digits and
    // the group is not.
    std::snprintf(key, sizeof key, "P%d-%02d.%d", group, number, nLangSW.load());
    return gSysMessage.readString(section, key, def);
}

void SetDebugSink(TextSink sink) {
    std::lock_guard lock(gSinkMutex);
    gDebugSink = std::move(sink);
}

void SetMessagePanelSink(TextSink sink) {
    std::lock_guard lock(gSinkMutex);
    gPanelSink = std::move(sink);
}

void SetStatusSink(StatusSink sink) {
    std::lock_guard lock(gSinkMutex);
    gStatusSink = std::move(sink);
}

void DebugLog(std::string_view text) {
    const std::string line(text);
    // While a debug sink is set, lines go only to it and are not written to LOG.ini.
    if (CallSink(gDebugSink, line)) return;
    DebugLogAt(line, std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

void DebugLogAt(std::string_view text, std::time_t when) {
    const std::string line(text);
    std::tm tm{};
    // localtime_r is the reentrant form, so concurrent log calls do not share a static tm.
    localtime_r(&when, &tm);
    char date[16], time[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
    std::strftime(time, sizeof time, "%H:%M:%S", &tm);
    std::lock_guard lock(gLogMutex);
    // Before OpenSettingsFiles() or after ReleaseSettingsFiles() the path is empty, and lines go
    // to stderr with the same date and time prefix.
    if (gLog.path().empty()) {
        std::cerr << date << ' ' << time << ' ' << line << '\n';
        return;
    }
    gLog.writeString(date, time, line);
    std::string error;
    // The whole file is saved after every line; a failed save is only reported on stderr, never
    // thrown.
    if (!gLog.save(&error)) std::cerr << error << '\n';
}

void MessagePanelLine(std::string_view text) {
    CallSink(gPanelSink, std::string(text));
}

void StatusText(int panel, std::string_view text) {
    CallSink(gStatusSink, panel, std::string(text));
}

std::string FloatToText(double v) {
    // Shortest general form with up to 15 significant digits; exponent without '+' and
    // leading zeros ("1E20", "1.5E-7").
    char buf[64];
    // %G gives an upper-case exponent with sign and at least two digits, e.g. 1e20 becomes "1E+20"
    // and 1.5e-7 becomes "1.5E-07".
    std::snprintf(buf, sizeof buf, "%.15G", v);
    std::string s(buf);
    const size_t e = s.find('E');
    if (e == std::string::npos) return s;
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool neg = false;
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
        neg = exp[0] == '-';
        exp.erase(0, 1);
    }
    // Leading zeros are stripped but the last digit is kept: "+20" becomes "20", and "-07" becomes
    // "7" with the sign restored.
    exp.erase(0, std::min(exp.find_first_not_of('0'), exp.size() - 1));
    return mant + "E" + (neg ? "-" : "") + exp;
}

namespace {

// The default texts end in a space and one more is added, so the bound follows two spaces, e.g.
// "150Data Can't be Greater than  100 !".
[[noreturn]] void ThrowRange(std::string_view text, bool above, const std::string& bound) {
    const std::string msg = std::string(text) +
                            (above ? MsgText("My_Str", 0, "Data Can't be Greater than ")
                                   : MsgText("My_Str", 1, "Data Can't be Less than ")) +
                            " " + bound + " !";
    throw EntryError(msg);
}

// Unlike ThrowRange(), this also leaves the message in ErrMsg.
[[noreturn]] void ThrowNotNumber(std::string_view text, int id, std::string_view def) {
    const std::string msg = std::string(text) + MsgText("My_Str", id, def);
    ErrMsg = msg;
    throw EntryError(msg);
}

}  // namespace

int CheckIntText(std::string_view text, int maximum, int minimum) {
    const std::string_view t = Trim(text);
    std::string_view digits = t;
    // from_chars rejects a leading '+', so one is dropped here; a '-' is left for from_chars to
    // read.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    long long v = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 10);
    // The whole trimmed text must be consumed, so "12a" fails. Values outside the int32 range are
    // reported as not a number, not as out of range.
    if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size() ||
        v < INT32_MIN || v > INT32_MAX)
        ThrowNotNumber(t, 2, " Not Correct Integer Number !");
    // The range is checked only after the text parsed. CheckIntText(" 150 ", 100, 0) throws the
    // "Greater than  100" message.
    if (v > maximum) ThrowRange(t, true, std::to_string(maximum));
    if (v < minimum) ThrowRange(t, false, std::to_string(minimum));
    return static_cast<int>(v);
}

double CheckFloatText(std::string_view text, double maximum, double minimum) {
    const std::string_view t = Trim(text);
    const std::string s(t);
    char* end = nullptr;
    errno = 0;
    const double v = s.empty() ? 0.0 : std::strtod(s.c_str(), &end);
    // strtod also accepts hex ("0x1A"), "inf" and "nan". Any x or n in the text is refused, and
    // isfinite() rejects what is left. ERANGE refuses overflow and underflow such as "1e-400".
    if (s.empty() || end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v) ||
        s.find_first_of("xXnN") != std::string::npos)
        ThrowNotNumber(t, 3, " Not Correct Float Number !");
    if (v > maximum) ThrowRange(t, true, FloatToText(maximum));
    if (v < minimum) ThrowRange(t, false, FloatToText(minimum));
    return v;
}

}  // namespace orva
