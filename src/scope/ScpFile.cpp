// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/ScpFile.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>

#include "base/DriveIdentity.h"
#include "base/IniFile.h"
#include "base/LeBytes.h"
#include "base/State.h"
#include "base/Texts.h"
#include "params/FileObj.h"

namespace orva {

namespace {

// ---------------------------------------------------------------- writing

std::string ChText(int n, std::string_view what) {
    // Builds the step texts of EncodeScp's length checks; n = 2 with " Format length Error !"
    // gives "Write CH2 Format length Error !".
    return "Write CH" + std::to_string(n) + std::string(what);
}

// ---------------------------------------------------------------- reading

struct ReadFail {
    // In throws this on the first failed read or check. Only DecodeScp catches it, and the text
    // becomes its cause.
    std::string text;
};

// The shared reader with this format's error style: a failed read ends the whole read with
// the text naming the field.
class In {
  public:
    explicit In(std::string_view b) : r_(b) {}
    size_t pos() const { return static_cast<size_t>(r_.pos()); }
    size_t left() const { return static_cast<size_t>(r_.left()); }
    uint16_t u16(const std::string& err) { return must(&LeReader::u16, err); }
    uint32_t u32(const std::string& err) { return must(&LeReader::u32, err); }
    double f64(const std::string& err) { return must(&LeReader::f64, err); }
    std::string text(size_t n, const std::string& err) {
        std::string s;
        check(r_.text(static_cast<int64_t>(n), s), err);
        return s;
    }
    void skip(size_t n, const std::string& err) { check(r_.skip(static_cast<int64_t>(n)), err); }
    // Seeks only to offsets inside the buffer. An address past the end fails with the section's
    // text and does not move the reader.
    void seek(uint64_t at, const std::string& err) {
        check(at <= static_cast<uint64_t>(r_.size()) && r_.seek(static_cast<int64_t>(at)), err);
    }
    void samples(std::vector<int16_t>& v, uint32_t count, const std::string& err) {
        // Checks that 2 bytes per sample remain before resizing. A corrupt count such as
        // 0xFFFFFFFF then fails with the read's text and does not allocate about 8 GB.
        check(r_.fits(2 * static_cast<int64_t>(count)), err);  // before allocating
        v.resize(count);
        for (int16_t& x : v) x = must(&LeReader::i16, err);
    }
    void times(std::vector<float>& v, uint32_t count, const std::string& err) {
        check(r_.fits(4 * static_cast<int64_t>(count)), err);
        v.resize(count);
        for (float& x : v) x = must(&LeReader::f32, err);
    }

  private:
    static void check(bool ok, const std::string& err) {
        if (!ok) throw ReadFail{err};
    }
    template <typename T>
    T must(bool (LeReader::*read)(T&), const std::string& err) {
        T v{};
        check((r_.*read)(v), err);
        return v;
    }

