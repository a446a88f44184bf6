// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/ScpCsv.h"

#include <charconv>
#include <vector>

#include "base/IniFile.h"
#include "base/State.h"

namespace orva {

namespace {

// A field with no comma, quote, CR or LF goes out unchanged; any other is wrapped in quotes with
// each inner quote doubled, so a"b becomes "a""b".
std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::string Trimmed(const std::string& s) {
    // Strips only spaces at both ends of a readout, so "  12.50 " gives "12.50"; a text of nothing
    // but spaces gives an empty field.
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string Number(double v) {
    char buf[32];
    // std::to_chars with no format gives the shortest text that reads back as the same double, so
    // 0.5 stays "0.5"; 32 bytes hold any double written this way.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The column name of a channel: its variable and unit, with the channel number when two
// channels show the same variable.
std::vector<std::string> ColumnNames(std::span<const CSCP_CHITEM> channels) {
    std::vector<std::string> names;
    for (size_t k = 0; k < channels.size(); ++k) {
        if (!channels[k].bUsed) continue;
        const std::string& name = channels[k].strName;
        int same = 0;
        for (const CSCP_CHITEM& other : channels) same += other.bUsed && other.strName == name;
        // A channel with no name, or whose name another used channel shares, gets its 1-based slot
        // as a prefix: two channels named "Motor speed [rpm]" become "CH1 Motor speed [rpm]" and
        // "CH2 Motor speed [rpm]", and an unnamed third one becomes "CH3".
        names.push_back(name.empty() || same > 1
                            ? "CH" + std::to_string(k + 1) + (name.empty() ? "" : " " + name)
                            : name);
    }
    return names;
}

}  // namespace

std::string ScpCsvExport(std::span<const CSCP_CHITEM> channels, const ViewData& d) {
    std::string out = "time_ms";
    for (const std::string& name : ColumnNames(channels)) out += "," + CsvField(name);
    out += "\r\n";
    const int count = d.Count();
    if (count <= 0) return out;
    // The polled capture uses ring slots and brings the time of each step with its sample.
    const bool polled = d.scopeType == kScopeAContinue;
    std::vector<int16_t> values(static_cast<size_t>(count));
    std::vector<float> steps(static_cast<size_t>(count));
    // The step times are copied once, starting at the oldest slot. Each row's time is the sum of
    // the steps before it, so steps 0.5, 0.5 and 1.0 give times 0, 0.5 and 1.0.
    if (polled) d.ref->CopySlots(d.ref->OldestSlot(), count, values.data(), steps.data());
    const int size = d.ref->BufferSize();
    double polledMs = 0;
    for (int i = 0; i < count; ++i) {
        // Polled rows wrap around the ring: with 100 slots and the oldest at 95, row 7 reads slot
        // 2. Other captures read index i directly.
        const int32_t index = polled ? (d.ref->OldestSlot() + i) % size : i;
        out += Number(polled ? polledMs : SampleTimeAt(d, index));
        if (polled) polledMs += steps[static_cast<size_t>(i)];
        for (const CSCP_CHITEM& ch : channels) {
            if (!ch.bUsed) continue;
            out += ',';
            out += CsvField(Trimmed(ChannelReadout(ch, ValueAtIndex(*ch.pDataQue, d, index))));
        }
        out += "\r\n";
    }
    return out;
}

bool SaveScpCsv(const std::filesystem::path& path, std::span<const CSCP_CHITEM> channels,
                const ViewData& d) {
    bool used = false;
    for (const CSCP_CHITEM& ch : channels) used = used || ch.bUsed;
    // Nothing is written when no channel is used or the view holds no samples, so a saved CSV has
    // at least one data row.
    if (!used || d.Count() <= 0) {
        ErrMsg =
            "Save Scope Data as CSV Failed!\n\nThe capture holds no samples: run a capture "
            "or open a scope file first.";
        return false;
    }
    std::string err;
    if (!WriteFileAtomically(path, ScpCsvExport(channels, d), &err)) {
        ErrMsg = "Save Scope Data as CSV Failed!\n\n" + err;
        return false;
    }
    return true;
}

}  // namespace orva
