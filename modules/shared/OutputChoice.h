#pragma once
// The parameters a switcher publishes its active output through: "Active Output" (id 0) and one
// "Processing Mode Output" per output (id k + 1), 0 on the active output and 1 on the others, in
// the codes of the module "Mode" parameter. Links, observers and OSC run: on the audio thread only
// under a walk off the instance's thread (an IdleHandOver's post), which leaves OSC to the idle side.

#include <cstdint>

#include "core/Parameter.h"
#include "core/ParameterSource.h"

namespace quorel {

inline void publishOutputChoice(ParameterSource& owner, int32_t output, uint32_t outputs) {
    constexpr double processingModeValue = 0.0;
    constexpr double muteModeValue = 1.0;
    if (Parameter* p = owner.getParameter(0)) {
        owner.setParameterValue(p, output);
        owner.fireParameterUpdate(p, false);
    }
    for (uint32_t k = 0; k < outputs; ++k) {
        if (static_cast<int32_t>(k) == output) continue;
        if (Parameter* p = owner.getParameter(static_cast<int32_t>(k + 1))) {
            owner.setParameterValue(p, muteModeValue);
            owner.fireParameterUpdate(p, false);
        }
    }
    if (Parameter* p = owner.getParameter(output + 1)) {
        owner.setParameterValue(p, processingModeValue);
        owner.fireParameterUpdate(p, false);
    }
}

}  // namespace quorel
