#pragma once
// A stack of discrete events: a push trigger stores the events of the event input at that
// instant, a pop trigger sends the front event at the pop's instant, first-in-first-out or
// last-in-first-out; a pop that leaves the stack empty sends a trigger event.

#include <atomic>
#include <cstdint>

#include "core/DiscreteEvent.h"
#include "core/Dorvel.h"
#include "modules/control/shared/StackStorage.h"

namespace quorel {

class DiscreteStack : public Dorvel {
public:
    DiscreteStack();
    ~DiscreteStack() override;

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
    stacks::StackStorage<DiscreteEvent> stack;  // the audio thread's only
};

}  // namespace quorel
