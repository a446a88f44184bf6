// SPDX-License-Identifier: GPL-3.0-or-later
#include "vdrive/Faults.h"

#include <cmath>
#include <cstdlib>

namespace orva::vdrive {

namespace {

// SplitMix64: a small, well-mixed generator whose output is fixed by its definition (the
// standard library's distributions are not, across implementations).
uint64_t SplitMix(uint64_t& state) {
    // Each call advances the state by a fixed step and then mixes it, so a given starting state
    // always yields the same sequence of outputs.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Takes the top 53 bits of one draw and scales them by 2^-53, giving a double in [0, 1) that can
// never reach 1.
double Unit(uint64_t& state) {
    return static_cast<double>(SplitMix(state) >> 11) * 0x1.0p-53;
}

// Returns a value in 0..n-1; for n of 0 it returns 0 without drawing, leaving the state untouched.
uint64_t Below(uint64_t& state, uint64_t n) {
    return n ? SplitMix(state) % n : 0;
}

// Only plain digits are accepted, so stoull never sees a sign or whitespace. The 18-digit cap
// keeps the value below 10^18, which fits in 64 bits, so stoull cannot throw on overflow.
bool ParseCount(std::string_view v, uint64_t& out) {
    if (v.empty() || v.size() > 18 || v.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    out = std::stoull(std::string(v));
    return true;
}

// strtod must consume the whole text, so "0.25" passes and "0.25x" fails. NaN, infinities and
// values outside 0..1 are also refused.
bool ParseShare(std::string_view v, double& out) {
    std::string s(v);
    if (s.empty()) return false;
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(d) || d < 0 || d > 1) return false;
    out = d;
    return true;
}

}  // namespace

const char* FaultKindName(FaultKind kind) {
    switch (kind) {
        case FaultKind::None:
            return "none";
        case FaultKind::Drop:
            return "drop";
        case FaultKind::Corrupt:
            return "corrupt";
        case FaultKind::Truncate:
            return "truncate";
        case FaultKind::Delay:
            return "delay";
        case FaultKind::Silent:
            return "silent";
    }
    return "?";
}

// Items are split at commas and built into a fresh spec that keeps only the caller's seed, so
// `spec` is left unchanged on any error. A later duplicate item overwrites an earlier one. A
// trailing comma leaves an empty item, which fails for lacking '='.
bool ParseFaultSpec(std::string_view text, FaultSpec& spec, std::string& error) {
    FaultSpec out;
    out.seed = spec.seed;
    if (text.empty()) {
        error = "empty fault list";
        return false;
    }
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view item = text.substr(pos, comma - pos);
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            error = "fault item without '=': " + std::string(item);
            return false;
        }
        const std::string_view name = item.substr(0, eq);
        const std::string_view value = item.substr(eq + 1);
        if (name == "vanish-after" || name == "silent-after" || name == "for") {
            uint64_t n = 0;
            if (!ParseCount(value, n)) {
                error = "fault count must be a whole number: " + std::string(item);
                return false;
            }
            if (name == "vanish-after" && n == 0) {
                error = "vanish-after needs at least 1 answer: " + std::string(item);
                return false;
            }
            if (name == "vanish-after") out.vanishAfter = n;
            if (name == "silent-after") out.silentAfter = n;
            if (name == "for") out.silentFor = std::chrono::milliseconds(n);
            pos = comma + 1;
            continue;
        }
        double* target = name == "drop"       ? &out.drop
                         : name == "corrupt"  ? &out.corrupt
                         : name == "truncate" ? &out.truncate
                         : name == "delay"    ? &out.delay
                                              : nullptr;
        if (!target) {
            error = "unknown fault: " + std::string(name);
            return false;
        }
        if (!ParseShare(value, *target)) {
            error = "fault share must be a number from 0 to 1: " + std::string(item);
            return false;
        }
        pos = comma + 1;
    }
    // silent-after=0 still counts as set here, since the check is on the optional's presence, not
    // its value.
    if (out.silentFor.count() && !out.silentAfter) {
        error = "for=MS belongs to silent-after=N";
        return false;
    }
    // The small tolerance lets shares such as 0.1+0.2+0.3+0.4 through, even though their
    // floating-point sum lands just above 1.
    if (out.drop + out.corrupt + out.truncate + out.delay > 1.0 + 1e-9) {
        error = "fault shares add up to more than 1";
        return false;
    }
    spec = out;
    return true;
}

FaultInjector::FaultInjector(const FaultSpec& spec) : spec_(spec) {}

