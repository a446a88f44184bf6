// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliProgress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace orva::cli {

std::string ProgressLine(int64_t done, int64_t total, std::chrono::milliseconds elapsed,
                         int width) {
    // A total of 0 or less counts as 1, avoiding division by zero; done is clamped into 0..total.
    total = std::max<int64_t>(total, 1);
    done = std::clamp<int64_t>(done, 0, total);
    // With done 3, total 10 and width 40, the bar has 12 '#' and 28 '.'.
    const int filled = static_cast<int>(done * width / total);
    std::string bar = "[" + std::string(static_cast<size_t>(filled), '#') +
                      std::string(static_cast<size_t>(width - filled), '.') + "]";
    // Before any progress there is nothing to extrapolate from, so the time left shows "--:--".
    char left[32] = "--:--";
    if (done > 0) {
        // The time left is extrapolated linearly and rounded up to whole seconds. 6000 ms for 3 of
        // 10 gives 14000 ms, shown as "0:14", and it reads "0:00" only when done equals total.
        const int64_t ms = elapsed.count() * (total - done) / done;
        const int64_t s = (ms + 999) / 1000;
        std::snprintf(left, sizeof left, "%lld:%02lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    }
    // The count as wide as the total, so that the bar does not move.
    const int digits = static_cast<int>(std::to_string(total).size());
    char text[96];
    std::snprintf(text, sizeof text, " %*lld/%lld %3lld%% %s left", digits,
                  static_cast<long long>(done), static_cast<long long>(total),
                  static_cast<long long>(done * 100 / total), left);
    return bar + text;
}

// Drawing is enabled only when stderr is a terminal; redirected output gets no progress lines.
Progress::Progress(std::ostream& err) : Progress(err, isatty(STDERR_FILENO) == 1) {}

Progress::Progress(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}

// The destructor erases a shown line so that later output starts at the beginning of a clean line.
Progress::~Progress() {
    clear();
}

void Progress::update(int64_t done, int64_t total) {
    // Without a terminal, or with no positive total, nothing is drawn and shown_ stays false.
    if (!terminal_ || total <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    // Redraws are limited to one per 100 ms. The first draw and the final one (done at or past
    // total) are never skipped.
    if (shown_ && done < total && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    // "\r" returns to the start of the line and "\x1b[K" erases what a longer previous line left
    // behind.
    err_ << "\r"
         << ProgressLine(done, total,
                         std::chrono::duration_cast<std::chrono::milliseconds>(now - start_))
         << "\x1b[K" << std::flush;
    shown_ = true;
}

void Progress::clear() {
    if (!shown_) return;
    err_ << "\r\x1b[K" << std::flush;
    shown_ = false;
}

}  // namespace orva::cli
