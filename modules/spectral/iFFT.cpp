/*
 * Resynthesises sound from frequency and magnitude frames with a running phase per bin, an inverse
 * FFT and overlap-add. clockTick only raises flags and rewinds positions; process then passes the
 * due frames to consumeFrame, which adds hop finished samples per frame to the ring, and
 * afterwards copies the ring to the output. That order matters because a block may play samples
 * finished in the same call. Phases and the accumulator carry over between frames until clearState
 * zeroes them.
 */
#include "modules/spectral/iFFT.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "core/DSPInfo.h"
#include "platform/fft/FFTReal.h"

namespace quorel {

// Ports: frequency input 1, magnitude input 1; sample output 1.
// Parameters: 0 "Window Type" (default "Hanning"), 1 "Reset".
iFFT::iFFT() {
    typeId = "com.quorel.iFFT";
    typeName = "iFFT";
    NamedObject::setName("iFFT");
    numFreqIn = 1;
    numMagIn = 1;
    numSampleOut = 1;
}

iFFT::~iFFT() { freeBuffers(); }

// Returns false if one allocation fails; the buffers that did succeed stay set and are left to
// freeBuffers.
bool iFFT::allocateBuffers() {
    packed = FFTReal::allocateArray(fftSize);
    phases = FFTReal::allocateArray(fftSize / 2);
    accumulator = FFTReal::allocateArray(2 * static_cast<size_t>(fftSize));
    ring = FFTReal::allocateArray(fftSize);
    timeFrame = FFTReal::allocateArray(fftSize);
    frequencyCopy = static_cast<float*>(std::calloc(fftSize, sizeof(float)));
    magnitudeCopy = static_cast<float*>(std::calloc(fftSize, sizeof(float)));
    return packed && phases && accumulator && ring && timeFrame && frequencyCopy && magnitudeCopy;
}

// The two groups come from different allocators, so each goes back to its own. The pointers are
// nulled because clearState tests them.
void iFFT::freeBuffers() {
    for (double** buffer : {&packed, &phases, &accumulator, &ring, &timeFrame}) {
        FFTReal::freeArray(*buffer);
        *buffer = nullptr;
    }
    for (float** buffer : {&frequencyCopy, &magnitudeCopy}) {
        std::free(*buffer);
        *buffer = nullptr;
    }
}

// Sizes come from the current fftSize, so a buffer that is set must have been allocated for that
// size. With running false, hop ticks are ignored until the next tick on a multiple of fftSize.
void iFFT::clearState() {
    if (phases) std::memset(phases, 0, fftSize / 2 * sizeof(double));
    if (accumulator) std::memset(accumulator, 0, 2 * static_cast<size_t>(fftSize) * sizeof(double));
    if (ring) std::memset(ring, 0, fftSize * sizeof(double));
    if (timeFrame) std::memset(timeFrame, 0, fftSize * sizeof(double));
    running = false;
    aligned = false;
    frameDue = false;
    readIndex = 0;
    writePosition = 0;
    frameCount = 0;
}

void iFFT::writeSilence() {
    if (buffersReady && !m_sampleOut.empty()) std::memset(sampleOutput(0), 0, portBlockSize * sizeof(double));
}

void iFFT::channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) {
    Dorvel::channelConnectionChanged(direction, channelId, change);
    if (change != 1) return;
    if (direction == portOutput) {
        clearState();
        return;
    }
    // Input 0 is the frequency port, input 1 the magnitude port: synthesis goes on while the
    // other one still has a cable.
    const uint32_t other = channelId == 0 ? 1 : 0;
    if (other < inputPorts.size() && inputPorts[other].connectionCount > 0) return;
    clearState();
}

void iFFT::clockTick(int64_t cycleId, int32_t phase) {
    (void)phase;
    if (!tickMayAlign(cycleId)) return;
    const uint64_t pos = static_cast<uint64_t>(cycleId);
    // With fftSize 1024 and hop 256, cycle 2048 restarts the ring from its beginning, while cycle
    // 2304 only marks another frame as due.
    if (pos % fftSize == 0) {
        aligned = true;
        running = true;
        frameDue = true;
        frameCount = 0;
        readIndex = 0;
        writePosition = 0;
    } else if (pos % hop == 0 && running) {
        frameDue = true;
    }
}