    LeReader r_;
};

std::string N(int n) {
    return std::to_string(n);
}

void ReadMainHeaderRest(In& in, ScpFileData& d) {
    // The main header after code and version: device id (4 bytes), machine (2) and 118 reserved
    // bytes. With the 4 bytes already read that makes 128 in all.
    d.nDevID = in.u32("Read DeviceID error !");
    d.nMachine = in.u16("Read Machine Type error !");
    in.skip(118, "Skip Header reserved blank error !");
}

// Texts of the record fields; `pre` is " Read sub-header: " or " Read Sec2: ".
void ReadTexts(In& in, ScpChannel& c, const std::string& pre, const std::string& skipPre,
               const std::string& chi) {
    // Each text is a 16-bit length, then its bytes, then TextPadding(length) filler. The format
    // text comes before the item name, the same order EncodeScp writes them.
    const uint16_t f = in.u16(pre + chi + " Format Text Length error !");
    c.strFormat = in.text(f, pre + chi + " Format  Text error !");
    in.skip(static_cast<size_t>(TextPadding(f)),
            skipPre + chi + " Format Text reserved blank error !");
    const uint16_t n = in.u16(pre + chi + " Item Name Text Length error !");
    c.strName = in.text(n, pre + chi + " Item Name  Text error !");
    in.skip(static_cast<size_t>(TextPadding(n)),
            skipPre + chi + " Item Name Text reserved blank error !");
}

void ReadNote(In& in, ScpFileData& d, const std::string& pre, const std::string& skipText) {
    const uint16_t len = in.u16(pre + "Title Length error !");
    d.note = in.text(len, pre + "Title Text error !");
    in.skip(static_cast<size_t>(TextPadding(len)), skipText);
}

// A file holds at most the window's three channels, each numbered 1 .. 3.
void CheckChannelCount(const ScpFileData& d, const std::string& err) {
    // A file with more than three channels fails here, before any record is read, because the
    // window has only three slots.
    if (d.nChNo > 3) throw ReadFail{err};
}
void CheckChannelNumber(const ScpChannel& c, const std::string& err) {
    if (c.nCh < 1 || c.nCh > 3) throw ReadFail{err};
}

void ReadRecordsCurrent(In& in, ScpFileData& d) {
    const std::string pre = " Read sub-header: ";
    for (int i = 1; i <= d.nChNo; ++i) {
        const std::string chi = "CH" + N(i);
        ScpChannel c;
        // Records are read in file order. The CH_N field, not the loop counter, picks the
        // channel's slot, and a value of 0 or above 3 fails the read.
        c.nCh = in.u16(pre + chi + " CH_N error !");
        CheckChannelNumber(c, pre + chi + " CH_N error !");
        c.nIdx = in.u16(pre + chi + " idx error !");
        c.nFlag = in.u32(pre + chi + " ChFlag error !");
        // In this layout the record has 16 fixed bytes before its texts: CH_N (2), idx (2), flag
        // (4) and scale (8).
        c.dScale = in.f64(pre + chi + " CH_Flag error !");
        ReadTexts(in, c, " Read Sub-header: ", "Skip Sub-Header: ", chi);
        d.channels.push_back(std::move(c));
    }
}

void ReadChannelData(In& in, ScpChannel& c, const ScpFileData& d, bool withTimes,
                     std::string_view timeBlank) {
    const std::string n = N(c.nCh);
    // A channel's block is nDataNo 16-bit samples padded by DataPadding, then, when asked for,
    // nDataNo float time entries padded the same way. `timeBlank` only picks the wording of the
    // error texts.
    in.samples(c.samples, d.nDataNo, "Read Channel " + n + " Data Error !");
    in.skip(static_cast<size_t>(DataPadding(2 * static_cast<int64_t>(d.nDataNo))),
            "Skip CH" + n + "Data Blank failed!");
    if (withTimes) {
        in.times(c.times, d.nDataNo,
                 std::string("Read Channel ") + n +
                     (timeBlank == "Time Stamp" ? " Time Stamp Error !" : " Data Error !"));
        in.skip(static_cast<size_t>(DataPadding(4 * static_cast<int64_t>(d.nDataNo))),
                "Skip CH" + n + std::string(timeBlank) + " Blank failed!");
    }
}

void ReadCurrent(In& in, ScpFileData& d, bool old) {
    // `old` is the earlier layout: the same fields up to the catch points, then 108 reserved bytes
    // with no ScpSec or scope type. Its samples are not read.
    ReadMainHeaderRest(in, d);
    const std::string pre = "Read sub-header: ";
    d.nSubFlag = in.u16(pre + "sub-flag error !");
    d.nSubLen = in.u16(pre + "sub-header total length error !");
    d.nChNo = in.u16(pre + "CH NO error !");
    CheckChannelCount(d, pre + "CH NO error !");
    d.nTrigType = in.u16(pre + "Trigger Type error !");
    d.nTrigLevel = static_cast<int32_t>(in.u32(pre + "Trigger Level error !"));
    d.nDataNo = in.u32(pre + "Data No error !");
    d.nCatchFreq = in.u16(pre + "Catch Freq. error !");
    d.nCatchPoints = in.u16(pre + "Catch Poingse error !");
    // Both branches end at the same offset: the old layout's 108 bytes equal the new one's two
    // type words, two ignored words and 100 bytes.
    if (old) {
        in.skip(108, "Skip Sub-Header reserved blank error !");
    } else {
        d.nScpSec = in.u16(pre + "ScpSec error !");
        d.nScopeType = in.u16(pre + "Scope Type error !");
        in.u16("Skip Sub-Header reserved blank error !");  // two words read and ignored
        in.u16("Skip Sub-Header reserved blank error !");
        in.skip(100, "Skip Sub-Header reserved blank error !");
    }
    ReadNote(in, d, " Read sub-header: ", "Skip Sub-Header Title reserved blank error !");
    ReadRecordsCurrent(in, d);
    if (old) return;  // the old layout's samples are not read
    // The sample blocks follow all the records, in channel order. Time entries are read only for
    // scope type 1, and hasSamples records that samples were loaded.
    for (ScpChannel& c : d.channels)
        ReadChannelData(in, c, d, d.nScopeType == kScopeAContinue, "Time Stamp");
    d.hasSamples = true;
}

void ReadSection1(In& in, ScpFileData& d) {
    const std::string pre = "Read Sec1: ";
    // Section 1 holds the same fields, in the same order, as the current sub-header. They come
    // after the section's 16-byte head of ID, size and 10 reserved bytes.
    d.nSubFlag = in.u16(pre + "sub-flag error !");
    d.nSubLen = in.u16(pre + "sub-header total length error !");
    d.nChNo = in.u16(pre + "CH NO error !");
    CheckChannelCount(d, pre + "CH NO error !");
    d.nTrigType = in.u16(pre + "Trigger Type error !");
    d.nTrigLevel = static_cast<int32_t>(in.u32(pre + "Trigger Level error !"));
    d.nDataNo = in.u32(pre + "Data No error !");
    d.nCatchFreq = in.u16(pre + "Catch Freq. error !");
    d.nCatchPoints = in.u16(pre + "Catch Poingse error !");
    d.nScpSec = in.u16(pre + "ScpSec error !");
    d.nScopeType = in.u16(pre + "Scope Type error !");
    in.u16("Skip Sec1 reserved blank error !");
    in.u16("Skip Sec1 reserved blank error !");
    in.skip(100, "Skip Sec1 reserved blank error !");
}

void ReadSection2(In& in, ScpFileData& d) {
    const std::string pre = " Read Sec2: ";
    ReadNote(in, d, pre, "Skip Sec2: Title reserved blank error !");
    // A second section 2 replaces the channel list instead of adding to it.
    d.channels.clear();
    for (int i = 1; i <= d.nChNo; ++i) {
        const std::string chi = "CH" + N(i);
        ScpChannel c;
        c.nCh = in.u16(pre + chi + " CH_N error !");
        CheckChannelNumber(c, pre + chi + " CH_N error !");
        // Here a reserved word follows CH_N, nIdx comes after the scale as a 32-bit value, and 12
        // reserved bytes come before the texts.
        in.u16(pre + chi + " reserved error !");
        c.nFlag = in.u32(pre + chi + " ChFlag error !");
        c.dScale = in.f64(pre + chi + " CH_Flag error !");
        c.nIdx = in.u32(pre + chi + " nIdx_32bit error !");
        in.skip(12, "Skip Sec2: " + chi + " reserved blank error !");
        ReadTexts(in, c, pre, "Skip Sec2: ", chi);
        d.channels.push_back(std::move(c));
    }
}

void ReadSectioned(In& in, ScpFileData& d) {
    ReadMainHeaderRest(in, d);
    // Section 0 is the directory. Its ID and size are read but not checked; then comes the entry
    // count. Each entry is 16 bytes: ID (2), address (4) and 10 reserved bytes.
    in.u16("Read Sec0: SecID error !");
    in.u32("Read Sec0: SecSize error !");
    const uint16_t secNo = in.u16("Read Sec0: SecNo error !");
    in.skip(8, "Skip Sec0 reserved blank error !");
    struct Entry {
        uint16_t id;
        uint32_t addr;
    };
    std::vector<Entry> dir;
    for (int k = 0; k < secNo; ++k) {
        Entry e{};
        e.id = in.u16("Read Sec0: Section" + N(k) + " ID error !");
        e.addr = in.u32("Read Sec0: Section" + N(k) + " Addr error !");
        in.skip(10, "Skip Section" + N(k) + " blank error !");
        dir.push_back(e);
    }
    for (const Entry& e : dir) {
        const std::string id = N(e.id);
        // Sections are read in directory order by seeking to each address. The ID stored there
        // must match the directory's, or the whole read fails.
        in.seek(e.addr, "Move to Section" + id + " Start Addr error !");
        const uint16_t got = in.u16("Read Section" + id + " ID error !");
        if (got != e.id) throw ReadFail{"Section ID is not the same!"};
        in.u32("Read Section" + id + " Size error !");
        in.skip(10, "Skip Section" + id + " SecInf blank error !");
        switch (e.id) {
            case 1:
                ReadSection1(in, d);
                break;
            case 2:
                ReadSection2(in, d);
                break;
            // Section 5 reads samples for the channels section 2 set up, with time entries for
            // scope type 1. Section 15 reads samples only. A sample section met before sections 1
            // and 2 has no channels to fill, though hasSamples is still set.
            case 5:
                for (ScpChannel& c : d.channels)
                    ReadChannelData(in, c, d, d.nScopeType == kScopeAContinue, "Time");
                d.hasSamples = true;
                break;
            case 15:
                for (ScpChannel& c : d.channels) ReadChannelData(in, c, d, false, "Time");
                d.hasSamples = true;
                break;
            default:
                break;  // unknown sections are skipped
        }
    }
}

std::string WindowText(int key, std::string_view def) {
    return MsgText(kScopeWindowSection, key, def);
}

bool HasScpExtension(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    // The extension is compared ignoring case, so "trace.SCP" is accepted too.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".scp";
}

}  // namespace

int64_t ScpSubHeaderLength(size_t noteLen, std::span<const ScpChannel> channels) {
    // 144 bytes cover the fixed fields and the note block, each channel record adds 48, and each
    // text adds 16 for every whole 16 in (length + 2). A 4-character note gives 144; one channel
    // with a 6-character format and a 17-character name adds 48 + 0 + 16, giving 208.
    int64_t s = 144 + 16 * ((static_cast<int64_t>(noteLen) + 2) / 16);
    for (const ScpChannel& c : channels)
        s += 48 + 16 * ((static_cast<int64_t>(c.strFormat.size()) + 2) / 16) +
             16 * ((static_cast<int64_t>(c.strName.size()) + 2) / 16);
    return s;
}

ScpFileData ScpSnapshot(const CSCP_INF& inf, uint32_t devType, uint16_t machine,
                        std::string_view note, std::span<const CSCP_CHITEM> channels,
                        int refChannel) {
    ScpFileData d;
    d.fCode = kScpCode;
    d.fVer = kScpVersion;
    d.nDevID = devType;
    d.nMachine = machine;
    d.nSubFlag = static_cast<uint16_t>(inf.nSubFlag);
    d.nTrigType = static_cast<uint16_t>(inf.nTrigType);
    d.nTrigLevel = inf.nTrigLevel;
    d.nCatchFreq = static_cast<uint16_t>(inf.nCatchFreq);
    d.nCatchPoints = static_cast<uint16_t>(inf.nCatchPoints);
    d.nScpSec = static_cast<uint16_t>(inf.nScpSec);
    d.nScopeType = static_cast<uint16_t>(inf.nScopeType);
    d.note = note;
    // The sample count comes only from the reference channel's queue. With no valid refChannel,
    // nDataNo stays 0 and no samples are copied.
    if (refChannel >= 0 && static_cast<size_t>(refChannel) < channels.size())
        d.nDataNo =
            static_cast<uint32_t>(channels[static_cast<size_t>(refChannel)].pDataQue->DataNo());
    // Only the first three slots are looked at, and unused ones are dropped, but CH_N keeps the
    // slot number: with slots 1 and 3 used, the records are CH1 and CH3.
    for (size_t k = 0; k < channels.size() && k < 3; ++k) {
        const CSCP_CHITEM& ch = channels[k];
        if (!ch.bUsed) continue;
        ScpChannel c;
        c.nCh = static_cast<uint16_t>(k + 1);
        c.nIdx = static_cast<uint16_t>(ch.nIdx);
        // Flag bit 0 is bAssigned and bit 1 is bEngList. ApplyScpToChannels reads them back the
        // same way.
        c.nFlag = (ch.bAssigned ? 1u : 0u) | (ch.bEngList ? 2u : 0u);
        c.dScale = ch.dScale;
        c.strFormat = ch.strFormat;
        c.strName = ch.strName;
        CQueue_Short& q = *ch.pDataQue;
        // The queue stays locked through both passes, so the window cannot append between reading
        // the samples and their times. Each pass restarts at the head, so sample i and time i
        // belong together.
        std::lock_guard hold(q);
        if (d.nDataNo > 0) {
            c.samples.resize(d.nDataNo);
            q.Get_head();
            for (uint32_t i = 0; i < d.nDataNo; ++i) c.samples[i] = q.GetNext();
            if (d.nScopeType == kScopeAContinue) {
                c.times.resize(d.nDataNo);
                q.Get_head();
                for (uint32_t i = 0; i < d.nDataNo; ++i) c.times[i] = q.GetNextTime();
            }
        }
        d.channels.push_back(std::move(c));
    }
    d.nChNo = static_cast<uint16_t>(d.channels.size());
    return d;
}

bool EncodeScp(const ScpFileData& d, std::string& out, std::string& stepError) {
    out.clear();
    // Every length written as a 16-bit field is checked before writing. A failure returns with
    // `stepError` naming the step and `out` left empty.
    if (d.note.size() > 0xFFFF) {
        stepError = "Write Title Length error !";
        return false;
    }
    const int64_t subLen = ScpSubHeaderLength(d.note.size(), d.channels);
    if (subLen > 0xFFFF) {
        stepError = "Write Sub-Header length Error !";
        return false;
    }
    if (d.channels.size() > 3) {
        stepError = "Write Channel no. Error !";
        return false;
    }
    const bool withTimes = d.nScopeType == kScopeAContinue;
    for (const ScpChannel& c : d.channels) {
        if (c.strFormat.size() > 0xFFFF) {
            stepError = ChText(c.nCh, " Format length Error !");
            return false;
        }
        if (c.strName.size() > 0xFFFF) {
            stepError = ChText(c.nCh, " Name length Error !");
            return false;
        }
        // Each channel must hold at least nDataNo samples, and as many times for type 1; any extra
        // ones are not written.
        if (c.samples.size() < d.nDataNo) {
            stepError = "Write Channel " + N(c.nCh) + " Data Error !";
            return false;
        }
        if (withTimes && c.times.size() < d.nDataNo) {
            stepError = "Write Channel " + N(c.nCh) + " Time Stamp Error !";
            return false;
        }
    }
    // Reserves room for the 128-byte main header, the sub-header and each channel's data blocks,
    // allowing up to 16 padding bytes per block.
    size_t total = 128 + static_cast<size_t>(subLen);
    for (size_t k = 0; k < d.channels.size(); ++k)
        total += 2 * size_t(d.nDataNo) + 16 + (withTimes ? 4 * size_t(d.nDataNo) + 16 : 0);
    out.reserve(total);

    LeWriter w(out);
    // Main header: code, version, device type, machine code, 59 zero words.
    w.u16(kScpCode);
    w.u16(kScpVersion);
    w.u32(d.nDevID);
    w.u16(d.nMachine);
    w.fill(118, '\0');
    // Sub-header, then 52 zero words.
    w.u16(d.nSubFlag);
    // subLen is worked out from the texts here, not taken from d.nSubLen, so the field always
    // matches the records that follow it.
    w.u16(static_cast<uint32_t>(subLen));
    w.u16(static_cast<uint32_t>(d.channels.size()));
    w.u16(d.nTrigType);
    w.u32(static_cast<uint32_t>(d.nTrigLevel));
    w.u32(d.nDataNo);
    w.u16(d.nCatchFreq);
    w.u16(d.nCatchPoints);
    w.u16(d.nScpSec);
    w.u16(d.nScopeType);
    // These 104 zero bytes bring the sub-header's fixed fields to 128 bytes, the base
    // ScpSubHeaderLength counts from.
    w.fill(104, '\0');
    // Note.
    w.u16(static_cast<uint32_t>(d.note.size()));
    w.bytes(d.note);
    w.fill(static_cast<size_t>(TextPadding(static_cast<int>(d.note.size()))), '0');
    // Channel records.
    for (const ScpChannel& c : d.channels) {
        w.u16(c.nCh);
        // Only the low 16 bits of nIdx fit this layout's idx field.
        w.u16(c.nIdx & 0xFFFF);
        w.u32(c.nFlag);
        w.f64(c.dScale);
        w.u16(static_cast<uint32_t>(c.strFormat.size()));
        w.bytes(c.strFormat);
        w.fill(static_cast<size_t>(TextPadding(static_cast<int>(c.strFormat.size()))), '0');
        w.u16(static_cast<uint32_t>(c.strName.size()));
        w.bytes(c.strName);
        w.fill(static_cast<size_t>(TextPadding(static_cast<int>(c.strName.size()))), '0');
    }
    // Samples (and time entries for type 1) per channel.
    for (const ScpChannel& c : d.channels) {
        // Samples are written as their 16-bit two's-complement pattern, so -1 goes out as 0xFFFF;
        // the reader's i16 turns it back into -1.
        for (uint32_t i = 0; i < d.nDataNo; ++i) w.u16(static_cast<uint16_t>(c.samples[i]));
        w.fill(static_cast<size_t>(DataPadding(2 * static_cast<int64_t>(d.nDataNo))), '0');
        if (withTimes) {
            for (uint32_t i = 0; i < d.nDataNo; ++i) w.f32(c.times[i]);
            w.fill(static_cast<size_t>(DataPadding(4 * static_cast<int64_t>(d.nDataNo))), '0');
        }
    }
    return true;
}

bool SaveScpFile(const std::filesystem::path& path, const ScpFileData& d) {
    // Type 4 is refused before anything is encoded or written.
    if (d.nScopeType == kScopeFileOnly) {
        ErrMsg = "Don't support Scope Type=4!";
        return false;
    }
    // The heading comes from the window's texts (key 1), with the given default. Every failure
    // text below is added after it.
    const std::string head = WindowText(1, "Save Scope Data File II Error  !") + "\n\n";
    std::string bytes, step;
    if (!EncodeScp(d, bytes, step)) {
        ErrMsg = head + step;
        return false;
    }
    std::string err;
    if (!WriteFileAtomically(path, bytes, &err)) {
        ErrMsg = head + "Can't Open for writing file !" + (err.empty() ? "" : "\n" + err);
        return false;
    }
    return true;
}

bool DecodeScp(std::string_view bytes, ScpFileData& d, std::string& cause) {
    // `d` and `cause` are reset first, so a failed decode never leaves fields from an earlier file
    // behind.
    d = ScpFileData{};
    cause.clear();
    In in(bytes);
    try {
        d.fCode = in.u16("Read FILE CODE Failed !");
        d.fVer = in.u16("Read File Version ID Read Failed !");
        // The unfinished code returns false with an empty cause, while an unknown code sets a
        // cause text.
        switch (d.fCode) {
            case kScpCodeUnfinished:
                return false;  // not a readable scope file; no message
            case kScpCodeOld:
                // The old code reads the header, note and records but no samples, so hasSamples
                // stays false.
                ReadCurrent(in, d, true);
                return true;
            case kScpCode6529:
            case kScpCode:
                // The 6529 code and the current code both accept the current and the sectioned
                // version. Any other version fails with no cause.
                if (d.fVer == kScpVersion) {
                    ReadCurrent(in, d, false);
                    return true;
                }
                if (d.fVer == kScpVersionSectioned) {
                    ReadSectioned(in, d);
                    return true;
                }
                return false;
            default:
                cause = "Unknown Scope File Type!";
                return false;
        }
    } catch (const ReadFail& f) {
        cause = f.text;
        return false;
    } catch (const std::bad_alloc&) {
        cause = "Out of Memory !";
        return false;
    }
}

namespace {

// The scope header reader of the file container decodes into this record when a load asks
// for the data (one per thread, so concurrent opens do not meet).
thread_local ScpFileData* tScpTarget = nullptr;

bool ScopeHeaderReader(CFileObj& file, std::string& cause) {
    ScpFileData local;
    // With no target set on this thread, the decode goes into a local record that is dropped once
    // the header fields are copied.
    ScpFileData& d = tScpTarget ? *tScpTarget : local;
    if (!DecodeScp(file.bytes(), d, cause)) return false;
    // Only these four header fields go to the container. The rest of the decode reaches a caller
    // only through tScpTarget.
    file.HeadInf.nDevID = d.nDevID;
    file.HeadInf.nMachine = d.nMachine;
    file.HeadInf.nSubFlag = d.nSubFlag;
    file.HeadInf.nSubLen = d.nSubLen;
    return true;
}

// Registered when this unit is linked in; RegisterScpHeaderReader makes sure of it.
const bool gRegistered = (RegisterScpHeaderReader(), true);

}  // namespace

// Setting the namespace-scope flag above calls this during static initialisation. LoadScpFile
// calls it again in case that has not run yet, and call_once makes any later call do nothing.
void RegisterScpHeaderReader() {
    static std::once_flag once;
    std::call_once(once, [] { CFileObj::SetScopeHeaderReader(ScopeHeaderReader); });
}

bool LoadScpFile(const std::filesystem::path& path, ScpFileData& d) {
    (void)gRegistered;
    RegisterScpHeaderReader();
    d = ScpFileData{};
    // tScpTarget points at `d` only while the file object is built, so a header read on this
    // thread during that time decodes straight into `d`. It is reset before returning.
    tScpTarget = &d;
    CFileObj file(path);
    tScpTarget = nullptr;
    return file.bOpen;
}

bool ScpAcceptedByWindow(const ScpFileData& d) {
    // Only files with the current code, from an ORVA-A or ORVA-B device, are shown. ORVA-B
    // standard captures also need a ScpSec of 1 or 6.
    if (d.fCode != kScpCode) return false;
    if (d.nDevID != static_cast<uint32_t>(kIdentityOrvaA) &&
        d.nDevID != static_cast<uint32_t>(kIdentityOrvaB))
        return false;
    // A type the window cannot show, or a screen length it cannot size, is not ours either.
    if (!FindScopeType(d.nScopeType)) return false;
    if (d.nScopeType == kScopeBStandard && d.nScpSec != 1 && d.nScpSec != 6) return false;
    return true;
}

bool ApplyScpToChannels(const ScpFileData& d, CSCP_INF& inf, std::span<CSCP_CHITEM, 3> channels,
                        int& nChUsed, int& refChannel) {
    inf.nSubFlag = static_cast<int16_t>(d.nSubFlag);
    inf.nScpSec = static_cast<int16_t>(d.nScpSec);
    inf.nScopeType = static_cast<int16_t>(d.nScopeType);
    inf.nTrigType = static_cast<int16_t>(d.nTrigType);
    inf.nTrigLevel = d.nTrigLevel;
    inf.nCatchFreq = static_cast<int16_t>(d.nCatchFreq);
    inf.nCatchPoints = static_cast<int16_t>(d.nCatchPoints);
    nChUsed = static_cast<int>(d.channels.size());
    refChannel = -1;
    // Every queue is resized to the capacity for this type and ScpSec, and every channel is marked
    // unused, before any record is applied. A refused size returns false with no channel in use.
    const int capacity = QueueCapacity(d.nScopeType, d.nScpSec);
    for (CSCP_CHITEM& ch : channels) {
        ch.bUsed = false;
        if (!ch.pDataQue->SetSize(capacity)) return false;
    }
    for (const ScpChannel& c : d.channels) {
        if (c.nCh < 1 || c.nCh > 3) continue;  // the reader never lets one through
        const int k = c.nCh - 1;
        // The first record in file order becomes the reference: records CH2 then CH1 make slot
        // index 1 (CH2) the reference.
        if (refChannel < 0) refChannel = k;
        CSCP_CHITEM& ch = channels[static_cast<size_t>(k)];
        CQueue_Short& q = *ch.pDataQue;
        q.Clear();
        // More samples than the ring holds: the newest survive, as in an append.
        const size_t n = std::min(c.samples.size(), static_cast<size_t>(capacity));
        const size_t from = c.samples.size() - n;
        // Time entries are kept only for scope type 1, and only when there is one per sample;
        // otherwise the samples are stored without times.
        if (d.nScopeType == kScopeAContinue && c.times.size() == c.samples.size())
            q.PutBlockTimed(c.samples.data() + from, c.times.data() + from, static_cast<int>(n));
        else
            q.PutBlock(c.samples.data() + from, static_cast<int>(n));
        ch.bUsed = true;
        ch.nIdx = static_cast<int16_t>(c.nIdx);
        ch.strFormat = c.strFormat;
        ch.strName = c.strName;
        ch.dScale = c.dScale;
        ch.bAssigned = (c.nFlag & 1u) != 0;
        // Bit 0 of the flag restores bAssigned, and bit 1 goes to SelectCatalogue with the scope
        // type; this undoes ScpSnapshot's packing.
        SelectCatalogue(ch, d.nScopeType, (c.nFlag & 2u) != 0);
    }
    return true;
}

bool OpenScpForWindow(const std::filesystem::path& path, ScpFileData& d, CSCP_INF& inf,
                      std::span<CSCP_CHITEM, 3> channels, int& nChUsed, int& refChannel) {
    std::error_code ec;
    // The checks run in order: existence, the .scp extension, the load, then whether the window
    // accepts the file. The first one that fails sets ErrMsg.
    if (!std::filesystem::exists(path, ec)) {
        ErrMsg = WindowText(32, "File not Existed !") + "\n" + path.string();
        return false;
    }
    if (!HasScpExtension(path)) {
        ErrMsg = WindowText(33, "Don't support this file format!");
        return false;
    }
    // Channels are marked unused before loading, so a failed load or a refused file leaves none
    // shown.
    for (CSCP_CHITEM& ch : channels) ch.bUsed = false;
    if (!LoadScpFile(path, d)) {
        // Whatever ErrMsg holds after the load is added below the window's heading.
        ErrMsg = WindowText(2, "Load Scope Data File Error !") + "\n\n" + ErrMsg.get();
        return false;
    }
    if (!ScpAcceptedByWindow(d)) {
        ErrMsg = WindowText(34, "This file is NOT ORVA Series Scope File! Open Failed!");
        return false;
    }
    return ApplyScpToChannels(d, inf, channels, nChUsed, refChannel);
}

bool ScopeFileActionsAllowed() {
    // File actions are allowed only while ScopeState is 0. A capture that takes the port sets it
    // to 1, and a refused port sets it to 35.
    return ScopeState.load() == 0;
}

std::vector<std::string> ScpLoadInfoLines(const ScpFileData& d) {
    return {"Load File Information===>",
            "File Code=" + std::to_string(d.fCode) + ", File Version=" + std::to_string(d.fVer),
            "File Dev=" + std::to_string(d.nDevID) + ", File Machine=" + std::to_string(d.nMachine),
            "-------------------------"};
}

std::string ScpTextExport(std::span<const CSCP_CHITEM> channels, int refChannel) {
    std::string out;
    char buf[64];
    for (size_t k = 0; k < channels.size() && k < 3; ++k) {
        const CSCP_CHITEM& ch = channels[k];
        if (!ch.bUsed) continue;
        out += "CH" + N(static_cast<int>(k) + 1) + ":" +
               CatalogueCaption(ch.strSection, ch.nIdx, ch.strName) + "\r\n";
    }
    out += "\r\n\r\n";
    // The column header always names CH1, CH2 and CH3, each right-aligned in 10 characters, even
    // when a channel is unused; the rows hold only the used channels.
    std::snprintf(buf, sizeof buf, "%10s%10s%10s\r\n", "CH1", "CH2", "CH3");
    out += buf;
    // With no valid refChannel, only the captions and the column header are written.
    if (refChannel < 0 || static_cast<size_t>(refChannel) >= channels.size()) return out;
    const int count = channels[static_cast<size_t>(refChannel)].pDataQue->DataNo();
    for (int i = 0; i < count; ++i) {
        for (size_t k = 0; k < channels.size() && k < 3; ++k) {
            const CSCP_CHITEM& ch = channels[k];
            if (!ch.bUsed) continue;
            // Each value is read by its index from the queue's head and printed right-aligned in
            // 10 characters, so rows line up under the header only when every channel is used.
            std::snprintf(buf, sizeof buf, "%10d", ch.pDataQue->GetFromHead(i));
            out += buf;
        }
        out += "\r\n";
    }
    return out;
}

bool SaveScpText(const std::filesystem::path& path, std::span<const CSCP_CHITEM> channels,
                 int refChannel) {
    std::string err;
    if (!WriteFileAtomically(path, ScpTextExport(channels, refChannel), &err)) {
        ErrMsg = "Save Scope Data Failed! : Can't Open for writing file !" +
                 (err.empty() ? std::string() : "\n" + err);
        return false;
    }
    return true;
}

}  // namespace orva
