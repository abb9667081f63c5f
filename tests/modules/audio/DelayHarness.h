#pragma once
// Runs audio modules over whole signals, block by block, with the test's own input blocks.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Parameter.h"
#include "engine/DSPInfo.h"
#include "tests/modules/LogicHarness.h"

namespace quorel::test::delays {

using Signal = std::vector<double>;

// Feeds every input its signal (missing samples read 0) and returns each output's signal.
template <class M>
std::vector<Signal> runBlocks(logic::Opened<M>& module, const std::vector<Signal>& inputs, size_t length,
                              uint32_t outputs) {
    const size_t block = module.getDSPInfo()->blockSize;
    std::vector<Signal> result(outputs);
    for (size_t start = 0; start < length; start += block) {
        for (uint32_t i = 0; i < inputs.size(); ++i) {
            Signal piece(block, 0.0);
            for (size_t j = 0; j < block && start + j < inputs[i].size(); ++j) piece[j] = inputs[i][start + j];
            module.feed(i, piece);
        }
        module.process();
        for (uint32_t k = 0; k < outputs; ++k) {
            const Signal out = module.out(k, block);
            result[k].insert(result[k].end(), out.begin(), out.end());
        }
    }
    for (Signal& s : result) s.resize(length);
    return result;
}

// A module running at another rate or block size than the bench's.
struct Rate {
    FakeContext context;
    DSPInfo settings;
    explicit Rate(int32_t sampleRate, int32_t block = static_cast<int32_t>(logic::blockLength))
        : settings(sampleRate, block, 512, 2, 0, false) {}
    template <class M, class... A>
    std::unique_ptr<logic::Opened<M>> make(A... arguments) {
        auto module = std::make_unique<logic::Opened<M>>(arguments...);
        module->setContext(&context);
        EXPECT_TRUE(module->init(&context, &settings));
        return module;
    }
};

// What a window, link or automation does: set the value, then tell everyone.
inline void change(Dorvel& module, int32_t id, double value) {
    Parameter* parameter = module.getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    module.setParameterValue(parameter, value);
    module.fireParameterUpdate(parameter, true);
}

inline double valueOf(Dorvel& module, int32_t id) {
    double v = 0.0;
    if (Parameter* parameter = module.getParameter(id)) parameter->getValue(v);
    return v;
}

// 1, 2, 3, ...: every sample tells how long ago it was written.
inline Signal ramp(size_t length) {
    Signal s(length);
    for (size_t i = 0; i < length; ++i) s[i] = static_cast<double>(i + 1);
    return s;
}

}  // namespace quorel::test::delays
