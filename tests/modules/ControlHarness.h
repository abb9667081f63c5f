#pragma once
// Helpers shared by the tests of the counting, constant, comment and stack modules, beside the
// running-module harness of LogicHarness.h.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Dorvel.h"
#include "core/OSCCallback.h"
#include "core/MIDIEvent.h"
#include "core/Parameter.h"
#include "tests/modules/LogicHarness.h"

namespace quorel::test::control {

// What automation, OSC or the generic panel do: set the value, then tell the module.
inline void edit(Dorvel& module, int32_t id, double v) {
    Parameter* parameter = module.getParameter(id);
    ASSERT_NE(parameter, nullptr);
    module.setParameterValue(parameter, v);
    module.parameterChanged(id, parameter);
}

inline double valueOf(Dorvel& module, int32_t id) {
    double v = 0.0;
    if (Parameter* parameter = module.getParameter(id)) parameter->getValue(v);
    return v;
}

inline OSCArgument intArgument(int32_t v) {
    OSCArgument a;
    a.type = OSCArgument::typeInt;
    a.intValue = v;
    return a;
}

inline OSCArgument floatArgument(float v) {
    OSCArgument a;
    a.type = OSCArgument::typeFloat;
    a.floatValue = v;
    return a;
}

inline OSCArgument stringArgument(const std::string& v) {
    OSCArgument a;
    a.type = OSCArgument::typeString;
    a.stringValue = v;
    return a;
}

// A running module with its MIDI lists open to the test as well.
template <class M>
class WithMIDI : public logic::Opened<M> {
public:
    using logic::Opened<M>::Opened;
    std::vector<MIDIEvent>& midiIn(uint32_t i) { return this->midiInputs[i]; }
    std::vector<MIDIEvent>& midiOut(uint32_t i) { return this->midiOutputs[i]; }
};

template <class M>
std::unique_ptr<WithMIDI<M>> makeWithMIDI(logic::Bench& bench) {
    auto module = std::make_unique<WithMIDI<M>>();
    module->setContext(&bench.context);
    EXPECT_TRUE(module->init(&bench.context, &bench.settings));
    return module;
}

}  // namespace quorel::test::control
