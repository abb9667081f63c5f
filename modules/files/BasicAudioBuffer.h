#pragma once
// The Basic Audio Buffer: a mono sample memory that the patch records into and plays from, sample
// by sample, at the positions its inputs give, behind two gates; a trigger clears it.
//
// Threads: the array is reallocated and cleared on the main side (the idle notification, the
// set-up, a DSP change) under the module's mutex "DAB", taken by trying every 10 ms; the audio
// thread only tries it once per block and is silent for a block it finds busy.

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/Mutex.h"
#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"

namespace quorel {

class BasicAudioBuffer : public Dorvel, public NonGuiIdleListener {
public:
    static constexpr int32_t idSize = 0;
    static constexpr int32_t idInterpolation = 1;
    static constexpr int32_t idImmediateClear = 2;
    // Elements after the last sample: copies of the first seven, so reads past the end wrap.
    static constexpr uint32_t guard = 7;

    BasicAudioBuffer();
    ~BasicAudioBuffer() override;

    void nameChannels() override;
    void initialize() override;
    void dspInfoChanged() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;
    void onNonGuiIdle() override;

    uint32_t length() const { return n.load(std::memory_order_relaxed); }
    // Tests: element i of the array (guard elements included).
    double element(uint32_t i) const { return samples[i]; }

private:
    void applyBufferSize();
    void takeLock();

    std::unique_ptr<double[]> samples;
    std::atomic<uint32_t> n{0};
    double allocatedMs = 0.0;
    std::atomic<int32_t> interpolation{5};
    std::atomic<bool> immediateClear{false};
    std::atomic<bool> resizePending{false};
    std::atomic<bool> clearPending{false};
    MutexOLD lock{"DAB"};
    DorvelContext* idleContext = nullptr;
};

}  // namespace quorel
