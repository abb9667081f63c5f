#pragma once
// Counts from a minimum up to a maximum and wraps, advancing once every N samples, where N comes
// from the first input; the second input resets the count to the minimum. One class, two module
// types: sample ports (a count per sample, also one sample at a time) or discrete ports (an
// event at each advance and reset).

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class Counter : public Dorvel {
public:
    static constexpr int32_t idMinValue = 0;
    static constexpr int32_t idMaxValue = 1;

    // discrete 0: the audio form; any other value: the discrete form.
    explicit Counter(int discrete = 0);
    ~Counter() override;

    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void processDiscrete() override;  // the one-sample step
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;

    bool isDiscreteForm() const { return discreteFlag != 0; }
    int32_t getCount() const { return count.load(std::memory_order_relaxed); }
    int32_t getMin() const { return minimum.load(std::memory_order_relaxed); }
    int32_t getMax() const { return maximum.load(std::memory_order_relaxed); }

private:
    double step(double intervalInput, double resetInput);
    void advance(double resetInput);
    void processEvents();
    void tick(uint32_t offset);
    void send(uint32_t offset, int32_t value);
    void reserveEvents();

    // Bounds are written on the control side, the count on both (the bounds clamp it at once).
    std::atomic<int32_t> minimum{0};
    std::atomic<int32_t> maximum{0};
    std::atomic<int32_t> count{0};
    // Audio side. The phase is wider than the interval so that it never overflows while it
    // waits for an advance.
    int64_t phase = 1;
    int32_t interval = 1;
    bool running = false;
    const int32_t discreteFlag;
};

}  // namespace quorel
