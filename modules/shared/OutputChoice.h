#pragma once
// The parameters a switcher publishes its active output through: "Active Output" (id 0) and one
// "Processing Mode Output" per output (id k + 1), 0 on the active output and 1 on the others, in
// the codes of the module "Mode" parameter. Without fire the values are only set (the window
// shows them); with it links, observers and OSC follow: on the audio thread only under a walk off
// the instance's thread (an IdleHandOver's post), which leaves OSC to the idle side.

#include <cstdint>

#include "core/Parameter.h"
#include "core/ParameterSource.h"

namespace quorel {

inline void publishOutputChoice(ParameterSource& owner, int32_t output, uint32_t outputs, bool fire = true) {
    constexpr double processingModeValue = 0.0;
    constexpr double muteModeValue = 1.0;
    auto set = [&](int32_t id, auto value) {
        if (Parameter* p = owner.getParameter(id)) {
            owner.setParameterValue(p, value);
            if (fire) owner.fireParameterUpdate(p, false);
        }
    };
    set(0, output);
    for (uint32_t k = 0; k < outputs; ++k)
        if (static_cast<int32_t>(k) != output) set(static_cast<int32_t>(k + 1), muteModeValue);
    set(output + 1, processingModeValue);
}

}  // namespace quorel
