// Framework cost of pull evaluation per module and block: a chain of 1,000 modules (each
// reading the one before it) and a fan of 1,000 sources summed into one input, at block
// sizes 32, 64 and 512. The modules do no work of their own ("Empty": process returns at
// once; "Copy": a pass-through that copies its input block), so the time is the guard, the
// cable walk, the hand-out and, for the fan, the summing of the input. Each runs twice: pulled
// through the getter (the recursive pull) and through the compiled schedule of that pull.
// Counter per_module_block: time per module per block.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchContext.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/EvaluationSchedule.h"
#include "engine/DSPInfo.h"

namespace {

using namespace quorel;

constexpr int moduleCount = 1000;

using quorel::bench::BenchContext;

class BenchModule : public Dorvel {
public:
    BenchModule(uint32_t inputs, uint32_t outputs, bool copy) : copying(copy) {
        typeId = "com.quorel.BenchModule";
        numSampleIn = inputs;
        numSampleOut = outputs;
    }
    void process() override {
        if (copying && numSampleIn > 0 && numSampleOut > 0)
            std::memcpy(m_sampleOut[0], sampleInputs[0], portBlockSize * sizeof(double));
    }

private:
    bool copying;
};

// A root group holding the patch; cables made as editing makes them.
struct Patch {
    BenchContext context;
    std::unique_ptr<DSPInfo> settings;
    std::unique_ptr<DorvelGroup> root;
    BenchModule* last = nullptr;  // the module the benchmark pulls

    explicit Patch(int64_t blockSize) : settings(std::make_unique<DSPInfo>(44100, static_cast<int32_t>(blockSize), 512, 2, 0, false)) {
        root = std::make_unique<DorvelGroup>(nullptr);
        root->init(&context, settings.get());
    }
    BenchModule* add(uint32_t inputs, uint32_t outputs, bool copy) {
        auto* module = new BenchModule(inputs, outputs, copy);
        module->init(&context, settings.get());
        root->addDorvel(module);
        return module;
    }
    bool link(Dorvel* from, Dorvel* to) { return root->linkDorvels(LinkInfo{from->getUID(), 0, to->getUID(), 0}, true); }
};

std::unique_ptr<Patch> makeChain(int64_t blockSize, bool copy) {
    auto patch = std::make_unique<Patch>(blockSize);
    BenchModule* previous = patch->add(0, 1, false);
    for (int i = 1; i < moduleCount; ++i) {
        BenchModule* next = patch->add(1, 1, copy);
        if (!patch->link(previous, next)) return nullptr;
        previous = next;
    }
    patch->last = previous;
    return patch;
}

std::unique_ptr<Patch> makeFan(int64_t blockSize) {
    auto patch = std::make_unique<Patch>(blockSize);
    BenchModule* sum = patch->add(1, 1, true);
    for (int i = 1; i < moduleCount; ++i)
        if (!patch->link(patch->add(0, 1, false), sum)) return nullptr;
    patch->last = sum;
    return patch;
}

void run(benchmark::State& state, Patch* patch, bool compiled) {
    if (patch == nullptr) {
        state.SkipWithError("patch could not be built");
        return;
    }
    const ChannelInfo* port = patch->last->getPort(portOutput, 0);
    const auto schedule = EvaluationSchedule::build({{EvaluationSchedule::Pull{patch->last, port}}});
    int64_t cycle = 0;
    const double* samples = nullptr;
    for (auto _ : state) {
        if (compiled)
            schedule->run(0, cycle, nullptr, 0, &samples);
        else
            patch->last->getSampleOutput(port, cycle, samples);
        benchmark::DoNotOptimize(samples);
        cycle += state.range(0);
    }
    // Seconds per module and block (shown with an SI prefix: "5.2n" is 5.2 ns).
    state.counters["per_module_block"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * moduleCount, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The least any evaluation does: each module's process called once, sources first, by a loop.
void BM_ProcessOnlyChainEmpty(benchmark::State& state) {
    auto patch = makeChain(state.range(0), false);
    std::vector<Dorvel*> order;
    for (Dorvel* module = patch->last; module != nullptr;) {
        order.push_back(module);
        const auto& cables = module->getCableEntries();
        module = cables.empty() ? nullptr : cables[0].source;
    }
    std::reverse(order.begin(), order.end());
    for (auto _ : state)
        for (Dorvel* module : order) module->process();
    state.counters["per_module_block"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * moduleCount, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ChainEmpty(benchmark::State& state) {
    auto patch = makeChain(state.range(0), false);
    run(state, patch.get(), false);
}

void BM_ChainCopy(benchmark::State& state) {
    auto patch = makeChain(state.range(0), true);
    run(state, patch.get(), false);
}

void BM_FanSum(benchmark::State& state) {
    auto patch = makeFan(state.range(0));
    run(state, patch.get(), false);
}

void BM_ScheduledChainEmpty(benchmark::State& state) {
    auto patch = makeChain(state.range(0), false);
    run(state, patch.get(), true);
}

void BM_ScheduledChainCopy(benchmark::State& state) {
    auto patch = makeChain(state.range(0), true);
    run(state, patch.get(), true);
}

void BM_ScheduledFanSum(benchmark::State& state) {
    auto patch = makeFan(state.range(0));
    run(state, patch.get(), true);
}

}  // namespace

BENCHMARK(BM_ProcessOnlyChainEmpty)->Arg(64);
BENCHMARK(BM_ChainEmpty)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_ScheduledChainEmpty)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_ChainCopy)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_ScheduledChainCopy)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_FanSum)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_ScheduledFanSum)->Arg(32)->Arg(64)->Arg(512);
