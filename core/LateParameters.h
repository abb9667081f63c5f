#pragma once
// Values and user settings of a hosted plug-in's parameters that a layout names before the
// plug-in (and so the parameter) exists. The layout reader fills it; the hosting module applies
// it once its plug-in is loaded. The first entry of an id wins.

#include <cstdint>
#include <map>
#include <string>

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

    std::map<int32_t, double> userMin;
    std::map<int32_t, double> userMax;
    std::map<int32_t, bool> lockedForRandom;
    std::map<int32_t, double> mutationFactor;
    std::map<int32_t, std::string> value;
};

}  // namespace quorel
