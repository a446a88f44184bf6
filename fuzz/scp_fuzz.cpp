// The scope file reader takes any bytes. Whatever it reads in the current layout must write
// back to bytes that read back the same, a file the window accepts must load into the channel
// queues, and any channel format it holds prints safely.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "scope/ScopeView.h"
#include "scope/ScpFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orva;
    ScpFileData d;
    std::string cause;
    if (!DecodeScp(std::string_view(reinterpret_cast<const char*>(data), size), d, cause)) return 0;
    // A channel's print format comes from the file and reaches the readouts and labels.
    for (const ScpChannel& c : d.channels)
        if (FormatChannelValue(c.strFormat, -12345.678).size() > 255) std::abort();
    if (d.fVer == kScpVersion && d.hasSamples) {
        std::string bytes, step;
        if (EncodeScp(d, bytes, step)) {
            ScpFileData again;
            if (!DecodeScp(bytes, again, cause)) std::abort();
            if (again.note != d.note || again.nDataNo != d.nDataNo ||
                again.channels.size() != d.channels.size() || again.nScopeType != d.nScopeType ||
                again.nTrigLevel != d.nTrigLevel)
                std::abort();
            for (size_t k = 0; k < d.channels.size(); ++k) {
                const ScpChannel& a = d.channels[k];
                const ScpChannel& b = again.channels[k];
                // Time entries compare as bit patterns: a NaN must come back as the same NaN.
                const bool sameTimes =
                    a.times.size() == b.times.size() &&
                    (a.times.empty() || std::memcmp(a.times.data(), b.times.data(),
                                                    a.times.size() * sizeof(float)) == 0);
                if (a.samples != b.samples || !sameTimes || a.strName != b.strName ||
                    a.strFormat != b.strFormat || a.nIdx != b.nIdx || a.nFlag != b.nFlag)
                    std::abort();
            }
        }
    }
    if (ScpAcceptedByWindow(d)) {
        CSCP_INF inf;
        std::array<CSCP_CHITEM, 3> ch;
        int used = 0, ref = 0;
        if (!ApplyScpToChannels(d, inf, ch, used, ref)) std::abort();
        if (ref >= 0) (void)ScpTextExport(ch, ref);
    }
    return 0;
}
