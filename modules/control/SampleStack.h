#pragma once
// A stack of sample values: a push trigger stores the value input's sample, a pop trigger puts
// the front item on the value output, first-in-first-out or last-in-first-out; a pop that
// leaves the stack empty is reported on a trigger output. Also runs one sample at a time.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"
#include "modules/control/shared/StackStorage.h"

namespace quorel {

class SampleStack : public Dorvel {
public:
    SampleStack();
    ~SampleStack() override;

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    bool init(DorvelContext* instance, DSPInfo* settings) override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    bool isLIFO() const { return lifo.load(std::memory_order_relaxed); }
    size_t storedItems() const { return stack.size(); }
    stacks::StackStorage<double>& storage() { return stack; }

private:
    void step(double value, double pop, double push, double& out, double& emptied);

    std::atomic<bool> lifo{false};
    stacks::StackStorage<double> stack;  // the audio thread's only
};

}  // namespace quorel
