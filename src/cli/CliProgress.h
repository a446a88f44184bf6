// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Progress of a long command: a bar with the count and the time left, redrawn in place on
// standard error when that is a terminal. Nothing at all is written when it is not (a script
// reading stderr sees only what the command itself says).
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace orva::cli {

// "[##########..........]  256/512  50%  0:12 left" in `width` characters of bar; the time
// left from the pace so far ("--:--" before anything is done).
std::string ProgressLine(int64_t done, int64_t total, std::chrono::milliseconds elapsed,
                         int width = 30);

class Progress {
  public:
    // `terminal`: whether `err` is a terminal (by default: is standard error one).
    explicit Progress(std::ostream& err);
    Progress(std::ostream& err, bool terminal);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Shows `done` of `total` (at most ten redraws a second; a total of 0 shows nothing).
    void update(int64_t done, int64_t total);
    // Clears the bar (before other output goes to the terminal, and at the end).
    void clear();

  private:
    std::ostream& err_;
    bool terminal_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace orva::cli
