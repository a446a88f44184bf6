// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Seeded fault injection on the drive's answers: a share of them is dropped, corrupted,
// truncated or delayed. Whether the n-th answer gets a fault, which one, and where, depends
// only on the seed and n, so the same seed gives the same faults in the same places on every
// run, however the answers are timed. The drive can also vanish (the line closes) or fall
// silent after a given number of answers, the same on every run.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orva::vdrive {

// Silent: no answer because the drive has fallen silent (silent-after).
enum class FaultKind : uint8_t { None, Drop, Corrupt, Truncate, Delay, Silent };
const char* FaultKindName(FaultKind kind);

// Shares are fractions of all answers (0..1, together at most 1). One answer gets at most one
// fault.
struct FaultSpec {
    double drop = 0;
    double corrupt = 0;
    double truncate = 0;
    double delay = 0;
    uint64_t seed = 1;
    // The line closes once this many answers have been sent in full.
    std::optional<uint64_t> vanishAfter{};
    // After this many answers the drive answers nothing (and streams nothing) for silentFor,
    // or for good when silentFor is zero.
    std::optional<uint64_t> silentAfter{};
    std::chrono::milliseconds silentFor{0};
    bool any() const {
        return drop > 0 || corrupt > 0 || truncate > 0 || delay > 0 || vanishAfter || silentAfter;
    }
};

// Parses "drop=P,corrupt=P,truncate=P,delay=P,vanish-after=N,silent-after=N,for=MS" (any
// subset, any order; for= only with silent-after) into `spec`, keeping its seed. False with
// `error` set on a bad item, a share outside 0..1, or shares above 1 in sum.
bool ParseFaultSpec(std::string_view text, FaultSpec& spec, std::string& error);

// A delayed answer starts this much later than it would have (200..399 ms, longer than the
// link's total read timeout at every baud rate, so the reply lands in a later exchange).
inline constexpr std::chrono::milliseconds kMinFaultDelay{200};
inline constexpr std::chrono::milliseconds kFaultDelaySpread{200};

struct FaultRecord {
    uint64_t answer = 0;  // 0-based index of the answer among all answers of the drive
    FaultKind kind = FaultKind::None;
    uint32_t position = 0;  // Corrupt: byte changed; Truncate: bytes kept
    uint8_t mask = 0;       // Corrupt: the XOR applied
    std::chrono::milliseconds delay{0};
    bool operator==(const FaultRecord&) const = default;
};

// Thread-safe; shared by every wire of one drive.
class FaultInjector {
  public:
    explicit FaultInjector(const FaultSpec& spec);

    // Decides the fault of the next answer, to a request heard at `at`, and applies it to
    // `reply` in place (Drop and Silent empty it, Corrupt flips bits of one byte, Truncate
    // shortens it). Delay leaves the bytes and returns the extra delay in the record. A request
    // heard while the drive is silent, or one with no answer (empty `reply`: it may still
    // start the silence), takes no answer's place in the seeded sequence.
    FaultRecord apply(std::vector<uint8_t>& reply, std::chrono::steady_clock::time_point at = {});

    // Whether the answer just applied is the last before the line closes (vanish-after); the
    // caller then tells when that answer has left with vanishAt().
    bool closesLine() const;
    void vanishAt(std::chrono::steady_clock::time_point t);
    // When the line closed or will close (empty: it stays).
    std::optional<std::chrono::steady_clock::time_point> vanishTime() const;
    // Makes the drive fall silent from `t` (for the fault options' silentFor, or for good), as
    // silent-after does at its request: for tests that silence it at a moment of their choice.
    void silenceAt(std::chrono::steady_clock::time_point t);
    // Whether the drive is silent at `t` (nothing it sends then reaches the line).
    bool silentAt(std::chrono::steady_clock::time_point t) const;

    // The faults applied so far (the first kMaxLog of them) and their count per kind.
    std::vector<FaultRecord> log() const;
    uint64_t count(FaultKind kind) const;
    uint64_t answers() const;

    // The fault the answer with this index gets, for an answer of `length` bytes (pure).
    FaultRecord decide(uint64_t answer, size_t length, bool asciiFrame) const;

    static constexpr size_t kMaxLog = 4096;

  private:
    FaultSpec spec_;
    mutable std::mutex m_;
    uint64_t next_ = 0;
    uint64_t counts_[6] = {};
    std::vector<FaultRecord> log_;
    std::optional<std::chrono::steady_clock::time_point> vanishAt_;
    std::optional<std::chrono::steady_clock::time_point> silentFrom_;
};

}  // namespace orva::vdrive
