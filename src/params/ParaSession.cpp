#include "params/ParaSession.h"

#include <cmath>
#include <cstdio>

#include "base/Texts.h"

namespace orva {

namespace {
constexpr int16_t kSeriesOrvaB = 2;

std::string ListText(int id, std::string_view def) {
    return MsgText("ParaList_F", id, def);
}
}  // namespace

std::string ProgramVersionText() {
    return std::string("Varne ORVA-Soft V") + ORVA_PROGRAM_VERSION;
}

int32_t FollowUpCommand(int followUp, int64_t doneMessage) {
    if (doneMessage == kPmConfFromDb) {
        switch (followUp) {
            case kFuReadKeypad:
                return kParaCmdReadKeypad;
            case kFuReadDrive:
                return kParaCmdReadAll;
            case kFuReadPar:
                return kParaCmdReadFile;
            case kFuConvert:
                return kParaCmdConvert;
            case kFuReadWord:
                return kParaCmdReadWord;
            case kFuReadExcel:
                return kParaCmdReadExcel;
            case kFuReadText:
                return kParaCmdReadText;
            case kFuConvertWrite:
                return kParaCmdConvertWrite;
            default:
                return kParaCmdNone;
        }
    }
    if (doneMessage == kPmConfRead) {
        if (followUp == kFuConfDriveThenValues) return kParaCmdReadAll;
        if (followUp == kFuConfFileThenValues) return kParaCmdReadFile;
    }
    return kParaCmdNone;
}

namespace {
// Command 4 from the database (own or nearest older version), else what the choice says.
ParaLoadPlan FromChoice(const ConfigChoice& c, DEV_INF dev, int followUp, int readFollowUp) {
    ParaLoadPlan p;
    p.dev = dev;
    switch (c.source) {
        case ConfigSource::Database:
            p.command = kParaCmdConfFromDb;
            p.followUp = followUp;
            break;
        case ConfigSource::NearestOlder:
            p.command = kParaCmdConfFromDb;
            p.followUp = followUp;
            p.dev.nVer = c.nVer;
            p.bOpenFakePar = true;
            break;
        case ConfigSource::ReadFromDrive:
            p.command = kParaCmdConfFromDrive;
            p.followUp = readFollowUp;
            break;
        case ConfigSource::ReadFromFile:
            p.command = kParaCmdConfFromFile;
            p.followUp = readFollowUp;
            break;
        case ConfigSource::Refused:
            p.error = c.error;
            return p;
    }
    p.ok = true;
    return p;
}
}  // namespace

ParaLoadPlan PlanDriveRead(ConfigDatabase& db, const DEV_INF& drive) {
    return FromChoice(db.ChooseFor(drive, ConfigOrigin::Drive), drive, kFuReadDrive,
                      kFuConfDriveThenValues);
}

ParaLoadPlan PlanKeypadRead(ConfigDatabase& db, int keypadVersion) {
    const DEV_INF dev{3, kSeriesOrvaB, 0, keypadVersion};
    return FromChoice(db.ChooseFor(dev, ConfigOrigin::Keypad), dev, kFuReadKeypad, kFuNothing);
}

ParaLoadPlan PlanParFileOpen(ConfigDatabase& db, const CFileObj& file) {
    DEV_INF dev;
    dev.nDev0 = static_cast<int16_t>(file.HeadInf.nDevID >> 16);
    dev.nDev1 = static_cast<int16_t>(file.HeadInf.nDevID & 0xFFFF);
    dev.nDev2 = static_cast<int16_t>(file.HeadInf.nMachine);
    dev.nVer = file.HeadInf.nCfgVer;
    // A first-format file keeps its configuration flag after the model information.
    bool hasConfig = file.ConfigPresent();
    if (file.HeadInf.fCode == kParCodeFirst) {
        std::vector<PAR_CONF_REC> recs;
        hasConfig = file.ReadConfiguration(recs);
    }
    ParaLoadPlan p = FromChoice(db.ChooseFor(dev, hasConfig ? ConfigOrigin::ParFileWithConfig
                                                            : ConfigOrigin::ParFileNoConfig),
                                dev, kFuReadPar, kFuConfFileThenValues);
    p.nGpLimit = file.HeadInf.groups();
    return p;
}

void ApplyPlan(PARA_CLASS& set, const ParaLoadPlan& plan) {
    set.DeleteAllocation();
    set.DevInf = plan.dev;
    set.bOpenFakePar = plan.bOpenFakePar ? 1 : 0;
    set.nGpLimit = plan.nGpLimit;
}

std::string FormatParaValue(const PARA_CONF& conf, int32_t value) {
    char buf[40];
    if (conf.isHex()) {
        std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(value & 0xFFFF));
        return buf;
    }
    const int d = conf.decimals();
    if (d > 0) {
        std::snprintf(buf, sizeof buf, "%0.*f", d, value / std::pow(10.0, d));
        return buf;
    }
    return std::to_string(value);
}

