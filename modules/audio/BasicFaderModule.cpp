/*
 * Owns the curve parameter and mirrors it into an atomic that the derived faders read while
 * processing.
 */
#include "modules/audio/BasicFaderModule.h"

#include "core/Parameter.h"
#include "modules/audio/shared/CrossfadeCurves.h"
#include "modules/audio/shared/ModuleParameters.h"

namespace quorel {

BasicFaderModule::BasicFaderModule() {
    flags |= flagValueSignal;
    parameters.emplace(idCurve, crossfade::makeCurveParameter(this, idCurve));
}

BasicFaderModule::~BasicFaderModule() = default;

void BasicFaderModule::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // An id of -1 names no single parameter, so the curve is read again then too.
    if (id != -1 && id != idCurve) return;
    int32_t value = intOf(getParameter(idCurve));
    curve.store(value, std::memory_order_relaxed);
}

}  // namespace quorel