void iFFT::consumeFrame(const float* frequencies, const float* magnitudes) {
    const uint32_t half = fftSize / 2;
    // Frames may have more or fewer bins than the transform: extra ones are dropped, and those
    // lacking stay at zero and so are silent.
    const uint32_t copied = std::min(half, portBins);
    std::memset(frequencyCopy, 0, half * sizeof(float));
    std::memset(magnitudeCopy, 0, half * sizeof(float));
    std::memcpy(frequencyCopy, frequencies, copied * sizeof(float));
    std::memcpy(magnitudeCopy, magnitudes, copied * sizeof(float));
    // Bin 0 carries the Nyquist pairing and keeps its magnitude whatever its frequency.
    for (uint32_t k = 1; k < half; ++k)
        if (frequencyCopy[k] == 0.0f || !std::isfinite(frequencyCopy[k])) magnitudeCopy[k] = 0.0f;
    ++frameCount;

    const double pi = std::numbers::pi;
    const double sampleRate = dspInfo->sampleRate;
    const double expectedAdvance = 2.0 * pi * hop / fftSize;
    const double binWidth = sampleRate / fftSize;
    // With hop = fftSize / overlap the two terms add up to 2 pi x frequency x hop / sampleRate,
    // the phase a sine gains in one hop. For fftSize 1024, hop 256 and 48000 Hz, 46.875 Hz in bin
    // 1 has no deviation and advances by pi / 2.
    const double deviationScale = (fftSize / sampleRate) * (2.0 * pi / overlap);
    const float size = static_cast<float>(fftSize);
    for (uint32_t k = 0; k < half; ++k) {
        // A frequency that is no number (or infinite) would leave the phase so for good and the
        // output with it; such a bin is silent and keeps its phase.
        if (std::isfinite(frequencyCopy[k]))
            phases[k] = phases[k] + k * expectedAdvance + (frequencyCopy[k] - k * binWidth) * deviationScale;
        const double amplitude = size * magnitudeCopy[k];
        packed[k] = amplitude * std::cos(phases[k]);
        // Cosine parts fill the lower half, negated sine parts the upper one; bin 0's sine term
        // lands at index half.
        packed[half + k] = -(amplitude * std::sin(phases[k]));
    }
    transform->inverse(packed, timeFrame, work);
    const double inverseSize = 1.0 / fftSize;
    for (uint32_t n = 0; n < fftSize; ++n) timeFrame[n] *= inverseSize;

    const float* window = currentWindow();
    const double gain = static_cast<float>(2.0 / overlap);
    for (uint32_t n = 0; n < fftSize; ++n) accumulator[n] = accumulator[n] + gain * timeFrame[n] * window[n];
    // The ring holds fftSize samples; with overlap frames of hop samples between two aligned
    // starts the write position never passes its end.
    const uint32_t room = writePosition < fftSize ? std::min(hop, fftSize - writePosition) : 0;
    std::memcpy(ring + writePosition, accumulator, room * sizeof(double));
    writePosition += hop;
    // The accumulator's upper half stays zero, so the shift brings hop zeros in behind the
    // remaining tail, ready for the next frame to be added.
    std::memmove(accumulator, accumulator + hop, fftSize * sizeof(double));
    // After overlap frames the ring is full, for instance 4 x 256 = 1024 samples, and writing
    // starts over.
    if (frameCount == static_cast<int32_t>(overlap)) {
        writePosition = 0;
        frameCount = 0;
    }
}

void iFFT::process() {
    markProcessed();
    if (!isReady()) {
        writeSilence();
        return;
    }
    if ((aligned || running) && frameDue) {
        const float* const* frequencies = frequencyInputFrames(0);
        const float* const* magnitudes = magnitudeInputFrames(0);
        for (uint32_t i = 0; i < portFrames; ++i) consumeFrame(frequencies[i], magnitudes[i]);
    }
    frameDue = false;
    aligned = false;

    double* out = sampleOutput(0);
    if (readIndex >= fftSize) readIndex = 0;
    for (uint32_t i = 0; i < portBlockSize; ++i) {
        const uint32_t at = readIndex >= fftSize ? 0 : readIndex;
        out[i] = ring[at];
        readIndex = at + 1;
    }
}

}  // namespace quorel
