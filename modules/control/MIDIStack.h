#pragma once
// A stack of MIDI events: a push trigger stores the block's events at that sample, a pop
// trigger sends the front event at the pop's sample, first-in-first-out or last-in-first-out;
// a pop that leaves the stack empty is reported on a trigger output. Events that are not
// pushed are dropped.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"
#include "core/MIDIEvent.h"
#include "modules/control/shared/StackStorage.h"

namespace quorel {

class MIDIStack : public Dorvel {
public:
    MIDIStack();
    ~MIDIStack() override;

    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    bool init(DorvelContext* instance, DSPInfo* settings) override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    bool isLIFO() const { return lifo.load(std::memory_order_relaxed); }
    size_t storedItems() const { return stack.size(); }

private:
    void reserveEvents();

    std::atomic<bool> lifo{false};
    stacks::StackStorage<MIDIEvent> stack;  // the audio thread's only
};

}  // namespace quorel
