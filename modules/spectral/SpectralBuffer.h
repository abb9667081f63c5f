#pragma once
// Records a stretch of a spectral stream into memory and plays it back as a loop. The store is a
// ring of slots, one per processed block, each holding every frame of that block; it holds
// about five seconds of analysis, and "Buffer Size" sets how many slots the loop runs over.

#include <atomic>
#include <cstdint>

#include "modules/spectral/shared/SpectralTwin.h"

namespace quorel {

class SpectralBuffer : public SpectralTwin {
public:
    static constexpr int32_t idBufferMode = 0;
    static constexpr int32_t idBufferSize = 1;
    static constexpr int32_t modeBypass = 0;
    static constexpr int32_t modeCapture = 1;
    static constexpr int32_t modePlayback = 2;

    ~SpectralBuffer() override;

    void dspInfoChanged() override;
    void process() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    int32_t getCapacity() const { return capacity; }
    int32_t getUsed() const { return used.load(std::memory_order_relaxed); }
    int32_t getPosition() const { return position; }

protected:
    explicit SpectralBuffer(SpectralKind kind);

private:
    void buildStore();
    void freeStore();
    void takeSize();
    float* slot(uint32_t frame, int32_t index) const {
        return store + (static_cast<size_t>(frame) * capacity + static_cast<size_t>(index)) * storeBins;
    }

    int32_t capacity = 0;  // 0: no store; every mode passes the input through
    uint32_t storeFrames = 0;
    uint32_t storeBins = 0;
    float* store = nullptr;  // storeFrames x capacity slots of storeBins floats, zeroed
    int32_t position = 0;
    int32_t previousMode = 3;  // no real mode: the first block starts at slot 0
    bool allocationFailureLogged = false;
    std::atomic<int32_t> mode{modeBypass};
    std::atomic<int32_t> used{0};
};

class MagnitudeBuffer : public SpectralBuffer {
public:
    MagnitudeBuffer();
};

class FrequencyBuffer : public SpectralBuffer {
public:
    FrequencyBuffer();
};

}  // namespace quorel
