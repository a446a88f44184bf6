// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/ScpExcel.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/State.h"

namespace orva {

namespace {

std::string Hex4(uint32_t v) {
    char buf[16];
    // Both helpers print at least 4 or 8 upper-case hex digits after 0x. A wider value keeps all
    // its digits, so a sample of -1, sign-extended to 32 bits, shows as 0xFFFFFFFF in a four-digit
    // cell.
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}
std::string Hex8(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// The code the spreadsheet has always shown in its first cell.
constexpr uint32_t kSheetCode = 0x6660;

}  // namespace

std::vector<ScpSheet> ScpExcelSheets(const ScpFileData& d) {
    std::vector<ScpSheet> sheets;
    ScpSheet h{"Scp Header Information", {}};
    auto put = [&h](int r, int c, std::string t) { h.cells.push_back({r, c, std::move(t)}); };
    // Row 1 mirrors the start of the main header: the sheet's fixed code, the version, the device
    // type and the machine code.
    put(1, 1, Hex4(kSheetCode));
    put(1, 2, Hex4(kScpVersion));
    put(1, 3, Hex8(d.nDevID));
    put(1, 4, Hex8(d.nMachine));
    const int64_t subLen = ScpSubHeaderLength(d.note.size(), d.channels);
    // Row 9 is file offset 128, where the sub-header starts after the 128-byte main header. Its
    // length is worked out again from the note and channels, not taken from d.nSubLen.
    put(9, 1, Hex4(d.nSubFlag));
    put(9, 2, Hex4(static_cast<uint32_t>(subLen)));
    put(9, 3, Hex4(static_cast<uint32_t>(d.channels.size())));
    put(9, 4, Hex4(d.nTrigType));
    put(9, 5, Hex8(static_cast<uint32_t>(d.nTrigLevel)));
    put(9, 6, Hex8(d.nDataNo));
    put(10, 1, Hex4(d.nCatchFreq));
    put(10, 2, Hex4(d.nCatchPoints));
    put(10, 3, Hex4(d.nScpSec));
    put(10, 4, Hex4(d.nScopeType));
    // Row 17 holds the note length and text. Each channel record then takes four rows, channel c
    // (1..3) starting at row 15 + 4c, so channel 2 starts at row 23.
    put(17, 1, Hex4(static_cast<uint32_t>(d.note.size())));
    put(17, 2, d.note);
    for (const ScpChannel& ch : d.channels) {
        // Clamping the channel number to 1..3 puts every record into one of the three fixed row
        // blocks, even when nCh is out of range.
        const int c = std::clamp<int>(ch.nCh, 1, 3) - 1;
        char scale[64];
        std::snprintf(scale, sizeof scale, "%f", ch.dScale);
        put(19 + 4 * c, 1, Hex4(ch.nCh));
        put(19 + 4 * c, 2, Hex4(ch.nIdx));
        put(19 + 4 * c, 3, Hex8(0));
        put(19 + 4 * c, 4, scale);
        put(20 + 4 * c, 1, Hex4(static_cast<uint32_t>(ch.strFormat.size())));
        put(20 + 4 * c, 2, ch.strFormat);
        put(21 + 4 * c, 1, Hex4(static_cast<uint32_t>(ch.strName.size())));
        put(21 + 4 * c, 2, ch.strName);
    }
    sheets.push_back(std::move(h));
    for (const ScpChannel& ch : d.channels) {
        ScpSheet s{"Channel" + std::to_string(ch.nCh), {}};
        const int count = static_cast<int>(ch.samples.size());
        for (int k = 0; k < count; ++k)
            s.cells.push_back({k / 16 + 1, k % 16 + 1,
                               Hex4(static_cast<uint32_t>(
                                   static_cast<int32_t>(ch.samples[static_cast<size_t>(k)])))});
        if (d.nScopeType == kScopeAContinue) {
            // The time entries start ten rows below the last full sample row: 512 samples fill
            // rows 1..32, so the times begin at row 43. Each float is shown as its raw 32-bit
            // pattern.
            const int first = count / 16 + 11;
            for (size_t k = 0; k < ch.times.size(); ++k) {
                uint32_t bits = 0;
                std::memcpy(&bits, &ch.times[k], sizeof bits);
                s.cells.push_back(
                    {first + static_cast<int>(k / 16), static_cast<int>(k % 16) + 1, Hex8(bits)});
            }
        }
        sheets.push_back(std::move(s));
    }
    return sheets;
}

bool SaveScpExcel(const std::filesystem::path& path, const ScpFileData& d) {
    static std::atomic<unsigned> counter{0};
    const std::string fail = "Save Scope Data as Excel File Failed!\n\n";
    std::filesystem::path tmp = path;
    // The workbook is built under a temporary name made unique by the process id and a per-process
    // counter. It is renamed over `path` only after a clean close.
    tmp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    lxw_workbook* wb = workbook_new(tmp.c_str());
    if (!wb) {
        ErrMsg = fail + "Can't Open for writing file !\n" + path.string();
        return false;
    }
    std::string cause;
    for (const ScpSheet& s : ScpExcelSheets(d)) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, s.name.c_str());
        if (!ws) {
            cause = "Cannot add the sheet " + s.name;
            break;
        }
        for (const ScpSheetCell& c : s.cells) {
            const lxw_error e =
                worksheet_write_string(ws, static_cast<lxw_row_t>(c.row - 1),
                                       static_cast<lxw_col_t>(c.col - 1), c.text.c_str(), nullptr);
            if (e != LXW_NO_ERROR) {
                cause = lxw_strerror(e);
                break;
            }
        }
        if (!cause.empty()) break;
    }
    // workbook_close is called even after a sheet or cell has failed, because it both writes the
    // file and frees the workbook. Its own error is reported only when nothing failed before it.
    const lxw_error closed = workbook_close(wb);
    if (cause.empty() && closed != LXW_NO_ERROR) cause = lxw_strerror(closed);
    std::error_code ec;
    if (cause.empty()) {
        std::filesystem::rename(tmp, path, ec);
        if (ec) cause = ec.message() + ": " + path.string();
    }
    if (!cause.empty()) {
        // Any failure removes the temporary file, so `path` is left as it was.
        std::filesystem::remove(tmp, ec);
        ErrMsg = fail + cause;
        return false;
    }
    return true;
}

}  // namespace orva
