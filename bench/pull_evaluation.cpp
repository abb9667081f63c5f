// Framework cost of pull evaluation per module and block: a chain of 1,000 modules (each
// reading the one before it) and a fan of 1,000 sources summed into one input, at block
// sizes 32, 64 and 512. The modules do no work of their own ("Empty": process returns at
// once; "Copy": a pass-through that copies its input block), so the time is the guard, the
// cable walk, the hand-out and, for the fan, the summing of the input. Each runs pulled through
// the getter (the recursive pull), through the compiled schedule of that pull, and as a plain
// loop doing only the modules' own work (process, the copy, the sum) over the same modules.
// "Fresh" copies mark their outputs as written whole every block, so that the schedule lets
// them work in a few blocks of its own instead of one block per module. "Gain": a source through
// 999 Gain modules at 1.0 (the chain of the Pure Data side by side, in process), against a plain
// loop scaling one block 999 times between two blocks.
// Counter per_module_block: time per module per block.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchContext.h"
#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/EvaluationSchedule.h"
#include "modules/audio/Gain.h"
#include "platform/vdsp/BlockKernels.h"

namespace {

using namespace quorel;

constexpr int moduleCount = 1000;

using quorel::bench::BenchContext;

class BenchModule : public Dorvel {
public:
    BenchModule(uint32_t inputs, uint32_t outputs, bool copy, bool fresh = false) : copying(copy) {
        typeId = "com.quorel.BenchModule";
        numSampleIn = inputs;
        numSampleOut = outputs;
        outputsRewritten = fresh;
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
    Dorvel* last = nullptr;  // the module the benchmark pulls

    explicit Patch(int64_t blockSize) : settings(std::make_unique<DSPInfo>(44100, static_cast<int32_t>(blockSize), 512, 2, 0, false)) {
        root = std::make_unique<DorvelGroup>(nullptr);
        root->init(&context, settings.get());
    }
    BenchModule* add(uint32_t inputs, uint32_t outputs, bool copy, bool fresh = false) {
        auto* module = new BenchModule(inputs, outputs, copy, fresh);
        module->init(&context, settings.get());
        root->addDorvel(module);
        return module;
    }
    bool link(Dorvel* from, Dorvel* to) { return root->linkDorvels(LinkInfo{from->getUID(), 0, to->getUID(), 0}, true); }
};

std::unique_ptr<Patch> makeChain(int64_t blockSize, bool copy, bool fresh = false) {
    auto patch = std::make_unique<Patch>(blockSize);
    BenchModule* previous = patch->add(0, 1, false);
    for (int i = 1; i < moduleCount; ++i) {
        BenchModule* next = patch->add(1, 1, copy, fresh && i + 1 < moduleCount);
        if (!patch->link(previous, next)) return nullptr;
        previous = next;
    }
    patch->last = previous;
    return patch;
}

std::unique_ptr<Patch> makeGainChain(int64_t blockSize) {
    auto patch = std::make_unique<Patch>(blockSize);
    Dorvel* previous = patch->add(0, 1, false);
    for (int i = 1; i < moduleCount; ++i) {
        auto* gain = new Gain();
        gain->init(&patch->context, patch->settings.get());
        patch->root->addDorvel(gain);
        if (!patch->link(previous, gain)) return nullptr;
        previous = gain;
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

// Seconds per module and block (shown with an SI prefix: "5.2n" is 5.2 ns).
void countPerModule(benchmark::State& state) {
    state.counters["per_module_block"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * moduleCount, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
    countPerModule(state);
}

// The chain's modules, sources first.
std::vector<Dorvel*> chainOrder(Patch& patch) {
    std::vector<Dorvel*> order;
    for (Dorvel* module = patch.last; module != nullptr;) {
        order.push_back(module);
        const auto& cables = module->getCableEntries();
        module = cables.empty() ? nullptr : cables[0].source;
    }
    std::reverse(order.begin(), order.end());
    return order;
}

// The peers: the modules' own work done by a plain loop over the same modules and buffers,
// without any evaluation around it. What a benchmark above takes beyond its peer is the cost of
// the framework.

// Each module's process called once, sources first.
void BM_PlainChainEmpty(benchmark::State& state) {
    auto patch = makeChain(state.range(0), false);
    const std::vector<Dorvel*> order = chainOrder(*patch);
    for (auto _ : state)
        for (Dorvel* module : order) module->process();
    countPerModule(state);
}

// Each module's block copied into the next one's output.
void BM_PlainChainCopy(benchmark::State& state) {
    auto patch = makeChain(state.range(0), true);
    std::vector<double*> buffers;
    for (Dorvel* module : chainOrder(*patch)) {
        const double* samples = nullptr;
        module->getSampleOutput(module->getPort(portOutput, 0), 0, samples);
        buffers.push_back(const_cast<double*>(samples));
    }
    const size_t bytes = static_cast<size_t>(state.range(0)) * sizeof(double);
    for (auto _ : state) {
        for (size_t i = 1; i < buffers.size(); ++i) std::memcpy(buffers[i], buffers[i - 1], bytes);
        benchmark::ClobberMemory();
    }
    countPerModule(state);
}

// The sum the engine makes of several cables, four samples at a time.
[[gnu::target_clones("avx", "default")]] void addInto(double* __restrict sum, const double* __restrict in, size_t n) {
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        sum[k] += in[k];
        sum[k + 1] += in[k + 1];
        sum[k + 2] += in[k + 2];
        sum[k + 3] += in[k + 3];
    }
    for (; k < n; ++k) sum[k] += in[k];
}

// Every source's block added into one sum, which is then copied out.
void BM_PlainFanSum(benchmark::State& state) {
    auto patch = makeFan(state.range(0));
    std::vector<const double*> sources;
    for (const CableEntry& entry : patch->last->getCableEntries()) {
        const double* samples = nullptr;
        entry.source->getSampleOutput(entry.source->getPort(portOutput, 0), 0, samples);
        sources.push_back(samples);
    }
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<double> sum(n), out(n);
    for (auto _ : state) {
        std::memcpy(sum.data(), sources[0], n * sizeof(double));
        for (size_t s = 1; s < sources.size(); ++s) addInto(sum.data(), sources[s], n);
        std::memcpy(out.data(), sum.data(), n * sizeof(double));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    countPerModule(state);
}

template <bool compiled>
void BM_ChainEmpty(benchmark::State& state) {
    auto patch = makeChain(state.range(0), false);
    run(state, patch.get(), compiled);
}

template <bool compiled>
void BM_ChainCopy(benchmark::State& state) {
    auto patch = makeChain(state.range(0), true);
    run(state, patch.get(), compiled);
}

void BM_ScheduledChainCopyFresh(benchmark::State& state) {
    auto patch = makeChain(state.range(0), true, true);
    run(state, patch.get(), true);
}

// Each Gain's steady work: its block scaled by its factor into the next block.
void BM_PlainChainGain(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<double> a(n, 0.5), b(n, 0.0);
    for (auto _ : state) {
        for (int i = 1; i < moduleCount; ++i) {
            const bool odd = (i & 1) != 0;
            vdsp::scaleSamples(odd ? a.data() : b.data(), odd ? b.data() : a.data(), 1.0, n);
        }
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    countPerModule(state);
}

template <bool compiled>
void BM_ChainGain(benchmark::State& state) {
    auto patch = makeGainChain(state.range(0));
    run(state, patch.get(), compiled);
}

template <bool compiled>
void BM_FanSum(benchmark::State& state) {
    auto patch = makeFan(state.range(0));
    run(state, patch.get(), compiled);
}

}  // namespace

// Pulled: the getter's recursive pull. Scheduled: the compiled schedule of the same pull.
BENCHMARK(BM_PlainChainEmpty)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK_TEMPLATE(BM_ChainEmpty, false)->Name("BM_PulledChainEmpty")->Arg(32)->Arg(64)->Arg(512);
BENCHMARK_TEMPLATE(BM_ChainEmpty, true)->Name("BM_ScheduledChainEmpty")->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_PlainChainCopy)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK_TEMPLATE(BM_ChainCopy, false)->Name("BM_PulledChainCopy")->Arg(32)->Arg(64)->Arg(512);
BENCHMARK_TEMPLATE(BM_ChainCopy, true)->Name("BM_ScheduledChainCopy")->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_ScheduledChainCopyFresh)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_PlainChainGain)->Arg(64);
BENCHMARK_TEMPLATE(BM_ChainGain, false)->Name("BM_PulledChainGain")->Arg(64);
BENCHMARK_TEMPLATE(BM_ChainGain, true)->Name("BM_ScheduledChainGain")->Arg(64);
BENCHMARK(BM_PlainFanSum)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK_TEMPLATE(BM_FanSum, false)->Name("BM_PulledFanSum")->Arg(32)->Arg(64)->Arg(512);
BENCHMARK_TEMPLATE(BM_FanSum, true)->Name("BM_ScheduledFanSum")->Arg(32)->Arg(64)->Arg(512);
