#pragma once
// A bank of N numbers (8, 16, 32, 64 or 96), one parameter each, on audio-rate outputs: in the
// plain form each number is a constant output of its own; in the indexed form the input,
// truncated toward zero, picks the number for each sample (0 outside 0 .. N - 1).
//
// Threads: the numbers are atomics the parameter side writes whole; a block may see some
// values before and some after a change.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/Dorvel.h"

namespace quorel {

class VariablesMulti : public Dorvel {
public:
    VariablesMulti(unsigned count = 8, bool indexed = false);
    ~VariablesMulti() override;

    void nameChannels() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;
    void processDiscrete() override;

    uint32_t valueCount() const { return count; }
    bool isIndexed() const { return indexed; }
    double valueAt(uint32_t k) const { return values[k].load(std::memory_order_relaxed); }

private:
    double pick(double index) const;

    uint32_t count = 8;
    bool indexed = false;
    std::unique_ptr<std::atomic<double>[]> values;
};

}  // namespace quorel
