// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ParaWizard.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "base/Texts.h"
#include "link/DriveNames.h"
#include "link/DriveOwner.h"
#include "params/ParaListLogic.h"
#include "params/ParaSession.h"
#include "tools/Dio.h"
#include "tools/Monstate.h"

namespace orva {

namespace {

// The message section of the wizard's texts; WizText looks up its numbered entries with an English
// default.
constexpr const char* kSection = "ParaWizard_F";

std::string WizText(int id, std::string_view def) {
    return MsgText(kSection, id, def);
}

// Parameter names for report lines: group 1, number 7 gives "P1-07".
std::string ParaName(int gp, int no) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "P%d-%02d", gp, no);
    return buf;
}

// Modes whose torque filter and P1-41 fields sit on the position page; SpeedTorqueShared lists
// those that put them on the speed page. All other modes use the torque page. CheckPosition,
// CheckSpeed and WizardFieldPage all use these two lists, so they must stay in step.
bool PositionTorqueShared(int mode) {
    return mode == 0 || mode == 1 || mode == 6 || mode == 8;
}
bool SpeedTorqueShared(int mode) {
    return mode == 2 || mode == 4;
}

// The digit at `place` (1 or 10) of a value set to `on`, the other digits kept.
int32_t WithDigit(int32_t value, int32_t place, bool on) {
    // Only the chosen digit changes. WithDigit(123, 10, false) takes the 2 out and gives 103;
    // WithDigit(103, 10, true) gives 113.
    const int32_t digit = (value / place) % 10;
    return value - digit * place + (on ? place : 0);
}

bool Has(const PARA_CLASS& set, int gp, int no) {
    const PARA_ITEM* r = set.FindByNo(gp, no);
    // A record whose configuration marks it absent counts as missing, just like a null lookup.
    return r != nullptr && !r->Conf.isAbsent();
}

// One check run: the set and the error report.
class Checker {
  public:
    // Works on the caller's set in place. A failure adds one report line, and checking goes on, so
    // the report lists every bad field at once.
    explicit Checker(PARA_CLASS& set) : set_(set) {}

    // Stores a number into a record after the limit check; false (with a report line) when
    // the record is missing or the value out of range.
    bool Value(int gp, int no, int64_t value) {
        PARA_ITEM* r = Record(gp, no);
        if (r == nullptr) return false;
        // The range comes from the record's own configuration. The value is stored and marked for
        // writing only when it lies inside min..max inclusive.
        if (value < r->Conf.minValue() || value > r->Conf.maxValue()) {
            Fail(gp, no, WizText(103, "Input Out of Range!"));
            return false;
        }
        r->setValue(static_cast<int32_t>(value));
        // bToWrite marks the record for writing; CheckWizardForm clears every flag first, so only
        // records checked in this run are marked.
        r->bToWrite = 1;
        return true;
    }
    // A field's text: integer, or for P2-52..P2-59 a decimal number times 10^d.
    std::optional<int64_t> Parse(int gp, int no, std::string_view text) {
        PARA_ITEM* r = Record(gp, no);
        if (r == nullptr) return std::nullopt;
        const std::string_view t = Trim(text);
        if (t.empty()) {
            Fail(gp, no, WizText(101, "Input is Empty!"));
            return std::nullopt;
        }
        std::optional<int64_t> v;
        // P2-52..P2-59 are the only parameters entered with decimals; every other field must be a
        // plain integer.
        if (gp == 2 && no >= 52 && no <= 59) {
            // The decimal text exactly, truncated: "1.57" with one decimal is 15, "0.3" is 3.
            if (const auto d = ScaledDecimal(t, r->Conf.decimals())) v = *d;
        } else if (const auto i = ScanInt(t)) {
            v = *i;
        }
        if (!v) Fail(gp, no, WizText(102, "Input Error!"));
        return v;
    }
    // Parses the text and stores it only when it parsed; parse and range failures each add their
    // own report line.
    bool Text(int gp, int no, std::string_view text) {
        const auto v = Parse(gp, no, text);
        return v && Value(gp, no, *v);
    }
    // The record's present value (0 when missing: the store that follows reports it).
    int32_t Current(int gp, int no) const {
        // CheckLimit reads P1-02 here so it changes one digit and keeps the others.
        const PARA_ITEM* r = set_.FindByNo(gp, no);
        return r != nullptr ? r->nValue : 0;
    }
    const std::string& report() const { return report_; }

