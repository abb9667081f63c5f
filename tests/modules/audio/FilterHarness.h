#pragma once
// Running filter modules at a chosen rate and block size, feeding whole signals through them
// block by block or sample by sample, and reading frequency responses of biquad coefficients.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "core/Dorvel.h"
#include "core/Parameter.h"
#include "engine/DSPInfo.h"
#include "tests/modules/LogicHarness.h"

namespace quorel::test::filters {

using logic::Opened;

// The settings and the recording instance one test's modules run in.
struct Rig {
    explicit Rig(int32_t rate = 44100, int32_t block = 64) : settings(rate, block, 512, 2, 0, false) {}

    template <class M, class... A>
    std::unique_ptr<Opened<M>> make(A... arguments) {
        auto module = std::make_unique<Opened<M>>(arguments...);
        module->setContext(&context);
        EXPECT_TRUE(module->init(&context, &settings));
        return module;
    }

    FakeContext context;
    DSPInfo settings;
};

// A parameter edit as the generic panel makes it: the value, then the module is told.
inline void edit(Dorvel& module, int32_t id, double value) {
    Parameter* parameter = module.getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    module.setParameterValue(parameter, value);
    module.parameterChanged(id, parameter);
}

// Marks sample input `port` as having one cable (the module then reads it).
inline void connect(Dorvel& module, uint32_t port) { module.channelConnectionOperation(portInput, port, 0); }

// Runs whole signals through the block form: input i of the module reads inputs[i] (a single value
// stands for a constant signal; signals beyond the module's inputs are left out); returns output
// `output` over the length of inputs[0].
template <class M>
std::vector<double> runBlocks(Opened<M>& module, const std::vector<std::vector<double>>& inputs, uint32_t output = 0) {
    const uint32_t block = module.getDSPInfo()->blockSize;
    const size_t length = inputs[0].size();
    std::vector<double> result;
    for (size_t start = 0; start < length; start += block) {
        for (uint32_t i = 0; i < inputs.size() && i < module.getPortCount(portInput, portSample); ++i) {
            std::vector<double> part(block, inputs[i].size() == 1 ? inputs[i][0] : 0.0);
            if (inputs[i].size() > 1)
                for (uint32_t k = 0; k < block && start + k < inputs[i].size(); ++k) part[k] = inputs[i][start + k];
            module.feed(i, part);
        }
        module.process();
        const auto out = module.out(output, block);
        result.insert(result.end(), out.begin(), out.end());
    }
    result.resize(length);
    return result;
}

// The same through the one-sample form.
template <class M>
std::vector<double> runSamples(Opened<M>& module, const std::vector<std::vector<double>>& inputs, uint32_t output = 0) {
    std::vector<double> result;
    for (size_t n = 0; n < inputs[0].size(); ++n) {
        for (uint32_t i = 0; i < inputs.size() && i < module.getPortCount(portInput, portSample); ++i)
            module.inValue(i) = inputs[i].size() == 1 ? inputs[i][0] : inputs[i][n];
        module.processDiscrete();
        result.push_back(module.outValue(output));
    }
    return result;
}

inline std::vector<double> impulse(size_t length) {
    std::vector<double> x(length, 0.0);
    if (length > 0) x[0] = 1.0;
    return x;
}

inline std::vector<double> sine(size_t length, double frequency, double rate) {
    std::vector<double> x(length);
    for (size_t n = 0; n < length; ++n) x[n] = std::sin(6.283185307179586 * frequency * static_cast<double>(n) / rate);
    return x;
}

// |H| of b0 + b1 z^-1 + b2 z^-2 over 1 + a1 z^-1 + a2 z^-2 at the frequency.
inline double magnitude(double b0, double b1, double b2, double a1, double a2, double frequency, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -6.283185307179586 * frequency / rate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

}  // namespace quorel::test::filters
