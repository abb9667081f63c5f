/*
 * Drives an attack, decay, sustain and release envelope, with an optional hold stage, from a gate
 * and a retrigger input. Parameter changes do not touch the envelope directly: the publish methods
 * store converted values in atomics and mark them in the bits of changed. takeSettingsNow later
 * moves the marked values into the envelope and derives the slopes from them. Blocks run through
 * process for one module or processLanes for several, and processDiscrete handles single samples.
 * All three call takeSettings before they step the envelope, so a step sees settings that do not
 * change under it.
 */
#include "modules/audio/ADSREnvelope.h"

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/audio/shared/ModuleParameters.h"

namespace quorel {

using audio::msToSamples;

// The slider numbers are default, minimum and maximum. The time minimums stay above zero because
// takeSettingsNow divides by the attack and decay lengths. The defaults are repeated as fallbacks
// in the publish methods, so change both together.
ADSREnvelope::ADSREnvelope(bool hold) : withHold(hold) {
    typeId = hold ? "com.quorel.AHDSREnvelope" : "com.quorel.ADSREnvelope";
    typeName = hold ? "AHDSR" : "ADSR";
    NamedObject::setName(typeName);
    numSampleIn = 2;
    numSampleOut = 2;
    flags |= flagValueSignal;
    envelope.hasHold = hold;
    laneKernel = &ADSREnvelope::processLanes;

    auto add = [this](Parameter* parameter) { parameters.emplace(parameter->getId(), parameter); };
    add(audio::makeSlider(this, idAttack, "Attack", 5.0, 0.2, 60000.0, "ms"));
    if (hold) add(audio::makeSlider(this, idHold(), "Hold", 5.0, 0.2, 60000.0, "ms"));
    add(audio::makeSlider(this, idDecay(), "Decay", 5.0, 1.0, 60000.0, "ms"));
    add(audio::makeSlider(this, idSustain(), "Sustain", 75.0, 0.0, 100.0, "%"));
    add(audio::makeSlider(this, idRelease(), "Release", 10.0, 10.0, 60000.0, "ms"));
    add(makeCheckBox(this, idZeroOnRetrigger(), "Zero on Retrigger", false));
    add(makeCheckBox(this, idSmoothZero(), "Smooth Zero on Retrigger", false));
    add(makeCheckBox(this, idReleaseFromCurrent(), "Release time from current value", false));
}

void ADSREnvelope::nameChannels() {
    const char* const inputs[] = {"Gate Input", "Retrigger Input"};
    const char* const outputs[] = {"Envelope Output", "Activity gate"};
    for (size_t i = 0; i < inputPorts.size() && i < 2; ++i) inputPorts[i].name = translate(inputs[i]);
    for (size_t i = 0; i < outputPorts.size() && i < 2; ++i) outputPorts[i].name = translate(outputs[i]);
}

// The value is stored first and the bit set with release order, which pairs with the acquire in
// takeSettingsNow: whoever sees the bit also sees the value. Without dspInfo there is no sample
// rate to convert with, so nothing is marked; dspInfoChanged publishes everything again.
void ADSREnvelope::publishAttack() {
    if (dspInfo == nullptr) return;
    attackLength.store(msToSamples(doubleOf(getParameter(idAttack), 5.0), dspInfo->samplesPerMs), std::memory_order_relaxed);
    changed.fetch_or(changedAttack, std::memory_order_release);
}

// In the form without hold the bit is never set, so takeSettingsNow leaves the envelope's hold
// length alone.
void ADSREnvelope::publishHold() {
    if (dspInfo == nullptr || !withHold) return;
    holdLength.store(msToSamples(doubleOf(getParameter(idHold()), 5.0), dspInfo->samplesPerMs), std::memory_order_relaxed);
    changed.fetch_or(changedHold, std::memory_order_release);
}

// The three share one bit because the slopes depend on them jointly: a new sustain level changes
// the decay slope even when the decay time stays the same. Sustain goes from percent to a factor,
// so 75 becomes 0.75.
void ADSREnvelope::publishDecaySustainRelease() {
    if (dspInfo == nullptr) return;
    const double spms = dspInfo->samplesPerMs;
    decayLength.store(msToSamples(doubleOf(getParameter(idDecay()), 5.0), spms), std::memory_order_relaxed);
    sustainLevel.store(doubleOf(getParameter(idSustain()), 75.0) * 0.01, std::memory_order_relaxed);
    releaseLength.store(msToSamples(doubleOf(getParameter(idRelease()), 10.0), spms), std::memory_order_relaxed);
    changed.fetch_or(changedDecaySustainRelease, std::memory_order_release);
}

// Switches need no sample rate, so unlike the times they are published even without dspInfo.
void ADSREnvelope::publishSwitch(int32_t id, uint32_t bit, std::atomic<bool>& into) {
    into.store(boolOf(getParameter(id)), std::memory_order_relaxed);
    changed.fetch_or(bit, std::memory_order_release);
}

void ADSREnvelope::publishAll() {
    publishAttack();
    publishHold();
    publishDecaySustainRelease();
    publishSwitch(idZeroOnRetrigger(), changedZeroOnRetrigger, zeroOnRetrigger);
    publishSwitch(idSmoothZero(), changedSmoothZero, smoothZero);
    publishSwitch(idReleaseFromCurrent(), changedReleaseFromCurrent, releaseFromCurrent);
}

// The settings in the order the parameters' own reactions took them.
void ADSREnvelope::takeSettingsNow() {
    // Reading and clearing happen in one step. A change published afterwards sets its bit again
    // and is taken next time, so none is lost; at worst the same value is copied twice.
    const uint32_t bits = changed.exchange(0, std::memory_order_acquire);
    if (bits & changedAttack) {
        envelope.attackLength = attackLength.load(std::memory_order_relaxed);
        // The rise per sample from 0 to 1: a length of 240 samples gives about 0.00417.
        envelope.attackIncrement = 1.0 / envelope.attackLength;
    }
    if (bits & changedHold) envelope.holdLength = holdLength.load(std::memory_order_relaxed);
    if (bits & changedDecaySustainRelease) {
        envelope.decayLength = decayLength.load(std::memory_order_relaxed);
        envelope.sustainLevel = sustainLevel.load(std::memory_order_relaxed);
        envelope.releaseLength = releaseLength.load(std::memory_order_relaxed);
        // Negative, as the decay falls from 1 to the sustain level: sustain 0.75 over 240 samples
        // gives about -0.00104 per sample. At full sustain it is 0 and the decay stays flat.
        envelope.decayIncrement = (envelope.sustainLevel - 1.0) / envelope.decayLength;
        // Called after the new sustain level and release length are in the envelope, so it does
        // not work from the old ones.
        envelope.releaseIncrement = envelope.releaseIncrementFromSustain();
    }
    if (bits & changedZeroOnRetrigger) envelope.zeroOnRetrigger = zeroOnRetrigger.load(std::memory_order_relaxed);
    if (bits & changedSmoothZero) envelope.smoothZero = smoothZero.load(std::memory_order_relaxed);
    if (bits & changedReleaseFromCurrent) {
        envelope.releaseFromCurrent = releaseFromCurrent.load(std::memory_order_relaxed);
        // Switching the option off puts the sustain-based slope back. Switching it on leaves the
        // present slope as it is.
        if (!envelope.releaseFromCurrent) envelope.releaseIncrement = envelope.releaseIncrementFromSustain();
    }
}

// Later single changes are only published here and wait for the next takeSettings, so the envelope
// is not altered in the middle of a block.
void ADSREnvelope::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1) {
        // From init, before any block: taken at once.
        publishAll();
        takeSettingsNow();
    } else if (id == idAttack) {
        publishAttack();
    } else if (id == idHold()) {
        publishHold();
    } else if (id == idDecay() || id == idSustain() || id == idRelease()) {
        publishDecaySustainRelease();
    } else if (id == idZeroOnRetrigger()) {
        publishSwitch(id, changedZeroOnRetrigger, zeroOnRetrigger);
    } else if (id == idSmoothZero()) {
        publishSwitch(id, changedSmoothZero, smoothZero);
    } else if (id == idReleaseFromCurrent()) {
        publishSwitch(id, changedReleaseFromCurrent, releaseFromCurrent);
    }
}