  private:
    PARA_ITEM* Record(int gp, int no) {
        PARA_ITEM* r = set_.FindByNo(gp, no);
        // A missing record reports, for example, "P1-15: Index Error!" and makes the caller give
        // up on that field.
        if (r == nullptr) report_ += ParaName(gp, no) + ": Index Error! \n";
        return r;
    }
    void Fail(int gp, int no, const std::string& why) {
        report_ += ParaName(gp, no) + ": " + why + " \n";
    }
    PARA_CLASS& set_;
    std::string report_;
};

// "edP144" for P1-44.
std::string EditName(int gp, int no) {
    // Edit names follow the parameter: group 2, number 60 gives "edP260". PrParams entries and
    // WizardFieldsFor depend on this.
    return "edP" + std::to_string(gp * 100 + no);
}

// The Pr page's parameters in the order they are checked.
const std::vector<std::pair<int, int>>& PrParams() {
    // Built once: P1-15..30, P2-36..43, P2-52..59, P1-33, P2-50, P1-47..51 and P2-44..48, 44
    // parameters in all.
    static const std::vector<std::pair<int, int>> list = [] {
        std::vector<std::pair<int, int>> v;
        for (int no = 15; no <= 30; ++no) v.emplace_back(1, no);
        for (int no = 36; no <= 43; ++no) v.emplace_back(2, no);
        for (int no = 52; no <= 59; ++no) v.emplace_back(2, no);
        v.emplace_back(1, 33);
        v.emplace_back(2, 50);
        for (int no = 47; no <= 51; ++no) v.emplace_back(1, no);
        for (int no = 44; no <= 48; ++no) v.emplace_back(2, no);
        return v;
    }();
    return list;
}

std::string EditText(const WizardForm& form, const std::string& edit) {
    const auto it = form.edits.find(edit);
    // A form without that edit gives empty text, which Parse reports as "Input is Empty!".
    return it != form.edits.end() ? it->second : std::string();
}

// The field named after its parameter.
void Field(const WizardForm& f, Checker& c, int gp, int no) {
    c.Text(gp, no, EditText(f, EditName(gp, no)));
}

// P1-07 from its filter switch, then P1-41.
void CheckTorqueShared(const WizardForm& f, Checker& c) {
    // With the filter off, P1-07 is set to 0 and its field is not read.
    if (f.torqueFilter)
        Field(f, c, 1, 7);
    else
        c.Value(1, 7, 0);
    Field(f, c, 1, 41);
}

// A limit switch's P1-02 digit and, when on, the three limit edits.
void CheckLimit(const WizardForm& f, Checker& c, int32_t place, bool on, int firstNo,
                const char* editPrefix, bool withEdits) {
    // The digit is always written, so turning a switch off clears it. The three edits are checked
    // only when the switch is on and the page shows them; with place 10 and on, P1-02 = 3 becomes
    // 13.
    c.Value(1, 2, WithDigit(c.Current(1, 2), place, on));
    if (!withEdits || !on) return;
    for (int k = 0; k < 3; ++k)
        c.Text(1, firstNo + k, EditText(f, editPrefix + std::to_string(k + 1)));
}

void CheckCommon(const WizardForm& f, Checker& c, int32_t devType) {
    // DI rows go to P2-10 onward and DO rows to P2-18 onward; the device decides how many rows
    // exist.
    const DioCounts n = DioCountsFor(devType);
    for (int i = 0; i < n.di; ++i)
        c.Value(2, 10 + i, DioFunctionCode(f.di[size_t(i)].function, f.di[size_t(i)].aContact));
    for (int i = 0; i < n.dout; ++i)
        c.Value(2, 18 + i, DioFunctionCode(f.dout[size_t(i)].function, f.dout[size_t(i)].aContact));
    // P1-01 holds the direction in its hundreds digit, added to the mode: cw with mode 6 gives
    // 106.
    c.Value(1, 1, (f.cw ? 100 : 0) + f.mode);
    // On ORVA-A, P1-03 holds the encoder sign in its tens digit and the monitor polarity in its
    // units digit. Other drives use only 0 or 1.
    if (devType == kIdentityOrvaA)
        c.Value(1, 3, (f.encoderNegative ? 10 : 0) + f.monitorPolarity);
    else
        c.Value(1, 3, f.encoderNegative ? 1 : 0);
    if (const auto v = c.Parse(1, 46, EditText(f, "edP146"))) {
        if (devType == kIdentityOrvaA) {
            // On ORVA-A the field is range-checked alone first, then stored again with p146Y in
            // the ten-thousands digit. Field 500 with Y 1 gives 10500, and that combined value is
            // range-checked as well.
            if (c.Value(1, 46, *v)) c.Value(1, 46, *v + 10000 * int64_t{f.p146Y});
        } else {
            c.Value(1, 46, *v);
        }
    }
    for (int no : {52, 53, 42, 43}) Field(f, c, 1, no);
}

