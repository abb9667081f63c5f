/*
 * Produces a decaying envelope and an activity gate from a trigger signal. Both processing forms
 * first bring the coefficient up to date through takeDecay and then hand the samples to the
 * ExpDecay member, which carries the envelope value between calls. The coefficient is cached
 * together with the time it was computed for.
 */
#include "modules/audio/BasicExpEnvelope.h"

#include <cmath>

#include "base/Translation.h"
#include "core/DSPInfo.h"

namespace quorel {

BasicExpEnvelope::BasicExpEnvelope() {
    typeId = "com.quorel.BasicExpEnvelope";
    typeName = "Basic Exponential Envelope";
    NamedObject::setName(typeName);
    numSampleIn = 2;
    numSampleOut = 2;
    flags = (flags & ~(flagRandomizeParameters | flagPresets)) | flagValueSignal;
    uiKind = uiNone;
}

void BasicExpEnvelope::nameChannels() {
    if (inputPorts.size() >= 2) {
        inputPorts[0].name = translate("Trigger Input");
        inputPorts[1].name = translate("Decay Time (ms) [0,...]");
    }
    if (outputPorts.size() >= 2) {
        outputPorts[0].name = translate("Envelope Output");
        outputPorts[1].name = translate("Activity Gate");
    }
}

void BasicExpEnvelope::takeDecay(double time) {
    // A time that is no number would make the coefficient, and so the envelope, no number until
    // the next trigger: it keeps the coefficient in force, or reads as 0 before there is one.
    const double d = std::isnan(time) ? (hasCoefficient ? coefficientTime : 0.0) : std::fabs(time);
    // Times of -20 and 20 both arrive here as 20, so a change of sign alone costs no new
    // coefficient.
    if (hasCoefficient && d == coefficientTime) return;
    decay.coefficient = audio::ExpDecay::coefficientFor(d, dspInfo->samplesPerMs);
    coefficientTime = d;
    hasCoefficient = true;
}

// The coefficient also depends on samplesPerMs, so it is marked stale here and rebuilt at the next
// takeDecay even if the time is unchanged.
void BasicExpEnvelope::dspInfoChanged() { hasCoefficient = false; }

void BasicExpEnvelope::start() { decay.value = 0.0; }

void BasicExpEnvelope::process() {
    if (dspInfo == nullptr || sampleInputs.size() < 2 || m_sampleOut.size() < 2 || portBlockSize == 0) return;
    // Reading sample 0 relies on the check above for an empty block.
    takeDecay(sampleInput(1)[0]);
    decay.run(sampleInput(0), sampleOutput(0), sampleOutput(1), portBlockSize);
}

void BasicExpEnvelope::processDiscrete() {
    if (dspInfo == nullptr || sampleInputValues.size() < 2 || sampleOutputValues.size() < 2) return;
    takeDecay(sampleInputValues[1]);
    sampleOutputValues[0] = decay.step(sampleInputValues[0], sampleOutputValues[1]);
}

}  // namespace quorel
