#pragma once
// A Step Sequencer's bank as a layout holds it, for the layouts the tests of the real builds write.

#include <cstdint>
#include <string>
#include <vector>

#include "core/DSPInfo.h"
#include "modules/midi/MIDIStepSequencer.h"
#include "persistence/SerializerBase.h"
#include "tests/core/DorvelTestModules.h"

namespace quorel::test {

struct StepCell {
    int32_t step;  // 0 .. 31, eight to a quarter note
    int32_t note;
    int8_t velocity;
};

// The CustomData elements of a sequencer whose first sequence holds the cells, indented for a
// module inside the layout's group.
inline std::string stepSequencerData(const std::vector<StepCell>& cells) {
    FakeContext context;
    DSPInfo settings(48000, 512, 512, 2, 0, false);
    MIDIStepSequencer sequencer;
    sequencer.init(&context, &settings);
    for (const StepCell& cell : cells) sequencer.setCell(0, cell.step, cell.note, cell.velocity);
    sequencer.preSave();
    std::vector<std::string> names;
    sequencer.getAttributeNames(names);
    std::string data;
    for (const std::string& name : names) {
        std::string value;
        SerializerBase::escapeText(value, sequencer.getAttribute(name));
        data += "\t\t\t<CustomData name=\"" + name + "\">" + value + "</CustomData>\n";
    }
    return data;
}

}  // namespace quorel::test
