#include "modules/audio/FilterShared.h"

#include "core/Parameter.h"
#include "plugin/Translation.h"

namespace quorel::filters {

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
