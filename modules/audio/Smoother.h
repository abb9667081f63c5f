#pragma once
// Smooths a signal with a one-pole filter that covers 99 % of a step in "Time" milliseconds.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class Smoother : public Dorvel {
public:
    static constexpr int32_t idTime = 0;

    Smoother();

    void dspInfoChanged() override;
    void process() override;
    void stop() override;
    void processDiscrete() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    double getCoefficient() const { return coefficient.load(std::memory_order_relaxed); }
    double getState() const { return state; }

private:
    void takeTime();

    std::atomic<double> coefficient{0.0};  // set on any thread, read once per block or sample
    double state = 0.0;
};

}  // namespace quorel
