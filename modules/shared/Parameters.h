#pragma once
// Parameter shapes the audio and control modules share, and the readers of their values.

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

// A choice list of the translated texts, step 1, linear; value is the index chosen at first.
inline Parameter* makeChoice(ParameterSource* owner, int32_t id, const char* name, std::span<const char* const> texts,
                             double value = 0.0) {
    auto* parameter = new Parameter(owner, id, translate(name), controlChoice, true, value, 0.0,
                                    static_cast<double>(texts.size()) - 1.0, 1.0, "", 0, Parameter::curveLinear, "");
    std::vector<std::string> choices;
    for (const char* text : texts) choices.push_back(translate(text));
    parameter->setChoices(choices);
    return parameter;
}

// A choice list of the numbers first .. first + count - 1 (numbers are not translated); value is
// the index chosen at first.
inline Parameter* makeNumberChoice(ParameterSource* owner, int32_t id, const char* name, int32_t first, int32_t count,
                                   double value = 0.0) {
    auto* parameter = new Parameter(owner, id, translate(name), controlChoice, true, value, 0.0,
                                    static_cast<double>(count) - 1.0, 1.0, "", 0, Parameter::curveLinear, "");
    std::vector<std::string> choices;
    for (int32_t k = 0; k < count; ++k) choices.push_back(std::to_string(first + k));
    parameter->setChoices(choices);
    return parameter;
}

inline Parameter* makeCheckBox(ParameterSource* owner, int32_t id, const char* name, bool value) {
    return new Parameter(owner, id, translate(name), value, controlCheckBox, true, Parameter::curveLinear);
}

inline double doubleOf(Parameter* parameter, double fallback) {
    double value = fallback;
    if (parameter != nullptr) parameter->getValue(value);
    return value;
}

// As doubleOf, held inside the parameter's hard range: a layout, preset or host chunk can carry
// any number, and a time or gain outside the range can turn a decaying filter into a growing
// one. No number at all gives the fallback.
inline double rangedDoubleOf(Parameter* parameter, double fallback) {
    const double value = doubleOf(parameter, fallback);
    if (parameter == nullptr) return value;
    if (std::isnan(value)) return fallback;
    if (value < parameter->getHardMin()) return parameter->getHardMin();
    if (value > parameter->getHardMax()) return parameter->getHardMax();
    return value;
}

inline bool boolOf(Parameter* parameter, bool fallback = false) {
    bool value = fallback;
    if (parameter != nullptr) parameter->getValue(value);
    return value;
}

inline int32_t intOf(Parameter* parameter, int32_t fallback = 0) {
    int32_t value = fallback;
    if (parameter != nullptr) parameter->getValue(value);
    return value;
}

}  // namespace quorel
