#pragma once
// What the tests of the routing and mixing modules share: a parameter change as a window or a
// link makes it, block runs with a rising input, and the factory-and-layout check of one type.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Dorvel.h"
#include "core/MIDIEvent.h"
#include "core/Parameter.h"
#include "tests/modules/LogicHarness.h"

namespace quorel::test::audio {

using logic::blockLength;
using logic::Bench;
using logic::Opened;

// Also lets the test write the single-sample outputs (what the base does in mute and bypass).
template <class M>
class Writable : public M {
public:
    using M::M;
    double& outValueRef(uint32_t i) { return this->sampleOutputValues[i]; }
    std::vector<MIDIEvent>& midiIn(uint32_t i) { return this->midiInputs[i]; }
    // The cycle id a pull would give the block.
    void setCycle(int64_t cycle) { this->currentCycle = cycle; }
    void plugOutput(uint32_t i, bool on) { this->outputPorts[i].connectionCount = on ? 1 : 0; }
};

// Set the value, then tell everyone including the module.
inline void change(Dorvel& module, int32_t id, double value) {
    Parameter* p = module.getParameter(id);
    ASSERT_NE(p, nullptr) << "parameter " << id;
    module.setParameterValue(p, value);
    module.fireParameterUpdate(p, true);
}

inline double valueOf(Dorvel& module, int32_t id) {
    double v = -12345.0;
    if (Parameter* p = module.getParameter(id)) p->getValue(v);
    return v;
}

inline std::vector<double> constant(double v) { return std::vector<double>(blockLength, v); }

// Creates the type through the registry, sets one parameter, saves and loads the patch, and
// expects the loaded copy to carry the type id and the value.
inline Dorvel* roundTrip(logic::RoundTrip& trip, const std::string& typeId, int32_t id, double value) {
    Dorvel* loaded = trip.run(typeId, [&](Dorvel& module) { change(module, id, value); });
    EXPECT_NE(loaded, nullptr) << typeId;
    if (loaded == nullptr) return nullptr;
    EXPECT_EQ(loaded->getTypeId(), typeId);
    EXPECT_DOUBLE_EQ(valueOf(*loaded, id), value) << typeId;
    return loaded;
}

}  // namespace quorel::test::audio
