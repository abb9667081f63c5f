#pragma once
// Turns a sample stream into spectral frames: at every hop (FFT size / overlap samples) it
// windows the last FFT-size samples, transforms them and writes one magnitude frame (2/N |X[k]|)
// and one frequency frame (each bin's instantaneous frequency in Hz, from the change of its
// phase since the previous frame). Frames start only at block starts that are multiples of the
// FFT size, so every spectral module of an instance sees frames at the same positions.

#include <cstdint>

#include "modules/spectral/shared/TransformModule.h"

namespace quorel {

class FFT : public TransformModule {
public:
    FFT();
    ~FFT() override;

    void process() override;
    void clockTick(int64_t cycleId, int32_t phase) override;
    void channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) override;

    // Frames completed since the last aligned start (tests).
    int32_t getFrameCount() const { return frameCount; }

private:
    void clearState() override;
    bool allocateBuffers() override;
    void freeBuffers() override;
    void writeSilence() override;
    void produceFrame(uint32_t slot);

    double* inputFrame = nullptr;     // the last fftSize samples; the frame being collected
    double* windowedFrame = nullptr;  // the transform's input
    double* spectrum = nullptr;       // packed transform result
    double* previousPhase = nullptr;  // fftSize / 2 radians
    uint32_t writeIndex = 0;          // 0: collection has not started
    int32_t frameCount = 0;
};

}  // namespace quorel
