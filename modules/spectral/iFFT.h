#pragma once
// Turns pairs of frequency and magnitude frames back into sound. Each bin keeps a phase of its
// own, advanced by the bin's frequency at every frame, so frames that were changed still give a
// continuous signal; the synthesised frames are windowed and overlap-added. Follows the same
// alignment to the sample clock as the FFT module.

#include <cstdint>

#include "modules/spectral/shared/TransformModule.h"

namespace quorel {

class iFFT : public TransformModule {
public:
    iFFT();
    ~iFFT() override;

    void process() override;
    void clockTick(int64_t cycleId, int32_t phase) override;
    void channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) override;

private:
    void clearState() override;
    bool allocateBuffers() override;
    void freeBuffers() override;
    void writeSilence() override;
    void consumeFrame(const float* frequencies, const float* magnitudes);

    double* packed = nullptr;       // the inverse transform's input
    double* phases = nullptr;       // fftSize / 2 running phases, radians, never wrapped
    double* accumulator = nullptr;  // 2 x fftSize, overlap-add; only the lower half is written
    float* frequencyCopy = nullptr; // fftSize floats, the lower half used
    float* magnitudeCopy = nullptr;
    double* ring = nullptr;         // fftSize samples ready for output
    double* timeFrame = nullptr;    // the inverse transform's output
    uint32_t readIndex = 0;
    uint32_t writePosition = 0;
    int32_t frameCount = 0;
    bool frameDue = false;
};

}  // namespace quorel
