#pragma once
// Keeps a running value that every sample of "Value to Accum" changes by +, -, * or /. A reset
// input reloads it from "Start Value", and looping keeps it between two bounds by wrapping.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class Accum : public Dorvel {
public:
    static constexpr int32_t idType = 0;
    static constexpr int32_t idLoop = 1;

    enum Operation : int32_t { add, subtract, multiply, divide };

    Accum();

    void nameChannels() override;
    void process() override;
    void processDiscrete() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    double getValue() const { return accumulated; }

    // Wraps value into [low, high) by whole widths, in constant time; true when it moved.
    // Bounds in either order; equal bounds pin the value without a wrap.
    static bool wrap(double& value, double bound1, double bound2);

private:
    // One sample: returns the wrap output.
    double step(double value, double start, double reset, double lower, double upper, int32_t operation, bool loop);

    double accumulated = 0.0;
    // Set on any thread, read once per block or sample.
    std::atomic<int32_t> operation{add};
    std::atomic<bool> loop{false};
    bool firstBlock = true;
};

}  // namespace quorel
