/*
 * Reduces the input to parameter writes or steps and posts them through handOver. Forms with a
 * passthrough are driven by process(); those without one have no output to be called for, so they
 * register with the clock and run from clockTick(). Both routes end in stepBlock() for samples or
 * stepEvents() for discrete events, chosen by a flag fixed at construction. The absolute kind
 * holds a value to the user range before posting it; the relative kind cuts it to a whole number
 * of steps. Around a change of the DSP settings, resetStaticDSP() has to come first and
 * dspInfoChanged() after it, so that the clock link can follow.
 */
#include "modules/control/ParameterModulator.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "platform/vdsp/VectorOps.h"

namespace quorel {

namespace {

// Whole steps of a value, toward zero; magnitudes beyond a 32-bit count are held to it.
int32_t stepsOf(double value) {
    // Only NaN differs from itself. It and the out-of-range values must be caught before the cast,
    // which is undefined for them. 2.9 gives 2, -2.9 gives -2, 0.7 gives 0 and 1e12 gives
    // 2147483647.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    // The lower bound is one above the lowest 32-bit value, so any result can be negated without
    // overflow.
    if (value <= -2147483647.0) return -2147483647;
    return static_cast<int32_t>(value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Clock registration and hand-over

ModulatorBase::ModulatorBase(uint32_t passthroughCount, int discrete)
    : discreteForm(discrete == 1), passthrough(passthroughCount > 0), handOver(*this, {0}, "Parameter Modulator") {
    // Only the discrete port counts are settled here; the derived constructors set the sample
    // ports of the audio forms.
    if (discreteForm) {
        numDiscreteIn = 1;
        numDiscreteOut = passthrough ? 1 : 0;
    }
}

ModulatorBase::~ModulatorBase() {
    // Matches initialize(): a passthrough form was never attached to the clock.
    if (!passthrough) clockLink.detach(this, getContext(), dspInfo);
}

// Passing every event on needs room for them all: the list is sized once, and what does not
// fit is not passed.
void ModulatorBase::reserveEvents() {
    if (dspInfo == nullptr) return;
    // A block of 512 gives room for 2064 events. stepEvents() compares size with capacity before
    // it appends, so the list never reallocates during a block.
    for (auto& list : discreteOutputs) list.reserve(4 * static_cast<size_t>(dspInfo->blockSize) + 16);
}

void ModulatorBase::initialize() {
    reserveEvents();
    if (!passthrough) clockLink.attach(this, getContext(), dspInfo);
    handOver.listen(getContext());
}

void ModulatorBase::resetStaticDSP() {
    if (!passthrough) clockLink.beforeChange(dspInfo);
}

void ModulatorBase::dspInfoChanged() {
    reserveEvents();
    if (!passthrough) clockLink.afterChange(this, getContext(), dspInfo);
}

void ModulatorBase::process() {
    // With no output list or buffer the step gets null: it still modulates but passes nothing on.
    if (discreteForm)
        stepEvents(passthrough && !discreteOutputs.empty() ? &discreteOutputs[0] : nullptr);
    else
        stepBlock(passthrough && !m_sampleOut.empty() ? m_sampleOut[0] : nullptr);
}

void ModulatorBase::clockTick(int64_t cycleId, int32_t) {
    // A passthrough form does its work in process(); running it here too would post everything
    // twice.
    if (passthrough || getMode() != modeProcessing) return;
    // Of the forms that get this far, only the absolute audio form goes on without a cable.
    if (needsInputCable() && (inputPorts.empty() || inputPorts[0].connectionCount <= 0)) return;
    // The step reads the input buffers, so this has to run before it.
    processAsSink(cycleId, true);
    if (discreteForm)
        stepEvents(nullptr);
    else
        stepBlock(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Absolute kind

namespace {

const char* instanceName(bool passthrough, bool trigger) {
    if (passthrough) return trigger ? "Parameter Modulator Passthrough (abs) Trigger" : "Parameter Modulator Passthrough (abs)";
    return trigger ? "Parameter Modulator (abs) Trigger" : "Parameter Modulator (abs)";
}

}  // namespace

// Audio form: the value (and "Trigger Input") -> the value passed on. Discrete form: events in
// and passed on.
// 0 "Modulation"  user range -1 .. 1 within the float limits, 0
ParameterModulator::ParameterModulator(uint32_t passthroughCount, bool triggerForm, int discrete)
    : ModulatorBase(passthroughCount, discrete), trigger(triggerForm && discrete != 1) {
    // The trigger flag is forced off for discrete forms, which is why no discrete type id has a
    // trigger variant.
    if (discreteForm)
        typeId = passthrough ? "com.quorel.discrete.ParameterModulator1" : "com.quorel.discrete.ParameterModulator";
    else if (passthrough)
        typeId = trigger ? "com.quorel.ParameterModulator1Trigger" : "com.quorel.ParameterModulator1";
    else
        typeId = trigger ? "com.quorel.ParameterModulatorTrigger" : "com.quorel.ParameterModulator";
    // The name depends only on passthrough and trigger, so a discrete form shares its name with
    // the plain audio form; the type id tells them apart.
    typeName = instanceName(passthrough, trigger);
    NamedObject::setName(typeName);
    if (!discreteForm) {
        numSampleIn = trigger ? 2 : 1;
        numSampleOut = passthrough ? 1 : 0;
    }
    flags &= ~flagRandomizeParameters;
    auto* modulation = new Parameter(this, idModulation, translate("Modulation"), controlSlider, true, 0.0,
                                     -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX), 0.01, "", 3,
                                     Parameter::curveLinear, "");
    // The hard limits span the float range, so the user can move these bounds far beyond -1 .. 1.
    // clamped() goes by the user bounds.
    modulation->setUserMin(-1.0);
    modulation->setUserMax(1.0);
    modulation->setPresetRange(-1.0, 1.0);
    parameters.emplace(idModulation, modulation);
}

ParameterModulator::~ParameterModulator() = default;

void ParameterModulator::nameChannels() {
    if (trigger && inputPorts.size() >= 2) inputPorts[1].name = translate("Trigger Input");
}

// The user range is read whole: the panel changes one bound at a time.
double ParameterModulator::clamped(double v) {
    // The upper bound is tested last and wins if the bounds are crossed: with low 1 and high -1,
    // an input of 0 becomes 1 and then -1. NaN fails both tests and comes out unchanged, so
    // callers must filter it.
    Parameter* modulation = getParameter(idModulation);
    if (modulation == nullptr) return v;
    const double low = modulation->getUserMin();
    const double high = modulation->getUserMax();
    if (low > v) v = low;
    if (v > high) v = high;
    return v;
}

// Without always, a value equal to the last one written is dropped, so a steady 0.5 is posted once
// and not every block. Triggers and events pass always, because a repeat is meant as a new write.
// NaN is never posted.
void ParameterModulator::hand(double v, bool always) {
    if (!(v == v) || (!always && v == lastWritten)) return;
    lastWritten = v;
    handOver.post(idModulation, v);
}

void ParameterModulator::stepBlock(double* out) {
    if (sampleInputs.empty()) return;
    const uint32_t n = portBlockSize;
    const double* in = sampleInput(0);
    if (!trigger) {
        double m = 0.0;
        // The block is represented by its highest signed sample, not its loudest: -0.8 and -0.2
        // give -0.2.
        vdsp::vDSP_maxvD(in, 1, &m, n);
        m = clamped(m);
        // The passthrough carries the raw input, not the clamped value.
        if (out != nullptr) std::memcpy(out, in, n * sizeof(double));
        hand(m, false);
        return;
    }
    if (sampleInputs.size() < 2) return;
    const double* triggers = sampleInput(1);
    bool triggered = false;
    double latched = 0.0;
    // Truncation makes a trigger of every value from 1.0 up to just below 2.0: 1.7 counts, 0.99
    // and 2.0 do not. Later triggers overwrite earlier ones, so the last in the block decides the
    // value.
    for (uint32_t k = 0; k < n; ++k)
        if (std::trunc(triggers[k]) == 1.0) {
            triggered = true;
            latched = in[k];
        }
    if (out != nullptr) std::memcpy(out, in, n * sizeof(double));
    if (triggered) hand(clamped(latched), true);
}

void ParameterModulator::stepEvents(std::vector<DiscreteEvent>* out) {
    if (discreteInputs.empty()) return;
    const std::vector<DiscreteEvent>& events = discreteInputs[0];
    // Equal values in a row within a block are one write; the first value of a block is a write
    // even when the block before ended on it.
    double last = noValue;
    for (const DiscreteEvent& event : events) {
        // A full list drops the event from the output only; the event still modulates below.
        // Events of other kinds are passed on but write nothing.
        if (out != nullptr && out->size() < out->capacity()) out->push_back(event);
        if (event.kind != 0) continue;
        // Clamping comes before the comparison, so 2.0 followed by 3.0 under an upper bound of 1
        // is a single write. Within the range, 0.3, 0.3, 0.5, 0.3 makes three writes.
        const double v = clamped(event.value);
        if (v != last && v == v) {
            last = v;
            hand(v, true);
        }
        // Kept for addLinkTarget(). The number stands alone, with no other data published along
        // with it, so relaxed order is enough.
        lastReceived.store(v, std::memory_order_relaxed);
    }
}

void ParameterModulator::addLinkTarget(int32_t id, Parameter* target) {
    // The base call links the target first. Events may be far apart, so the last received value is
    // then set again and an update fired, instead of leaving the new target to wait for the next
    // event. noValue marks that no event has arrived yet.
    ModulatorBase::addLinkTarget(id, target);
    if (!discreteForm) return;
    const double received = lastReceived.load(std::memory_order_relaxed);
    Parameter* modulation = getParameter(idModulation);
    if (received == noValue || modulation == nullptr) return;
    setParameterValue(modulation, received);
    fireParameterUpdate(modulation, true);
}

// ---------------------------------------------------------------------------------------------
// Relative kind

// One input (samples or events), passed on in the passthrough forms.
// 0 "Relative Modulation"  0 .. 1: it only anchors the links
ParameterModulatorRelative::ParameterModulatorRelative(uint32_t passthroughCount, int discrete)
    : ModulatorBase(passthroughCount, discrete) {
    if (discreteForm)
        typeId = passthrough ? "com.quorel.discrete.ParameterModulatorRelative1"
                             : "com.quorel.discrete.ParameterModulatorRelative";
    else
        typeId = passthrough ? "com.quorel.ParameterModulatorRelative1" : "com.quorel.ParameterModulatorRelative";
    typeName = passthrough ? "Parameter Modulator Passthrough (rel)" : "Parameter Modulator (rel)";
    NamedObject::setName(typeName);
    if (!discreteForm) {
        numSampleIn = 1;
        numSampleOut = passthrough ? 1 : 0;
    }
    flags &= ~(flagRandomizeParameters | flagPresets);
    uiKind = uiNone;
    auto* relative = new Parameter(this, idRelativeModulation, translate("Relative Modulation"), controlSlider, true,
                                   0.0, 0.0, 1.0, 0.01, "", 3, Parameter::curveLinear, "");
    parameters.emplace(idRelativeModulation, relative);
    // Needed because this kind posts step counts through postSteps() instead of values.
    handOver.enableSteps();
}

ParameterModulatorRelative::~ParameterModulatorRelative() = default;

// Fractions are not carried over: two calls with 0.6 give no step at all. A count of zero is not
// posted.
void ParameterModulatorRelative::push(double value) {
    const int32_t n = stepsOf(value);
    if (n != 0) handOver.postSteps(idRelativeModulation, n);
}

void ParameterModulatorRelative::stepBlock(double* out) {
    if (sampleInputs.empty()) return;
    const uint32_t n = portBlockSize;
    const double* in = sampleInput(0);
    double largest = 0.0;
    double magnitude = 0.0;
    // Finds the sample of largest magnitude and keeps its sign: 1, -3, 2 gives -3. The strict
    // comparison lets the first of equal magnitudes win, so 2, -2 gives 2, and NaN is never
    // picked.
    for (uint32_t k = 0; k < n; ++k)
        if (std::fabs(in[k]) > magnitude) {
            magnitude = std::fabs(in[k]);
            largest = in[k];
        }
    if (out != nullptr) std::memcpy(out, in, n * sizeof(double));
    // Nothing is remembered between blocks, so an input held at 1.0 steps by one in every block.
    push(largest);
}

void ParameterModulatorRelative::stepEvents(std::vector<DiscreteEvent>* out) {
    if (discreteInputs.empty()) return;
    // Unlike the absolute kind, equal events are not merged: 1, 1, -1 posts three separate steps.
    for (const DiscreteEvent& event : discreteInputs[0]) {
        if (out != nullptr && out->size() < out->capacity()) out->push_back(event);
        if (event.kind == 0) push(event.value);
    }
}

}  // namespace quorel
