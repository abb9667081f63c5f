#include "modules/audio/shared/Interpolation.h"

#include <vector>

#include "core/Parameter.h"
#include "plugin/Translation.h"

namespace quorel::interpolation {

namespace {

const char* const kindNames[kindCount] = {"Truncation",      "Rounding",        "2-point linear",
                                          "4-point spline4", "4-point hermite", "6-point spline"};
constexpr int32_t controlChoice = 3;

}  // namespace

const std::string& choiceText(int32_t kind) {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> list;
        for (const char* name : kindNames) list.push_back(translate(name));
        return list;
    }();
    static const std::string none;
    return kind >= 0 && kind < kindCount ? texts[static_cast<size_t>(kind)] : none;
}

Parameter* makeParameter(ParameterSource* owner, int32_t id, int32_t defaultKind) {
    auto* parameter = new Parameter(owner, id, translate("Interpolation"), controlChoice, true,
                                    static_cast<double>(defaultKind), 0.0, kindCount - 1.0, 1.0, "", 0,
                                    Parameter::curveLinear, "");
    parameter->setHostListed(true);
    std::vector<std::string> choices;
    for (int32_t kind = 0; kind < kindCount; ++kind) choices.push_back(choiceText(kind));
    parameter->setChoices(choices);
    return parameter;
}

}  // namespace quorel::interpolation
