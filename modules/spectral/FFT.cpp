/*
 * Slides incoming samples through a frame, transforms it once per hop and writes magnitudes and
 * phase-derived frequencies to the two outputs. clockTick opens a run at cycle positions divisible
 * by the FFT size; process then fills the frame and calls produceFrame each time it is full. A run
 * lasts as many frames as the overlap, so the tick has to come before the process call that starts
 * it. Samples and previous phases carry over from run to run until clearState wipes them.
 */
#include "modules/spectral/FFT.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/DSPInfo.h"
#include "platform/fft/FFTReal.h"

namespace quorel {

// Ports: sample input 1; frequency output 1, magnitude output 1.
// Parameters: 0 "Window Type" (default "Hanning"), 1 "Reset".
FFT::FFT() {
    typeId = "com.quorel.FFT";
    typeName = "FFT";
    NamedObject::setName("FFT");
    numSampleIn = 1;
    numFreqOut = 1;
    numMagOut = 1;
}

// Freed here because a virtual call from the base destructor would no longer reach this override.
FFT::~FFT() { freeBuffers(); }

bool FFT::allocateBuffers() {
    inputFrame = FFTReal::allocateArray(fftSize);
    windowedFrame = FFTReal::allocateArray(fftSize);
    spectrum = FFTReal::allocateArray(fftSize);
    previousPhase = FFTReal::allocateArray(fftSize / 2);
    return inputFrame && windowedFrame && spectrum && previousPhase;
}

void FFT::freeBuffers() {
    for (double** buffer : {&inputFrame, &windowedFrame, &spectrum, &previousPhase}) {
        FFTReal::freeArray(*buffer);
        *buffer = nullptr;
    }
}

void FFT::clearState() {
    // The null tests let this run while no buffers are allocated.
    if (inputFrame) std::memset(inputFrame, 0, fftSize * sizeof(double));
    if (previousPhase) std::memset(previousPhase, 0, fftSize / 2 * sizeof(double));
    aligned = false;
    running = false;
    writeIndex = 0;
    frameCount = 0;
}

void FFT::writeSilence() {
    if (!buffersReady) return;
    for (uint32_t f = 0; f < portFrames; ++f) {
        std::memset(magnitudeOutputFrames(0)[f], 0, portBins * sizeof(float));
        std::memset(frequencyOutputFrames(0)[f], 0, portBins * sizeof(float));
    }
}

void FFT::channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) {
    Dorvel::channelConnectionChanged(direction, channelId, change);
    if (change != 1) return;
    if (direction == portInput) {
        // The kept samples and phases belong to the old input, so collecting stops until the next
        // aligned tick.
        clearState();
        return;
    }
    // The analysis goes on while the other output still has a cable.
    const uint32_t other = channelId == 0 ? 1 : 0;
    if (other < outputPorts.size() && outputPorts[other].connectionCount > 0) return;
    clearState();
}

void FFT::clockTick(int64_t cycleId, int32_t phase) {
    (void)phase;
    if (!tickMayAlign(cycleId)) return;
    // With an FFT size of 1024 and blocks of 256, cycles 0 and 1024 start a run while 256, 512 and
    // 768 do not.
    if (aligned || static_cast<uint64_t>(cycleId) % fftSize != 0) return;
    aligned = true;
    running = true;
    writeIndex = 0;
    frameCount = 0;
}

void FFT::produceFrame(uint32_t slot) {
    const float* window = currentWindow();
    for (uint32_t n = 0; n < fftSize; ++n) windowedFrame[n] = static_cast<double>(window[n]) * inputFrame[n];
    transform->forward(windowedFrame, spectrum, work);

    const uint32_t half = fftSize / 2;
    const double pi = std::numbers::pi;
    const double scale = 2.0 / fftSize;
    // Phase that a sinusoid centred on bin 1 gains in one hop, pi/2 at overlap 4; bin k gains k
    // times as much.
    const double expectedAdvance = 2.0 * pi * hop / fftSize;
    const double toHz = dspInfo->sampleRate / fftSize;
    const double overlapOverTwoPi = overlap / (2.0 * pi);
    // Slots past the block's frames are never written: consumers read portFrames of them.
    float* magnitudes = slot < portFrames ? magnitudeOutputFrames(0)[slot] : nullptr;
    float* frequencies = slot < portFrames ? frequencyOutputFrames(0)[slot] : nullptr;
    const uint32_t written = std::min(half, portBins);
    for (uint32_t k = 0; k < half; ++k) {
        const double re = spectrum[k];
        const double im = spectrum[k + half];
        const double magnitude = scale * std::sqrt(re * re + im * im);
        const double phase = std::atan2(-im, re);
        double d = phase - previousPhase[k] - k * expectedAdvance;
        // Stored even when the slot is not output, so the next difference still spans exactly one
        // hop.
        previousPhase[k] = phase;
        // Nearest in the current rounding mode, an odd count moved away from zero: d ends up
        // between -1.5 pi and 1.5 pi. A deviation that is no number stays one.
        if (std::isfinite(d)) {
            long wraps = std::lrint(d * (1.0 / pi));
            if (wraps % 2 != 0) wraps += wraps > 0 ? 1 : -1;
            d -= static_cast<double>(wraps) * pi;
        }
        // Turns the deviation per hop into a distance in bins. At 48000 Hz, size 1024 and overlap
        // 4, d = pi/4 in bin 10 is half a bin: 10.5 * 46.875 = 492.1875 Hz.
        const double frequency = (d * overlapOverTwoPi + k) * toHz;
        if (magnitudes != nullptr && k < written) {
            magnitudes[k] = static_cast<float>(magnitude);
            frequencies[k] = static_cast<float>(frequency);
        }
    }
}

void FFT::process() {
    markProcessed();
    if (!isReady()) {
        writeSilence();
        return;
    }
    if (!aligned && !running) return;
    const uint32_t keep = fftSize - hop;
    // The tick leaves 0 here. Collecting resumes behind the kept samples: with size 1024 and hop
    // 256 it starts at 768 and needs 256 new samples.
    if (writeIndex == 0) writeIndex = keep;
    const double* input = sampleInput(0);
    uint32_t slot = 0;
    for (uint32_t i = 0; i < portBlockSize; ++i) {
        inputFrame[writeIndex++] = input[i];
        if (writeIndex < fftSize) continue;
        produceFrame(slot++);
        // Read only on entry to process, so a block longer than one run still finishes its frames
        // in this loop.
        if (++frameCount >= static_cast<int32_t>(overlap)) running = false;
        // Source and destination overlap whenever keep exceeds hop, hence memmove.
        std::memmove(inputFrame, inputFrame + hop, keep * sizeof(double));
        writeIndex = keep;
    }
    // Cleared each block, because clockTick ignores new start positions while it is set.
    aligned = false;
}

}  // namespace quorel
