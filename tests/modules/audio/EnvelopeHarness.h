#pragma once
// Envelope and follower runs: a short input signal holds its last value to the end of the run.

#include <cstdint>
#include <vector>

#include "tests/modules/ModuleHarness.h"

namespace quorel::test::envelopes {

using namespace harness;

// Feeds each input signal block by block (a short signal holds its last value, an absent one
// is silent) and returns every output over the whole run.
template <class M>
std::vector<Signal> run(Opened<M>& module, const std::vector<Signal>& inputs, size_t samples) {
    return runThroughBlocks(module, inputs.size(), samples, module.getPortCount(portOutput, portSample),
                            [&](size_t k, size_t n) {
                                const Signal& s = inputs[k];
                                return n < s.size() ? s[n] : (s.empty() ? 0.0 : s.back());
                            });
}

}  // namespace quorel::test::envelopes
