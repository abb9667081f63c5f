#pragma once
// Running generator and waveshaper modules block by block and sample by sample, with cables
// stood in for by connection counts, and small signal measurements.

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "core/Parameter.h"
#include "tests/modules/LogicHarness.h"

namespace quorel::test::generators {

using logic::Bench;
using logic::blockLength;
using logic::Opened;

// A module whose port connection counts the test sets by hand.
template <class M>
class Wired : public M {
public:
    using M::M;
    void plugInput(uint32_t port, bool on = true) { this->inputPorts[port].connectionCount = on ? 1 : 0; }
    void plugOutput(uint32_t port, bool on = true) { this->outputPorts[port].connectionCount = on ? 1 : 0; }
};

// What a window or a link does: set the value, then tell everyone including the module.
template <class V>
void change(Dorvel& module, int32_t id, V value) {
    Parameter* parameter = module.getParameter(id);
    ASSERT_NE(parameter, nullptr) << "parameter " << id;
    module.setParameterValue(parameter, value);
    module.fireParameterUpdate(parameter, true);
}

// Runs whole blocks with the inputs held at constants; returns output `port` over all blocks.
template <class M>
std::vector<double> runBlocks(M& module, const std::vector<double>& constants, size_t blocks, uint32_t port = 0) {
    std::vector<double> out;
    for (size_t b = 0; b < blocks; ++b) {
        for (uint32_t i = 0; i < constants.size(); ++i) module.feed(i, {constants[i]});
        module.process();
        const std::vector<double> block = module.out(port, blockLength);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// Runs a signal per input (all of one length, a multiple of the block) through the block form.
template <class M>
std::vector<std::vector<double>> runSignal(M& module, const std::vector<std::vector<double>>& inputs,
                                           uint32_t outputs = 1) {
    std::vector<std::vector<double>> out(outputs);
    const size_t length = inputs.empty() ? 0 : inputs[0].size();
    for (size_t start = 0; start < length; start += blockLength) {
        for (uint32_t i = 0; i < inputs.size(); ++i)
            module.feed(i, std::vector<double>(inputs[i].begin() + start, inputs[i].begin() + start + blockLength));
        module.process();
        for (uint32_t o = 0; o < outputs; ++o) {
            const std::vector<double> block = module.out(o, blockLength);
            out[o].insert(out[o].end(), block.begin(), block.end());
        }
    }
    return out;
}

// The same signals through the one-sample form.
template <class M>
std::vector<std::vector<double>> runSamples(M& module, const std::vector<std::vector<double>>& inputs,
                                            uint32_t outputs = 1) {
    std::vector<std::vector<double>> out(outputs);
    const size_t length = inputs.empty() ? 0 : inputs[0].size();
    for (size_t n = 0; n < length; ++n) {
        for (uint32_t i = 0; i < inputs.size(); ++i) module.inValue(i) = inputs[i][n];
        module.processDiscrete();
        for (uint32_t o = 0; o < outputs; ++o) out[o].push_back(module.outValue(o));
    }
    return out;
}

// |X[k]| of the plain discrete Fourier transform of x at bin k.
inline double dftMagnitude(const std::vector<double>& x, size_t k) {
    std::complex<double> sum = 0.0;
    const double w = -2.0 * 3.141592653589793 * static_cast<double>(k) / static_cast<double>(x.size());
    for (size_t n = 0; n < x.size(); ++n) sum += x[n] * std::polar(1.0, w * static_cast<double>(n));
    return std::abs(sum);
}

inline double mean(const std::vector<double>& x) {
    double sum = 0.0;
    for (double v : x) sum += v;
    return x.empty() ? 0.0 : sum / static_cast<double>(x.size());
}

inline double variance(const std::vector<double>& x) {
    const double m = mean(x);
    double sum = 0.0;
    for (double v : x) sum += (v - m) * (v - m);
    return x.empty() ? 0.0 : sum / static_cast<double>(x.size());
}

}  // namespace quorel::test::generators