ParaSession::ParaSession(CParaThread& thread, ConfigDatabase& db) : t_(thread), db_(db) {}

void ParaSession::logLine(const std::string& s) {
    if (log) log(s);
}

std::string ParaSession::paraHead(const PARA_CLASS& set, int64_t packed, const char* sep) {
    const int g = PackedGroup(packed);
    const int i = PackedIndex(packed);
    const int no = i < set.recordCount(g)
                       ? set.pParAry[static_cast<size_t>(g)][static_cast<size_t>(i)].nNo
                       : i;
    char buf[48];
    std::snprintf(buf, sizeof buf, "P%d - %02d%s", g, no, sep);
    return buf;
}

bool ParaSession::Run(PARA_CLASS& set, int32_t command, int followUp) {
    MessageQueue queue;
    error.clear();
    stopped = false;
    lastDone = -1;
    loggedErrors.clear();
    differences.clear();
    modelEqual = true;
    valuesShown = 0;
    loadedInfo = 0;
    if (!t_.WaitIdle()) {
        error = ListText(24, "Thread not Response !");
        return false;
    }
    t_.owner = queue.target();
    t_.pTarget = &set;
    t_.pSource = source;
    t_.fileName = fileName;
    t_.compareKind = compareKind;
    t_.nKpdBlock = keypadBlock;
    t_.writeOption = writeOption;
    int32_t current = command;
    int32_t pending = kParaCmdNone;
    bool finished = false;
    t_.Start(command);
    for (;;) {
        auto m = queue.take(messageTimeout);
        if (!m) {
            t_.Stop();
            t_.WaitIdle(std::chrono::seconds(10));
            error = ListText(24, "Thread not Response !");
            t_.owner.reset();
            return false;
        }
        if (onMessage) onMessage(*m);
        if (m->wParam == kPmIdle) {
            if (pending != kParaCmdNone && error.empty()) {
                // The thread posts this just before it suspends.
                if (!t_.WaitIdle()) {
                    error = ListText(24, "Thread not Response !");
                    break;
                }
                current = pending;
                pending = kParaCmdNone;
                t_.Start(current);
                continue;
            }
            break;
        }
        if (!handle(*m, set, current, followUp, pending, finished)) break;
    }
    t_.WaitIdle(std::chrono::seconds(10));
    t_.owner.reset();
    if (!finished && error.empty()) stopped = true;
    return finished && error.empty();
}

