/*
 * Runs a recursive one-pole filter whose single state value carries over between blocks. takeTime
 * turns the time into a coefficient when the parameter or the DSP settings change, and both
 * processing methods load it from an atomic.
 */
#include "modules/audio/Smoother.h"

#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/audio/shared/OnePole.h"

namespace quorel {

Smoother::Smoother() {
    typeId = "com.quorel.Smoother";
    typeName = "Smoother";
    NamedObject::setName(typeName);
    numSampleIn = 1;
    numSampleOut = 1;
    flags |= flagValueSignal;
    parameters.emplace(idTime, audio::makeSlider(this, idTime, "Time", 10.0, 1.0, 60000.0, "ms"));
}

void Smoother::takeTime() {
    // The product is the smoothing time in samples: 10 ms at 48 samples per ms gives 480. Until
    // DSP info is there the coefficient stays 0, which makes the output equal the input.
    if (dspInfo != nullptr)
        coefficient.store(
            audio::onePercentCoefficient(dspInfo->samplesPerMs * rangedDoubleOf(getParameter(idTime), 10.0)),
            std::memory_order_relaxed);
}

void Smoother::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idTime || id == -1) takeTime();
}

void Smoother::dspInfoChanged() {
    state = 0.0;
    takeTime();
}

void Smoother::stop() {
    Dorvel::stop();
    state = 0.0;
}

void Smoother::process() {
    if (sampleInputs.empty() || m_sampleOut.empty()) return;
    const double* in = sampleInput(0);
    double* out = sampleOutput(0);
    const double c = coefficient.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < portBlockSize; ++i) {
        // Equals c * state + (1 - c) * input: with c = 0.9, a step from 0 to 1 gives 0.1, 0.19,
        // 0.271.
        state = (state - in[i]) * c + in[i];
        out[i] = state;
    }
    audio::settle(state);
}

void Smoother::processDiscrete() {
    if (sampleInputValues.empty() || sampleOutputValues.empty()) return;
    const double x = sampleInputValues[0];
    state = (state - x) * coefficient.load(std::memory_order_relaxed) + x;
    sampleOutputValues[0] = state;
    audio::settle(state);
}

}  // namespace quorel
