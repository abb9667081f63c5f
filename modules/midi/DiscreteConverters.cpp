/*
 * Turns events into a signal, a signal into events, and event lists into gap lengths or triggers,
 * one block at a time. What has to survive a block lives in members: the held step value, the last
 * value sent, and the running gap counter with its waiting flag. Two of the modules hand their
 * input to midi::walkBlock with one callback for events and one for stretches of samples. Audio To
 * Discrete instead scans the signal itself, by a type that parameterChanged stores and process
 * loads, and emits through send.
 */
#include "modules/midi/DiscreteConverters.h"

#include <cfloat>
#include <cmath>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/midi/shared/ValueMessages.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Discrete To Audio: discrete in 1; sample out 1. No parameters, no window.
// Audio To Discrete: sample in 1; discrete out 1.
// 0 "Sampling Type"  choice of the seven types, 0
// Time Delta: discrete in 1; discrete out "Discrete Passthrough", "Time in samples between last 2 events".
// Activity: discrete in 1; discrete out "Discrete Passthrough", "Discrete Event trigger".

namespace {

const char* const samplingTypes[] = {"All Changes",
                                     "Minimum Value of Each Buffer",
                                     "Minimum Value of Each Buffer If Different",
                                     "Maximum Value of Each Buffer",
                                     "Maximum Value of Each Buffer If Different",
                                     "Average Value of Each Buffer",
                                     "Average Value of Each Buffer If Different"};

// Unlike a != b this is false when either side is NaN, so a NaN sample does not count as a change.
bool differs(double a, double b) { return a < b || a > b; }

// The input copied to output 0; false when a port is missing.
bool passThrough(const std::vector<std::vector<DiscreteEvent>>& in, std::vector<std::vector<DiscreteEvent>>& out) {
    // The size test covers output 1 as well, which lets callers write their own events there once
    // this has returned true.
    if (in.empty() || out.size() < 2) return false;
    for (const DiscreteEvent& event : in[0]) out[0].push_back(event);
    return true;
}

}  // namespace

DiscreteToAudio::DiscreteToAudio() {
    typeId = "com.quorel.discrete.DiscreteToAudio";
    typeName = "Discrete To Audio";
    NamedObject::setName("Discrete to Audio");
    numDiscreteIn = 1;
    numSampleOut = 1;
    uiKind = uiNone;
    flags &= ~(flagRandomizeParameters | flagPresets);
}

void DiscreteToAudio::process() {
    if (m_sampleOut.empty() || m_sampleOut[0] == nullptr || discreteInputs.empty()) return;
    double* out = m_sampleOut[0];
    // The event callback sets the level and the stretch callback paints it. With 0.0 held and an
    // event of 0.5 at offset 10 in a block of 64, samples 0 to 9 get 0.0 and 10 to 63 get 0.5,
    // which stays held for the next block.
    midi::walkBlock(
        discreteInputs[0], portBlockSize, [&](const DiscreteEvent& event, size_t) { held = event.value; },
        [&](uint32_t start, uint32_t length) { std::fill(out + start, out + start + length, held); });
}

AudioToDiscrete::AudioToDiscrete() : idle(*this, {}, "Audio To Discrete") {
    typeId = "com.quorel.discrete.AudioToDiscrete";
    typeName = "Audio To Discrete";
    NamedObject::setName("Audio To Discrete");
    numSampleIn = 1;
    numDiscreteOut = 1;
    parameters.emplace(idSamplingType, makeChoice(this, idSamplingType, "Sampling Type", samplingTypes));
    last = DBL_MAX;
}

AudioToDiscrete::~AudioToDiscrete() = default;

void AudioToDiscrete::initialize() { idle.listen(getContext()); }

void AudioToDiscrete::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // An id of -1 is treated as a change of this parameter too, so the value is read from the
    // parameter itself and not from the argument.
    if (id == -1 || id == idSamplingType) type.store(intOf(getParameter(idSamplingType)), std::memory_order_relaxed);
}

// DBL_MAX stands for nothing sent yet: an ordinary sample differs from it, so the first one after
// a start goes out as a change, even when it is 0.0.
void AudioToDiscrete::start() { last = DBL_MAX; }

void AudioToDiscrete::send(uint32_t offset, double value) {
    std::vector<DiscreteEvent>& out = discreteOutputs[0];
    // Pushing stays within the capacity the list already has, because growing it would allocate on
    // the audio thread. An event that finds the list full is counted for the idle side instead.
    if (out.size() < out.capacity())
        out.push_back(DiscreteEvent::makeValue(offset, value));
    else
        idle.countRefused();
}