bool ParaSession::handle(const WindowMessage& m, PARA_CLASS& set, int32_t& current, int followUp,
                         int32_t& pending, bool& finished) {
    const int64_t lp = m.lParam;
    switch (m.wParam) {
        case kPmFailed:
            if (lp == kFailPanel || lp == kFailLog) {
                loggedErrors.push_back(m.text);
                logLine(m.text);
                return true;
            }
            error = m.text;
            if (lp == kFailShowDb) error += "\n" + std::string("Open Config. From Database Fail!");
            return true;
        case kPmLoaded:
            loadedInfo = lp;
            lastDone = m.wParam;
            finished = true;
            if (current != kParaCmdConvert && current != kParaCmdConvertWrite)
                modelInfo = t_.MdlInfBlock.get();
            if (const PARA_ITEM* p00 = set.FindByNo(0, 0)) set.nParaVer = p00->nValue;
            return true;
        case kPmGroupStarts:
        case kPmSizesKnown:
            t_.Acknowledge();
            return true;
        case kPmConfStored:
            if (current == kParaCmdConfFromDb || current == kParaCmdConfFromFile) t_.Acknowledge();
            return true;
        case kPmValueStored:
        case kPmValueByNo:
            ++valuesShown;
            if (m.wParam == kPmValueStored && current == kParaCmdReadAll) t_.Acknowledge();
            return true;
        case kPmConfRead: {
            // The window stores what was read, then starts the follow-up.
            if (!db_.StoreConfiguration(set)) {
                error = ErrMsg.get();
                return true;
            }
            pending = FollowUpCommand(followUp, m.wParam);
            if (pending == kParaCmdNone) {
                lastDone = m.wParam;
                finished = true;
            }
            return true;
        }
        case kPmConfFromDb:
            pending = FollowUpCommand(followUp, m.wParam);
            if (pending == kParaCmdNone) {
                lastDone = m.wParam;
                finished = true;
            }
            return true;
        case kPmWriteDone:
        case kPmCmpDone:
            lastDone = m.wParam;
            finished = true;
            return true;
        case kPmCvtValue:
            ++valuesShown;
            t_.Acknowledge();
            return true;
        case kPmCvtDefault:
        case kPmCvtLogDefault:
            logLine(paraHead(set, lp, " : ") + t_.CvtLogText.get());
            logLine(ListText(38, "       Use Default Value !"));
            t_.Acknowledge();
            return true;
        case kPmCvtAsk: {
            logLine(paraHead(set, lp, " : ") + t_.CvtLogText.get());
            std::optional<int32_t> v;
            if (!allUseDefault && answer) v = answer(t_.CvtSourceRec.get(), t_.CvtTargetRec.get());
            if (v) {
                PARA_ITEM rec = t_.CvtTargetRec.get();
                rec.setValue(*v);
                t_.CvtTargetRec = rec;
                logLine(ListText(39, "       A New Value Entered !"));
            } else {
                logLine(ListText(38, "       Use Default Value !"));
            }
            t_.Acknowledge();
            return true;
        }
        case kPmCmpModel: {
            const MDL_INF drive = t_.MdlInfBlock.get();
            modelEqual =
                drive.P5_00_J == set.MdlInf.P5_00_J && drive.P5_01_Watt == set.MdlInf.P5_01_Watt;
            t_.Acknowledge();
            return true;
        }
        case kPmCmpOne: {
            const int g = PackedGroup(lp), i = PackedIndex(lp);
            if (i < set.recordCount(g)) {
                const PARA_ITEM& item = set.pParAry[static_cast<size_t>(g)][static_cast<size_t>(i)];
                const int32_t other =
                    compareKind == 1 ? t_.CmpScratchRec.get().nValue : item.Conf.defValue();
                if (other != item.nValue) {
                    differences.push_back({g, item.nNo, item.nValue, other});
                    char buf[96];
                    std::snprintf(buf, sizeof buf, "%8s <==> %8s",
                                  FormatParaValue(item.Conf, item.nValue).c_str(),
                                  FormatParaValue(item.Conf, other).c_str());
                    logLine(paraHead(set, lp, " = ") + buf);
                }
            }
            t_.Acknowledge();
            return true;
        }
        default:
            return true;
    }
}

}  // namespace orva
