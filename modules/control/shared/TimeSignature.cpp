/*
 * Builds the two signature parameters as lists of texts whose value is a list index, and turns
 * that index back into a number by index + 1 for the numerator and by a shift for the denominator.
 */
#include "modules/control/shared/TimeSignature.h"

#include <string>
#include <vector>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"

namespace quorel::timesig {

namespace {

Parameter* makeIndexChoice(ParameterSource* owner, int32_t id, const char* name, const std::vector<std::string>& texts,
                           double value) {
    // The range runs from 0 to the text count less one in steps of 1, so 64 texts give indices 0
    // to 63.
    auto* parameter = new Parameter(owner, id, translate(name), controlChoice, true, value, 0.0,
                                    static_cast<double>(texts.size()) - 1.0, 1.0, "", 0, Parameter::curveLinear, "");
    parameter->setChoices(texts);
    return parameter;
}

// A layout may carry any number: the index is held to the list.
int32_t indexOf(Parameter* parameter, int32_t last) {
    double value = 0.0;
    if (parameter != nullptr) parameter->getValue(value);
    // Written as a negated test so that NaN lands on 0 along with negative values. The upper bound
    // is also tested ahead of the cast, since converting a double beyond int32_t is undefined.
    if (!(value >= 0.0)) return 0;
    if (value >= last) return last;
    return static_cast<int32_t>(value);
}

}  // namespace

Parameter* makeNumerator(ParameterSource* owner, int32_t id) {
    std::vector<std::string> texts;
    for (int i = 1; i <= 64; ++i) texts.push_back(std::to_string(i));
    return makeIndexChoice(owner, id, "Time signature numerator", texts, 3.0);
}

Parameter* makeDenominator(ParameterSource* owner, int32_t id) {
    return makeIndexChoice(owner, id, "Time signature denominator", {"1", "2", "4", "8", "16", "32"}, 2.0);
}

int32_t numeratorOf(Parameter* parameter) { return indexOf(parameter, 63) + 1; }

// Index 2 gives 1 << 2 = 4. The hold at 5 keeps the shift within 32, and a null parameter reads as
// index 0, thus 1.
int32_t denominatorOf(Parameter* parameter) { return 1 << indexOf(parameter, 5); }

}  // namespace quorel::timesig
