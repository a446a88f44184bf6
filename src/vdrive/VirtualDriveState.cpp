// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual drive's state file: what it keeps across runs, and the start options over it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "base/DriveCodes.h"
#include "base/IniFile.h"
#include "link/LinkTables.h"
#include "vdrive/AutoTune.h"
#include "vdrive/DriveAlarms.h"
#include "vdrive/DriveMotion.h"
#include "vdrive/DriveTables.h"
#include "vdrive/IoModel.h"
#include "vdrive/Registers.h"
#include "vdrive/ScopeEngine.h"
#include "vdrive/SlaveFrames.h"
#include "vdrive/VirtualDrive.h"
#include "vdrive/VirtualDriveImpl.h"

namespace orva::vdrive {

using namespace detail;

// ---- state file --------------------------------------------------------------------------
//
// Text, one value a line:
//   drive <table name>
//   P <register address, hex> <value>        a non-volatile drive parameter
//   K <block> <word address, hex> <value>    a keypad block word that is not zero

void VirtualDrive::Impl::loadState() {
    // Returns with the current values when no state file is set or none exists yet; nothing is
    // applied until the whole file has been read without an error.
    if (opts.stateFile.empty()) return;
    std::ifstream in(opts.stateFile, std::ios::binary);
    if (!in) return;  // a new drive: nothing remembered yet
    // Parsed entries are staged here and copied into values and blocks only after the loop, so a
    // bad line anywhere leaves every value as it was.
    std::vector<std::pair<uint16_t, uint16_t>> params;
    struct KpWord {
        int block;
        uint16_t address, value;
    };
    std::vector<KpWord> words;
    std::string line, why;
    int lineNo = 0;
    bool sawDrive = false;
    // The loop stops at the first reason to reject the file, and lineNo then still names that line
    // in the log message.
    while (std::getline(in, line) && why.empty()) {
        ++lineNo;
        // Dropping a trailing carriage return lets a file with CRLF line ends parse like one with
        // plain LF ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "drive") {
            std::string name;
            s >> name;
            if (name != fw->name) {
                log("state file " + opts.stateFile + " belongs to drive " + name + ", not " +
                    fw->name + "; starting with default values");
                return;
            }
            sawDrive = true;
            continue;
        }
        // Blank and comment lines may come before the drive line, but any P or K line before it
        // rejects the file.
        if (!sawDrive) {
            why = "no drive line";
            break;
        }
        long a = -1, v = -1, b = -1;
        std::string hexAddress;
        if (tag == "P") {
            s >> hexAddress >> v;
        } else if (tag == "K") {
            s >> b >> hexAddress >> v;
        } else {
            why = "unknown line";
            break;
        }
        std::string extra;
        // A missing or non-numeric field fails the stream, and any word left over counts as
        // malformed too: "P 0203 5 x" is rejected.
        if (!s || (s >> extra)) {
            why = "malformed line";
            break;
        }
        try {
            size_t used = 0;
            // The address is hexadecimal and must be used up completely: "02G3" stops after "02",
            // so used is 2 and a becomes -1. A conversion that throws also gives -1.
            a = std::stol(hexAddress, &used, 16);
            if (used != hexAddress.size()) a = -1;
        } catch (const std::exception&) {
            a = -1;
        }
        // The value is read as decimal, so 65536 or -1 is refused here, as is an address above
        // FFFF.
        if (a < 0 || a > 0xFFFF || v < 0 || v > 0xFFFF) {
            why = "value out of range";
            break;
        }
        if (tag == "P") {
            // A keypad has no parameter table, so it rejects every P line. The tests match the
            // filter in saveState, so only lines that saveState would write are accepted.
            const ParamDef* p = fw->isKeypad() ? nullptr : fw->find(static_cast<uint16_t>(a));
            if (!p || p->absent() || p->readOnly() || !p->nonVolatile() || a == reg::P2_08) {
                why = "not a non-volatile parameter";
                break;
            }
            const int32_t x = p->widen(static_cast<uint16_t>(v));
            if (!p->noRange() && (x < p->widen(p->conf[kMinV]) || x > p->widen(p->conf[kMaxV]))) {
                why = "value outside the parameter's limits";
                break;
            }
            params.emplace_back(static_cast<uint16_t>(a), static_cast<uint16_t>(v));
        } else {
            // A keypad word must lie in the header, below kKpHeaderEnd, or in the values area from
            // reg::kpd::kValues up to kKpBlockWords.
            const bool inBlock = a < kKpHeaderEnd || (a >= reg::kpd::kValues && a < kKpBlockWords);
            if (!fw->isKeypad() || b < 0 || b >= static_cast<long>(blocks.size()) || !inBlock) {
                why = "not a keypad block word";
                break;
            }
            words.push_back(
                {static_cast<int>(b), static_cast<uint16_t>(a), static_cast<uint16_t>(v)});
        }
    }
    // A file that holds only blank or comment lines reaches this point without a drive line.
    if (why.empty() && !sawDrive) why = "empty or not a state file";
    if (!why.empty()) {
        log("state file " + opts.stateFile + " ignored (line " + std::to_string(lineNo) + ": " +
            why + "); starting with default values");
        return;
    }
    // Only a file read to its end is taken.
    for (const auto& [a, v] : params) values[a >> 8][a & 0xFF] = v;
    for (const KpWord& w : words) blocks[w.block][w.address] = w.value;
}

