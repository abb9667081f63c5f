#pragma once
// How a module box is laid out and labelled: the pin rows, the width from the pins and the
// name's advance, the badge texts with their lines and colours, the custom colour's lower
// edge, the duplex rule of modules drawn as two boxes and their first placements. Pure
// functions; sizes are scene units with s the display scale factor.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Skin.h"
#include "core/WindowPlacement.h"

namespace quorel {

// The lower-left corner and side of pin i of a box at (x, y) of the given height: inputs stand
// on the upper edge, outputs hang from the lower one, a gap of one side between pins.
struct PinPlace {
    double x = 0.0;
    double y = 0.0;
    int32_t side = 0;
    bool operator==(const PinPlace&) const = default;
};
PinPlace inputPinPlace(double x, double y, double height, int32_t i, int32_t spacing, double s);
PinPlace outputPinPlace(double x, double y, int32_t i, int32_t spacing, double s);

// The largest of the two pin rows (both counts, also for a box that shows one row) and the
// name's advance plus a margin, plus a margin.
double bodyWidth(uint32_t inputs, uint32_t outputs, int32_t inSpacing, int32_t outSpacing, double s,
                 float nameAdvance);

// What the badges of a box say.
struct BadgeInputs {
    bool isSyncSource = false;
    int32_t sourceSerial = 0;
    bool followsSync = false;
    int32_t followedSerial = -1;  // -1: follows none
    bool polyphonic = false;
    int32_t voices = 0;
    bool adapter = false;
    bool resampling = false;
    double rateMultiplier = 1.0;
    int32_t adapterBlockSize = 0;
    bool recording = false;  // a recorder that records now
};
enum class BadgeColour { active, inactive, recording };
struct Badge {
    char text[32] = {};  // at most 31 characters
    double yOffset = 0.0;
    BadgeColour colour = BadgeColour::active;
};
// The badges to draw, top to bottom of the list given, into out (at most four); the count.
int32_t bodyBadges(const BadgeInputs& inputs, double s, Badge (&out)[4]);

// The lower edge of a custom colour: the colour itself on a flat skin (top and bottom equal),
// else darkened by its own luma.
SkinColour customBottomColour(const SkinColour& colour, const SkinColour& skinTop, const SkinColour& skinBottom);

// Modules shown as two boxes, one with the inputs and one with the outputs: duplex devices,
// OSC MIDI, and placeholders for a duplex type (unknownTypeId: the type a placeholder stands
// for, empty for a real module).
bool drawsAsTwoBoxes(const std::string& typeId, const std::string& unknownTypeId);
// Makes entries 0 and 1 the places of the two boxes: both kept when there are two or more; one
// entry split 50 units down (box 0) and at the entry (box 1); none made at 50 units below and
// above (px, py) with the given size.
void prepareDuplexPlacements(std::vector<WindowPlacement>& placements, float px, float py, float width, float height);

}  // namespace quorel
