#pragma once
// What the "Group Properties" dialog shows and reads back, without the dialog: the counts it
// proposes for a group and the parsing and clipping of its fields.

#include <cstdint>
#include <string>

namespace quorel {

class DorvelGroup;

// Port counts per kind, in the order the dialog's getters hand them out.
struct GroupPortCounts {
    uint32_t sampleIn = 0, midiIn = 0, discreteIn = 0, frequencyIn = 0, magnitudeIn = 0;
    uint32_t sampleOut = 0, midiOut = 0, discreteOut = 0, frequencyOut = 0, magnitudeOut = 0;
};

inline constexpr uint32_t maxGroupPortCount = 128;
inline constexpr uint32_t maxGroupVersionNumber = 99;

// The group's counts as its ports stand.
GroupPortCounts portCounts(const DorvelGroup& group);
// The group's counts; a group whose ports were never set is proposed 2 audio and 1 MIDI each way.
GroupPortCounts proposedCounts(const DorvelGroup& group);
// A field's text as a count: leading decimal digits (after blanks), 0 without digits, for a
// negative or out-of-range number; above the limit, the limit.
uint32_t parseClippedNumber(const std::string& text, uint32_t limit);

}  // namespace quorel
