/*
 * Builds the canvas's short texts by joining given names with a few fixed words, of which the port
 * labels, directions and " to " are translated.
 */
#include "gui/canvas/CanvasTexts.h"

#include "base/Translation.h"

namespace quorel {

const char* portKindWord(int32_t kind) {
    static const char* const words[portKindCount] = {"sample", "midi", "magnitude", "frequency", "discrete"};
    return kind >= 0 && kind < portKindCount ? words[kind] : nullptr;
}

std::string portHoverText(const std::vector<ChannelInfo>& ports, int32_t index, int32_t kind, bool isOutput) {
    if (index >= 0 && static_cast<size_t>(index) < ports.size() && !ports[index].name.empty()) return ports[index].name;
    static const char* const labels[portKindCount] = {"Sample ", "MIDI ", "Magnitude ", "Frequency ", "Discrete "};
    // A kind out of range leaves just the direction word.
    std::string text = kind >= 0 && kind < portKindCount ? translate(labels[kind]) : std::string();
    return text + translate(isOutput ? "output" : "input");
}

std::string cableHoverText(const std::string& sourceName, const std::string& sourcePort,
                           const std::string& destinationName, const std::string& destinationPort) {
    return sourceName + " - " + sourcePort + translate(" to ") + destinationName + " - " + destinationPort;
}

std::string bodyHoverText(const std::string& name, const std::string& typeName) {
    // The search is case-sensitive: "Reverb 2" of type "Reverb" stays as it is, while "reverb 2"
    // becomes "reverb 2 ( Reverb )".
    if (typeName.empty() || name.find(typeName) != std::string::npos) return name;
    return name + " ( " + typeName + " )";
}

}  // namespace quorel
