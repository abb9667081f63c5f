#pragma once
// Filter runs: an input of one value stands for a constant signal, a longer one is silent past
// its end, and inputs beyond the module's are left out.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/modules/ModuleHarness.h"

namespace quorel::test::filters {

using namespace harness;

// Marks sample input `port` as having one cable (the module then reads it).
inline void connect(Dorvel& module, uint32_t port) { module.channelConnectionOperation(portInput, port, 0); }

inline double filterInput(const std::vector<Signal>& inputs, size_t k, size_t n) {
    const Signal& s = inputs[k];
    if (s.size() == 1) return s[0];
    return n < s.size() ? s[n] : 0.0;
}

template <class M>
size_t fedInputs(Opened<M>& module, const std::vector<Signal>& inputs) {
    return std::min<size_t>(inputs.size(), module.getPortCount(portInput, portSample));
}

// Runs whole signals through the block form; returns output `output` over the length of inputs[0].
template <class M>
Signal runBlocks(Opened<M>& module, const std::vector<Signal>& inputs, uint32_t output = 0) {
    return runThroughBlocks(module, fedInputs(module, inputs), inputs[0].size(), output + 1,
                            [&](size_t k, size_t n) { return filterInput(inputs, k, n); })[output];
}

// The same through the one-sample form.
template <class M>
Signal runSamples(Opened<M>& module, const std::vector<Signal>& inputs, uint32_t output = 0) {
    return runThroughSamples(module, fedInputs(module, inputs), inputs[0].size(), output + 1,
                             [&](size_t k, size_t n) { return filterInput(inputs, k, n); })[output];
}

}  // namespace quorel::test::filters
