#pragma once
// The fixed DSP settings a patch runs under, with every constant and read-only table that
// modules derive from them. Built whole while processing is stopped, then read without
// locks by the audio thread and the GUI; only `offline` changes afterwards.

#include <atomic>
#include <cstdint>

namespace quorel {

class Clock;
class FFTReal;

class DSPInfo {
public:
    static constexpr int windowKindCount = 5;
    // Window kinds: the index of both window sets and of the spectral modules' window choice.
    static constexpr int windowRectangular = 0;
    static constexpr int windowBartlett = 1;
    static constexpr int windowHamming = 2;
    static constexpr int windowHanning = 3;
    static constexpr int windowBlackman = 4;

    // Settings outside the accepted values are replaced, never refused. With ownFFTAndClock the
    // record carries its own clock, to which modules run under it attach their listeners.
    DSPInfo(int32_t sampleRate, int32_t blockSize, int32_t fftSize, int32_t fftOverlap, int32_t higherPrecision,
            bool ownFFTAndClock);
    virtual ~DSPInfo();
    DSPInfo(const DSPInfo&) = delete;
    DSPInfo& operator=(const DSPInfo&) = delete;

    double sampleRate = 0.0;
    uint32_t sampleRateInt = 0;
    double samplePeriod = 0.0;  // seconds per sample
    double samplesPerMs = 0.0;
    uint32_t blockSize = 0;
    uint32_t blockBytes = 0;    // one block of double samples
    double blockTime = 0.0;     // seconds per block
    double inverseBlockSize = 0.0;
    double nyquist = 0.0;
    float nyquistFloat = 0.0f;
    int32_t fadeLength = 0;     // samples of the fade when a module's mode changes
    uint32_t fftSize = 0;       // never smaller than blockSize
    uint32_t numBins = 0;
    uint32_t binFrameBytes = 0; // one spectral frame of floats
    uint32_t fftOverlap = 0;
    uint32_t framesPerBlock = 0;
    int32_t higherPrecision = 0;
    std::atomic<int32_t> offline{0};  // written by the host's thread while the record is in use

    float* binFrequencies = nullptr;    // numBins, Hz
    float* binPhaseAdvances = nullptr;  // numBins, radians per hop
    float* windowsFloat[windowKindCount] = {};    // fftSize each
    double* windowsDouble[windowKindCount] = {};  // fftSize each
    double* fadeCurve = nullptr;        // fadeLength, rising quarter sine

    // Wavetable read-position increments per hertz per sample.
    float tableStep512Float = 0.0f;
    double tableStep512 = 0.0;
    float tableStep65536Float = 0.0f;

    bool hasMMX = false;
    bool hasSSE = false;
    bool hasSSE2 = false;
    bool hasSSE3 = false;
    bool hasAVX = false;
    bool useVectorOps = false;  // never set for blocks shorter than four samples

    double* silentBlock = nullptr;  // blockSize zeros: what unconnected sample inputs read
    float* silentFrame = nullptr;   // numBins zeros: what unconnected spectral inputs read

    FFTReal* fft = nullptr;  // null: spectral modules use their engine instance's transform
    Clock* clock = nullptr;  // null: modules attach their clock listeners to the engine instance
};

static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t));

}  // namespace quorel
