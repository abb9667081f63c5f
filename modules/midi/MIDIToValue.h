#pragma once
// One controller, or the note numbers of note-ons, on one channel as an audio-rate value in
// [0, 1] through a one-pole smoother; "Learn" takes the controller (or notes) and the channel from
// the next note-on or control change, which then already drives the output.
//
// Threads: the settings reach the audio thread as atomics; what learning sets is published in
// the block it was learned in, along the links (its OSC sends follow on the idle side).

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

class MIDIToValue : public Dorvel {
public:
    static constexpr int32_t idController = 0;
    static constexpr int32_t idUseNotes = 1;
    static constexpr int32_t idChannel = 2;
    static constexpr int32_t idSmoothing = 3;
    static constexpr int32_t idLearn = 4;

    MIDIToValue();
    ~MIDIToValue() override;

    void initialize() override;
    void nameChannels() override;
    void dspInfoChanged() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;

    // The share of the previous output each sample keeps.
    double weight() const { return c.load(std::memory_order_relaxed); }
    IdleHandOver& handOver() { return idle; }

private:
    void updateWeight();
    void learnFrom(uint8_t kind, uint8_t status, uint8_t d1);

    std::atomic<int32_t> controller{0};
    std::atomic<int32_t> channel{0};
    std::atomic<bool> useNotes{false};
    std::atomic<bool> learn{false};
    std::atomic<bool> clearTarget{false};
    std::atomic<double> c{0.0};
    // Audio thread only.
    double y = 0.0;
    double target = 0.0;
    IdleHandOver idle;
};

}  // namespace quorel
