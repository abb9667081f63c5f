#pragma once
// Keeps the latest stretch of its inputs in a ring for a waveform view and passes them through
// unchanged. The plain family records continuously; the gated family records while "Capture
// Gate" is exactly 1.0, from the ring's start at each new gate, and can be cleared by a trigger.
//
// Threads: process (audio) only try-locks "WVM" and passes the block through unrecorded when it
// is busy; every allocation, resize and clear happens on the main thread under that lock.

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/Mutex.h"
#include "core/Dorvel.h"
#include "core/GuiIdleListener.h"
#include "core/NonGuiIdleListener.h"
#include "media/AudioDataProvider.h"

namespace quorel {

class WaveViewer : public Dorvel, public NonGuiIdleListener, public GuiIdleListener {
public:
    static constexpr int32_t idSize = 0;

    explicit WaveViewer(unsigned channels = 1, bool gated = false);
    ~WaveViewer() override;

    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void onNonGuiIdle() override;
    void onGuiIdle(double elapsedMilliseconds) override;

    // What the waveform view reads; null before initialisation.
    AudioDataProvider* getProvider() { return provider.get(); }
    uint32_t getRingLength() const { return ringLength; }
    uint32_t getCapacity() const { return capacity; }
    uint32_t getWriteIndex() const { return writeIndex; }
    double getAllocatedSize() const { return allocatedSize; }
    // Channel c of the ring in ring order, null when there is no ring.
    const double* channelData(uint32_t c) const { return ring != nullptr && c < channels ? ring + size_t(c) * capacity : nullptr; }
    bool isDataChanged() const { return dataChanged.load(std::memory_order_relaxed); }
    bool isClearRequested() const { return clearRequested.load(std::memory_order_relaxed); }
    bool isResizeRequested() const { return resizeRequested.load(std::memory_order_relaxed); }
    MutexOLD& ringLock() { return lock; }

private:
    class InnerProvider : public AudioDataProvider {
    public:
        explicit InnerProvider(WaveViewer& owner) : viewer(owner) {}
        uint32_t getNumFrames() override { return viewer.ringLength; }
        uint32_t getNumChannels() override { return viewer.channels; }
        const double* getChannelData(uint32_t channel) override { return viewer.channelData(channel); }

    private:
        WaveViewer& viewer;
    };

    void applySize();
    void freeRing();
    void notifyViews();
    void lockPatiently();
    void passThrough();
    void recordGated();
    void recordPlain();

    unsigned channels = 1;
    bool gated = false;
    double* ring = nullptr;  // channels x capacity frames, channel c from frame c x capacity
    uint32_t capacity = 0;
    uint32_t ringLength = 0;  // frames in use, never above capacity
    double allocatedSize = 0.0;
    uint32_t writeIndex = 0;
    std::atomic<bool> resizeRequested{false};
    std::atomic<bool> dataChanged{false};
    std::atomic<bool> clearRequested{false};
    bool lastGate = false;
    double guiTime = 0.0;
    std::unique_ptr<InnerProvider> provider;
    MutexOLD lock{"WVM"};
    bool listening = false;
};

}  // namespace quorel
