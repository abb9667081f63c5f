#include "modules/audio/BasicSmoother.h"

#include <cmath>

#include "base/Translation.h"
#include "modules/audio/shared/OnePole.h"

namespace quorel {

BasicSmoother::BasicSmoother() {
    typeId = "com.quorel.Smoother.basic";
    typeName = "Smoother (basic)";
    NamedObject::setName(typeName);
    numSampleIn = 2;
    numSampleOut = 1;
    flags |= flagValueSignal;
    uiKind = uiNone;
}

void BasicSmoother::nameChannels() {
    if (inputPorts.size() >= 2) inputPorts[1].name = translate("Smooth time in samples");
}

// A time that is no number never counts as a change. A negative time counts by its magnitude:
// taken as it is it would give a coefficient above 1 and a filter that diverges.
double BasicSmoother::step(double x, double time) {
    if (time != lastTime && !std::isnan(time)) {
        coefficient = audio::onePercentCoefficient(std::fabs(time));
        lastTime = time;
    }
    state = (state - x) * coefficient + x;
    return state;
}

void BasicSmoother::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.empty()) return;
    const double* in = sampleInput(0);
    const double* time = sampleInput(1);
    double* out = sampleOutput(0);
    for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = step(in[i], time[i]);
    audio::settle(state);
}

void BasicSmoother::processDiscrete() {
    if (sampleInputValues.size() < 2 || sampleOutputValues.empty()) return;
    step(sampleInputValues[0], sampleInputValues[1]);
    audio::settle(state);
    sampleOutputValues[0] = state;
}

}  // namespace quorel
