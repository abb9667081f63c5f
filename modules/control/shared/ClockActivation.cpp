/*
 * Carries the on/off switch to the audio thread through two atomic flags, one for running and one
 * for a pending restart.
 */
#include "modules/control/shared/ClockActivation.h"

#include <cmath>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

Parameter* ClockActivation::makeParameter(ParameterSource* owner) {
    auto* activate = makeCheckBox(owner, idActivate, "Activate", false);
    activate->setHostListed(true);
    return activate;
}

int64_t ClockActivation::countOf(double value) {
    const double magnitude = std::fabs(value);
    if (std::isnan(magnitude)) return 0;
    // The limit lies just under 2^63 (about 9.223e18), since casting a larger double to int64_t is
    // undefined; infinity stops here too.
    if (magnitude >= 9.2e18) return INT64_MAX;
    return static_cast<int64_t>(magnitude);
}

void ClockActivation::parameterChanged(int32_t id, Parameter* changed, Parameter* own) {
    if (id != idActivate && id != -1) return;
    Parameter* activate = id == -1 ? own : changed;
    bool on = false;
    if (activate != nullptr) activate->getValue(on);
    // Armed before the switch shows on: the first active block the audio thread sees restarts.
    if (on) armRestart();
    // This release pairs with the acquire in isActive(), so a thread that sees the switch on also
    // sees the restart armed.
    active.store(on, std::memory_order_release);
}

}  // namespace quorel
