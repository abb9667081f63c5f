/*
 * Turns frames of bin frequencies and magnitudes into samples with a wavetable oscillator per bin,
 * a window and overlap-add. clockTick() marks a hop as due on the FFT grid; the next process()
 * builds the frames, moves finished samples into outputRing and clears the mark. The sample output
 * is then read from the ring, one hop behind the writing when frames overlap. Both methods share
 * lastProcessedCycle, by which a tick notices a pause in processing and resets the state. Buffers
 * are sized only in allocate(), which initialize() and dspInfoChanged() call.
 */
#include "modules/spectral/SpectralResynthesizer.h"

#include <algorithm>
#include <cmath>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "core/SystemProbe.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

// The position in each list is the index that process() uses to pick the table or window, so the
// order must match those arrays. The window default of 3 is "Hanning".
const char* const waveTexts[] = {"Sine", "Triangular", "Saw", "Square", "Noise", "Ramp"};
const char* const windowTexts[] = {"Rectangular", "Bartlett", "Hamming", "Hanning", "Blackman"};

}  // namespace

// Ports: frequency input 1, magnitude input 1; sample output 1.
SpectralResynthesizer::SpectralResynthesizer() {
    typeId = "com.quorel.SpectralResynthesizer";
    typeName = "Spectral Resynthesizer";
    NamedObject::setName(typeName);
    numFreqIn = 1;
    numMagIn = 1;
    numSampleOut = 1;
    parameters.emplace(idWaveType, makeChoice(this, idWaveType, "Wave Type", waveTexts, 0.0));
    parameters.emplace(idWindowType, makeChoice(this, idWindowType, "Window Type", windowTexts, 3.0));
    // The tables are built at start-up, the large ones with the first module that reads them; a
    // module made without the start-up still reads them filled.
    if (!sharedTablesBuilt()) buildSharedTables();
    buildLargeWaveTables();
}

SpectralResynthesizer::~SpectralResynthesizer() { clockLink.detach(this, getContext(), dspInfo); }

void SpectralResynthesizer::allocate() {
    fftSize = dspInfo != nullptr ? dspInfo->fftSize : 0;
    const size_t n = fftSize;
    phases.assign(n / 2, 0);
    workMagnitudes.assign(n, 0.0f);
    workFrequencies.assign(n, 0.0f);
    synthFrame.assign(n, 0.0);
    // Twice the frame length, because the shift in process() reads up to hop + n. The upper half
    // is never added to and stays zero, so each shift brings in silence.
    overlapAdd.assign(2 * n, 0.0);
    outputRing.assign(n, 0.0);
    reset();
}

void SpectralResynthesizer::initialize() {
    clockLink.attach(this, getContext(), dspInfo);
    allocate();
}

void SpectralResynthesizer::resetStaticDSP() { clockLink.beforeChange(dspInfo); }

// The buffers take their new size before the clock link is set up again. Clearing
// lastProcessedCycle makes later ticks look late until process() has run once.
void SpectralResynthesizer::dspInfoChanged() {
    allocate();
    clockLink.afterChange(this, getContext(), dspInfo);
    lastProcessedCycle = 0;
}

void SpectralResynthesizer::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // A layout or automation may carry any number: the indices must stay inside the tables.
    if (id == idWaveType || id == -1)
        waveType.store(std::clamp(intOf(getParameter(idWaveType), 0), 0, waveKindCount - 1), std::memory_order_relaxed);
    if (id == idWindowType || id == -1)
        windowType.store(std::clamp(intOf(getParameter(idWindowType), 3), 0, DSPInfo::windowKindCount - 1),
                         std::memory_order_relaxed);
}

// Clears sound and positions but keeps the buffer sizes. With running false, hops are ignored
// until a tick falls on a multiple of fftSize.
void SpectralResynthesizer::reset() {
    std::fill(phases.begin(), phases.end(), 0);
    std::fill(overlapAdd.begin(), overlapAdd.end(), 0.0);
    std::fill(outputRing.begin(), outputRing.end(), 0.0);
    std::fill(synthFrame.begin(), synthFrame.end(), 0.0);
    framesSinceSync = 0;
    ringWrite = 0;
    ringRead = 0;
    running = false;
    syncedThisBlock = false;
    hopDue = false;
}

void SpectralResynthesizer::start() { reset(); }

// Only a change of 1 has an effect here. On the output side it resets at once; on the input side
// it resets only when no input port has a connection, so an input still in use plays on.
void SpectralResynthesizer::channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) {
    Dorvel::channelConnectionChanged(direction, channelId, change);
    if (change != 1) return;
    if (direction == portOutput) {
        reset();
        return;
    }
    for (const ChannelInfo& port : inputPorts)
        if (port.connectionCount > 0) return;
    reset();
}

// With fftSize 1024 and an overlap of 4 the hop is 256: cycle 2048 synchronizes and restarts the
// ring, while 2304 only marks a hop, and only if running is set. A tick more than one block after
// the last process() does neither and resets a running module.
void SpectralResynthesizer::clockTick(int64_t cycleId, int32_t) {
    if (dspInfo == nullptr || fftSize == 0) return;
    const uint32_t hop = dspInfo->fftOverlap > 0 ? fftSize / dspInfo->fftOverlap : 0;
    if (cycleId - lastProcessedCycle > static_cast<int64_t>(dspInfo->blockSize)) {
        if (running) reset();
    } else if (static_cast<uint64_t>(cycleId) % fftSize == 0) {
        syncedThisBlock = running = hopDue = true;
        framesSinceSync = 0;
        ringRead = ringWrite = 0;
    } else if (hop > 0 && static_cast<uint64_t>(cycleId) % hop == 0 && running) {
        hopDue = true;
    }
}

