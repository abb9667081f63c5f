#pragma once
// Any number of MIDI events per integer index, written, read and cleared by triggers at
// audio rate; a read sends the stored events at the read's sample.

#include <cstdint>
#include <vector>

#include "modules/control/MapModule.h"
#include "modules/control/shared/MapText.h"

namespace quorel {

class MIDIMap : public MapModule {
public:
    enum Input : uint32_t {
        inReadIndex,
        inReadTrigger,
        inWriteIndex,
        inWriteTrigger,
        inClearIndex,
        inClearTrigger,
        inClearAll,
        inputCount
    };
    // Events one block can take in or send out.
    static constexpr size_t eventsPerBlock = 4096;

    MIDIMap();
    ~MIDIMap() override;

    void nameChannels() override;
    void initialize() override;
    void dspInfoChanged() override;
    void process() override;

    size_t size();

protected:
    void contentsText(std::string& out) const override;
    void takeContents(const std::string& text) override;

private:
    void reserveEvents();

    maps::NodePool pool;
    maps::MIDIEntries entries;
    std::vector<MIDIEvent> blockEvents;  // this block's input, by sample offset
    std::atomic<size_t> refused{0};
};

}  // namespace quorel
