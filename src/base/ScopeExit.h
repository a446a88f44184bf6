// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a clean-up once when the scope is left, by any way out (return, throw).
#include <utility>

namespace orva {

template <class F>
class ScopeExit {
  public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ~ScopeExit() { f_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

  private:
    F f_;
};

}  // namespace orva