void AudioToDiscrete::process() {
    // An unconnected input yields no events at all, even for the types that otherwise send once a
    // block.
    if (discreteOutputs.empty() || inputPorts.empty() || inputPorts[0].connectionCount <= 0) return;
    const double* in = sampleInputs.empty() ? nullptr : sampleInput(0);
    if (in == nullptr || portBlockSize == 0) return;
    // Loaded once, so a type changed during the block takes effect at the next one.
    const int32_t chosen = type.load(std::memory_order_relaxed);
    switch (chosen) {
        case allChanges:
            // Each change is sent at its own offset. With 0.5 sent last, the input 0.5, 0.7, 0.7,
            // 0.5 gives 0.7 at offset 1 and 0.5 at offset 3.
            for (uint32_t k = 0; k < portBlockSize; ++k)
                if (differs(in[k], last)) {
                    last = in[k];
                    send(k, last);
                }
            return;
        case minimum:
        case minimumIfDifferent: {
            double best = DBL_MAX;
            double chosenValue = last;
            // Samples are ranked by magnitude but sent with their sign: 0.5, -0.1, 0.3 gives -0.1.
            // The strict comparison keeps the earliest of equal magnitudes, and the event goes to
            // offset 0 wherever the sample stood.
            for (uint32_t k = 0; k < portBlockSize; ++k)
                if (std::fabs(in[k]) < best) {
                    best = std::fabs(in[k]);
                    chosenValue = in[k];
                }
            if (chosen == minimum || differs(chosenValue, last)) {
                last = chosenValue;
                send(0, last);
            }
            return;
        }
        case maximum:
        case maximumIfDifferent: {
            double best = DBL_MIN;
            double chosenValue = last;
            // Magnitude decides here too, and the sign is kept: 0.2, -0.9, 0.4 gives -0.9.
            for (uint32_t k = 0; k < portBlockSize; ++k)
                if (std::fabs(in[k]) > best) {
                    best = std::fabs(in[k]);
                    chosenValue = in[k];
                }
            if (chosen == maximum || differs(chosenValue, last)) {
                last = chosenValue;
                send(0, last);
            }
            return;
        }
        case average:
        case averageIfDifferent: {
            double sum = 0.0;
            for (uint32_t k = 0; k < portBlockSize; ++k) sum += in[k];
            // The mean is signed, so 0.5 and -0.5 cancel to 0.0. The early return on an empty
            // block keeps the divisor above zero.
            const double mean = sum / static_cast<double>(portBlockSize);
            if (chosen == average || differs(mean, last)) {
                last = mean;
                send(0, last);
            }
            return;
        }
        default: return;
    }
}

DiscreteTimeDelta::DiscreteTimeDelta() {
    typeId = "com.quorel.discrete.TimeDelta";
    typeName = "Time Delta";
    NamedObject::setName("Time Delta");
    numDiscreteIn = 1;
    numDiscreteOut = 2;
    uiKind = uiNone;
    flags &= ~(flagRandomizeParameters | flagPresets);
}

void DiscreteTimeDelta::nameChannels() {
    midi::namePort(outputPorts, portDiscrete, 0, translate("Discrete Passthrough"));
    midi::namePort(outputPorts, portDiscrete, 1, translate("Time in samples between last 2 events"));
}

void DiscreteTimeDelta::start() {
    counter = 0;
    // The first event after a start has no predecessor to measure from, so it opens a gap without
    // sending anything.
    waiting = true;
}

void DiscreteTimeDelta::stop() {
    Dorvel::stop();
    start();
}

void DiscreteTimeDelta::process() {
    if (!passThrough(discreteInputs, discreteOutputs)) return;
    midi::walkBlock(
        discreteInputs[0], portBlockSize,
        [&](const DiscreteEvent& event, size_t) {
            // An event of this kind neither closes nor opens a gap; the count runs on through it.
            if (event.kind == DiscreteEvent::noEventKind) return;
            if (waiting) {
                waiting = false;
                return;
            }
            // Events at offsets 10 and 50 of a 64-sample block send 40 at offset 50. The 14
            // samples left over stay in the counter, so an event at offset 6 of the next block
            // sends 20.
            discreteOutputs[1].push_back(DiscreteEvent::makeValue(event.sampleOffset, static_cast<double>(counter)));
            counter = 0;
        },
        [&](uint32_t, uint32_t length) {
            if (!waiting) counter += length;
        });
}

DiscreteActivity::DiscreteActivity() {
    typeId = "com.quorel.discrete.Activity";
    typeName = "Activity";
    NamedObject::setName("Activity");
    numDiscreteIn = 1;
    numDiscreteOut = 2;
    uiKind = uiNone;
    flags &= ~(flagRandomizeParameters | flagPresets);
}

void DiscreteActivity::nameChannels() {
    midi::namePort(outputPorts, portDiscrete, 0, translate("Discrete Passthrough"));
    midi::namePort(outputPorts, portDiscrete, 1, translate("Discrete Event trigger"));
}

void DiscreteActivity::process() {
    if (!passThrough(discreteInputs, discreteOutputs)) return;
    // The event kind is not tested, so an event that Time Delta skips still triggers here.
    for (const DiscreteEvent& event : discreteInputs[0])
        discreteOutputs[1].push_back(DiscreteEvent::makeValue(event.sampleOffset, 1.0));
}

}  // namespace quorel
