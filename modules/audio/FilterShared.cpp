#include "modules/audio/FilterShared.h"

#include <charconv>

#include "core/Parameter.h"
#include "engine/DSPInfo.h"
#include "plugin/Translation.h"

namespace quorel::filters {

std::string rangeSuffix(double upper) {
    char digits[32];
    auto result = std::to_chars(digits, digits + sizeof digits, upper, std::chars_format::general, 6);
    std::string text = " [0, ";
    text.append(digits, result.ptr);
    text += "]";
    return text;
}

std::string frequencyPortName(const char* text, const DSPInfo* settings) {
    std::string name = translate(text);
    if (settings != nullptr) name += rangeSuffix(settings->nyquist);
    return name;
}

Parameter* makeChoice(ParameterSource* owner, int32_t id, const char* name, std::span<const char* const> texts) {
    auto* parameter = new Parameter(owner, id, translate(name), 3, true, 0.0, 0.0,
                                    static_cast<double>(texts.size()) - 1.0, 1.0, "", 0, Parameter::curveLinear, "");
    std::vector<std::string> choices;
    for (const char* text : texts) choices.push_back(translate(text));
    parameter->setChoices(choices);
    return parameter;
}

bool hasCable(const std::vector<ChannelInfo>& inputs, uint32_t index) {
    for (const ChannelInfo& port : inputs)
        if (port.kind == portSample && port.indexInKind == index) return port.connectionCount > 0;
    return false;
}

}  // namespace quorel::filters