FaultRecord FaultInjector::decide(uint64_t answer, size_t length, bool asciiFrame) const {
    // Every answer draws from its own stream, seeded by the seed and its index alone.
    uint64_t state = spec_.seed ^ (answer * 0xD1B54A32D192ED03ull);
    SplitMix(state);
    FaultRecord r;
    r.answer = answer;
    const double u = Unit(state);
    // The shares are laid out as cumulative edges. With drop=0.1 and corrupt=0.2, u=0.05 gives
    // Drop, u=0.25 gives Corrupt (0.1 ≤ u < 0.3), and u=0.9 gives None.
    double edge = spec_.drop;
    if (u < edge) {
        r.kind = FaultKind::Drop;
    } else if (u < (edge += spec_.corrupt)) {
        r.kind = FaultKind::Corrupt;
    } else if (u < (edge += spec_.truncate)) {
        r.kind = FaultKind::Truncate;
    } else if (u < (edge += spec_.delay)) {
        r.kind = FaultKind::Delay;
    }
    switch (r.kind) {
        case FaultKind::Corrupt: {
            // An ASCII frame's CR LF carries no data: change a byte before it.
            size_t body = length;
            if (asciiFrame && body > 2) body -= 2;
            r.position = static_cast<uint32_t>(Below(state, body));
            // The mask is drawn from 1..255 and is never 0, so the chosen byte always changes.
            r.mask = static_cast<uint8_t>(1 + Below(state, 255));
            break;
        }
        case FaultKind::Truncate:
            // Keep at least one byte and lose at least one.
            r.position = length > 1 ? static_cast<uint32_t>(1 + Below(state, length - 1)) : 0;
            break;
        case FaultKind::Delay:
            r.delay =
                kMinFaultDelay + std::chrono::milliseconds(Below(state, kFaultDelaySpread.count()));
            break;
        default:
            break;
    }
    return r;
}

FaultRecord FaultInjector::apply(std::vector<uint8_t>& reply,
                                 std::chrono::steady_clock::time_point at) {
    std::lock_guard lock(m_);
    // The silence starts at the first request heard once `next_` has reached silentAfter. Since
    // silentFrom_ is then set, it never restarts after a finite window ends.
    if (spec_.silentAfter && next_ >= *spec_.silentAfter && !silentFrom_) silentFrom_ = at;
    if (silentFrom_ && (!spec_.silentFor.count() || at < *silentFrom_ + spec_.silentFor)) {
        if (reply.empty()) return FaultRecord{next_, FaultKind::None};
        reply.clear();
        ++counts_[static_cast<size_t>(FaultKind::Silent)];
        return FaultRecord{next_, FaultKind::Silent};
    }
    // Empty and silenced answers return before decide, so they leave `next_` unchanged and do not
    // shift the seeded sequence.
    if (reply.empty()) return FaultRecord{next_, FaultKind::None};  // nothing to answer
    const bool ascii = !reply.empty() && reply.front() == ':';
    const FaultRecord r = decide(next_++, reply.size(), ascii);
    switch (r.kind) {
        case FaultKind::Drop:
            reply.clear();
            break;
        case FaultKind::Corrupt:
            if (r.position < reply.size()) reply[r.position] ^= r.mask;
            break;
        case FaultKind::Truncate:
            reply.resize(r.position);
            break;
        default:
            break;
    }
    // None outcomes are counted too, so the counts of all kinds add up to the answers that reached
    // this point.
    ++counts_[static_cast<size_t>(r.kind)];
    // Only actual faults are logged, up to kMaxLog; after that, counts_ keeps counting.
    if (r.kind != FaultKind::None && log_.size() < kMaxLog) log_.push_back(r);
    return r;
}

bool FaultInjector::closesLine() const {
    std::lock_guard lock(m_);
    // With vanishAfter=3, this is true right after the third counted answer, and only until
    // vanishAt() records the time, so the close is scheduled once.
    return spec_.vanishAfter && next_ == *spec_.vanishAfter && !vanishAt_;
}

void FaultInjector::vanishAt(std::chrono::steady_clock::time_point t) {
    std::lock_guard lock(m_);
    // The first time recorded is kept; later calls do not move it.
    if (!vanishAt_) vanishAt_ = t;
}

std::optional<std::chrono::steady_clock::time_point> FaultInjector::vanishTime() const {
    std::lock_guard lock(m_);
    return vanishAt_;
}

void FaultInjector::silenceAt(std::chrono::steady_clock::time_point t) {
    std::lock_guard lock(m_);
    // This shares silentFrom_ with silent-after, so whichever sets it first wins.
    if (!silentFrom_) silentFrom_ = t;
}

bool FaultInjector::silentAt(std::chrono::steady_clock::time_point t) const {
    std::lock_guard lock(m_);
    // This uses the same window as apply(): from silentFrom_ to silentFrom_ + silentFor, or with
    // no end when silentFor is zero.
    return silentFrom_ && t >= *silentFrom_ &&
           (!spec_.silentFor.count() || t < *silentFrom_ + spec_.silentFor);
}

std::vector<FaultRecord> FaultInjector::log() const {
    std::lock_guard lock(m_);
    // Returns a copy taken under the lock, so callers can read it while answers continue.
    return log_;
}

uint64_t FaultInjector::count(FaultKind kind) const {
    std::lock_guard lock(m_);
    return counts_[static_cast<size_t>(kind)];
}

uint64_t FaultInjector::answers() const {
    std::lock_guard lock(m_);
    // This counts only the answers that drew a decision (non-empty and not silenced), which is
    // also the index the next one will get.
    return next_;
}

}  // namespace orva::vdrive
