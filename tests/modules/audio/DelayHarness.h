#pragma once
// Delay and mixer runs: past its end an input signal is silent.

#include <cstdint>
#include <vector>

#include "tests/modules/ModuleHarness.h"

namespace quorel::test::delays {

using namespace harness;

// Feeds every input its signal (missing samples read 0) and returns each output's signal.
template <class M>
std::vector<Signal> runBlocks(Opened<M>& module, const std::vector<Signal>& inputs, size_t length, uint32_t outputs) {
    return runThroughBlocks(module, inputs.size(), length, outputs,
                            [&](size_t k, size_t n) { return n < inputs[k].size() ? inputs[k][n] : 0.0; });
}

}  // namespace quorel::test::delays
