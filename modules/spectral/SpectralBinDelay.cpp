/*
 * Stores incoming magnitude and frequency frames in two rings and reads every bin back at its own
 * distance. initialize sizes and allocates the rings, setDelay turns milliseconds into a frame
 * count per bin, and process writes a frame and reads the delayed bins in the same pass. Parameter
 * changes and process meet only in the per-bin counts, which are relaxed atomics. ringFrames is
 * set last and stays 0 after a failed allocation, which makes process return at once.
 */
#include "modules/spectral/SpectralBinDelay.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/PluginLog.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"

namespace quorel {

// Ports: frequency input 1, magnitude input 1; frequency output 1, magnitude output 1.
SpectralBinDelay::SpectralBinDelay(bool powerOfTwo)
    : SpectralUsingGraph(1, 1, 1, maximumDelayMs), powerOfTwoRing(powerOfTwo) {
    typeId = powerOfTwo ? "com.quorel.SpectralBinDelay2" : "com.quorel.SpectralBinDelay";
    typeName = powerOfTwo ? "Bin Delay" : "Bin Delay (wrong)";
    NamedObject::setName(typeName);
    numFreqIn = 1;
    numMagIn = 1;
    numFreqOut = 1;
    numMagOut = 1;
}

SpectralBinDelay::~SpectralBinDelay() = default;

void SpectralBinDelay::releaseRings() {
    binDelayFrames.reset();
    magnitudeRing.reset();
    frequencyRing.reset();
    ringFrames = 0;
    ringMask = 0;
}

void SpectralBinDelay::initialize() {
    SpectralUsingGraph::initialize();
    if (dspInfo == nullptr || numBins <= 0 || dspInfo->blockSize == 0) return;
    // The spectral frames of five seconds.
    double frames = std::ceil(dspInfo->sampleRate / static_cast<double>(dspInfo->blockSize) * 5.0 *
                              static_cast<double>(dspInfo->framesPerBlock));
    // A result that is no number, below 1 or too large falls back to one frame. The upper limit
    // also keeps the doubling below from overflowing 32 bits.
    uint32_t n = frames >= 1.0 && frames < 1e9 ? static_cast<uint32_t>(frames) : 1;
    if (powerOfTwoRing) {
        uint32_t power = 1;
        while (power < n) power <<= 1;
        n = power;
    }
    // Spreads the 5000 ms range over the ring after rounding. At 44100 Hz, blocks of 512 and one
    // frame per block, 430.7 becomes 431 and then 512 frames, so 0.1024 frames per ms.
    framesPerMs = static_cast<float>(n) * 0.0002f;
    showBins("Delay for ");
    const size_t bins = static_cast<size_t>(numBins);
    binDelayFrames.reset(new (std::nothrow) std::atomic<float>[bins]);
    magnitudeRing.reset(static_cast<float*>(std::calloc(static_cast<size_t>(n) * bins, sizeof(float))));
    frequencyRing.reset(static_cast<float*>(std::calloc(static_cast<size_t>(n) * bins, sizeof(float))));
    if (!binDelayFrames || !magnitudeRing || !frequencyRing) {
        logError() << "SpectralBinDelay: no memory for " << n << " frames of " << numBins << " bins";
        releaseRings();
        return;
    }
    // Until setDelay runs, each bin reads the slot just written and passes straight through.
    for (size_t i = 0; i < bins; ++i) binDelayFrames[i].store(0.0f, std::memory_order_relaxed);
    ringFrames = n;
    ringMask = n - 1;
    writePosition = static_cast<int64_t>(n) - 1;
}

// The graph is mapped onto the new bins and every delay follows the new frame count.
void SpectralBinDelay::dspInfoChanged() {
    SpectralUsingGraph::dspInfoChanged();
    hideBins();
    // Has to precede initialize, whose early return would otherwise leave rings of the old layout
    // in use.
    releaseRings();
    initialize();
    postLoad();
}

void SpectralBinDelay::setDelay(int32_t bin, float ms) {
    // Changes that arrive before the array exists are dropped here; the -1 pass of
    // parameterChanged can set all delays later.
    if (!binDelayFrames || bin < 0 || bin >= numBins) return;
    // Held inside the parameter's range: a layout or a link may carry any number.
    const float held = std::isfinite(ms) ? std::clamp(ms, 0.0f, maximumDelayMs) : 0.0f;
    // The fraction is kept here and cut off in process: at 0.1024 frames per ms, 10 ms is stored
    // as 1.024 and read as 1 frame.
    binDelayFrames[static_cast<size_t>(bin)].store(framesPerMs * held, std::memory_order_relaxed);
}

void SpectralBinDelay::parameterChanged(int32_t id, Parameter* parameter) {
    SpectralUsingGraph::parameterChanged(id, parameter);
    if (id >= 0 && id < numBins && parameter != nullptr) {
        float ms = 0.0f;
        parameter->getValue(ms);
        setDelay(id, ms);
    } else if (id == -1) {
        // An id of -1 stands for all parameters at once, so every delay is taken again from the
        // graph values.
        for (int32_t bin = 0; bin < numBins; ++bin) setDelay(bin, getBinValue(bin));
    }
}

void SpectralBinDelay::setBinValue(int32_t index, float value) {
    value = std::max(value, 0.0f);
    SpectralUsingGraph::setBinValue(index, value);
    // Bins without a parameter (transforms above the offered sizes) are set here alone.
    if (binParameter(index) == nullptr) setDelay(index, value);
}

void SpectralBinDelay::start() {
    ringMask = ringFrames > 0 ? ringFrames - 1 : 0;
    // Only the position is rewound; the frames already in the rings stay.
    writePosition = static_cast<int64_t>(ringMask);
}

void SpectralBinDelay::process() {
    if (!buffersReady || portFrames == 0 || ringFrames == 0) return;
    const uint32_t n = std::min<uint32_t>(portBins, static_cast<uint32_t>(numBins));
    // Ring rows are numBins wide even if the port carries fewer bins, so the stride must not
    // follow n.
    const size_t stride = static_cast<size_t>(numBins);
    const uint32_t m = ringMask;
    // Five seconds, a full ring, wraps onto the slot just written: the longest delay is one frame
    // short of the ring. The legacy variant keeps its reading.
    const uint32_t longest = powerOfTwoRing ? ringFrames - 1 : UINT32_MAX;
    int64_t w = writePosition;
    float* magnitudes = magnitudeRing.get();
    float* frequencies = frequencyRing.get();
    for (uint32_t f = 0; f < portFrames; ++f) {
        // Masking with ringFrames - 1 can never give more than that value, so the row stays inside
        // the ring in both variants.
        const size_t slot = static_cast<size_t>(static_cast<uint64_t>(w) & m) * stride;
        const float* magnitudeIn = magnitudeInputFrames(0)[f];
        const float* frequencyIn = frequencyInputFrames(0)[f];
        float* magnitudeOut = magnitudeOutputFrames(0)[f];
        float* frequencyOut = frequencyOutputFrames(0)[f];
        for (uint32_t j = 0; j < n; ++j) {
            magnitudes[slot + j] = magnitudeIn[j];
            frequencies[slot + j] = frequencyIn[j];
            // Loaded anew for each frame, so a change takes effect from the next frame on, even
            // within a block.
            const uint32_t d = std::min(static_cast<uint32_t>(binDelayFrames[j].load(std::memory_order_relaxed)), longest);
            // Writing moves downwards, so older frames lie above w. With 512 frames, w = 511 and d
            // = 3 read row 2, written three frames ago.
            const size_t read = static_cast<size_t>((static_cast<uint32_t>(w) + d) & m) * stride + j;
            magnitudeOut[j] = magnitudes[read];
            frequencyOut[j] = frequencies[read];
        }
        // Below 0 the unsigned value has all bits set, so the mask brings the position back to the
        // top row.
        w = static_cast<int64_t>(static_cast<uint64_t>(w - 1) & m);
    }
    writePosition = w;
}

}  // namespace quorel
