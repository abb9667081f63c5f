/*
 * Delays the input by a fractional number of samples and passes the result through a first-order
 * allpass, one sample at a time. Block and single-sample processing share the line, the write
 * position and the allpass memory. Starting provides a line and clears that memory; stopping only
 * raises a flag that makes both paths output zeros.
 */
#include "modules/audio/AllpassFilter2.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "modules/audio/shared/Interpolation.h"

namespace quorel {

AllpassFilter2::AllpassFilter2() {
    typeId = "com.quorel.AllpassFilter2";
    typeName = "Allpass Filter 2";
    NamedObject::setName(typeName);
    numSampleIn = 2;
    numSampleOut = 1;
    flags |= flagValueSignal;
}

void AllpassFilter2::nameChannels() {
    if (inputPorts.size() >= 2) inputPorts[1].name = translate("Delay Length (in samples) [0, 65535]");
}

void AllpassFilter2::makeLine() {
    if (line != nullptr) return;
    line.reset(new (std::nothrow) double[lineSize]());
    writeIndex = lineMask;
    if (line == nullptr) logError() << "AllpassFilter2: no memory for a delay line of " << lineSize << " samples";
}

void AllpassFilter2::initialize() { makeLine(); }

void AllpassFilter2::start() {
    // Only a start after a stop zeroes an existing line; a repeated start keeps its contents but
    // still clears the allpass memory below.
    if (line != nullptr && stopped.load(std::memory_order_relaxed)) {
        std::fill(line.get(), line.get() + lineSize, 0.0);
        writeIndex = lineMask;
    }
    makeLine();
    y1 = 0.0;
    h1 = 0.0;
    stopped.store(false, std::memory_order_relaxed);
}

void AllpassFilter2::stop() {
    stopped.store(true, std::memory_order_relaxed);
    Dorvel::stop();
}

double AllpassFilter2::step(double x, double delayInput, bool fused) {
    // Below one sample, or no number, reads as one; beyond the line as its longest delay.
    double e = delayInput >= 1.0 ? delayInput : 1.0;
    if (e > maxDelay) e = maxDelay;
    // The clamps come first, since casting NaN or an oversized value would be undefined. A delay
    // of 2.25 gives k = 2 and t = 0.25.
    const uint32_t k = static_cast<uint32_t>(e);
    const double t = e - k;
    // Writing moves downwards through the line, so higher indices are older and r is the sample k
    // steps back. The input must be stored before the taps are read: at k = 1 the tap at r - 1 is
    // that input.
    const uint32_t r = (writeIndex + k) & lineMask;
    line[writeIndex] = x;
    writeIndex = (writeIndex - 1) & lineMask;

    const double sm1 = line[(r - 1) & lineMask];
    const double s0 = line[r];
    const double s1 = line[(r + 1) & lineMask];
    const double s2 = line[(r + 2) & lineMask];
    const double h = interpolation::fourPointHermite(t, sm1, s0, s1, s2);

    // The coefficient follows the raw input's fraction; one that is no finite number has none.
    const double fraction = std::isfinite(delayInput) ? delayInput - std::trunc(delayInput) : 0.0;
    // Keeps q from 0.5 up to below 2 even for negative fractions, so the coefficient stays within
    // a third of zero and the feedback decays. A fraction of 0.5 gives q = 1.5 and a = -0.2; -0.75
    // gives 0.25, which becomes 1.25.
    double q = fraction + 1.0;
    if (q < 0.5) q = fraction + 2.0;
    const double a = (1.0 - q) / (1.0 + q);
    // Both forms are the same sum; only the rounding can differ.
    const double y = fused ? (h1 - a * y1) + a * h : (h1 + a * h) - a * y1;
    h1 = h;
    y1 = y;
    return y;
}

void AllpassFilter2::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.empty()) return;
    double* out = sampleOutput(0);
    if (line == nullptr || stopped.load(std::memory_order_relaxed)) {
        for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = 0.0;
        return;
    }
    const double* in = sampleInput(0);
    const double* delayInput = sampleInput(1);
    for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = step(in[i], delayInput[i], false);
}

void AllpassFilter2::processDiscrete() {
    if (sampleInputValues.size() < 2 || sampleOutputValues.empty()) return;
    sampleOutputValues[0] = line != nullptr && !stopped.load(std::memory_order_relaxed) ? step(sampleInputValues[0], sampleInputValues[1], true) : 0.0;
}

}  // namespace quorel
