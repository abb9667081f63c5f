/*
 * Produces an exponentially decaying envelope and an activity gate from a trigger input by handing
 * each block or sample to audio::ExpDecay. The decay time and the sample rate become a coefficient
 * that reaches the audio side through an atomic, while the running value lives in decay alone.
 */
#include "modules/audio/ExpEnvelope.h"

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"

namespace quorel {

ExpEnvelope::ExpEnvelope() {
    typeId = "com.quorel.ExpEnvelope";
    typeName = "Exponential Envelope";
    NamedObject::setName(typeName);
    numSampleIn = 1;
    numSampleOut = 2;
    flags |= flagValueSignal;
    parameters.emplace(idDecay, audio::makeSlider(this, idDecay, "Decay", 100.0, 0.0, 60000.0, "ms"));
}

void ExpEnvelope::nameChannels() {
    if (!inputPorts.empty()) inputPorts[0].name = translate("Trigger Input");
    if (outputPorts.size() >= 2) {
        outputPorts[0].name = translate("Envelope Output");
        outputPorts[1].name = translate("Activity Gate");
    }
}

void ExpEnvelope::takeDecay() {
    if (dspInfo != nullptr)
        coefficient.store(
            audio::ExpDecay::coefficientFor(rangedDoubleOf(getParameter(idDecay), 100.0), dspInfo->samplesPerMs),
            std::memory_order_relaxed);
}

void ExpEnvelope::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idDecay || id == -1) takeDecay();
}

void ExpEnvelope::dspInfoChanged() {
    decay.value = 0.0;
    takeDecay();
}

// Clears what an earlier run left, so no old tail continues.
void ExpEnvelope::start() { decay.value = 0.0; }

void ExpEnvelope::process() {
    if (sampleInputs.empty() || m_sampleOut.size() < 2) return;
    // Loaded once per block, so the whole run uses a single coefficient and a change made
    // meanwhile takes effect with the next block.
    decay.coefficient = coefficient.load(std::memory_order_relaxed);
    decay.run(sampleInput(0), sampleOutput(0), sampleOutput(1), portBlockSize);
}

void ExpEnvelope::processDiscrete() {
    if (sampleInputValues.empty() || sampleOutputValues.size() < 2) return;
    decay.coefficient = coefficient.load(std::memory_order_relaxed);
    sampleOutputValues[0] = decay.step(sampleInputValues[0], sampleOutputValues[1]);
}

}  // namespace quorel
