#pragma once
// A fractional delay (set in samples by the second input) read with four-point Hermite
// interpolation, followed by a first-order allpass whose coefficient comes from the fraction.
//
// The delay line has a fixed size, made off the audio thread, so an audio-rate delay input
// never allocates: delays are bounded to maxDelay samples (a little under three seconds at
// 44.1 kHz, twice what the port advertises).

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/Dorvel.h"

namespace quorel {

class AllpassFilter2 : public Dorvel {
public:
    static constexpr uint32_t lineSize = 131072;  // a power of two
    static constexpr uint32_t lineMask = lineSize - 1;
    // The longest interpolated delay: its four taps, up to k + 2 samples back, stay inside the
    // line without reaching the sample just written.
    static constexpr double maxDelay = lineSize - 3;

    AllpassFilter2();

    void nameChannels() override;
    void process() override;
    void start() override;
    void stop() override;
    void processDiscrete() override;
    void initialize() override;

    bool hasLine() const { return line != nullptr; }
    // Between stop and start the filter is silent; the line itself stays allocated.
    bool isStopped() const { return stopped.load(std::memory_order_relaxed); }

private:
    // Main thread: a zeroed line when there is none.
    void makeLine();
    // One sample; fused selects the operand order of the single-sample step.
    double step(double x, double delayInput, bool fused);

    std::unique_ptr<double[]> line;
    // The engine stops its modules even when the audio driver did not confirm that its callback
    // ended, so stop only silences the filter: freeing the line there could pull it from under
    // a block still running. start zeroes it.
    std::atomic<bool> stopped{false};
    uint32_t writeIndex = lineMask;
    double y1 = 0.0;
    double h1 = 0.0;
};

}  // namespace quorel
