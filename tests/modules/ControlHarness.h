#pragma once
// Helpers shared by the tests of the counting, constant, comment and stack modules, beside the
// running-module harness of LogicHarness.h.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/Dorvel.h"
#include "core/OSCCallback.h"
#include "core/Parameter.h"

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

}  // namespace quorel::test::control
