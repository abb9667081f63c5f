#pragma once
// Parameter shapes the audio and control modules share.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "plugin/Translation.h"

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

inline Parameter* makeCheckBox(ParameterSource* owner, int32_t id, const char* name, bool value) {
    return new Parameter(owner, id, translate(name), value, controlCheckBox, true, Parameter::curveLinear);
}

}  // namespace quorel
