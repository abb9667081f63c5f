/*
 * Supplies the interpolation kinds as translated texts and as a choice parameter, both drawn from
 * one name table whose order must follow the Kind values.
 */
#include "modules/audio/shared/Interpolation.h"

#include <vector>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/audio/shared/ModuleParameters.h"

namespace quorel::interpolation {

namespace {

const char* const kindNames[kindCount] = {"Truncation",      "Rounding",        "2-point linear",
                                          "4-point spline4", "4-point hermite", "6-point spline"};

}  // namespace

const std::string& choiceText(int32_t kind) {
    // Translated once, on the first call; later calls return references into this same list.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> list;
        for (const char* name : kindNames) list.push_back(translate(name));
        return list;
    }();
    static const std::string none;
    // An unknown kind gets the static empty string, so the returned reference stays valid.
    return kind >= 0 && kind < kindCount ? texts[static_cast<size_t>(kind)] : none;
}

Parameter* makeParameter(ParameterSource* owner, int32_t id, int32_t defaultKind) {
    auto* parameter = makeChoice(owner, id, "Interpolation", kindNames, static_cast<double>(defaultKind));
    parameter->setHostListed(true);
    return parameter;
}

}  // namespace quorel::interpolation