void CheckPosition(const WizardForm& f, Checker& c, int32_t devType, const PARA_CLASS& set) {
    // On ORVA-A the filter width goes into P1-00's tens digit: pulse type 101 with width 2 gives
    // 121. FillWizardForm splits it back into the same two values.
    c.Value(1, 0, f.pulseType + (devType == kIdentityOrvaA ? 10 * f.filterWidth : 0));
    if (devType == kIdentityOrvaA) {
        for (int k = 0; k < 3; ++k) Field(f, c, 2, 60 + k);
    } else {
        // ORVA-B has no P2-60; its edP260 field is stored in P1-15, as WizardFieldsFor maps it.
        c.Text(1, 15, EditText(f, "edP260"));
    }
    if (f.positionFilter)
        Field(f, c, 1, 8);
    else
        c.Value(1, 8, 0);
    Field(f, c, 1, 44);
    Field(f, c, 1, 45);
    Field(f, c, 1, 54);
    Field(f, c, 1, 55);
    Field(f, c, 2, 35);
    const int m = f.mode;
    // Modes 7 and 9 store only the P1-02 digit here; their torque fields are on the torque page.
    if (PositionTorqueShared(m)) {
        CheckLimit(f, c, 10, f.torqueLimitPosition, 12, "edTinP", true);
        CheckTorqueShared(f, c);
    } else if (m == 7 || m == 9) {
        CheckLimit(f, c, 10, f.torqueLimitPosition, 12, "edTinP", false);
    }
    // Only modes 1, 8 and 9 show the Pr page, the same modes that have pr set in WizardPagesFor.
    if (m != 1 && m != 8 && m != 9) return;
    // Pr page: fields of parameters the drive lacks stay disabled and are not checked.
    for (const auto& [gp, no] : PrParams())
        if (Has(set, gp, no)) Field(f, c, gp, no);
}

void CheckSpeed(const WizardForm& f, Checker& c) {
    // edSinS1..3 go to P1-09..P1-11.
    for (int k = 0; k < 3; ++k) c.Text(1, 9 + k, EditText(f, "edSinS" + std::to_string(k + 1)));
    if (f.speedFilter)
        Field(f, c, 1, 6);
    else
        c.Value(1, 6, 0);
    // With the S-curve off, P1-34..P1-36 are neither checked nor changed.
    if (f.sCurve)
        for (int no = 34; no <= 36; ++no) Field(f, c, 1, no);
    Field(f, c, 1, 39);
    Field(f, c, 1, 40);
    Field(f, c, 2, 34);
    // Modes 2 and 4 take the torque-limit edits here. Mode 10 stores only the P1-02 digit, since
    // its torque page holds those fields.
    if (SpeedTorqueShared(f.mode)) {
        CheckLimit(f, c, 10, f.torqueLimitSpeed, 12, "edTinS", true);
        CheckTorqueShared(f, c);
    } else if (f.mode == 10) {
        CheckLimit(f, c, 10, f.torqueLimitSpeed, 12, "edTinS", false);
    }
}

void CheckTorque(const WizardForm& f, Checker& c) {
    for (int k = 0; k < 3; ++k) c.Text(1, 12 + k, EditText(f, "edTinT" + std::to_string(k + 1)));
    CheckTorqueShared(f, c);
    // The speed limit sits in P1-02's units digit, with edits edSinT1..3 for P1-09..P1-11. Mode 10
    // shows the speed page, so there only the digit is stored.
    CheckLimit(f, c, 1, f.speedLimitTorque, 9, "edSinT", f.mode != 10);
}

}  // namespace

// One row per mode, in the order named in the comment; a mode outside 0..10 gets all pages off.
WizardPages WizardPagesFor(int mode) {
    // general, position, speed, torque, Pr
    static constexpr WizardPages kPages[kWizardModes] = {
        {true, true,  false, false, false},
        {true, true,  false, false, true },
        {true, false, true,  false, false},
        {true, false, false, true,  false},
        {true, false, true,  false, false},
        {true, false, false, true,  false},
        {true, true,  true,  false, false},
        {true, true,  false, true,  false},
        {true, true,  true,  false, true },
        {true, true,  false, true,  true },
        {true, false, true,  true,  false},
    };
    return mode >= 0 && mode < kWizardModes ? kPages[mode] : WizardPages{};
}

