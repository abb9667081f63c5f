/*
 * Each bulk operation hands setKeys a rule that gives a key's new state from its index and present
 * state. setKeys walks the ids upwards from 0, skips ids without a parameter, sets each value
 * before firing its update and collects the ids for the caller. Option ids start at keys, so the
 * walk ends before them.
 */
#include "modules/midi/FilterSwitches.h"

#include <algorithm>

#include "core/Dorvel.h"
#include "core/Parameter.h"
#include "modules/shared/Parameters.h"

namespace quorel::filterswitches {

namespace {

// Sets key k to the wanted state where it differs (or always); the ids set, in key order.
template <class Wanted>
std::vector<int32_t> setKeys(Dorvel& module, uint32_t keys, Wanted wanted, bool always) {
    std::vector<int32_t> changed;
    for (uint32_t k = 0; k < keys; ++k) {
        const auto id = static_cast<int32_t>(k);
        Parameter* parameter = module.getParameter(id);
        if (parameter == nullptr) continue;
        const bool now = boolOf(parameter);
        const bool next = wanted(k, now);
        if (!always && next == now) continue;
        module.setParameterValue(parameter, next);
        module.fireParameterUpdate(parameter, true);
        changed.push_back(id);
    }
    return changed;
}

}  // namespace

std::vector<int32_t> selectAll(Dorvel& module, uint32_t keys) {
    return setKeys(module, keys, [](uint32_t, bool) { return true; }, false);
}

std::vector<int32_t> unselectAll(Dorvel& module, uint32_t keys) {
    return setKeys(module, keys, [](uint32_t, bool) { return false; }, false);
}

std::vector<int32_t> inverseSelection(Dorvel& module, uint32_t keys) {
    return setKeys(module, keys, [](uint32_t, bool now) { return !now; }, true);
}

std::vector<int32_t> selectRange(Dorvel& module, uint32_t keys, int32_t from, int32_t to) {
    if (keys == 0) return {};
    // With 128 keys, from 130 and to 120 give 120 and 130, so keys 120 to 127 go on and the others
    // off. The 64-bit bounds keep the comparison with the unsigned k signed, so a negative entry
    // stays below key 0.
    const int64_t low = std::min(from, to);
    const int64_t high = std::max(from, to);
    return setKeys(module, keys, [&](uint32_t k, bool) { return low <= k && k <= high; }, false);
}

std::vector<std::string> rangeEntries(Dorvel& module, uint32_t keys, uint32_t options) {
    std::vector<std::string> names;
    for (uint32_t k = 0; k < keys + options; ++k) {
        Parameter* parameter = module.getParameter(static_cast<int32_t>(k));
        // An id without a parameter still gets an empty entry, so that an entry's index stays
        // equal to its id.
        names.push_back(parameter != nullptr ? parameter->getName() : std::string());
    }
    return names;
}

}  // namespace quorel::filterswitches
