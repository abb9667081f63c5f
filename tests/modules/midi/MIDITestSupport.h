#pragma once
// What the MIDI module tests share: events written short, and the MIDI lists of a module
// compared as (status, data1, data2, offset) tuples.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <tuple>
#include <vector>

#include "core/MIDIEvent.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel::test::midi {

inline MIDIEvent ev(uint8_t status, uint8_t data1, uint8_t data2 = 0, int32_t offset = 0, float detune = 0.0f) {
    MIDIEvent event;
    event.status = status;
    event.data1 = data1;
    event.data2 = data2;
    event.sampleOffset = offset;
    event.detune = detune;
    return event;
}

// status, data1, data2, offset
using Msg = std::tuple<int, int, int, int>;

inline std::vector<Msg> msgs(const std::vector<MIDIEvent>& events) {
    std::vector<Msg> out;
    for (const MIDIEvent& e : events) out.emplace_back(e.status, e.data1, e.data2, e.sampleOffset);
    return out;
}

// One block: the inputs given, process, then the inputs emptied (the outputs stay to be read).
template <class M>
void runBlock(M& module, const std::vector<std::vector<MIDIEvent>>& inputs) {
    const uint32_t outputs = module.getPortCount(portOutput, portMIDI);
    for (uint32_t k = 0; k < outputs; ++k) module.midiOut(k).clear();
    for (size_t k = 0; k < inputs.size(); ++k) module.midiIn(static_cast<uint32_t>(k)) = inputs[k];
    module.runEvents();
    for (size_t k = 0; k < inputs.size(); ++k) module.midiIn(static_cast<uint32_t>(k)).clear();
}

// Where one event went alone: 0 the first output, 1 the second, -1 neither.
template <class M>
int routeOf(M& module, const MIDIEvent& event) {
    runBlock(module, {{event}});
    EXPECT_LE(module.midiOut(0).size() + module.midiOut(1).size(), 1u);
    if (!module.midiOut(0).empty()) return 0;
    return module.midiOut(1).empty() ? -1 : 1;
}

}  // namespace quorel::test::midi
