#pragma once
// The MIDI delays: every event of the input leaves the output later, in time order. The MIDI
// Delay delays by "Delay time" in milliseconds, the MIDI Delay Basic by the value of its sample
// input at each event's own offset (in samples), the MIDI Synced Delay by "Delay time" in
// quarter notes at the tempo of its sync source, and ends the notes it started when that
// source's transport stops.
//
// Storage is made with the module: each queue holds queueCapacity events; an event that finds
// it full is dropped and counted, for the idle side to log. Threads: the delay setting reaches
// the audio thread as an atomic; everything else is the audio thread's.

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/Dorvel.h"
#include "core/MIDINoteMonitor.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

// The queue in samples that the MIDI Delay and the MIDI Delay Basic share.
class MIDISampleDelayBase : public Dorvel {
public:
    static constexpr size_t queueCapacity = 4096;

    void initialize() override;
    void start() override { queue.clear(); }
    size_t pendingCount() const { return queue.size(); }

protected:
    explicit MIDISampleDelayBase(const char* what);
    // One block; delayOf gives the delay in samples of each input event.
    template <class DelayOf>
    void runQueue(DelayOf delayOf);

    std::vector<MIDIEvent> queue;  // ascending offsets from the current block's start
    IdleHandOver announcer;
};

class MIDIDelay : public MIDISampleDelayBase {
public:
    static constexpr int32_t idDelay = 0;

    MIDIDelay();
    void dspInfoChanged() override { updateDelay(); }
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    int32_t getDelaySamples() const { return delaySamples.load(); }

private:
    void updateDelay();
    std::atomic<int32_t> delaySamples{0};
};

class MIDIBasicDelay : public MIDISampleDelayBase {
public:
    MIDIBasicDelay();
    void nameChannels() override;
    void process() override;
};

class MIDISyncedDelay : public Dorvel {
public:
    static constexpr int32_t idDelay = 0;
    static constexpr size_t queueCapacity = 4096;

    MIDISyncedDelay();
    void initialize() override;
    void process() override;
    void start() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    double getClock() const { return clock; }
    size_t pendingCount() const { return queue.size(); }

private:
    struct Entry {
        double time;  // quarter notes on the module's clock
        MIDIEvent event;
    };

    std::atomic<double> delay{0.0};
    std::vector<Entry> queue;  // by time, equal times in arrival order
    double clock = 0.0;
    MIDINoteMonitor held{1};
    IdleHandOver announcer;
};

}  // namespace quorel
