#pragma once
// The first, last, lowest, highest and average sample of every block, published as read-only
// parameters whenever they change. The passthrough form also forwards the audio and outputs
// the five values as signals, constant over each block.
//
// Threads: the audio thread computes the values and publishes the changed ones in that block,
// carried along the links as host values are (IdleHandOver); their OSC sends follow on the idle
// side.

#include <atomic>
#include <cstdint>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "modules/shared/IdleHandOver.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class AudioStats : public Dorvel, public ClockListener {
public:
    static constexpr int32_t idFirst = 0;
    static constexpr int32_t idLast = 1;
    static constexpr int32_t idMinimum = 2;
    static constexpr int32_t idMaximum = 3;
    static constexpr int32_t idAverage = 4;
    static constexpr int valueCount = 5;

    explicit AudioStats(bool passthroughForm = false);
    ~AudioStats() override;

    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void start() override;
    void resetStaticDSP() override;
    void initialize() override;
    void clockTick(int64_t cycleId, int32_t phase) override;

    bool isPassthrough() const { return passthrough; }

private:
    // Computes the five values of the input block and publishes those that changed.
    void measure(double (&values)[valueCount]);

    bool passthrough = false;
    TerminalClock clockLink;
    IdleHandOver handOver;
    std::atomic<bool> started{false};
    double published[valueCount] = {};  // audio thread
};

}  // namespace quorel
