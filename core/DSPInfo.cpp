/*
 * Builds the complete DSP record in the constructor. Requested settings are first replaced by
 * accepted ones, in an order that matters: the FFT size depends on the block size, and the overlap
 * on the FFT size. Constants and tables are then derived from the settled values, not from the
 * arguments. The destructor releases the tables and the optional transform and clock.
 */
#include "core/DSPInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "base/PluginLog.h"
#include "base/ProcessorFeatures.h"
#include "core/Clock.h"
#include "platform/fft/FFTReal.h"

namespace quorel {

namespace {

constexpr int32_t acceptedSampleRates[] = {
    400,   3000,  6000,  8000,  9600,  11025, 12000,  16000,  19200,  22050,  24000,
    32000, 38400, 42336, 44056, 44100, 44144, 45937,  46080,  47952,  48000,  48048,
    50000, 64000, 88200, 96000, 128000, 176400, 192000, 352800, 384000, 705600, 768000};

constexpr int32_t defaultSampleRate = 44100;
constexpr int32_t defaultFFTSize = 512;
constexpr int32_t defaultOverlap = 2;
// 0.006 s in single precision, widened: the fade length the modules are tuned to.
constexpr double fadeSeconds = static_cast<double>(0.006f);

// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 12 & 11 is 8.
// Zero and negative values are ruled out first.
bool isPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

// Only exact matches pass. There is no search for the nearest rate, so 96001 becomes 44100, not
// 96000.
int32_t validSampleRate(int32_t rate) {
    return std::find(std::begin(acceptedSampleRates), std::end(acceptedSampleRates), rate) !=
                   std::end(acceptedSampleRates)
               ? rate
               : defaultSampleRate;
}

int32_t validBlockSize(int32_t size) {
    if (isPowerOfTwo(size) && size <= 65536) return size;  // 1, 2, 4, 8 and 16 to 65536
    logInfo() << "DSPInfo buffersize:" << size << " NOT a native size";
    // Other sizes are rounded up to a power of two between 32 and 4096: 20 gives 32 and 100 gives
    // 128. Above 4096 they drop to 4096, so 5000 shrinks although 8192 would be accepted.
    if (size > 4096) return 4096;
    if (size < 32) return 32;
    int32_t next = 32;
    while (next < size) next *= 2;
    return next;
}

int32_t validFFTSize(int32_t size) { return isPowerOfTwo(size) && size >= 32 && size <= 131072 ? size : defaultFFTSize; }

// An overlap of 1, meaning frames that don't overlap, is valid; 3 is replaced by 2.
int32_t validOverlap(int32_t overlap) { return isPowerOfTwo(overlap) && overlap <= 128 ? overlap : defaultOverlap; }

// Zeroed heap block; a failed allocation is logged and leaves the table null.
template <typename T>
T* allocateTable(size_t count, const char* name) {
    if (count == 0) return nullptr;
    // calloc pairs with the free in the destructor. Its zeroing is also the entire content of the
    // silent tables, which are not filled afterwards.
    T* table = static_cast<T*>(std::calloc(count, sizeof(T)));
    if (table == nullptr) logError() << "DSPInfo: could not allocate " << name << " of " << count << " entries";
    return table;
}

}  // namespace

DSPInfo::DSPInfo(int32_t requestedRate, int32_t requestedBlockSize, int32_t requestedFFTSize,
                 int32_t requestedOverlap, int32_t requestedHigherPrecision, bool ownFFTAndClock) {
    const int32_t rate = validSampleRate(requestedRate);
    sampleRate = rate;
    sampleRateInt = static_cast<uint32_t>(rate);

    blockSize = static_cast<uint32_t>(validBlockSize(requestedBlockSize));

    // For shorter blocks the flags keep their false initial values, whatever the processor offers.
    if (blockSize >= 4) {
        const ProcessorFeatures& features = processorFeatures();
        hasMMX = features.hasMMX;
        hasSSE = features.hasSSE;
        hasSSE2 = features.hasSSE2;
        hasSSE3 = features.hasSSE3;
        hasAVX = features.hasAVX;
        useVectorOps = features.hasAVX;
    } else {
        logInfo() << "DSPInfo buffersize is less than 4, turning off vector availability";
    }

    // A frame must hold at least one block: FFT size 512 with block size 1024 becomes 1024. Both
    // are powers of two, so the larger one is too.
    fftSize = std::max(static_cast<uint32_t>(validFFTSize(requestedFFTSize)), blockSize);

    // The transform is built for a fixed size, so this has to follow the final choice of fftSize.
    if (ownFFTAndClock) {
        fft = new FFTReal(fftSize);
        clock = new Clock();
    }

    fftOverlap = static_cast<uint32_t>(validOverlap(requestedOverlap));
    if (fftOverlap > fftSize) {
        // A hop of less than one sample could never complete a frame.
        logInfo() << "DSPInfo: FFT overlap " << fftOverlap << " is above the FFT size, lowered to " << fftSize;
        fftOverlap = fftSize;
    }
    higherPrecision = requestedHigherPrecision;

    samplePeriod = 1.0 / sampleRate;
    samplesPerMs = sampleRate * 0.001;
    blockBytes = blockSize * 8;
    blockTime = blockSize * samplePeriod;
    inverseBlockSize = 1.0 / blockSize;
    nyquist = sampleRate * 0.5;
    nyquistFloat = static_cast<float>(nyquist);
    // Rounded down: 44100 Hz gives 264.6, hence 264 samples.
    fadeLength = static_cast<int32_t>(sampleRate * fadeSeconds);
    numBins = fftSize / 2;
    binFrameBytes = numBins * 4;
    const double frames = static_cast<double>(blockSize) / static_cast<double>(fftSize) * fftOverlap;
    // At least one frame is counted even when a block is shorter than a hop: block 512, FFT 2048
    // and overlap 2 give 0.5, stored as 1.
    framesPerBlock = frames >= 1.0 ? static_cast<uint32_t>(frames) : 1;

    logInfo() << "Using SampleRate: " << sampleRate;
    logInfo() << "Using BufferSize: " << blockSize;
    logInfo() << "Using FFTSize: " << fftSize;
    logInfo() << "Using FFTOverlap: " << fftOverlap;

    // Multiplied by a frequency, this gives the step through a 512-entry table: at 44100 Hz, a 441
    // Hz tone moves 5.12 entries per sample.
    tableStep512 = 512.0 / sampleRate;
    tableStep512Float = static_cast<float>(tableStep512);
    tableStep65536Float = static_cast<float>(65536.0 / sampleRate);

    const double pi = std::numbers::pi;
    static const char* const windowNames[windowKindCount] = {"rectangular window", "Bartlett window",
                                                             "Hamming window", "Hanning window",
                                                             "Blackman window"};
    for (int kind = 0; kind < windowKindCount; ++kind) {
        windowsFloat[kind] = allocateTable<float>(fftSize, windowNames[kind]);
        windowsDouble[kind] = allocateTable<double>(fftSize, windowNames[kind]);
    }
    // Signed, so that k can run from -half to half - 1. The windows peak at index half, and their
    // right end stops one step short of mirroring the first entry.
    const int64_t half = fftSize / 2;
    for (int64_t i = 0; i < static_cast<int64_t>(fftSize); ++i) {
        const int64_t k = i - half;
        const double absK = static_cast<double>(k < 0 ? -k : k);
        double values[windowKindCount];
        values[windowRectangular] = 1.0;
        values[windowBartlett] = 1.0 - absK / static_cast<double>(half);
        values[windowHamming] = 0.54 + 0.46 * std::cos(pi * k / half);
        // Dividing by half + 1 keeps the first entry above zero: with 32 points it is about
        // 0.0085, where Bartlett starts at 0.
        values[windowHanning] = 0.5 + 0.5 * std::cos(pi * k / (half + 1));
        values[windowBlackman] = 0.42 + 0.5 * std::cos(pi * k / half) + 0.08 * std::cos(2.0 * pi * k / half);
        float floatValues[windowKindCount];
        for (int kind = 0; kind < windowKindCount; ++kind) floatValues[kind] = static_cast<float>(values[kind]);
        floatValues[windowBartlett] = 1.0f - static_cast<float>(absK) / static_cast<float>(half);
        for (int kind = 0; kind < windowKindCount; ++kind) {
            // Each table is tested by itself, so one failed allocation doesn't stop the others
            // from being filled.
            if (windowsDouble[kind]) windowsDouble[kind][i] = values[kind];
            if (windowsFloat[kind]) windowsFloat[kind][i] = floatValues[kind];
        }
    }

    fadeCurve = allocateTable<double>(static_cast<size_t>(std::max(fadeLength, 0)), "fade curve");
    // Starts at 0 and ends just below 1, since i stops at fadeLength - 1.
    if (fadeCurve)
        for (int32_t i = 0; i < fadeLength; ++i) fadeCurve[i] = std::sin(pi / 2.0 * i / fadeLength);

    binFrequencies = allocateTable<float>(numBins, "bin frequencies");
    binPhaseAdvances = allocateTable<float>(numBins, "bin phase advances");
    // Divides evenly, both being powers of two. With FFT size 512 and overlap 2 the hop is 256,
    // and bin 1 advances by pi radians per hop.
    const uint32_t hop = fftSize / fftOverlap;
    for (uint32_t i = 0; i < numBins; ++i) {
        if (binFrequencies) binFrequencies[i] = static_cast<float>(i * sampleRate / fftSize);
        if (binPhaseAdvances)
            binPhaseAdvances[i] = static_cast<float>(static_cast<double>(i) * hop * (2.0 * pi) / fftSize);
    }

    silentBlock = allocateTable<double>(blockSize, "silent block");
    silentFrame = allocateTable<float>(numBins, "silent frame");
}

// Tables that failed to allocate and an unused fft or clock are null, which free and delete both
// accept. Deleting needs the full FFTReal and Clock types, since the header only declares them.
DSPInfo::~DSPInfo() {
    std::free(binFrequencies);
    std::free(binPhaseAdvances);
    for (int kind = 0; kind < windowKindCount; ++kind) {
        std::free(windowsFloat[kind]);
        std::free(windowsDouble[kind]);
    }
    std::free(fadeCurve);
    std::free(silentBlock);
    std::free(silentFrame);
    delete fft;
    delete clock;
}

}  // namespace quorel
