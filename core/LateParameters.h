#pragma once
// Values and user settings of a hosted plug-in's parameters that a layout names before the
// plug-in (and so the parameter) exists. The layout reader fills it; the hosting module applies
// it once its plug-in is loaded. The first entry of an id wins.

#include <cstdint>
#include <map>
#include <string>

#include "core/Parameter.h"
#include "core/ParameterSource.h"

namespace quorel {

class LateParameters {
public:
    LateParameters() = default;
    virtual ~LateParameters() = default;

    void addUserMin(int32_t id, double value) { userMin.emplace(id, value); }
    void addUserMax(int32_t id, double value) { userMax.emplace(id, value); }
    void addLockedForRandom(int32_t id, bool flag) { lockedForRandom.emplace(id, flag); }
    void addMutationFactor(int32_t id, double value) { mutationFactor.emplace(id, value); }
    void addValue(int32_t id, const std::string& text) { value.emplace(id, text); }

    // Applies the user ranges (minimums again after the maximums, which may have moved them), the
    // locked-for-random flags and the mutation factors to the source's parameters of those ids,
    // skipping ids without one, and empties those four maps; the values stay for the caller.
    void applySettings(ParameterSource& source) {
        auto apply = [&](const auto& map, auto&& set) {
            for (const auto& [id, setting] : map)
                if (Parameter* parameter = source.getParameter(id)) set(*parameter, setting);
        };
        apply(userMin, [](Parameter& p, double v) { p.setUserMin(v); });
        apply(userMax, [](Parameter& p, double v) { p.setUserMax(v); });
        apply(userMin, [](Parameter& p, double v) { p.setUserMin(v); });
        apply(lockedForRandom, [](Parameter& p, bool v) { p.setLockedForRandom(v); });
        apply(mutationFactor, [](Parameter& p, double v) { p.setMutationFactor(v); });
        userMin.clear();
        userMax.clear();
        lockedForRandom.clear();
        mutationFactor.clear();
    }

    std::map<int32_t, double> userMin;
    std::map<int32_t, double> userMax;
    std::map<int32_t, bool> lockedForRandom;
    std::map<int32_t, double> mutationFactor;
    std::map<int32_t, std::string> value;
};

}  // namespace quorel
