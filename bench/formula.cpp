// Cost of the function module per evaluation: one block through process() for the plain audio
// form (block evaluation over single-precision staging), the plain form with a formula that is
// evaluated sample by sample ("round"), the recursive audio form, and the discrete form with
// one event on each input at every sample offset. Block sizes 64 and 512.
// Counter per_evaluation: time per computed value.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/DSPInfo.h"
#include "core/DiscreteEvent.h"
#include "core/Parameter.h"
#include "modules/control/DorvelFunction.h"

namespace {

using namespace quorel;

class BenchFunction : public DorvelFunction {
public:
    using DorvelFunction::DorvelFunction;
    void feed() {
        for (size_t i = 0; i < 3; ++i) {
            blocks[i].resize(portBlockSize);
            for (uint32_t k = 0; k < portBlockSize; ++k) blocks[i][k] = 0.001 * (k + 1) * (i + 1);
            if (i < sampleInputs.size()) sampleInputs[i] = blocks[i].data();
        }
    }
    void fillEvents() {
        for (size_t i = 0; i < discreteInputs.size(); ++i) {
            discreteInputs[i].clear();
            for (uint32_t k = 0; k < portBlockSize; ++k)
                discreteInputs[i].push_back(DiscreteEvent::makeValue(k, 0.001 * (k + 1) * (i + 1)));
        }
    }
    void runEvents() {
        for (auto& list : discreteOutputs) list.clear();
        process();
    }

private:
    std::vector<double> blocks[3];
};

void runFunction(benchmark::State& state, int variant, const char* formula) {
    const int64_t blockSize = state.range(0);
    DSPInfo settings(44100, static_cast<int32_t>(blockSize), 512, 2, 0, false);
    auto module = std::make_unique<BenchFunction>(variant);
    module->setParameterValue(module->getParameter(DorvelFunction::idFormula), std::string(formula));
    // No engine instance: the formula compiles at once.
    if (!module->init(nullptr, &settings) || !module->isValid()) {
        state.SkipWithError("no formula library or the formula does not compile");
        return;
    }
    const bool events = module->isDiscreteForm();
    if (events)
        module->fillEvents();
    else
        module->feed();
    for (auto _ : state) {
        if (events)
            module->runEvents();
        else
            module->process();
        benchmark::ClobberMemory();
    }
    state.counters["per_evaluation"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(blockSize),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlainBlock(benchmark::State& state) { runFunction(state, DorvelFunction::variantPlain, "x+y+z"); }
void BM_PlainBlockSine(benchmark::State& state) {
    runFunction(state, DorvelFunction::variantPlain, "sin(x)*y+z");
}
void BM_PlainPerSample(benchmark::State& state) {
    runFunction(state, DorvelFunction::variantPlain, "round(x*100)+y+z");
}
void BM_Recursive(benchmark::State& state) {
    runFunction(state, DorvelFunction::variantRecursive, "x+prevR(1)*0.5");
}
void BM_Discrete(benchmark::State& state) { runFunction(state, DorvelFunction::variantDiscrete, "x+y+z"); }

BENCHMARK(BM_PlainBlock)->Arg(64)->Arg(512);
BENCHMARK(BM_PlainBlockSine)->Arg(64)->Arg(512);
BENCHMARK(BM_PlainPerSample)->Arg(64)->Arg(512);
BENCHMARK(BM_Recursive)->Arg(64)->Arg(512);
BENCHMARK(BM_Discrete)->Arg(64)->Arg(512);

}  // namespace
