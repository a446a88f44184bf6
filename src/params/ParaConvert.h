// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Version conversion: every parameter of the target configuration is matched with the
// parameter of the same group and number in the source set and decided on: keep the old
// value, take the new default, or ask the user.
#include <string>

#include "params/ParaModel.h"

namespace orva {

enum class CvtCase {
    NewGroup = 1,         // the group is not in the source: default, "(1)"
    SourceExhausted = 2,  // no source records left in the group: default, "(2)"
    NoRange = 3,          // the target's limits are no range: default, "Mapping!"
    NotFound = 4,         // no source record of that number: default, "(3)"
    KindChanged = 5,      // hexadecimal or signed attribute changed: ask
    OutOfRange = 6,       // the old value lies outside the new limits: ask
    Keep = 7,             // the target takes the old value
};

// Walks one target group against the same source group, in step with the target records.
class CvtMatcher {
  public:
    CvtMatcher(const PARA_CLASS& source, int group);
    // The source record for target number `no` (numbers ascending), or nullptr; `outcome`
    // is NewGroup, SourceExhausted, NotFound or Keep (found).
    const PARA_ITEM* Match(int no, CvtCase& outcome);

  private:
    const PARA_CLASS& src_;
    int g_;
    int count_ = 0;
    int k_ = 0;
    bool groupExists_ = false;
};

// The decision for one target record. `askAllowed` false (command 19) turns every question
// and the no-range case into the default.
CvtCase DecideConversion(const PARA_ITEM& target, const PARA_ITEM* source, CvtCase match,
                         bool askAllowed);

// The conversion log text of a case ("A New Parameter !(1)", ...); empty for Keep.
std::string CvtCaseText(CvtCase c);

}  // namespace orva
