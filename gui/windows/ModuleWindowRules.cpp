/*
 * Stateless functions that turn capability flags into a set of bars, compute the frame's size and
 * top, and sort UI messages by prefix, where panelMessage strips the prefix by which
 * routeUIMessage chose the panel.
 */
#include "gui/windows/ModuleWindowRules.h"

#include <algorithm>

#include "core/Dorvel.h"

namespace quorel {

namespace {
const std::string containerPrefix = "CONTAINER_";
const std::string containedPrefix = "CONTAINED_";
bool has(uint32_t flags, uint32_t mask) { return (flags & mask) == mask; }
}  // namespace

WindowBars windowBars(uint32_t flags, bool hasParameters, bool isGroup) {
    WindowBars bars;
    bars.presets = has(flags, Dorvel::flagPresets);
    bars.parameterButtons = has(flags, Dorvel::flagRandomizeParameters);
    bars.presetsBar = bars.presets || bars.parameterButtons;
    bars.midiLearn = has(flags, Dorvel::flagMIDILearn) && hasParameters;
    bars.mode = has(flags, Dorvel::flagModeParameters);
    bars.sync = isGroup || has(flags, Dorvel::flagFollowsSync);
    bars.syncShown = has(flags, Dorvel::flagFollowsSync);
    bars.panelRow = bars.presetsBar ? 2 : 1;
    return bars;
}

WindowSize moduleWindowSize(int rememberedWidth, int rememberedHeight, int fittedWidth, int fittedHeight) {
    // A remembered width brings its height along unchanged. Otherwise, remembered 0 x 300 and
    // fitted 400 x 200 give 420 x 301.
    if (rememberedWidth > 0) return {rememberedWidth, rememberedHeight};
    return {fittedWidth + 20, (rememberedHeight > 0 ? rememberedHeight : fittedHeight) + 1};
}

WindowSize limitWindowSize(WindowSize size, int areaWidth, int areaHeight) {
    // In an area of 1280 x 768 a 1000 x 900 frame becomes 1000 x 718, which ends at 768 when its
    // top lies at 50.
    return {std::min(size.width, areaWidth), std::min(size.height, std::max(0, areaHeight - 50))};
}

int centredWindowTop(int top) { return top <= 49 ? 50 : top; }

MessageRoute routeUIMessage(const std::string& message) {
    // Both prefixes have 10 characters, so a bare prefix still passes.
    if (message.size() <= 9) return MessageRoute::none;
    if (message.starts_with(containerPrefix)) return MessageRoute::window;
    if (message.starts_with(containedPrefix)) return MessageRoute::panel;
    return MessageRoute::none;
}

std::string panelMessage(const std::string& message) {
    return message.starts_with(containedPrefix) ? message.substr(containedPrefix.size()) : std::string();
}

}  // namespace quorel