// Under new settings processing has stopped: taken at once.
void ADSREnvelope::dspInfoChanged() {
    // The lengths are held in samples, so a new sample rate makes them all stale, and the envelope
    // starts afresh with the new ones.
    envelope.reset();
    publishAll();
    takeSettingsNow();
}

void ADSREnvelope::process() {
    takeSettings();
    // This block runs without the record that processLanes passes to useRecord, so the record is
    // dropped, even when the check below returns early.
    steadyBlocks.forget();
    if (dspInfo == nullptr || sampleInputs.size() < 2 || m_sampleOut.size() < 2) return;
    envelope.useFade(dspInfo->fadeCurve, dspInfo->fadeLength);
    envelope.run(sampleInput(0), sampleInput(1), sampleOutput(0), sampleOutput(1), portBlockSize, withHold);
}

// The block length is read from the first member and used for the whole group, so the members must
// share it. They must also all be ADSREnvelope objects, as the casts are not checked.
void ADSREnvelope::processLanes(Dorvel* const* members, size_t count) {
    if (count == 0) return;
    const uint32_t samples = static_cast<ADSREnvelope*>(members[0])->portBlockSize;
    audio::ADSRMachine::runLanesOf(count, samples, [members](size_t k, audio::ADSRLane& lane) {
        auto& module = *static_cast<ADSREnvelope*>(members[k]);
        module.takeSettings();
        // A module without settings or with missing ports gets no lane. Its own process handles
        // it, and false leaves the lane unfilled.
        if (module.dspInfo == nullptr || module.sampleInputs.size() < 2 || module.m_sampleOut.size() < 2) {
            module.process();
            return false;
        }
        module.envelope.useFade(module.dspInfo->fadeCurve, module.dspInfo->fadeLength);
        lane = {&module.envelope, module.sampleInput(0), module.sampleInput(1), module.sampleOutput(0),
                module.sampleOutput(1), module.withHold};
        // Compares addresses, not samples: only an input connected to the shared silent block
        // counts, not another buffer that happens to hold zeros. It is set after the lane is
        // assigned as a whole, which would overwrite it.
        lane.silentRetrigger = lane.retrigger == module.dspInfo->silentBlock;
        lane.useRecord(module.steadyBlocks, module.lastCycle, module.currentCycle);
        return true;
    });
}

// The single-sample step keeps the sustain value, in both forms.
void ADSREnvelope::processDiscrete() {
    takeSettings();
    if (dspInfo == nullptr || sampleInputValues.size() < 2 || sampleOutputValues.size() < 2) return;
    envelope.useFade(dspInfo->fadeCurve, dspInfo->fadeLength);
    // The step returns the activity gate and updates envelope.value, so the envelope output has to
    // be read after it.
    sampleOutputValues[1] = envelope.step(sampleInputValues[0], sampleInputValues[1], false);
    sampleOutputValues[0] = envelope.value;
}

}  // namespace quorel
