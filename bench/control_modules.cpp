// Per-block cost of the clip, counter, constant and sample stack at audio rate, at block sizes
// 64 and 512. Inputs are the module's own blocks: a ramp through the clip's bounds, an interval
// of 1 for the counter, and a push and a pop at every sample for the stack (its size stays
// steady). The constant is measured while its value is steady, its usual state.
// Counter samples_per_second: samples processed per second.
// BinaryOperatorVoices: 200 audio-form binary operators on their own inputs, at "*", "+" and "-"
// (the argument: the operator index), through the type's lane kernel against process() one after
// another, in alternating rounds of one block (bench::kernelAgainstProcess).
// BM_SteadyConstants: 200 steady constants per block at block 64, far apart as a patch's are,
// through their lane kernel (argument 1) or each one's process() one after another (0), with the
// caches emptied between blocks (outside the measure); counter per_module: time per constant.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/BenchContext.h"
#include "modules/control/BinaryOperator.h"
#include "modules/control/Clip.h"
#include "modules/control/Constant.h"
#include "modules/control/Counter.h"
#include "modules/control/SampleStack.h"

namespace {

using namespace quorel;

using bench::Fed;
using bench::Rig;

template <class M>
void run(benchmark::State& state, void (*prepare)(Fed<M>&, uint32_t)) {
    const auto n = static_cast<uint32_t>(state.range(0));
    Rig rig(static_cast<int32_t>(n));
    Fed<M> module;
    module.setContext(&rig.context);
    if (!module.init(&rig.context, &rig.settings)) {
        state.SkipWithError("init failed");
        return;
    }
    prepare(module, n);
    for (auto _ : state) {
        module.process();
        benchmark::ClobberMemory();
    }
    state.counters["samples_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate);
}

void BM_Clip(benchmark::State& state) {
    run<Clip>(state, [](Fed<Clip>& module, uint32_t n) {
        std::vector<double> ramp(n);
        for (uint32_t i = 0; i < n; ++i) ramp[i] = -2.0 + 4.0 * i / n;
        module.feed(0, ramp);
    });
}

void BM_Counter(benchmark::State& state) {
    run<Counter>(state, [](Fed<Counter>& module, uint32_t n) {
        module.feed(0, std::vector<double>(n, 1.0));
        module.feed(1, std::vector<double>(n, 0.0));
    });
}

void BM_ConstantSteady(benchmark::State& state) {
    run<Constant>(state, [](Fed<Constant>& module, uint32_t) { module.process(); });
}

void BM_SteadyConstants(benchmark::State& state) {
    constexpr size_t count = 200;
    Rig rig(64);
    std::vector<std::unique_ptr<Constant>> constants;
    std::vector<std::vector<char>> between;  // other memory between the modules, as in a patch
    std::vector<Dorvel*> members;
    for (size_t i = 0; i < count; ++i) {
        constants.push_back(std::make_unique<Constant>());
        between.emplace_back(3000, static_cast<char>(i));
        constants.back()->setContext(&rig.context);
        constants.back()->init(&rig.context, &rig.settings);
        constants.back()->process();
        members.push_back(constants.back().get());
    }
    std::vector<char> other(2 << 20, 1);
    const bool kernel = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t k = 0; k < other.size(); k += 64) other[k] = static_cast<char>(other[k] + 1);
        state.ResumeTiming();
        if (kernel)
            Constant::processLanes(members.data(), count);
        else
            for (Dorvel* m : members) m->process();
        benchmark::ClobberMemory();
    }
    state.SetLabel(kernel ? "kernel" : "process");
    state.counters["per_module"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SampleStackPushAndPop(benchmark::State& state) {
    run<SampleStack>(state, [](Fed<SampleStack>& module, uint32_t n) {
        module.feed(0, std::vector<double>(n, 0.5));
        module.feed(1, std::vector<double>(n, 1.0));
        module.feed(2, std::vector<double>(n, 1.0));
    });
}

void BM_BinaryOperatorVoicesKernelVsProcess(benchmark::State& state) {
    Rig rig;
    std::vector<std::unique_ptr<Fed<BinaryOperator>>> operators;
    std::vector<Dorvel*> members;
    for (int i = 0; i < 200; ++i) {
        auto module = std::make_unique<Fed<BinaryOperator>>(0);
        module->init(&rig.context, &rig.settings);
        bench::edit(*module, BinaryOperator::idOperator, static_cast<double>(state.range(0)));
        std::vector<double> u(64), v(64);
        for (size_t k = 0; k < u.size(); ++k) {
            u[k] = std::sin(0.05 * static_cast<double>(k + i));
            v[k] = 0.5 + 0.25 * std::cos(0.001 * static_cast<double>(k));
        }
        module->feed(0, u);
        module->feed(1, v);
        members.push_back(module.get());
        operators.push_back(std::move(module));
    }
    bench::kernelAgainstProcess(state, &BinaryOperator::processLanes, members, 1);
}

BENCHMARK(BM_Clip)->Arg(64)->Arg(512);
BENCHMARK(BM_Counter)->Arg(64)->Arg(512);
BENCHMARK(BM_ConstantSteady)->Arg(64)->Arg(512);
BENCHMARK(BM_SteadyConstants)->Arg(0)->Arg(1)->Iterations(20000);
BENCHMARK(BM_SampleStackPushAndPop)->Arg(64)->Arg(512);
BENCHMARK(BM_BinaryOperatorVoicesKernelVsProcess)->Arg(2)->Arg(0)->Arg(1);

}  // namespace
