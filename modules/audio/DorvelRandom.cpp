/*
 * Turns a frequency into a whole number of samples per value and counts samples until the next
 * draw is due. process() and processDiscrete() either write white noise straight from
 * randomValue() or let takePeriod() update the period and step() produce the sample. The counter
 * and ramp state carry over from call to call, and the noise branch leaves them untouched.
 */
#include "modules/audio/DorvelRandom.h"

#include <cmath>

#include "base/SharedRandom.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/audio/shared/ModuleParameters.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Ports.h"

namespace quorel {

namespace {

// The counter must be able to pass the period: very low frequencies hold for at most this long.
constexpr int32_t longestPeriod = 2147483646;

inline double randomValue() { return sharedRandom() * 9.313225750491594e-10 - 1.0; }

}  // namespace

DorvelRandom::DorvelRandom() {
    typeId = "com.quorel.Random";
    typeName = "Random";
    NamedObject::setName("Random");
    numSampleIn = 2;
    numSampleOut = 1;
    flags |= flagValueSignal;
    parameters.emplace(idInterpolate, makeCheckBox(this, idInterpolate, "Interpolate between values", false));
}

DorvelRandom::~DorvelRandom() = default;

void DorvelRandom::nameChannels() {
    if (inputPorts.size() < 2) return;
    const double sampleRate = dspInfo != nullptr ? dspInfo->sampleRate : 0.0;
    inputPorts[0].name = translate("Frequency Input (Hz)") + frequencyRangeSuffix(sampleRate);
    inputPorts[1].name = translate("Amplitude Input [0, 1]");
}

void DorvelRandom::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != idInterpolate && id != -1) return;
    bool on = boolOf(getParameter(idInterpolate), interpolate.load(std::memory_order_relaxed));
    interpolate.store(on, std::memory_order_relaxed);
}

void DorvelRandom::stop() {
    clearChannels(true, portAllKinds);
    currentValue = 0.0;
    nextValue = 0.0;
    counter = 1;
    period = 0;
    // No frequency passed to takePeriod() equals -1, so the first one after a stop always computes
    // the period.
    lastFrequency = -1.0;
}

// frequency: positive and a number.
void DorvelRandom::takePeriod(double frequency) {
    if (frequency == lastFrequency) return;
    const double samples = dspInfo->sampleRate / frequency;
    // The limit is applied before the cast, since converting a double beyond the int32_t range is
    // undefined. The fraction is dropped: 44100 / 1000 gives 44 samples. A frequency above the
    // sample rate gives 0, which makes step() draw at every sample.
    period = samples >= longestPeriod ? longestPeriod : static_cast<int32_t>(samples);
    lastFrequency = frequency;
}

double DorvelRandom::step(double amplitude, bool ramps) {
    // With a period of 4 the counter runs 1, 2, 3, 4 and a new value is drawn when it reaches 5,
    // so each value lasts four samples.
    if (counter > period) {
        if (ramps) {
            currentValue = nextValue;
            nextValue = randomValue();
            // This must come before the counter is reset. At a steady period of 4 the counter is 5
            // here, and the four outputs lie at 1/5 to 4/5 of the way to nextValue.
            slope = (nextValue - currentValue) / counter;
        } else {
            currentValue = randomValue();
        }
        counter = 1;
    }
    const double out = ramps ? (slope * counter + currentValue) * amplitude : currentValue * amplitude;
    ++counter;
    return out;
}

void DorvelRandom::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.empty() || dspInfo == nullptr) return;
    const double* frequency = sampleInput(0);
    const double* amplitude = sampleInput(1);
    double* out = sampleOutput(0);
    const double sampleRate = dspInfo->sampleRate;
    const double first = frequency[0];
    // The first sample decides between noise and stepping for the whole block. The comparison of
    // first with itself catches NaN.
    if (first == 0.0 || first != first || std::fabs(first) >= sampleRate) {
        for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = randomValue() * amplitude[i];
        return;
    }
    const bool ramps = interpolate.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < portBlockSize; ++i) {
        const double a = frequency[i];
        // Within a block, a zero or NaN frequency keeps the period in force; the sign is ignored.
        if (a != 0.0 && a == a) takePeriod(std::fabs(a));
        out[i] = step(amplitude[i], ramps);
    }
}

void DorvelRandom::processDiscrete() {
    if (sampleInputValues.size() < 2 || sampleOutputValues.empty() || dspInfo == nullptr) return;
    const double f = sampleInputValues[0];
    const double amplitude = sampleInputValues[1];
    if (f == 0.0 || f != f || std::fabs(f) >= dspInfo->sampleRate) {
        sampleOutputValues[0] = randomValue() * amplitude;
        return;
    }
    if (f > 0.0) takePeriod(f);
    sampleOutputValues[0] = step(amplitude, interpolate.load(std::memory_order_relaxed));
}

}  // namespace quorel