void VirtualDrive::Impl::saveState() {
    // The whole text is built in memory first and handed to WriteFileAtomically in one piece.
    if (opts.stateFile.empty() || !dirty) return;
    std::ostringstream s;
    s << "# orva-vdrive state: the non-volatile memory of one virtual drive\n";
    s << "drive " << fw->name << '\n';
    char buf[64];
    for (const GroupDef& g : fw->groups) {
        for (size_t n = 0; n < g.params.size(); ++n) {
            const ParamDef& p = g.params[n];
            // The group number is the high byte and the index the low byte: group 2, entry 3 gives
            // 0x0203, written as "P 0203 <value>".
            const uint16_t a = static_cast<uint16_t>(g.number << 8 | n);
            if (p.absent() || p.readOnly() || !p.nonVolatile() || a == reg::P2_08) continue;
            std::snprintf(buf, sizeof buf, "P %04X %u\n", a, values[g.number][n]);
            s << buf;
        }
    }
    for (size_t b = 0; b < blocks.size(); ++b) {
        for (size_t a = 0; a < blocks[b].size(); ++a) {
            // Zero words are left out. On load, only the words that are listed get set.
            if (blocks[b][a] == 0) continue;
            std::snprintf(buf, sizeof buf, "K %zu %04zX %u\n", b, a, blocks[b][a]);
            s << buf;
        }
    }
    std::string error;
    if (WriteFileAtomically(opts.stateFile, s.str(), &error)) {
        dirty = false;
    } else {
        log("cannot save state file " + opts.stateFile + ": " + error);
        dirty = false;  // do not retry on every frame; the next change tries again
    }
}

void VirtualDrive::Impl::maybeSave(Clock::time_point now) {
    if (!dirty || opts.stateFile.empty()) return;
    // At most one save happens a second. lastSave moves before saving, so a save that fails also
    // waits a full second before the next try.
    if (now - lastSave < std::chrono::seconds(1)) return;
    lastSave = now;
    saveState();
}

void VirtualDrive::Impl::applyStartOptions() {
    // A null alarms pointer marks a copy keypad. It rejects any option that needs alarms, a motor
    // or analog inputs, and throws std::invalid_argument before anything is changed.
    const bool hasAlarms = alarms != nullptr;
    if ((opts.alarm || opts.motorClass || opts.analogOffsetsMv) && !hasAlarms)
        throw std::invalid_argument("a copy keypad has no alarms, motor or analog inputs");
    auto inRange = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    if (opts.motorClass) {
        const auto [j, w] = *opts.motorClass;
        if (!inRange(j, 0, 2) || !inRange(w, 0, 12))
            throw std::invalid_argument("motor class: inertia 0..2, power 0..12");
        values[reg::P5_00 >> 8][reg::P5_00 & 0xFF] = static_cast<uint16_t>(j);
        values[reg::P5_01 >> 8][reg::P5_01 & 0xFF] = static_cast<uint16_t>(w);
    }
    if (opts.analogOffsetsMv) {
        const auto [speed, torque] = *opts.analogOffsetsMv;
        if (!inRange(speed, -5000, 5000) || !inRange(torque, -5000, 5000))
            throw std::invalid_argument("analog offsets: -5000..5000 mV");
        // Negative offsets are stored as their 16-bit two's complement: -100 mV becomes 65436
        // (0xFF9C).
        values[reg::P4_22 >> 8][reg::P4_22 & 0xFF] = static_cast<uint16_t>(speed);
        values[reg::P4_23 >> 8][reg::P4_23 & 0xFF] = static_cast<uint16_t>(torque);
    }
    // This runs last, so the motor and offset values are already written when an unknown alarm
    // code throws.
    if (opts.alarm && !alarms->raise(opts.alarm))
        throw std::invalid_argument("family " + fw->family + " raises no alarm " +
                                    std::to_string(opts.alarm));
}

}  // namespace orva::vdrive
