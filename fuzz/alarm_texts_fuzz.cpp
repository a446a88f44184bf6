// The alarm and motor texts and the virtual drive's alarm file take any bytes: every section
// of an AlarmInf.ini or MotorSpc.ini read from them looks up in every language without
// failing, a data sheet always has its 35 rows, and an alarm file names a code >= 0 or none.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/Alarm.h"
#include "tools/Sysinf.h"
#include "vdrive/AlarmFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto code = orva::vdrive::AlarmFileCode(bytes); code && *code < 0) std::abort();

    orva::IniFile alarms;
    alarms.parse(bytes);
    for (const std::string& section : alarms.sections())
        for (int lang = 0; lang < 3; ++lang) (void)orva::AlarmTextOf(alarms, section, lang);

    orva::MotorSpec spec;
    spec.parse(bytes);
    for (const std::string& type : spec.types())
        for (const std::string& motor : spec.motors(type))
            if (spec.sheet(type, motor).size() != orva::kMotorSheetRows) std::abort();
    return 0;
}