// ORVA-B lists every mode except those with a Pr page (1, 8 and 9); any other device gets all 11.
std::vector<int> WizardModesFor(int32_t devType) {
    std::vector<int> modes;
    for (int m = 0; m < kWizardModes; ++m)
        if (devType != kIdentityOrvaB || !WizardPagesFor(m).pr) modes.push_back(m);
    return modes;
}

// Captions are numbered 80 + mode. On ORVA-B a list position is not the mode, so
// WizardModeOfListText reads the number back out of the entry.
std::vector<std::string> WizardModeListTexts(int32_t devType) {
    static constexpr const char* kDefaults[kWizardModes] = {
        "[00]Pt: Position (external pulse)",
        "[01]Pr: Position (internal registers)",
        "[02]S: Speed",
        "[03]T: Torque",
        "[04]Sz: Speed (zero or internal)",
        "[05]Tz: Torque (zero or internal)",
        "[06]Pt/S: Position (pulse) / Speed",
        "[07]Pt/T: Position (pulse) / Torque",
        "[08]Pr/S: Position (internal) / Speed",
        "[09]Pr/T: Position (internal) / Torque",
        "[10]S/T: Speed / Torque"};
    std::vector<std::string> out;
    for (int m : WizardModesFor(devType))
        out.push_back(CaptionText("ALL", 80 + m, kDefaults[static_cast<size_t>(m)]));
    return out;
}

std::optional<int> WizardModeOfListText(std::string_view entry) {
    // Reads the two digits after the first character: "[08]Pr/S: ..." gives 8. The bracket
    // characters themselves are not checked.
    if (entry.size() < 3 || !std::isdigit(static_cast<unsigned char>(entry[1])) ||
        !std::isdigit(static_cast<unsigned char>(entry[2])))
        return std::nullopt;
    return (entry[1] - '0') * 10 + (entry[2] - '0');
}

int32_t DioFunctionCode(int function, bool aContact) {
    // Function 0 means no function, whatever the contact; otherwise an a-contact adds 100, so
    // function 5 with an a-contact gives 105.
    if (function == 0) return 0;
    return function + (aContact ? 100 : 0);
}

DioChoice DioChoiceOf(int32_t code) {
    // The function is taken modulo 100 into 0..99, even for a negative code, and 100 or more means
    // an a-contact. 105 gives function 5 with an a-contact; 5 gives function 5 without one.
    return {static_cast<int>(((code % 100) + 100) % 100), code >= 100};
}

int DioFunctionCount(int32_t devType, int subType, bool di) {
    // ORVA-A sub-type 2 has two DI functions fewer than the other sub-types.
    if (devType == kIdentityOrvaA) return di ? (subType == 2 ? 46 : 48) : 13;
    if (devType == kIdentityOrvaB) return di ? 27 : 11;
    return 0;
}

std::vector<std::string> DioFunctionList(int32_t devType, int subType, bool di) {
    const std::string section = DioFunctionSection(devType, subType, di);
    const int n = DioFunctionCount(devType, subType, di);
    std::vector<std::string> list;
    list.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        list.push_back("[" + std::to_string(i) + "]:" + SysSectionText(section, i, ""));
    return list;
}

