/*
 * Works out where a module box's pins stand, how wide the box is, which badges it shows, the lower
 * colour of a custom shade, and whether and where a module is split into two boxes. The functions
 * keep no state and call nothing that draws, so equal arguments give equal results. Sizes are
 * multiplied by the display scale s, and pin sizes are then cut to whole units.
 */
#include "gui/canvas/BodyLayout.h"

#include <algorithm>
#include <cstdio>

namespace quorel {

namespace {

// Matches anywhere in the id and minds upper and lower case, so a prefix or suffix around the word
// makes no difference.
bool containsDuplex(const std::string& typeId) {
    return typeId.find("SlaveDuplex") != std::string::npos || typeId.find("AudioDuplex") != std::string::npos ||
           typeId.find("PluginDuplex") != std::string::npos;
}

}  // namespace

PinPlace inputPinPlace(double x, double y, double height, int32_t i, int32_t spacing, double s) {
    // The side is truncated before it is multiplied, so the step between pins stays exactly two
    // sides. Spacing 7 at s 1.5 gives side 10, and pin 2 starts at x + 40.
    const int32_t a = static_cast<int32_t>(spacing * s);
    return {x + static_cast<double>(i) * 2 * a, y + height, a};
}

PinPlace outputPinPlace(double x, double y, int32_t i, int32_t spacing, double s) {
    const int32_t o = static_cast<int32_t>(spacing * s);
    return {x + static_cast<double>(i) * 2 * o, y - o, o};
}

// With 2 inputs, 4 outputs, both spacings 8, s 1 and an advance of 70.6, the rows need 32 and 64
// and the name 75, so the width is 80.
double bodyWidth(uint32_t inputs, uint32_t outputs, int32_t inSpacing, int32_t outSpacing, double s,
                 float nameAdvance) {
    const int32_t in = static_cast<int32_t>(2.0 * inputs * inSpacing * s);
    const int32_t out = static_cast<int32_t>(2.0 * outputs * outSpacing * s);
    const int32_t text = static_cast<int32_t>(static_cast<int32_t>(nameAdvance) + 5.0 * s);
    return std::max({in, out, text}) + 5.0 * s;
}

int32_t bodyBadges(const BadgeInputs& in, double s, Badge (&out)[4]) {
    int32_t count = 0;
    // Takes the next slot without a bounds check. The sources before the recorder fill four at
    // most, as the two sync texts exclude each other.
    auto add = [&](double yOffset, BadgeColour colour) -> char* {
        Badge& badge = out[count++];
        badge.yOffset = yOffset;
        badge.colour = colour;
        return badge.text;
    };
    if (in.isSyncSource) std::snprintf(add(0.0, BadgeColour::active), 32, "src%d", in.sourceSerial);
    if (in.followsSync) {
        if (in.followedSerial >= 0)
            std::snprintf(add(10.0 * s, BadgeColour::active), 32, "sync%d", in.followedSerial);
        else
            std::snprintf(add(10.0 * s, BadgeColour::inactive), 32, "sync");
    }
    const double third = 18.0 * s;
    if (in.polyphonic) std::snprintf(add(third, BadgeColour::active), 32, "p(%d)", in.voices);
    if (in.adapter) {
        char* text = add(third, BadgeColour::active);
        if (!in.resampling)
            std::snprintf(text, 32, "dsp(%d)", in.adapterBlockSize);
        else if (in.rateMultiplier <= 1.0)
            std::snprintf(text, 32, "dsp(%.4fx)", in.rateMultiplier);
        else
            std::snprintf(text, 32, "dsp(%dx)", static_cast<int>(in.rateMultiplier));
    }
    // The recorder comes last and is dropped when the four slots are taken.
    if (in.recording && count < 4) std::snprintf(add(third, BadgeColour::recording), 32, "rec");
    return count;
}

SkinColour customBottomColour(const SkinColour& colour, const SkinColour& skinTop, const SkinColour& skinBottom) {
    if (skinTop == skinBottom) return colour;
    // Pure red has luma 0.299 and becomes (0.299, 0, 0); alpha is not darkened.
    const float luma = 0.299f * colour.red + 0.587f * colour.green + 0.114f * colour.blue;
    return {colour.red * luma, colour.green * luma, colour.blue * luma, colour.alpha};
}

bool drawsAsTwoBoxes(const std::string& typeId, const std::string& unknownTypeId) {
    if (containsDuplex(typeId) || typeId.find("com.quorel.OSCMIDI") != std::string::npos) return true;
    // The stood-for type is looked at only when the module itself is a placeholder.
    return typeId.find("com.quorel.UnknownDorvel") != std::string::npos && containsDuplex(unknownTypeId);
}

// A single entry at y 200 gives boxes at 150 and 200; no entry with py 200 gives 150 and 250.
void prepareDuplexPlacements(std::vector<WindowPlacement>& placements, float px, float py, float width, float height) {
    if (placements.size() >= 2) return;
    if (placements.size() == 1) {
        const WindowPlacement entry = placements[0];
        placements = {WindowPlacement{entry.x, entry.y - 50.0f, entry.width, entry.height}, entry};
        return;
    }
    placements = {WindowPlacement{px, py - 50.0f, width, height}, WindowPlacement{px, py + 50.0f, width, height}};
}

}  // namespace quorel
