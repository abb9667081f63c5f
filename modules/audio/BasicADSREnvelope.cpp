/*
 * Runs an ADSR or AHDSR envelope whose times and sustain level arrive as signals. The time inputs
 * come first, followed by the gate at index timeInputs and the retrigger after it, so the hold
 * form shifts both by one. process handles one module, processLanes several together and
 * processDiscrete single values; each loads the times through takeTimes and the fade through
 * useFade before advancing the envelope. The checkbox parameters act by setting flags on that same
 * envelope.
 */
#include "modules/audio/BasicADSREnvelope.h"

#include <cmath>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/audio/shared/ModuleParameters.h"

namespace quorel {

using audio::msToSamples;

// timeInputs counts the sustain level too: 5 with hold gives 7 inputs in all, 4 without gives 6.
BasicADSREnvelope::BasicADSREnvelope(bool hold) : withHold(hold), timeInputs(hold ? 5 : 4) {
    typeId = hold ? "com.quorel.BasicAHDSREnvelope" : "com.quorel.BasicADSREnvelope";
    typeName = hold ? "Basic AHDSR" : "Basic ADSR";
    NamedObject::setName(typeName);
    numSampleIn = timeInputs + 2;
    numSampleOut = 2;
    flags = (flags & ~(flagRandomizeParameters | flagPresets)) | flagValueSignal;
    envelope.hasHold = hold;
    laneKernel = &BasicADSREnvelope::processLanes;

    auto add = [this](Parameter* parameter) { parameters.emplace(parameter->getId(), parameter); };
    add(makeCheckBox(this, idZeroOnRetrigger, "Zero on Retrigger", false));
    add(makeCheckBox(this, idSmoothZero, "Smooth Zero on Retrigger", false));
    add(makeCheckBox(this, idReleaseFromCurrent, "Release time from current value", false));
}

void BasicADSREnvelope::nameChannels() {
    const char* const adsr[] = {"Attack Time (ms) [0,...]", "Decay Time (ms) [0,...]", "Sustain (%) [0,...]",
                                "Release Time (ms) [0,...]", "Gate Input", "Retrigger Input"};
    const char* const ahdsr[] = {"Attack Time (ms) [0,...]", "Hold Time (ms) [0,...]", "Decay Time (ms) [0,...]",
                                 "Sustain (%) [0,...]", "Release Time (ms) [0,...]", "Gate Input",
                                 "Retrigger Input"};
    const char* const* inputs = withHold ? ahdsr : adsr;
    // The bound on timeInputs also keeps i inside the chosen table of 6 or 7 names.
    for (size_t i = 0; i < inputPorts.size() && i < timeInputs + 2; ++i) inputPorts[i].name = translate(inputs[i]);
    const char* const outputs[] = {"Envelope Output", "Activity gate"};
    for (size_t i = 0; i < outputPorts.size() && i < 2; ++i) outputPorts[i].name = translate(outputs[i]);
}

void BasicADSREnvelope::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // An id of -1 rereads all three flags; a single id takes its value from the parameter passed
    // in.
    if (id == -1) {
        envelope.zeroOnRetrigger = boolOf(getParameter(idZeroOnRetrigger));
        envelope.smoothZero = boolOf(getParameter(idSmoothZero));
        envelope.releaseFromCurrent = boolOf(getParameter(idReleaseFromCurrent));
    } else if (id == idZeroOnRetrigger) {
        envelope.zeroOnRetrigger = boolOf(parameter);
    } else if (id == idSmoothZero) {
        envelope.smoothZero = boolOf(parameter);
    } else if (id == idReleaseFromCurrent) {
        envelope.releaseFromCurrent = boolOf(parameter);
    }
}

void BasicADSREnvelope::dspInfoChanged() { envelope.reset(); }

// A release whose increment was taken from the value at gate-off keeps it until it ends, so
// that "Release time from current value" means the same here as in the parameter forms.
void BasicADSREnvelope::takeTimes(const double* values) {
    const double spms = dspInfo->samplesPerMs;
    // The reads must follow the port order of nameChannels; with hold, decay moves from port 1 to
    // port 2 and the rest follow.
    uint32_t port = 0;
    envelope.attackLength = msToSamples(std::fabs(values[port++]), spms);
    if (withHold) envelope.holdLength = msToSamples(std::fabs(values[port++]), spms);
    envelope.decayLength = msToSamples(std::fabs(values[port++]), spms);
    // Both 70 and -70 percent become 0.7; there is no upper limit here, so 150 gives 1.5.
    envelope.sustainLevel = std::fabs(values[port++]) * 0.01;
    envelope.releaseLength = msToSamples(std::fabs(values[port]), spms);
    envelope.setInputIncrements(true);
}

bool BasicADSREnvelope::prepareBlock() {
    if (dspInfo == nullptr || sampleInputs.size() < timeInputs + 2 || m_sampleOut.size() < 2 || portBlockSize == 0)
        return false;
    // Five entries fit the hold form. Only the first sample of each time input is read, so changes
    // later in the block have no effect on it.
    double firsts[5] = {};
    for (uint32_t k = 0; k < timeInputs; ++k) firsts[k] = sampleInput(k)[0];
    takeTimes(firsts);
    envelope.useFade(dspInfo->fadeCurve, dspInfo->fadeLength);
    return true;
}

void BasicADSREnvelope::process() {
    // Drops the record that processLanes works with, even if the block is then refused.
    steadyBlocks.forget();
    if (!prepareBlock()) return;
    envelope.run(sampleInput(timeInputs), sampleInput(timeInputs + 1), sampleOutput(0), sampleOutput(1), portBlockSize, withHold);
}

void BasicADSREnvelope::processLanes(Dorvel* const* members, size_t count) {
    if (count == 0) return;
    // The first member's block size serves all lanes, so the group must share one size, and the
    // unchecked casts need every member to be of this class.
    const uint32_t samples = static_cast<BasicADSREnvelope*>(members[0])->portBlockSize;
    audio::ADSRMachine::runLanesOf(count, samples, [members](size_t k, audio::ADSRLane& lane) {
        auto& module = *static_cast<BasicADSREnvelope*>(members[k]);
        if (!module.prepareBlock()) return false;
        const uint32_t gate = module.timeInputs;
        lane = {&module.envelope, module.sampleInput(gate), module.sampleInput(gate + 1), module.sampleOutput(0),
                module.sampleOutput(1), module.withHold};
        // Compares addresses, not samples: a retrigger signal that merely holds zeros in its own
        // buffer does not count as silent.
        lane.silentRetrigger = lane.retrigger == module.dspInfo->silentBlock;
        lane.useRecord(module.steadyBlocks, module.lastCycle, module.currentCycle);
        return true;
    });
}

void BasicADSREnvelope::processDiscrete() {
    if (dspInfo == nullptr || sampleInputValues.size() < timeInputs + 2 || sampleOutputValues.size() < 2) return;
    takeTimes(sampleInputValues.data());
    envelope.useFade(dspInfo->fadeCurve, dspInfo->fadeLength);
    // step must come before envelope.value is read: it returns the activity gate, while the level
    // for output 0 is taken from value afterwards.
    sampleOutputValues[1] =
        envelope.step(sampleInputValues[timeInputs], sampleInputValues[timeInputs + 1], false);
    sampleOutputValues[0] = envelope.value;
}

}  // namespace quorel
