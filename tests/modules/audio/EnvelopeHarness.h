#pragma once
// Helpers for the audio module tests: parameter changes as a window makes them, and runs of
// many samples cut into engine blocks.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/Parameter.h"
#include "tests/modules/LogicHarness.h"

namespace quorel::test::envelopes {

using logic::Bench;
using logic::blockLength;
using logic::Opened;

// Sets the value, then tells everyone including the module.
template <class M>
void change(M& module, int32_t id, double value) {
    Parameter* parameter = module.getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    module.setParameterValue(parameter, value);
    module.fireParameterUpdate(parameter, true);
}

// A signal of n samples of one value, with optional single samples set.
inline std::vector<double> constant(size_t n, double value) { return std::vector<double>(n, value); }

inline std::vector<double> pulseAt(size_t n, size_t at, double value = 1.0) {
    std::vector<double> signal(n, 0.0);
    if (at < n) signal[at] = value;
    return signal;
}

// Feeds each input signal block by block (a short signal holds its last value, an absent one
// is silent) and returns every output over the whole run.
template <class M>
std::vector<std::vector<double>> run(Opened<M>& module, const std::vector<std::vector<double>>& inputs, size_t samples) {
    const size_t outputs = module.getPortCount(1, 0);
    std::vector<std::vector<double>> result(outputs);
    for (size_t start = 0; start < samples; start += blockLength) {
        for (size_t k = 0; k < inputs.size(); ++k) {
            const std::vector<double>& signal = inputs[k];
            std::vector<double> block(blockLength, signal.empty() ? 0.0 : signal.back());
            for (size_t i = 0; i < blockLength && start + i < signal.size(); ++i) block[i] = signal[start + i];
            module.feed(static_cast<uint32_t>(k), block);
        }
        module.process();
        const size_t count = std::min<size_t>(blockLength, samples - start);
        for (size_t o = 0; o < outputs; ++o) {
            const std::vector<double> block = module.out(static_cast<uint32_t>(o), count);
            result[o].insert(result[o].end(), block.begin(), block.end());
        }
    }
    return result;
}

}  // namespace quorel::test::envelopes