// Converts a frequency into steps per sample through a cycle of 65536. At 48000 Hz, 440 Hz gives
// 600.75, rounded to 601. A negative frequency wraps to run backwards: -440 gives 64935. A result
// that is not finite gives 0, which holds the phase still.
uint16_t SpectralResynthesizer::phaseIncrement(float frequency, double sampleRate) {
    const float perHz = static_cast<float>(65536.0 / sampleRate);
    const double steps = std::nearbyint(static_cast<double>(frequency) * static_cast<double>(perHz));
    if (!std::isfinite(steps)) return 0;
    double wrapped = std::fmod(steps, 65536.0);
    if (wrapped < 0.0) wrapped += 65536.0;
    return static_cast<uint16_t>(static_cast<uint32_t>(wrapped));
}

void SpectralResynthesizer::process() {
    lastProcessedCycle = getCurrentCycle();
    if (!buffersReady || dspInfo == nullptr || fftSize == 0 || outputRing.size() != fftSize) return;
    const uint32_t n = fftSize;
    const uint32_t bins = std::min<uint32_t>(portBins, n / 2);
    const uint32_t overlap = std::max<uint32_t>(1, dspInfo->fftOverlap);
    const uint32_t hop = n / overlap;
    if ((syncedThisBlock || running) && hopDue) {
        // A position of 0 here follows a sync. Reading starts in the last hop of the ring while
        // writing starts at 0, so with n 1024 and hop 256 the reader covers 768 to 1023 before it
        // reaches the new samples.
        if (ringRead == 0) ringRead = n - hop;
        const float* table = waveTables65536[waveType.load(std::memory_order_relaxed)];
        const float* window = dspInfo->windowsFloat[windowType.load(std::memory_order_relaxed)];
        for (uint32_t f = 0; f < portFrames; ++f) {
            std::fill(workMagnitudes.begin(), workMagnitudes.end(), 0.0f);
            std::fill(workFrequencies.begin(), workFrequencies.end(), 0.0f);
            std::fill(synthFrame.begin(), synthFrame.end(), 0.0);
            const float* magnitudeIn = magnitudeInputFrames(0)[f];
            const float* frequencyIn = frequencyInputFrames(0)[f];
            for (uint32_t j = 0; j < bins; ++j) {
                workMagnitudes[j] = magnitudeIn[j];
                workFrequencies[j] = frequencyIn[j];
                // A bin without a frequency repeats the oscillator below it.
                if (j > 0 && workFrequencies[j] == 0.0f) {
                    // Reads the working copy, so the repeat carries on through a run of zeros:
                    // with 440 in bin 3 and 0 in bins 4 and 5, both play 440.
                    workFrequencies[j] = workFrequencies[j - 1];
                    workMagnitudes[j] = workMagnitudes[j - 1];
                }
            }
            for (uint32_t j = 0; j < bins; ++j) {
                const float magnitude = workMagnitudes[j];
                // Written as a negation so that a NaN magnitude is skipped too; added in, it would
                // spoil the whole frame. A skipped bin keeps its phase.
                if (!(static_cast<double>(magnitude) > magnitudeThreshold)) continue;
                const uint16_t increment = phaseIncrement(workFrequencies[j], dspInfo->sampleRate);
                uint16_t phase = phases[j];
                for (uint32_t k = 0; k < n; ++k) {
                    // The 16-bit phase wraps from 65535 to 0 by itself, which keeps the table
                    // index in range without a test.
                    phase = static_cast<uint16_t>(phase + increment);
                    synthFrame[k] += static_cast<double>(magnitude * table[phase]);
                }
                phases[j] = phase;
            }
            ++framesSinceSync;
            for (uint32_t k = 0; k < n; ++k)
                overlapAdd[k] += static_cast<double>(window != nullptr ? window[k] : 1.0f) * synthFrame[k];
            if (hop > 0) {
                // A grid that lost its step restarts the ring rather than write past it.
                if (ringWrite + hop > n) ringWrite = 0;
                // The first hop of the sum is complete, since the shift below moves it out before
                // another frame is added.
                std::copy_n(overlapAdd.begin(), hop, outputRing.begin() + ringWrite);
                ringWrite += hop;
            }
            std::copy(overlapAdd.begin() + hop, overlapAdd.begin() + hop + n, overlapAdd.begin());
            if (framesSinceSync == overlap) {
                ringWrite = 0;
                framesSinceSync = 0;
            }
        }
    }
    syncedThisBlock = hopDue = false;
    double* out = sampleOutput(0);
    // This wrap must come after the test for 0 above. A position of n means the ring has been
    // played to its end; turned into 0 any earlier, it would be taken for a sync and send the
    // reader back to n - hop.
    if (ringRead >= n) ringRead = 0;
    for (uint32_t s = 0; s < portBlockSize; ++s) {
        if (ringRead >= n) ringRead = 0;
        out[s] = outputRing[ringRead++];
    }
}

}  // namespace quorel
