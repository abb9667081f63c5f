#pragma once
// Whether a set changed what a layout stores of a parameter: a set that lands on the value
// already there (Return on the value shown, a box that commits its text again as it loses the
// focus, a random draw of the same value) is no edit.

#include <string>

#include "core/Parameter.h"

namespace quorel {

template <typename Set>
bool storedValueChanges(const Parameter& parameter, Set set) {
    std::string before, after;
    parameter.getValueText(before);
    set();
    parameter.getValueText(after);
    return after != before;
}

}  // namespace quorel
