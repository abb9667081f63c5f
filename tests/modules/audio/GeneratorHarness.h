#pragma once
// Generator and waveshaper runs: inputs held at constants for whole blocks, or signals of one
// length through the block and the one-sample form.

#include <cstdint>
#include <vector>

#include "tests/modules/ModuleHarness.h"

namespace quorel::test::generators {

using namespace harness;

// Runs whole blocks with the inputs held at constants; returns output `port` over all blocks.
template <class M>
Signal runBlocks(Opened<M>& module, const std::vector<double>& constants, size_t blocks, uint32_t port = 0) {
    return runThroughBlocks(module, constants.size(), blocks * module.getDSPInfo()->blockSize, port + 1,
                            [&](size_t k, size_t) { return constants[k]; })[port];
}

// Runs a signal per input (all of one length, a multiple of the block) through the block form.
template <class M>
std::vector<Signal> runSignal(Opened<M>& module, const std::vector<Signal>& inputs, uint32_t outputs = 1) {
    return runThroughBlocks(module, inputs.size(), inputs.empty() ? 0 : inputs[0].size(), outputs,
                            [&](size_t k, size_t n) { return inputs[k][n]; });
}

// The same signals through the one-sample form.
template <class M>
std::vector<Signal> runSamples(Opened<M>& module, const std::vector<Signal>& inputs, uint32_t outputs = 1) {
    return runThroughSamples(module, inputs.size(), inputs.empty() ? 0 : inputs[0].size(), outputs,
                             [&](size_t k, size_t n) { return inputs[k][n]; });
}

}  // namespace quorel::test::generators