std::optional<int> DioFunctionOfEntry(std::string_view entry) {
    const size_t open = entry.find('[');
    // The closing bracket is searched from the opening one. "[12]:x" gives 12; entries without
    // both brackets, or with numbers outside 0..99, give nothing.
    const size_t close = entry.find(']', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
    const auto v = ScanInt(entry.substr(open + 1, close - open - 1));
    if (!v || *v < 0 || *v > 99) return std::nullopt;
    return static_cast<int>(*v);
}

bool GearRatioInRange(float numerator, float denominator) {
    // Both bounds are exclusive. A zero denominator gives infinity or NaN, and both fail these
    // comparisons, so the ratio counts as out of range.
    const float r = numerator / denominator;
    return r > 0.02f && r < 200.0f;
}

std::string GearRatioText(float numerator, float denominator) {
    if (!GearRatioInRange(numerator, denominator))
        return WizText(310, "Out of range!") + "(0.02< N/M <200)";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%0.2f", static_cast<double>(numerator / denominator));
    return buf;
}

// Each numerator field is divided by edP145: two ratios on most drives, four on ORVA-A. Any
// unreadable field clears every ratio and returns only the error text.
GearTexts GearRatioTexts(int32_t devType, const std::map<std::string, std::string>& edits) {
    auto text = [&](const char* name) {
        const auto it = edits.find(name);
        return it != edits.end() ? it->second : std::string();
    };
    std::vector<const char*> numerators{"edP144", "edP260"};
    if (devType == kIdentityOrvaA) numerators.insert(numerators.end(), {"edP261", "edP262"});
    GearTexts out;
    const auto m = ScanReal(text("edP145"));
    for (const char* n : numerators) {
        const auto v = ScanReal(text(n));
        if (!m || !v) {
            out.ratios.clear();
            out.error = WizText(102, "Input Error!") + ", edP260->Text=" + text("edP260");
            return out;
        }
        out.ratios.push_back(GearRatioText(static_cast<float>(*v), static_cast<float>(*m)));
    }
    return out;
}

// The tables are built once. Several edits share one parameter: edTinP, edTinS and edTinT all map
// to P1-12..P1-14, so FillWizardForm fills each of them from the same value. ORVA-A adds
// P2-60..P2-62 and the Pr parameters; ORVA-B maps edP260 to P1-15.
const std::vector<WizardField>& WizardFieldsFor(int32_t devType) {
    static const std::vector<WizardField> common = [] {
        std::vector<WizardField> v = {
            {"edP142",  1, 42},
            {"edP143",  1, 43},
            {"edP152",  1, 52},
            {"edP153",  1, 53},
            {"edP146",  1, 46},
            {"edP144",  1, 44},
            {"edP145",  1, 45},
            {"edP108",  1, 8 },
            {"edP154",  1, 54},
            {"edP155",  1, 55},
            {"edP235",  2, 35},
            {"edTinP1", 1, 12},
            {"edTinP2", 1, 13},
            {"edTinP3", 1, 14},
            {"edSinS1", 1, 9 },
            {"edSinS2", 1, 10},
            {"edSinS3", 1, 11},
            {"edP106",  1, 6 },
            {"edP134",  1, 34},
            {"edP135",  1, 35},
            {"edP136",  1, 36},
            {"edP139",  1, 39},
            {"edP140",  1, 40},
            {"edP234",  2, 34},
            {"edTinS1", 1, 12},
            {"edTinS2", 1, 13},
            {"edTinS3", 1, 14},
            {"edTinT1", 1, 12},
            {"edTinT2", 1, 13},
            {"edTinT3", 1, 14},
            {"edSinT1", 1, 9 },
            {"edSinT2", 1, 10},
            {"edSinT3", 1, 11},
            {"edP107",  1, 7 },
            {"edP141",  1, 41},
        };
        return v;
    }();
    static const std::vector<WizardField> orvaA = [] {
        std::vector<WizardField> v = common;
        v.insert(v.end(), {
                              {"edP260", 2, 60},
                              {"edP261", 2, 61},
                              {"edP262", 2, 62}
        });
        for (const auto& [gp, no] : PrParams()) v.push_back({EditName(gp, no), gp, no});
        return v;
    }();
    static const std::vector<WizardField> orvaB = [] {
        std::vector<WizardField> v = common;
        v.push_back({"edP260", 1, 15});
        return v;
    }();
    return devType == kIdentityOrvaA ? orvaA : orvaB;
}

// First finds the page a field belongs to in this mode, then returns nothing when the mode does
// not show that page. For example, edTinP1 in mode 7 has no page at all.
std::optional<WizardPage> WizardFieldPage(std::string_view name, int mode) {
    using P = WizardPage;
    auto in = [&](std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    auto prefixed = [&](std::string_view prefix, int last) {
        return name.size() == prefix.size() + 1 && name.substr(0, prefix.size()) == prefix &&
               name.back() >= '1' && name.back() <= static_cast<char>('0' + last);
    };
    std::optional<P> page;
    if (in({"edP142", "edP143", "edP152", "edP153", "edP146", "direction", "encoderNegative",
            "monitorPolarity", "p146Y"}) ||
        prefixed("DI", 8) || prefixed("DO", 5)) {
        page = P::General;
    } else if (in({"edP144", "edP145", "edP260", "edP261", "edP262", "edP108", "edP154", "edP155",
                   "edP235", "pulseType", "filterWidth", "positionFilter"})) {
        page = P::Position;
    } else if (prefixed("edTinP", 3) || name == "torqueLimitPosition") {
        if (mode != 7 && mode != 9) page = P::Position;
    } else if (prefixed("edSinS", 3) || in({"edP106", "edP134", "edP135", "edP136", "edP139",
                                            "edP140", "edP234", "speedFilter", "sCurve"})) {
        page = P::Speed;
    } else if (prefixed("edTinS", 3) || name == "torqueLimitSpeed") {
        if (mode != 6 && mode != 8 && mode != 10) page = P::Speed;
    } else if (prefixed("edTinT", 3)) {
        page = P::Torque;
    } else if (prefixed("edSinT", 3) || name == "speedLimitTorque") {
        if (mode != 10) page = P::Torque;
    } else if (in({"edP107", "edP141", "torqueFilter"})) {
        // The same choice CheckPosition, CheckSpeed and CheckTorque make, so a field is accepted
        // on exactly the page that checks it.
        page = PositionTorqueShared(mode) ? P::Position
               : SpeedTorqueShared(mode)  ? P::Speed
                                          : P::Torque;
    } else {
        for (const auto& [gp, no] : PrParams())
            if (name == EditName(gp, no)) page = P::Pr;
    }
    if (!page) return std::nullopt;
    const WizardPages shown = WizardPagesFor(mode);
    const bool on = *page == P::General    ? shown.general
                    : *page == P::Position ? shown.position
                    : *page == P::Speed    ? shown.speed
                    : *page == P::Torque   ? shown.torque
                                           : shown.pr;
    return on ? page : std::nullopt;
}

namespace {
// A switch of the form: its range, ORVA-A only or not, and where its value goes.
struct WizardSwitch {
    const char* name;
    int lo, hi;
    bool orvaAOnly;
    // In the table below each switch sets exactly one of `number` and `flag`, and the other is
    // null; SetWizardField picks the member by which one is set.
    int WizardForm::* number;
    bool WizardForm::* flag;
};
const std::vector<WizardSwitch>& Switches() {
    static const std::vector<WizardSwitch> list = {
        {"pulseType",           0, 102, false, &WizardForm::pulseType,       nullptr                         },
        {"filterWidth",         0, 3,   true,  &WizardForm::filterWidth,     nullptr                         },
        {"encoderNegative",     0, 1,   false, nullptr,                      &WizardForm::encoderNegative    },
        {"monitorPolarity",     0, 3,   true,  &WizardForm::monitorPolarity, nullptr                         },
        {"p146Y",               0, 1,   true,  &WizardForm::p146Y,           nullptr                         },
        {"positionFilter",      0, 1,   false, nullptr,                      &WizardForm::positionFilter     },
        {"speedFilter",         0, 1,   false, nullptr,                      &WizardForm::speedFilter        },
        {"torqueFilter",        0, 1,   false, nullptr,                      &WizardForm::torqueFilter       },
        {"sCurve",              0, 1,   false, nullptr,                      &WizardForm::sCurve             },
        {"torqueLimitPosition", 0, 1,   false, nullptr,                      &WizardForm::torqueLimitPosition},
        {"torqueLimitSpeed",    0, 1,   false, nullptr,                      &WizardForm::torqueLimitSpeed   },
        {"speedLimitTorque",    0, 1,   false, nullptr,                      &WizardForm::speedLimitTorque   },
    };
    return list;
}

// "N", "Na" or "Nb" for a DI/DO row with `count` functions.
std::string SetDioRow(DioChoice& row, std::string_view name, std::string_view value, int count) {
    // A trailing a or b sets the contact; without one the row keeps its present contact. "2a"
    // gives function 2 with an a-contact; "3" changes only the function.
    std::string_view digits = value;
    std::optional<bool> contact;
    if (!digits.empty() && (digits.back() == 'a' || digits.back() == 'b')) {
        contact = digits.back() == 'a';
        digits.remove_suffix(1);
    }
    const auto f = ScanInt(digits);
    if (digits.empty() || !f || *f < 0 || *f >= count)
        return std::string(name) + ": expected a function 0.." + std::to_string(count - 1) +
               " with an optional a or b contact (\"2a\"), got \"" + std::string(value) + "\"";
    row.function = static_cast<int>(*f);
    if (contact) row.aContact = *contact;
    return {};
}
}  // namespace

const std::vector<std::string>& WizardSwitchNames() {
    static const std::vector<std::string> names = [] {
        // DI, DO and direction are handled outside the switch table, so their names are listed by
        // hand ahead of it.
        std::vector<std::string> v = {"DI1..DI8", "DO1..DO5", "direction"};
        for (const WizardSwitch& s : Switches()) v.emplace_back(s.name);
        return v;
    }();
    return names;
}

// The field must exist for the drive and be shown in the form's present mode before anything is
// stored. Returns empty on success, otherwise one line saying why.
std::string SetWizardField(WizardForm& form, int32_t devType, std::string_view name,
                           std::string_view value) {
    const std::string n(name);
    const auto& fields = WizardFieldsFor(devType);
    const bool edit = std::any_of(fields.begin(), fields.end(),
                                  [&](const WizardField& f) { return f.edit == name; });
    const auto sw = std::find_if(Switches().begin(), Switches().end(),
                                 [&](const WizardSwitch& s) { return name == s.name; });
    // A DI or DO row the drive has.
    const DioCounts counts = DioCountsFor(devType);
    // Only DI1..DI9 and DO1..DO9 can match, and the digit must not exceed the drive's own row
    // count.
    const bool dio = name.size() == 3 && name[0] == 'D' && (name[1] == 'I' || name[1] == 'O') &&
                     name[2] >= '1' && name[2] - '0' <= (name[1] == 'I' ? counts.di : counts.dout);
    const bool known = edit || dio || name == "direction" ||
                       (sw != Switches().end() && (!sw->orvaAOnly || devType == kIdentityOrvaA));
    if (!known) return n + ": no such field for this drive";
    if (!WizardFieldPage(name, form.mode))
        return n + ": not shown in mode " + std::to_string(form.mode);
    if (edit) {
        form.edits[n] = std::string(value);
        return {};
    }
    if (name == "direction") {
        if (value != "cw" && value != "ccw")
            return n + ": expected cw or ccw, got \"" + std::string(value) + "\"";
        form.cw = value == "cw";
        return {};
    }
    if (dio) {
        const bool di = name[1] == 'I';
        const auto row = static_cast<size_t>(name[2] - '1');
        DioChoice& choice = di ? form.di[row] : form.dout[row];
        // Function counts are taken for sub-type 0 here, whatever the connected sub-type.
        return SetDioRow(choice, name, value, DioFunctionCount(devType, 0, di));
    }
    const auto v = ScanInt(value);
    const bool pulse = sw->number == &WizardForm::pulseType;
    // Pulse types also need a units digit of 0..2 within 0..102: 100 and 101 pass, while 3 and 50
    // are refused.
    if (!v || *v < sw->lo || *v > sw->hi || (pulse && *v % 100 > 2))
        return n + ": expected " +
               (pulse ? std::string("0, 1, 2, 100, 101 or 102")
                      : std::to_string(sw->lo) + ".." + std::to_string(sw->hi)) +
               ", got \"" + std::string(value) + "\"";
    if (sw->number)
        form.*(sw->number) = static_cast<int>(*v);
    else
        form.*(sw->flag) = *v != 0;
    return {};
}

std::string WizardRangeLabel(const PARA_CONF& conf) {
    // Shows a parameter's range as, for example, "(0~100)".
    return "(" + std::to_string(conf.minValue()) + "~" + std::to_string(conf.maxValue()) + ")";
}

// Fills the form from the set in the reverse of the checks; parameters the drive lacks leave their
// fields unset and their switches at their defaults.
WizardForm FillWizardForm(const PARA_CLASS& set, int32_t devType) {
    WizardForm f;
    auto value = [&](int gp, int no) -> std::optional<int32_t> {
        if (!Has(set, gp, no)) return std::nullopt;
        return set.FindByNo(gp, no)->nValue;
    };
    for (const WizardField& w : WizardFieldsFor(devType))
        if (const auto v = value(w.gp, w.no)) {
            if (w.gp == 2 && w.no >= 52 && w.no <= 59) {
                const int d = set.FindByNo(w.gp, w.no)->Conf.decimals();
                char buf[32];
                // Decimal fields are shown scaled down: 157 with one decimal gives "15.7".
                std::snprintf(buf, sizeof buf, "%.*f", d, *v / std::pow(10.0, d));
                f.edits[w.edit] = buf;
            } else {
                f.edits[w.edit] = std::to_string(*v);
            }
        }
    const DioCounts n = DioCountsFor(devType);
    // A missing DI or DO parameter counts as 0, which means no function.
    for (int i = 0; i < n.di; ++i) f.di[size_t(i)] = DioChoiceOf(value(2, 10 + i).value_or(0));
    for (int i = 0; i < n.dout; ++i) f.dout[size_t(i)] = DioChoiceOf(value(2, 18 + i).value_or(0));
    const int32_t p101 = value(1, 1).value_or(0);
    f.mode = WizardModeOf(p101);
    // The direction is read back from P1-01's hundreds digit, where CheckCommon puts it.
    f.cw = (p101 / 100) % 10 == 1;
    const int32_t p103 = value(1, 3).value_or(0);
    if (devType == kIdentityOrvaA) {
        f.encoderNegative = (p103 / 10) % 10 == 1;
        f.monitorPolarity = p103 % 10;
    } else {
        f.encoderNegative = p103 == 1;
    }
    if (devType == kIdentityOrvaA)
        if (const auto v = value(1, 46)) {
            // On ORVA-A this replaces the loop's edP146 text with the lower four digits: 10500
            // shows "500" with p146Y 1.
            f.edits["edP146"] = std::to_string(*v % 10000);
            f.p146Y = *v / 10000;
        }
    const int32_t p100 = value(1, 0).value_or(0);
    if (devType == kIdentityOrvaA) {
        // For ORVA-A this reverses CheckPosition: 121 gives pulse type 101 and filter width 2.
        f.pulseType = p100 % 10 + (p100 / 100) * 100;
        f.filterWidth = (p100 % 100) / 10;
    } else {
        f.pulseType = p100;
    }
    f.positionFilter = value(1, 8).value_or(0) != 0;
    f.speedFilter = value(1, 6).value_or(0) != 0;
    f.torqueFilter = value(1, 7).value_or(0) != 0;
    f.sCurve = value(1, 36).value_or(0) != 0;
    const int32_t p102 = value(1, 2).value_or(0);
    // Both torque-limit switches come from P1-02's tens digit, and the speed limit from its units
    // digit.
    f.torqueLimitPosition = f.torqueLimitSpeed = (p102 / 10) % 10 == 1;
    f.speedLimitTorque = p102 % 10 == 1;
    return f;
}

std::string CheckWizardForm(const WizardForm& form, PARA_CLASS& set, int32_t devType) {
    // Every write flag is cleared first, so only records stored by this check are marked for
    // writing.
    for (auto& group : set.pParAry)
        for (PARA_ITEM& r : group) r.bToWrite = 0;
    Checker c(set);
    const WizardPages p = WizardPagesFor(form.mode);
    CheckCommon(form, c, devType);
    if (p.position) CheckPosition(form, c, devType, set);
    if (p.speed) CheckSpeed(form, c);
    if (p.torque) CheckTorque(form, c);
    return c.report();
}

std::string WizardWriteStartRefusal(bool loaded) {
    // The drive owner's refusal comes first, then the test for a loaded parameter set.
    if (std::string r = TheDriveOwner().Refusal(DriveActivity::WizardWrite); !r.empty()) return r;
    if (!loaded) return ParaListText(43, "No Parameters Opened !");
    return {};
}

// Refusals are tested in order: the start refusal, a keypad, an unknown device, a set for another
// version, then any other failed check. The form is checked, and records marked for writing, only
// when none applies.
WizardWriteVerdict DecideWizardWrite(const WizardWriteFacts& facts, const WizardForm& form,
                                     PARA_CLASS& set) {
    WizardWriteVerdict v;
    const int32_t t = facts.connectedType;
    v.refusal = WizardWriteStartRefusal(facts.loaded);
    if (!v.refusal.empty()) return v;
    if (IsKeypad(t))
        v.refusal = "Don't support this device type !";
    else if (t != kIdentityOrvaA && t != kIdentityOrvaB)
        v.refusal = ParaListText(44, "Unknown Connected Device !");
    else if (facts.check.verdict == WriteCheck::kOtherVersion)
        // The wizard has no conversion: the set is read from this drive, or made for it.
        v.refusal = facts.check.text + "\n\n" +
                    MsgText("ALL", 1208, "Read the drive, or convert the parameter file first.");
    else if (facts.check.verdict != WriteCheck::kOk)
        v.refusal = facts.check.text;
    if (!v.refusal.empty()) return v;
    v.report = CheckWizardForm(form, set, t);
    return v;
}

WizardWriteVerdict DecideWizardWriteOnDrive(CParaThread& thread, WizardWriteFacts facts,
                                            const DEV_INF& drive, const WizardForm& form,
                                            PARA_CLASS& set) {
    const int32_t id = drive.identityCode();
    facts.connectedType = id;
    // The drive check runs only for the two known families and only when the start is not refused;
    // otherwise the caller's check result is passed on unchanged.
    if ((id == kIdentityOrvaA || id == kIdentityOrvaB) &&
        WizardWriteStartRefusal(facts.loaded).empty())
        facts.check = CheckBeforeWrite(thread, set.DevInf, drive);
    return DecideWizardWrite(facts, form, set);
}

}  // namespace orva
