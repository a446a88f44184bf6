// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/ParaConvert.h"

#include <exception>
#include <thread>

#include "base/Texts.h"
#include "link/DriveRegisters.h"
#include "link/Orva_com.h"
#include "link/PortArbiter.h"
#include "params/Parathread.h"

namespace orva {

namespace {
// Looks up text `id` of the "ParaThread" message section through MsgText, handing it `def` as the
// default text.
std::string T(int id, std::string_view def) {
    return MsgText("ParaThread", id, def);
}
}  // namespace

// A group number outside 0..nTotGpNo-1 of the source makes every Match of this matcher answer
// NewGroup. count_ stays 0 then, and k_ starts at the source group's first record.
CvtMatcher::CvtMatcher(const PARA_CLASS& source, int group) : src_(source), g_(group) {
    groupExists_ = group >= 0 && group < source.nTotGpNo;
    count_ = groupExists_ ? source.recordCount(group) : 0;
}

// Target numbers must arrive ascending, because k_ only moves forward. Example with source numbers
// 1, 3, 7: asking for 2 moves k_ to the 3 and gives NotFound; asking for 3 gives Keep; asking for
// 9 stops at the 7, which is below 9, so k_ becomes count_.
const PARA_ITEM* CvtMatcher::Match(int no, CvtCase& outcome) {
    if (!groupExists_) {
        outcome = CvtCase::NewGroup;
        return nullptr;
    }
    // This also covers a source group that exists but holds no records (count_ 0), and any number
    // asked after the group was used up.
    if (k_ >= count_) {
        outcome = CvtCase::SourceExhausted;
        return nullptr;
    }
    const auto& arr = src_.pParAry[static_cast<size_t>(g_)];
    // Forward while below the number, stopping at the last record.
    while (k_ < count_ - 1 && arr[static_cast<size_t>(k_)].nNo < no) ++k_;
    const PARA_ITEM& at = arr[static_cast<size_t>(k_)];
    if (at.nNo == no) {
        outcome = CvtCase::Keep;
        return &at;
    }
    // Still below at the last record: the group is used up for every later number.
    if (at.nNo < no) k_ = count_;
    outcome = CvtCase::NotFound;
    return nullptr;
}

// The checks are ordered: a match with no source group or no records left returns first; the
// no-range case outranks a missing source record; the kind and range checks run only with a source
// record.
CvtCase DecideConversion(const PARA_ITEM& target, const PARA_ITEM* source, CvtCase match,
                         bool askAllowed) {
    if (match == CvtCase::NewGroup || match == CvtCase::SourceExhausted) return match;
    // With asking allowed, a target without limits takes its default even when the source has that
    // number. Command 19 skips this check and goes on to the source checks.
    if (askAllowed && target.Conf.noRange()) return CvtCase::NoRange;
    if (!source) return CvtCase::NotFound;
    if (source->Conf.isHex() != target.Conf.isHex() ||
        source->Conf.isSigned() != target.Conf.isSigned())
        return CvtCase::KindChanged;
    // The old value widened by the old record, the limits by the new one.
    if (source->nValue < target.Conf.minValue() || source->nValue > target.Conf.maxValue())
        return CvtCase::OutOfRange;
    return CvtCase::Keep;
}

// The three "new parameter" cases share text 21 and differ only by the suffix (1), (2) or (3).
std::string CvtCaseText(CvtCase c) {
    switch (c) {
        case CvtCase::NewGroup:
            return T(21, "A New Parameter !") + "(1)";
        case CvtCase::SourceExhausted:
            return T(21, "A New Parameter !") + "(2)";
        case CvtCase::NoRange:
            return T(28, "Mapping!");
        case CvtCase::NotFound:
            return T(21, "A New Parameter !") + "(3)";
        case CvtCase::KindChanged:
            return T(22, "New Version's Hex or Signed attribution of Config changed !");
        case CvtCase::OutOfRange:
            return T(23, "Value Exceeds the range of New Version Config !");
        case CvtCase::Keep:
            break;
    }
    return {};
}

// Returns PostAndWait's answer; a false answer makes Convert_Para_Version stop.
bool CParaThread::CvtUseDefault(int32_t cmd, PARA_ITEM& target, int g, int index) {
    target.setRaw(target.Conf.DEF_V);
    return PostAndWait(cmd, kPmCvtDefault, PackGroup(g, index));
}

// The source record and the default proposal are put in CvtSourceRec and CvtTargetRec before the
// post, and the answer is read back from CvtTargetRec afterwards. On a false post the target keeps
// what it had.
bool CParaThread::CvtAskUser(int32_t cmd, const PARA_ITEM& source, PARA_ITEM& target, int g,
                             int index) {
    // The dialog starts from the new default; leaving it so (or cancelling) takes it.
    PARA_ITEM proposal = target;
    proposal.setRaw(target.Conf.DEF_V);
    CvtSourceRec = source;
    CvtTargetRec = proposal;
    if (!PostAndWait(cmd, kPmCvtAsk, PackGroup(g, index))) return false;
    const PARA_ITEM answer = CvtTargetRec.get();
    // Only a value within the new limits is taken; anything else is the default.
    const int32_t v = answer.nValue;
    const bool inRange =
        target.Conf.noRange() || (v >= target.Conf.minValue() && v <= target.Conf.maxValue());
    target.setRaw(inRange ? static_cast<uint16_t>(answer.sRaw) : target.Conf.DEF_V);
    return true;
}

// Runs once over every target group and record, with one CvtMatcher per group. Interactive mode
// (writeToDrive false) may ask questions and writes nothing. Write mode defaults every undecided
// record and writes each writable one to the drive.
void CParaThread::Convert_Para_Version(bool writeToDrive) {
    const int32_t cmd = writeToDrive ? kParaCmdConvertWrite : kParaCmdConvert;
    PARA_CLASS* set = pTarget;
    const PARA_CLASS* old = pSource;
    if (!set || !old) {
        ErrMsg = "CParaThread::Convert_Para_Version() Failed!\nNo source or target set !";
        return PostFailure(kFailShow);
    }
    // Command 19 writes through the link: it takes the port like every other writer.
    bool portHeld = false;
    if (writeToDrive) {
        if (!AcquirePort(kPortUserParaThd)) return PostFailure(kFailShow);
        portHeld = true;
    }
    // portHeld makes the release happen at most once, whichever exit is taken, including the
    // exception path.
    auto releasePort = [&] {
        if (portHeld) ReleasePort();
        portHeld = false;
    };
    try {
        for (int g = 0; g < set->nTotGpNo; ++g) {
            CvtMatcher matcher(*old, g);
            const int n = set->recordCount(g);
            for (int i = 0; i < n; ++i) {
                // A stop is checked before each record. Leaving here posts neither kPmLoaded nor a
                // failure.
                if (!Running(cmd)) return releasePort();
                PARA_ITEM& target = set->pParAry[static_cast<size_t>(g)][static_cast<size_t>(i)];
                // Absent target records are skipped without a Match call, so the matcher's
                // position is unaffected.
                if (target.Conf.isAbsent()) continue;
                CvtCase match;
                const PARA_ITEM* source = matcher.Match(target.nNo, match);
                const CvtCase c = DecideConversion(target, source, match, !writeToDrive);
                bool go = true;
                if (c == CvtCase::Keep) {
                    // The first record of group 0 always takes the low 16 bits of the target set's
                    // own version instead of the old value. Example: nVer 1022 gives 0x03FE.
                    if (g == 0 && i == 0)
                        target.setRaw(static_cast<uint16_t>(set->DevInf.nVer & 0xFFFF));
                    else
                        target.setRaw(static_cast<uint16_t>(source->sRaw));
                    if (!writeToDrive) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        go = PostAndWait(cmd, kPmCvtValue, PackGroup(g, i));
                    }
                } else if (writeToDrive) {
                    target.setRaw(target.Conf.DEF_V);
                    CvtLogText = CvtCaseText(c);
                    go = PostAndWait(cmd, kPmCvtLogDefault, PackGroup(g, i));
                } else {
                    CvtLogText = CvtCaseText(c);
                    // Only KindChanged and OutOfRange are decided after DecideConversion's
                    // null-source check, so `*source` is valid here.
                    go = (c == CvtCase::KindChanged || c == CvtCase::OutOfRange)
                             ? CvtAskUser(cmd, *source, target, g, i)
                             : CvtUseDefault(cmd, target, g, i);
                }
                if (!go) return releasePort();
                if (!writeToDrive) continue;

                // Read-only and write-all-excluded records are not sent, but their value is still
                // posted below.
                if (!target.Conf.isReadOnly() && !target.Conf.noWriteAll()) {
                    const uint16_t address = ParaAddress(g, target.nNo);
                    const auto raw = static_cast<uint16_t>(target.sRaw);
                    // A failed register write is logged and the conversion goes on. A failed
                    // follow-up for P3_00..P3_02 ends the conversion with a failure.
                    if (!gComm.WriteReg(ComStat, address, raw)) {
                        CvtLogText = T(17, "Write Para Error !") + ":" + ErrMsg.get();
                        if (!PostAndWait(cmd, kPmCvtLogDefault, PackGroup(g, i)))
                            return releasePort();
                    } else if (address >= reg::P3_00 && address <= reg::P3_02 &&
                               !FollowLinkSetting(address, target.nValue)) {
                        ErrMsg = ParaName(g, target.nNo) + " Write Error ! " + ErrMsg.get();
                        releasePort();
                        return PostFailure(kFailShow);
                    }
                }
                if (!PostAndWait(cmd, kPmCvtValue, PackGroup(g, i))) return releasePort();
            }
        }
        releasePort();
        // kPmLoaded is posted only after every group was walked.
        Post(kPmLoaded);
    } catch (const std::exception& e) {
        releasePort();
        ErrMsg = std::string("CParaThread::Convert_Para_Version() Failed!\n") + e.what();
        PostFailure(kFailShow);
    }
}

}  // namespace orva
