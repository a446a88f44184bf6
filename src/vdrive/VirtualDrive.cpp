// SPDX-License-Identifier: GPL-3.0-or-later
#include "vdrive/VirtualDrive.h"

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
#include "vdrive/VirtualDriveImpl.h"

namespace orva::vdrive {

using namespace detail;

// Builds the drive from its firmware table and the options. Each bad option throws
// std::invalid_argument before any state is loaded.
VirtualDrive::Impl::Impl(const DriveOptions& o) : opts(o) {
    fw = FindFirmware(o.family, o.firmware);
    if (!fw)
        throw std::invalid_argument(
            "no virtual drive of family '" + o.family + "'" +
            (o.firmware ? " with firmware " + std::to_string(o.firmware) : std::string()));
    if (o.station < 1 || o.station > 254)
        throw std::invalid_argument("station must be within 1..254");
    if (o.baudIndex < 0 || o.baudIndex >= kSettingsBaudCount)
        throw std::invalid_argument("baud index must be within 0..5");
    if (o.protocolIndex < 0 || o.protocolIndex >= kSettingsProtocolCount)
        throw std::invalid_argument("protocol index must be within 0..8");
    // The link the drive came with, which kResetAll returns to; a keypad's link starts equal to it
    // and stays there.
    shipped = DriveLink{o.station, o.baudIndex, o.protocolIndex};
    keypadLink = shipped;
    codes = Codes{DriveCode(drivecode::kFactoryAccess1),  DriveCode(drivecode::kFactoryAccess2),
                  DriveCode(drivecode::kDiControl),       DriveCode(drivecode::kTuningEnable),
                  DriveCode(drivecode::kModeChange1),     DriveCode(drivecode::kModeChange2),
                  DriveCode(drivecode::kMotorCodeAccess), DriveCode(drivecode::kAdjustAccess)};
    // A keypad holds only zeroed blocks and gets no scope and no alarms. `scope` and `alarms` stay
    // null, and the paths below test for that.
    if (fw->isKeypad()) {
        blocks.assign(fw->keypadBlocks, std::vector<uint16_t>(kKpBlockWords, 0));
    } else {
        for (const GroupDef& g : fw->groups) {
            std::vector<uint16_t> v;
            // Each parameter starts at the table's default. `values` is filled by group position,
            // while value() indexes it by address >> 8 and reset() by g.number. These agree only
            // when each group sits at the index of its number.
            for (const ParamDef& p : g.params) v.push_back(p.conf[kVal]);
            values.push_back(std::move(v));
        }
        if (!fw->find(reg::P3_00) || !fw->find(reg::P3_01) || !fw->find(reg::P3_02))
            throw std::invalid_argument("table " + fw->name + " lacks P3-00..P3-02");
        // The link registers P3-00..P3-02 start at the options' link, and P0-00 holds the firmware
        // version.
        values[3][0] = static_cast<uint16_t>(shipped.station);
        values[3][1] = static_cast<uint16_t>(shipped.baudIndex);
        values[3][2] = static_cast<uint16_t>(shipped.protocolIndex);
        values[0][0] = static_cast<uint16_t>(fw->version);
        ScopeEngineConfig sc;
        sc.orvaB = isB();
        sc.hpStream = fw->family == "A+";
        sc.firmware = fw->version;
        // The AB board samples at 13.986 kHz, the others at 15.015 kHz.
        sc.baseRateHz = (fw->identity && (*fw->identity)[2] == 4) ? 13986.0 : 15015.0;
        sc.motor.inertiaRatio = o.inertiaRatio;
        // These lambdas capture `this`, so the Impl must stay where it is, as it does behind
        // VirtualDrive's unique_ptr.
        scope = std::make_unique<ScopeEngine>(sc, [this](uint16_t a) { return value(a); });
        // Alarm writes go straight into `values` without marking the state dirty.
        alarms = std::make_unique<DriveAlarms>(
            fw->family, [this](uint16_t a) { return value(a); },
            [this](uint16_t a, uint16_t v) { values[a >> 8][a & 0xFF] = v; },
            [this] { return inputFunctionActive(kDiAlarmReset); });
    }
    // The saved state is loaded first, and the start options are applied after it.
    loadState();
    applyStartOptions();
}

// The line comes from the link registers alone, ignoring any scope stream; write() and hears()
// pass it on as the drive's own line.
LineSettings VirtualDrive::Impl::ownLine() const {
    const DriveLink l = currentLink();
    return LineFor(l.baudIndex, l.protocolIndex);
}

void VirtualDrive::Impl::tick(Clock::time_point t) {
    // A keypad has no scope, so ticking it does nothing.
    if (!scope) return;
    const ParamDef* sp1 = fw->find(reg::P1_09);
    MotorInputs in;
    in.servoOn = servoOnNow();
    // Internal speed command 1 in speed mode; in internal position mode the motor holds still
    // between moves.
    const bool positionMode = value(reg::P1_01) % 100 == 1;
    // sp1 is null when the firmware has no P1-09, and then the command is 0. widen() gives the
    // parameter's numeric value.
    in.cmdRpm = sp1 && !positionMode ? sp1->widen(value(reg::P1_09)) : 0.0;
    in.gains = LoopGainsOf(fw->family, [this](uint16_t a) { return value(a); });
    // Servo off or any alarm (P0-01 non-zero) ends a jog or position move before the motor is
    // advanced.
    if (!in.servoOn || value(reg::P0_01) != 0) motion.stop();
    // The command function is set only while a move runs; otherwise the engine follows cmdRpm.
    if (motion.active())
        in.command = [this](Clock::time_point at, const MotorModel& model) {
            return motion.command(at, model);
        };
    scope->advance(t, in);
    // When a B auto-tune has finished by `t`, tuned gains are written from the model's inertia
    // ratio. A non-zero tens digit in the control word passes P2-31 in, and P2-32's ones digit is
    // always passed.
    if (isB() && autoTune.finishedBy(t)) {
        const uint16_t control = autoTune.controlValue();
        const bool assigned = control / 10 % 10 != 0;
        WriteTuned(TuneFor(scope->motor().params().inertiaRatio,
                           assigned ? std::optional<int>(value(reg::P2_31)) : std::nullopt,
                           value(reg::P2_32) % 10),
                   [this](uint16_t a, uint16_t v) { values[a >> 8][a & 0xFF] = v; });
        // P2-47 keeps its tens and higher digits and loses its ones digit, so a control word of 13
        // is left as 10.
        values[reg::P2_47 >> 8][reg::P2_47 & 0xFF] = control / 10 * 10;
        dirty = true;
    }
}

void VirtualDrive::Impl::log(const std::string& text) const {
    if (opts.log) {
        opts.log(text);
    } else {
        std::cerr << "orva-vdrive: " << text << '\n';
    }
}

DriveLink VirtualDrive::Impl::currentLink() const {
    // A drive reads P3-00..P3-02 live, so a write to them takes effect from the next frame on.
    if (fw->isKeypad()) return keypadLink;
    return DriveLink{value(reg::P3_00), value(reg::P3_01), value(reg::P3_02)};
}

LineSettings VirtualDrive::Impl::currentLine() const {
    // While an ORVA-B stream runs, the drive listens on the stream line instead of its own.
    if (scope)
        if (const std::optional<LineSettings> l = scope->listenLine()) return *l;
    return ownLine();
}

Listen VirtualDrive::Impl::listenMode() const {
    if (opts.anyFraming) return Listen::Both;
    // A stream puts the line in RTU form whatever the drive's own protocol; the program's
    // keep-alive comes in that form.
    if (scope && scope->listenLine()) return Listen::Rtu;
    return IsRtuProtocol(currentLink().protocolIndex) ? Listen::Rtu : Listen::Ascii;
}

// Addresses outside the tables read as 0, so the derived values below stay defined for registers a
// firmware lacks.
uint16_t VirtualDrive::Impl::value(uint16_t address) const {
    const size_t g = address >> 8, n = address & 0xFF;
    if (g >= values.size() || n >= values[g].size()) return 0;
    return values[g][n];
}

bool VirtualDrive::Impl::servoOnNow() const {
    if (fw->isKeypad()) return false;
    // Any one of three sources turns the servo on: the servo input set through setServoInput,
    // P2-30 = 1, or a DI assigned the servo-on function.
    return servoInput || value(reg::P2_30) == 1 || inputFunctionActive(kDiServoOn);
}

bool VirtualDrive::Impl::inputFunctionActive(int function) const {
    // The DI function codes are consecutive registers from P2-10 on, one per DI terminal.
    const uint16_t* diCodes = &values[reg::P2_10 >> 8][reg::P2_10 & 0xFF];
    return InputFunctionActive(function, diCodes, diCount(), inputsNow());
}

void VirtualDrive::Impl::inputsChanged() {
    if (alarms) alarms->inputsChanged();
    // Position clear and command trigger act on edges. lastInputs holds the word from the previous
    // call, and only a function that was off then and is on now acts.
    if (!scope) return;
    const uint16_t now = inputsNow();
    const uint16_t before = lastInputs;
    lastInputs = now;
    const uint16_t* diCodes = &values[reg::P2_10 >> 8][reg::P2_10 & 0xFF];
    const auto rose = [&](int function) {
        return InputFunctionActive(function, diCodes, diCount(), now) &&
               !InputFunctionActive(function, diCodes, diCount(), before);
    };
    if (rose(kDiPositionClear)) {
        motion.stop();
        scope->zeroPosition();
    }
    const bool positionMode = value(reg::P1_01) % 100 == 1;
    if (rose(kDiCommandTrigger) && positionMode && servoOnNow() && value(reg::P0_01) == 0) {
        // Two select inputs pick one of four targets; both active gives sel 3.
        const int sel = (inputFunctionActive(kDiPositionSelect0) ? 1 : 0) +
                        (inputFunctionActive(kDiPositionSelect1) ? 2 : 0);
        // Each target is two words from P1-15 on, signed revolutions then signed pulses. sel 2
        // reads P1-15 + 4 and the word after it.
        const auto at = static_cast<uint16_t>(reg::P1_15 + 2 * sel);
        const double units = static_cast<int16_t>(value(at)) * kPulsesPerRev +
                             static_cast<int16_t>(value(static_cast<uint16_t>(at + 1)));
        // The gear P1-44/P1-45 scales the target; a 0 in either is taken as 1. For example, 5000
        // units with a gear of 2/1 give 10000.
        const double num = std::max<uint16_t>(1, value(reg::P1_44));
        const double den = std::max<uint16_t>(1, value(reg::P1_45));
        // Target 0 moves at P2-36 and targets 1..3 at P2-37. P1-34, P1-35 and the time of this
        // frame go to the move as well.
        const uint16_t speed = value(sel == 0 ? reg::P2_36 : reg::P2_37);
        motion.moveTo(scope->motor().positionPulses(), units * num / den, speed, value(reg::P1_34),
                      value(reg::P1_35), frameTime);
    }
}

void VirtualDrive::Impl::jogCommand(uint16_t v) {
    // 4998 and 4999 start a forward or reverse jog at the last set speed, but only with the servo
    // on. 5000 stops. 1..3000 only sets the speed for the next jog, and any other value does
    // nothing.
    if (v == 4998 || v == 4999) {
        if (servoOnNow()) motion.jog(v == 4998 ? 1 : -1, jogSpeed);
    } else if (v == 5000) {
        motion.stop();
    } else if (v >= 1 && v <= 3000) {
        jogSpeed = v;
    }
}

int16_t VirtualDrive::Impl::statusValue(int item) const {
    const MotorModel& mm = scope->motor();
    // The feedback position as signed revolutions and pulses 0..9999 (revolutions x 10000 +
    // pulses is the position); the other items as the status monitor's (code = item + 2).
    const long long pos = std::llround(mm.positionPulses());
    const auto perRev = static_cast<long long>(kPulsesPerRev);
    // Floor division keeps the pulse part non-negative for negative positions: pos = -1 gives revs
    // = -1 and pulses = perRev - 1.
    const long long revs = pos >= 0 ? pos / perRev : -((-pos + perRev - 1) / perRev);
    if (item == 0) return static_cast<int16_t>(pos - revs * perRev);
    // Revolutions beyond the int16 range stick at its ends.
    if (item == 1) return static_cast<int16_t>(std::clamp(revs, -32768LL, 32767LL));
    if (item < 0 || item > kLastStatusItem) return 0;  // a word that names no item
    return MotorVariable(ScopeCodes::PolledA, item + 2, mm, servoOnNow());
}

uint16_t VirtualDrive::Impl::inputsNow() const {
    // Only the bits of existing DI terminals are kept; with 8 terminals the mask is 0xFF.
    const uint16_t mask = static_cast<uint16_t>((1u << diCount()) - 1);
    return EffectiveInputs(physicalInputs, value(reg::P3_06), value(reg::P4_07)) & mask;
}

uint16_t VirtualDrive::Impl::outputsNow() const {
    OutputSignals s;
    s.servoOn = servoOnNow();
    s.alarm = value(reg::P0_01) != 0;
    // Here, ready simply means that no alarm is present.
    s.ready = !s.alarm;
    if (scope) {
        s.speedRpm = scope->motor().speedRpm();
        s.cmdRpm = scope->motor().commandRpm();
        // The position error is command pulses minus feedback pulses.
        s.posErrPulses = scope->motor().commandPulses() - scope->motor().positionPulses();
    }
    const uint16_t* doCodes = &values[reg::P2_18 >> 8][reg::P2_18 & 0xFF];
    const uint16_t mask = static_cast<uint16_t>((1u << doCount()) - 1);
    return OutputWord(doCodes, doCount(), s, value(reg::P4_06)) & mask;
}

int16_t VirtualDrive::Impl::monitorItemB() const {
    MonitorContext c;
    c.servoOn = servoOnNow();
    c.inputs = inputsNow();
    c.outputs = outputsNow();
    c.alarm = value(reg::P0_01);
    c.status = statusWord();
    c.controlMode = value(reg::P1_01);
    // The motor code is shown only while motor access is open, which P2-08 toggles.
    if (motorAccess) c.motorCode = value(reg::P5_02);
    return MonitorItemB(value(reg::P0_04), scope->motor(), c);
}

uint16_t VirtualDrive::Impl::statusWord() const {
    uint16_t w = 0;
    if (value(reg::P0_01) == 0) w |= 1;  // ready
    if (servoOnNow()) w |= 2;
    return w;
}

uint8_t VirtualDrive::Impl::checkGroupAndNumber(uint16_t address) const {
    const size_t g = address >> 8, n = address & 0xFF;
    // Hidden groups exist only once the factory codes have opened them; before that they answer as
    // missing groups. kOk is the zero that callers test as no error.
    if (g >= fw->groups.size() || (fw->groups[g].hidden && !factory)) return kNoGroup;
    if (n >= fw->groups[g].params.size() || fw->groups[g].params[n].absent()) return kNoParam;
    return kOk;
}

uint8_t VirtualDrive::Impl::readReg(uint16_t address, uint16_t& v) const {
    if (fw->isKeypad()) return keypadRead(address, v);
    // The configuration registers P7-01..P7-03 are answered before the group check.
    if (fw->configReads && address >= reg::P7_01 && address <= reg::P7_03) {
        if (address == reg::P7_01) {
            const int hidden = factory ? fw->hiddenGroups() : 0;
            // P7-01 holds the visible groups in its low byte and, with the factory codes open, the
            // hidden ones in its high byte. With 8 visible and 2 hidden groups it reads 0x0208.
            v = static_cast<uint16_t>(fw->visibleGroups() | hidden << 8);
        } else if (address == reg::P7_02) {
            v = groupSelect;
        } else {
            // P7-03 holds the number of parameters in the group chosen through P7-02.
            v = static_cast<uint16_t>(fw->groups[groupSelect].params.size());
        }
        return kOk;
    }
    if (const uint8_t e = checkGroupAndNumber(address)) return e;
    // The engine supplies the values it samples. Configuration reads set `peeking` and skip it, so
    // they hand over no samples.
    if (scope && !peeking && scope->read(address, v)) return kOk;
    if (alarms && alarms->read(address, v)) return kOk;
    if (address == fw->statusRegister) {
        v = statusWord();
    } else if (address == reg::P2_08) {
        v = 0;  // a command register: nothing to read back
    } else if (address == reg::P0_04 && isB()) {
        v = static_cast<uint16_t>(monitorItemB());  // the selected monitor item's value
    } else if (address == reg::P4_07) {
        v = inputsNow();
    } else if (!peeking && !isB() && address >= reg::P0_06 && address < reg::P0_09 + 3) {
        // The status registers read the value of the item written to them; P0-09.. again.
        const int i = (address - reg::P0_06) % 3;
        // For P0-10, i = 4 % 3 = 1, so it shows the item stored in P0-07. Under `peeking` this
        // branch is skipped and the stored item code is read instead.
        v = static_cast<uint16_t>(statusValue(static_cast<int16_t>(value(reg::P0_06 + i))));
    } else if (address == reg::P4_09) {
        v = outputsNow();
    } else {
        v = value(address);
    }
    return kOk;
}

uint8_t VirtualDrive::Impl::writeP2_08(uint16_t code, bool apply) {
    const int c = code;
    // Reset codes are refused with the servo on, even in the check pass, so a multi-word write
    // that contains one fails as a whole.
    if (c == kResetDefaults || c == kResetAll) {
        if (servoOnNow()) return kResetWhileServoOn;
        if (apply) reset(code);
        return kOk;
    }
    const bool known = c == 0 || c == codes.factory1 || c == codes.factory2 ||
                       c == codes.diControl || c == codes.tuning || c == codes.mode1 ||
                       c == codes.mode2 || c == codes.motor || c == codes.adjust;
    if (!known) return kIllegalValue;
    // The check pass ends here; state changes only when the write is applied.
    if (!apply) return kOk;
    const Pending before = pending;
    // Every code clears a pending first half, so a pair must be written back to back. factory1
    // then factory2 opens factory access; factory1, diControl, factory2 does not.
    pending = Pending::None;
    if (c == 0) {
        // Locks everything the codes opened.
        factory = modeChange = diControl = tuningEnable = adjustAccess = false;
    } else if (c == codes.factory1) {
        pending = Pending::Factory1;
    } else if (c == codes.factory2) {
        if (before == Pending::Factory1) factory = true;  // alone it changes nothing
    } else if (c == codes.mode1) {
        pending = Pending::Mode1;
    } else if (c == codes.mode2) {
        if (before == Pending::Mode1) modeChange = true;
    } else if (c == codes.diControl) {
        diControl = true;
    } else if (c == codes.tuning) {
        tuningEnable = true;
    } else if (c == codes.motor) {
        motorAccess = !motorAccess;  // written before and again after the motor-code read
    } else if (c == codes.adjust) {
        adjustAccess = true;
    }
    return kOk;
}

void VirtualDrive::Impl::reset(uint16_t code) {
    for (const GroupDef& g : fw->groups) {
        if (g.hidden) continue;  // factory settings survive a reset
        for (size_t n = 0; n < g.params.size(); ++n) {
            const ParamDef& p = g.params[n];
            if (p.absent() || p.readOnly()) continue;
            const uint16_t address = static_cast<uint16_t>(g.number << 8 | n);
            // The link registers keep their present values unless kResetAll restores them below.
            if (address >= reg::P3_00 && address <= reg::P3_02) continue;
            values[g.number][n] = p.conf[kVal];
        }
    }
    if (code == kResetAll) {
        // The link returns to what the drive came with, after the reply.
        values[3][0] = static_cast<uint16_t>(shipped.station);
        values[3][1] = static_cast<uint16_t>(shipped.baudIndex);
        values[3][2] = static_cast<uint16_t>(shipped.protocolIndex);
    }
    dirty = true;
}

// Checks run in order and the first failure is returned. With `apply` false nothing changes, which
// lets handle() test every word of a request before any is stored.
uint8_t VirtualDrive::Impl::writeReg(uint16_t address, uint16_t v, bool apply) {
    if (fw->isKeypad()) return keypadWrite(address, v, apply);
    if (fw->configReads && address >= reg::P7_01 && address <= reg::P7_03) {
        if (address != reg::P7_02) return kReadOnly;
        const int groups = fw->visibleGroups() + (factory ? fw->hiddenGroups() : 0);
        // P7-02 takes a group index below the number of groups the drive shows now.
        if (v >= groups) return kOutOfRange;
        if (apply) groupSelect = v;
        return kOk;
    }
    if (const uint8_t e = checkGroupAndNumber(address)) return e;
    const ParamDef& p = *fw->find(address);
    if (p.readOnly()) return kReadOnly;
    if (address == reg::P2_08) return writeP2_08(v, apply);
    if (!p.noRange()) {
        const int32_t x = p.widen(v);
        // The value and both limits pass through the same widen(), so the range test uses the
        // parameter's own numeric form.
        if (x < p.widen(p.conf[kMinV]) || x > p.widen(p.conf[kMaxV])) return kOutOfRange;
    }
    const bool modeChangeWrite = address == reg::P1_01 && modeChange;
    // With the servo on, only parameters marked as writable while running pass, plus P1-01 once a
    // mode change has been opened.
    if (servoOnNow() && !p.whileRunning() && !modeChangeWrite) return kServoOn;
    if (address == reg::P4_10 && (v == 7 || v == 8) && !adjustAccess) return kProtected;
    if (address == reg::P2_47 && isB() && v % 10 != 0 && !tuningEnable) return kProtected;
    if (!apply) return kOk;

    if (modeChangeWrite) modeChange = false;  // good for one mode change
    // A tuning start uses up the tuning code, so the next start needs the code again.
    if (address == reg::P2_47 && v % 10 != 0) tuningEnable = false;
    if (address == reg::P4_10 && (v == 7 || v == 8)) {
        // Zeroing: the present input (0 mV, nothing is connected) becomes the offset of the
        // speed input (7) or the torque input (8).
        adjustAccess = false;
        const uint16_t offset = v == 7 ? reg::P4_22 : reg::P4_23;
        values[offset >> 8][offset & 0xFF] = 0;
        dirty = true;
        // P4-10 itself is not stored, and none of the steps below run.
        return kOk;
    }
    if (std::find(opts.ignoreWrites.begin(), opts.ignoreWrites.end(), address) !=
        opts.ignoreWrites.end())
        return kOk;  // the fault option: the write is answered, the value stays
    values[address >> 8][address & 0xFF] = v;
    // Writing P2-47 on a B drive also passes P2-46 and the time of this frame to the auto-tune.
    if (address == reg::P2_47 && isB()) autoTune.control(v, value(reg::P2_46), frameTime);
    if (p.nonVolatile()) dirty = true;
    // The scope sees the write after the value is stored, together with the drive's own line.
    if (scope) scope->write(address, v, frameTime, ownLine());
    if (address == reg::P4_05 && scope) jogCommand(v);
    // Any write may change DI assignments or the virtual inputs (P3-06, P4-07), so edges are
    // checked after each one.
    inputsChanged();
    return kOk;
}

uint8_t VirtualDrive::Impl::keypadRead(uint16_t address, uint16_t& v) const {
    if (address == reg::kpd::kBlockCount) {
        v = static_cast<uint16_t>(blocks.size());
    } else if (address == reg::kpd::kBlockSelect) {
        v = static_cast<uint16_t>(selectedBlock);
    } else if (address < kKpHeaderEnd ||
               (address >= reg::kpd::kValues && address < kKpBlockWords)) {
        // Header words and value words come from the selected block, with the address used as the
        // index into it.
        v = blocks[selectedBlock][address];
    } else if (address == reg::kpd::kDelete) {
        v = 0;
    } else {
        const int g = address >> 8;
        // Other addresses answer as missing parameters for groups 0..2, 7 and 8, and as a missing
        // group for any other group.
        return (g <= 2 || g == 7 || g == 8) ? kNoParam : kNoGroup;
    }
    return kOk;
}

uint8_t VirtualDrive::Impl::keypadWrite(uint16_t address, uint16_t v, bool apply) {
    if (address == reg::kpd::kBlockCount) return kReadOnly;
    if (address == reg::kpd::kBlockSelect) {
        if (v >= blocks.size()) return kOutOfRange;
        if (apply) selectedBlock = v;
    } else if (address == reg::kpd::kDelete) {
        // kDelete takes kKpDeleteOffset plus a block index. That block is cleared to zeros, and
        // the selected block stays the same.
        if (v < kKpDeleteOffset || v >= kKpDeleteOffset + blocks.size()) return kOutOfRange;
        if (apply) {
            std::fill(blocks[v - kKpDeleteOffset].begin(), blocks[v - kKpDeleteOffset].end(), 0);
            dirty = true;
        }
    } else if (address < kKpHeaderEnd ||
               (address >= reg::kpd::kValues && address < kKpBlockWords)) {
        if (apply) {
            blocks[selectedBlock][address] = v;
            dirty = true;
        }
    } else {
        const int g = address >> 8;
        return (g <= 2 || g == 7 || g == 8) ? kNoParam : kNoGroup;
    }
    return kOk;
}

std::vector<uint8_t> VirtualDrive::Impl::handle(const SlaveFrame& f) {
    // The link is read before any write in this frame, so the station test uses the station as it
    // was when the frame arrived.
    const DriveLink l = currentLink();
    const bool isRead =
        f.function == kFnRead || f.function == kFnIdentity || f.function == kFnConfig;
    const bool isWrite = f.function == kFnWrite || f.function == kFnWriteMany;
    bool reply = true;
    if (f.station == kAnyStation) {
        // Whoever listens answers a read (the search for an unknown station); a write to
        // every drive on the line would be unsafe and is ignored.
        if (!isRead) return {};
    } else if (f.station == kBroadcast) {
        if (!isWrite) return {};
        reply = false;  // Modbus broadcast: carried out, never answered
    } else if (f.station != l.station) {
        return {};
    }

    // The motor and samplers are brought to the frame's time before any register is read or
    // written.
    tick(frameTime);
    // While a scope stream holds the transmitter, requests are carried out unanswered.
    if (scope && scope->silent()) reply = false;
    std::vector<uint8_t> pdu{f.station, f.function};
    auto exception = [&](uint8_t code) {
        // An exception reply replaces whatever was built so far: station, function with bit 7 set,
        // and the code.
        pdu.assign({f.station, static_cast<uint8_t>(f.function | 0x80), code});
    };
    const std::vector<uint8_t>& d = f.data;
    switch (f.function) {
        case kFnRead: {
            if (const uint8_t e = CheckAddressCount(d, kMaxReadWords)) {
                exception(e);
                break;
            }
            const uint16_t start = Word(d, 0), count = Word(d, 2);
            // The byte count goes in first. On an error the whole PDU is replaced, so words
            // already read are never sent.
            pdu.push_back(static_cast<uint8_t>(2 * count));
            uint8_t e = kOk;
            // A uint32_t counter keeps the loop from wrapping at 0xFFFF; an address past it ends
            // the read with kNoParam. The loop stops at the first error.
            for (uint32_t a = start; a < uint32_t{start} + count && !e; ++a) {
                uint16_t v = 0;
                e = a > 0xFFFF ? uint8_t{kNoParam} : readReg(static_cast<uint16_t>(a), v);
                PutWord(pdu, v);
            }
            if (e) exception(e);
            break;
        }
        case kFnWrite: {
            if (d.size() != 4) {
                exception(kBadCount);
                break;
            }
            // A check pass, then the applied write; the reply echoes the address and the value.
            const uint8_t e = writeReg(Word(d, 0), Word(d, 2), false);
            if (e) {
                exception(e);
            } else {
                writeReg(Word(d, 0), Word(d, 2), true);
                pdu.insert(pdu.end(), d.begin(), d.end());
            }
            break;
        }
        case kFnWriteMany: {
            if (d.size() < 5) {
                exception(kBadCount);
                break;
            }
            const uint16_t start = Word(d, 0), count = Word(d, 2);
            if (count == 0) {
                exception(kZeroCount);
                break;
            }
            // The byte count must equal 2 × count and match the data exactly: count 2 needs d[4] =
            // 4 and 9 data bytes.
            if (count > kMaxWriteWords || d[4] != 2 * count || d.size() != 5u + d[4]) {
                exception(kBadCount);
                break;
            }
            // All or nothing: every word is checked before the first is written.
            uint8_t e = kOk;
            for (uint32_t i = 0; i < count && !e; ++i) {
                const uint32_t a = start + i;
                e = a > 0xFFFF ? uint8_t{kNoParam}
                               : writeReg(static_cast<uint16_t>(a), Word(d, 5 + 2 * i), false);
            }
            if (e) {
                exception(e);
                break;
            }
            // Each word was checked against the state as it was before any of them was written. So
            // a word cannot rely on an earlier word of the same request, such as P1-01 after a
            // mode-change code.
            for (uint32_t i = 0; i < count; ++i)
                writeReg(static_cast<uint16_t>(start + i), Word(d, 5 + 2 * i), true);
            // The reply echoes only the start address and the count.
            pdu.insert(pdu.end(), d.begin(), d.begin() + 4);
            break;
        }
        case kFnIdentity: {
            if (!fw->identity) {
                exception(kNoGroup);  // no such function in this firmware
                break;
            }
            if (const uint8_t e = CheckAddressCount(d, 0xFFFF)) {
                exception(e);
                break;
            }
            const uint16_t start = Word(d, 0), count = Word(d, 2);
            // Only P0-18..P0-20 can be read; start P0-18 with count 3 is the widest request.
            if (start < reg::P0_18 || start + count > reg::P0_18 + 3) {
                exception(kNoParam);
                break;
            }
            pdu.push_back(static_cast<uint8_t>(2 * count));
            // The words come from the firmware's identity table, not from the registers.
            for (int i = 0; i < count; ++i) PutWord(pdu, (*fw->identity)[start - reg::P0_18 + i]);
            break;
        }
        case kFnConfig: {
            if (!fw->configReads) {
                exception(kNoGroup);
                break;
            }
            if (const uint8_t e = CheckAddressCount(d, kConfWords)) {
                exception(e);
                break;
            }
            const uint16_t address = Word(d, 0), count = Word(d, 2);
            const size_t g = address >> 8, n = address & 0xFF;
            // This is the same group test as checkGroupAndNumber, but an absent parameter still
            // answers, as the block below shows.
            if (g >= fw->groups.size() || (fw->groups[g].hidden && !factory)) {
                exception(kNoGroup);
                break;
            }
            if (n >= fw->groups[g].params.size()) {
                exception(kNoParam);
                break;
            }
            // Absent slots answer too: their block carries the not-present bit.
            std::array<uint16_t, 16> conf = fw->groups[g].params[n].conf;
            uint16_t v = 0;
            // A configuration read shows the stored value and hands over no scope samples.
            peeking = true;
            // If the live read fails, the table default stays in the value slot.
            conf[kVal] = readReg(address, v) == kOk ? v : conf[kVal];
            peeking = false;
            pdu.push_back(static_cast<uint8_t>(2 * count));
            // Returns the first `count` words of the block.
            for (int i = 0; i < count; ++i) PutWord(pdu, conf[i]);
            break;
        }
        default:
            exception(kNoGroup);  // function not supported
            break;
    }
    if (!reply) return {};
    return EncodeReply(f.framing, pdu);
}

// ---- public ------------------------------------------------------------------------------

VirtualDrive::VirtualDrive(const DriveOptions& options) : impl_(std::make_unique<Impl>(options)) {}

// State is saved once more on destruction, under the lock.
VirtualDrive::~VirtualDrive() {
    std::lock_guard lock(impl_->m);
    impl_->saveState();
}

std::vector<uint8_t> VirtualDrive::receive(std::span<const uint8_t> bytes, Clock::time_point now) {
    std::lock_guard lock(impl_->m);
    Impl& d = *impl_;
    const LineSettings line = d.currentLine();
    // Bits per character are the start bit, data bits, parity bit if any, and stop bits; 8,E,1
    // gives 11, which sets the RTU silence.
    const int bits = 1 + line.dataBits + (line.parity == Parity::None ? 0 : 1) + line.stopBits;
    std::vector<SlaveFrame> frames;
    // Writes carried out in this batch take frameTime as their time.
    d.frameTime = now;
    d.assembler.feed(bytes, now, RtuSilence(line.baudRate, bits), d.listenMode(), frames);
    std::vector<uint8_t> out;
    // Frames are handled in order of arrival and their replies joined; frames that get no answer
    // add nothing.
    for (const SlaveFrame& f : frames) {
        const std::vector<uint8_t> r = d.handle(f);
        out.insert(out.end(), r.begin(), r.end());
    }
    d.maybeSave(now);
    return out;
}

DriveLink VirtualDrive::link() const {
    std::lock_guard lock(impl_->m);
    return impl_->currentLink();
}

LineSettings VirtualDrive::line() const {
    std::lock_guard lock(impl_->m);
    return impl_->currentLine();
}

// Unlike a Modbus read, reg() shows no scope values and no status items and does no group checks.
// Unknown addresses and keypad errors read as 0. Only the status, input and output words are
// derived.
uint16_t VirtualDrive::reg(uint16_t address) const {
    std::lock_guard lock(impl_->m);
    const Impl& d = *impl_;
    if (d.fw->isKeypad()) {
        uint16_t v = 0;
        return d.keypadRead(address, v) == kOk ? v : 0;
    }
    if (d.fw->configReads && address >= reg::P7_01 && address <= reg::P7_03) {
        uint16_t v = 0;
        d.readReg(address, v);
        return v;
    }
    if (address == d.fw->statusRegister) return d.statusWord();
    if (address == reg::P4_07) return d.inputsNow();
    if (address == reg::P4_09) return d.outputsNow();
    return d.value(address);
}

// setReg stores a value without range, protection or servo checks, and without passing it to the
// scope, motion or inputs. Absent and unknown addresses and the status register are ignored.
void VirtualDrive::setReg(uint16_t address, uint16_t value) {
    std::lock_guard lock(impl_->m);
    Impl& d = *impl_;
    if (d.fw->isKeypad()) {
        d.keypadWrite(address, value, true);
        return;
    }
    const ParamDef* p = d.fw->find(address);
    if (!p || p->absent() || address == d.fw->statusRegister) return;
    // The motor runs up to now under the old values before the new one takes effect.
    d.tick(Clock::now());
    d.values[address >> 8][address & 0xFF] = value;
    if (p->nonVolatile()) d.dirty = true;
}

void VirtualDrive::setInputs(uint16_t word) {
    std::lock_guard lock(impl_->m);
    // Ticking first lets the time before the change run under the old inputs; inputsChanged then
    // sees the edge.
    impl_->tick(Clock::now());
    impl_->physicalInputs = word;
    impl_->inputsChanged();
}

uint16_t VirtualDrive::inputs() const {
    std::lock_guard lock(impl_->m);
    return impl_->physicalInputs;
}

void VirtualDrive::setServoInput(bool on) {
    std::lock_guard lock(impl_->m);
    impl_->tick(Clock::now());
    impl_->servoInput = on;
}

std::optional<VirtualDrive::Clock::time_point> VirtualDrive::ownBytes(Clock::time_point until,
                                                                      std::vector<TimedByte>& out) {
    std::lock_guard lock(impl_->m);
    Impl& d = *impl_;
    // A keypad sends nothing of its own.
    if (!d.scope) return std::nullopt;
    d.tick(until);
    return d.scope->ownBytes(until, out);
}

bool VirtualDrive::hears(const LineSettings& program, bool checkCharFormat) {
    std::lock_guard lock(impl_->m);
    Impl& d = *impl_;
    const LineSettings own = d.ownLine();
    // A keypad hears a request when the baud rate and stop bits match its line; data bits and
    // parity are compared only when checkCharFormat is set.
    if (!d.scope) {
        return program.baudRate == own.baudRate && program.stopBits == own.stopBits &&
               (!checkCharFormat ||
                (program.dataBits == own.dataBits && program.parity == own.parity));
    }
    return d.scope->hears(program, own, checkCharFormat);
}

double VirtualDrive::motorSpeedRpm() const {
    std::lock_guard lock(impl_->m);
    return impl_->scope ? impl_->scope->motor().speedRpm() : 0.0;
}

bool VirtualDrive::scopeStreaming() const {
    std::lock_guard lock(impl_->m);
    return impl_->scope && impl_->scope->streamRunning();
}

bool VirtualDrive::servoOn() const {
    std::lock_guard lock(impl_->m);
    return impl_->servoOnNow();
}

bool VirtualDrive::raiseAlarm(int code) {
    std::lock_guard lock(impl_->m);
    // A keypad has no alarms, so raising one fails and alarm() reads 0.
    return impl_->alarms && impl_->alarms->raise(code);
}

void VirtualDrive::clearAlarm() {
    std::lock_guard lock(impl_->m);
    if (impl_->alarms) impl_->alarms->clear();
}

int VirtualDrive::alarm() const {
    std::lock_guard lock(impl_->m);
    return impl_->alarms ? impl_->alarms->present() : 0;
}

std::string VirtualDrive::family() const {
    return impl_->fw->family;
}
int VirtualDrive::firmware() const {
    return impl_->fw->version;
}
std::string VirtualDrive::tableName() const {
    return impl_->fw->name;
}

void VirtualDrive::saveState() {
    std::lock_guard lock(impl_->m);
    impl_->saveState();
}

}  // namespace orva::vdrive
