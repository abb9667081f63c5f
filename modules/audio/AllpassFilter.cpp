/*
 * Runs audio through a feedback allpass whose ring wraps at the current delay, not at its full
 * length. Block and single-sample processing go through the same two steps, updating the delay and
 * then running the filter, so they share the ring, the position in it and the delay in samples.
 * The ring is built on initialization and again when the DSP info changes; without one, both paths
 * output zeros.
 */
#include "modules/audio/AllpassFilter.h"

#include <cmath>
#include <new>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/audio/shared/ModuleParameters.h"

namespace quorel {

namespace {

// Delays are read once per this many samples, keeping the integer conversion out of the loop.
constexpr uint32_t delayGroup = 8;

}  // namespace

AllpassFilter::AllpassFilter() {
    typeId = "com.quorel.AllpassFilter";
    typeName = "Allpass Filter";
    NamedObject::setName(typeName);
    numSampleIn = 2;
    numSampleOut = 1;
    flags |= flagValueSignal;
    parameters.emplace(idCoefficient,
                       audio::makeSlider(this, idCoefficient, "Allpass coefficient", 0.5, 0.0, 1.0, "%"));
}

void AllpassFilter::nameChannels() {
    if (inputPorts.size() >= 2) inputPorts[1].name = translate("delay time (ms) [0, 1000]");
}

// A ring that cannot be had leaves the filter silent.
void AllpassFilter::makeRing() {
    // Cleared first, so that each early return below leaves no ring, which both processing methods
    // test for.
    ring.reset();
    ringLength = 0;
    index = 0;
    lastDelayInput = -1.0;
    if (dspInfo == nullptr) return;
    samplesPerMs = dspInfo->samplesPerMs;
    const int32_t length = static_cast<int32_t>(dspInfo->sampleRateInt);
    // Delays go up to ringLength - 1 and a delay that truncates to zero becomes two, so three
    // slots are the least that work.
    if (length < 3) return;
    ring.reset(new (std::nothrow) double[static_cast<size_t>(length)]());
    if (ring == nullptr) {
        logError() << "AllpassFilter: no memory for a ring of " << length << " samples";
        return;
    }
    ringLength = length;
    // A lower sample rate can leave the old delay beyond the new ring, and a NaN input would keep
    // it there, so it is bounded at once.
    if (delay >= ringLength) delay = ringLength - 1;
}

void AllpassFilter::initialize() { makeRing(); }

void AllpassFilter::dspInfoChanged() { makeRing(); }

void AllpassFilter::start() {
    if (ring != nullptr)
        for (int32_t i = 0; i < ringLength; ++i) ring[i] = 0.0;
}

void AllpassFilter::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idCoefficient || id == -1) coefficient.store(rangedDoubleOf(getParameter(idCoefficient), 0.5), std::memory_order_relaxed);
}

// Below one sample becomes two, beyond the ring its last sample; no number changes nothing.
void AllpassFilter::updateDelay(double delayInput) {
    if (delayInput == lastDelayInput || std::isnan(delayInput)) return;
    // At 48 samples per millisecond, 10.01 ms gives 480.48 and so 480 samples. The range is
    // checked on the double because casting an out-of-range value to an integer is undefined.
    const double t = std::trunc(delayInput * samplesPerMs);
    if (t <= 0.0)
        delay = 2;
    else if (t >= ringLength)
        delay = ringLength - 1;
    else
        delay = static_cast<int32_t>(t);
    if (index >= delay) index = 0;
    lastDelayInput = delayInput;
}

// The slot at index holds what was stored delay samples ago, so it is read before it is
// overwritten. With delay 2, coefficient 0.5 and a single 1 followed by zeros, the output is -1,
// 0, 1, 0, 0.5.
void AllpassFilter::run(const double* in, double* out, uint32_t n) {
    const double g = coefficient.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < n; ++i) {
        if (index >= delay) index = 0;
        const double w = ring[index];
        ring[index] = w * g + in[i];
        out[i] = w - in[i];
        ++index;
    }
}

void AllpassFilter::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.empty()) return;
    double* out = sampleOutput(0);
    if (ring == nullptr) {
        for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = 0.0;
        return;
    }
    const double* in = sampleInput(0);
    const double* delayInput = sampleInput(1);
    if (portBlockSize < delayGroup) {
        updateDelay(delayInput[0]);
        run(in, out, portBlockSize);
        return;
    }
    for (uint32_t j = 0; j < portBlockSize; j += delayGroup) {
        updateDelay(delayInput[j]);
        // The last group may be short: 20 samples run as 8, 8 and 4.
        const uint32_t n = portBlockSize - j < delayGroup ? portBlockSize - j : delayGroup;
        run(in + j, out + j, n);
    }
}

void AllpassFilter::processDiscrete() {
    if (sampleInputValues.size() < 2 || sampleOutputValues.empty()) return;
    if (ring == nullptr) {
        sampleOutputValues[0] = 0.0;
        return;
    }
    updateDelay(sampleInputValues[1]);
    run(&sampleInputValues[0], &sampleOutputValues[0], 1);
}

}  // namespace quorel
