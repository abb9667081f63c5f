#pragma once
// What the benchmarks share: an instance that gives the engine nothing but what modules need
// while built and run (and records nothing, so the measured loop allocates nothing), the settings
// a module runs in, a module whose inputs read the benchmark's own blocks, parameter changes as
// a window or the generic panel makes them, and the per-sample time counter.

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "platform/vdsp/LaneSet.h"

// The plain loops the engine's kernels are measured against are built for the same processors.
#if defined(__SANITIZE_THREAD__)
#define PLAIN_LOOP_CLONES
#else
#define PLAIN_LOOP_CLONES [[gnu::target_clones("avx2", "default")]]
#endif

namespace quorel::bench {

// Nanoseconds of processor time this thread has used: a ratio of two loops measured in it is
// not skewed by other programs taking the processor in between.
inline double threadNanos() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// The lane set a benchmark's argument names by its register width: 512 AVX-512, 256 AVX2, else
// the baseline.
inline vdsp::LaneSet laneSetOfBits(int64_t bits) {
    return bits == 512 ? vdsp::LaneSet::avx512 : bits == 256 ? vdsp::LaneSet::avx2 : vdsp::LaneSet::baseline;
}

class BenchContext : public DorvelContext {
public:
    void addGuiIdleListener(GuiIdleListener*) override {}
    void addNonGuiIdleListener(NonGuiIdleListener*) override {}
    void addFFTSyncListener(FFTSyncListener*) override {}
    void addPreClockListener(ClockListener*) override {}
    void addPostClockListener(ClockListener*) override {}
    bool removeGuiIdleListener(GuiIdleListener*) override { return false; }
    bool removeNonGuiIdleListener(NonGuiIdleListener*) override { return false; }
    bool removeFFTSyncListener(FFTSyncListener*) override { return false; }
    bool removePreClockListener(ClockListener*) override { return false; }
    bool removePostClockListener(ClockListener*) override { return false; }
    SyncSourceManager* getSyncSourceManager() override { return nullptr; }
    DSPInfo* getDSPInfo() override { return nullptr; }
    void pushEvent(int32_t, const InstanceEvent*) override {}
    void OnIdle() override {}
    void notifyNonGuiIdleListeners() override {}
};

// The instance and the settings (44.1 kHz, the given block) one benchmark's modules run in.
struct Rig {
    explicit Rig(int32_t block = 64) : settings(44100, block, 512, 2, 0, false) {}

    BenchContext context;
    DSPInfo settings;
};

// A module whose sample inputs read blocks of the benchmark's own, as cables would hand over.
template <class M>
class Fed : public M {
public:
    using M::M;
    // Input `port` reads the benchmark's block (which must outlive the run).
    void point(uint32_t port, const double* block) { this->sampleInputs[port] = block; }
    // Input i reads blocks[i], for as many inputs as the module has.
    void point(const std::vector<std::vector<double>>& blocks) {
        for (size_t i = 0; i < blocks.size() && i < this->sampleInputs.size(); ++i)
            this->sampleInputs[i] = blocks[i].data();
    }
    // Input i reads a block the module keeps.
    void feed(uint32_t i, std::vector<double> block) {
        blocks.resize(this->sampleInputs.size());
        blocks[i] = std::move(block);
        this->sampleInputs[i] = blocks[i].data();
    }
    // Each input reads a kept block of one value.
    void hold(const std::vector<double>& values) {
        blocks.assign(values.size(), {});
        for (size_t i = 0; i < values.size() && i < this->sampleInputs.size(); ++i) {
            blocks[i].assign(this->portBlockSize, values[i]);
            this->sampleInputs[i] = blocks[i].data();
        }
    }
    const double* output(uint32_t i = 0) { return this->m_sampleOut[i]; }

private:
    std::vector<std::vector<double>> blocks;
};

// A window or a link: set the value, then tell everyone including the module.
inline void change(Dorvel& module, int32_t id, double value) {
    Parameter* parameter = module.getParameter(id);
    module.setParameterValue(parameter, value);
    module.fireParameterUpdate(parameter, true);
}

// The generic panel or automation: set the value, then tell the module.
inline void edit(Dorvel& module, int32_t id, double value) {
    Parameter* parameter = module.getParameter(id);
    module.setParameterValue(parameter, value);
    module.parameterChanged(id, parameter);
}

// Times two ways of doing one job in alternating rounds of `round` calls each, one round of
// both per benchmark iteration, so that both meet the same machine (a shared one changes speed
// within seconds). `between` runs untimed after each pair of rounds (undoing what no call should
// be charged for). Answers the nanoseconds of processor time per call of each.
template <class Measured, class Reference, class Between = std::nullptr_t>
std::pair<double, double> alternate(benchmark::State& state, int round, Measured measured, Reference reference,
                                    Between between = nullptr) {
    double measuredNanos = 0.0, referenceNanos = 0.0;
    for (auto _ : state) {
        const double start = threadNanos();
        for (int i = 0; i < round; ++i) measured();
        const double middle = threadNanos();
        for (int i = 0; i < round; ++i) reference();
        referenceNanos += threadNanos() - middle;
        measuredNanos += middle - start;
        if constexpr (!std::is_same_v<Between, std::nullptr_t>) {
            state.PauseTiming();
            between();
            state.ResumeTiming();
        }
    }
    const double calls = static_cast<double>(state.iterations()) * round;
    return {calls > 0 ? measuredNanos / calls : 0.0, calls > 0 ? referenceNanos / calls : 0.0};
}

// Times a type's lane kernel over the members against the members' own process() one after
// another, in alternating rounds of `round` blocks. Counters: per_module_block, the kernel's
// nanoseconds per module and block; process_ns, those of process(); x_process, the first over
// the second.
inline void kernelAgainstProcess(benchmark::State& state, LaneKernel kernel, const std::vector<Dorvel*>& members,
                                 int round) {
    const auto [lanes, alone] = alternate(
        state, round,
        [&] {
            kernel(members.data(), members.size());
            benchmark::ClobberMemory();
        },
        [&] {
            for (Dorvel* member : members) member->process();
            benchmark::ClobberMemory();
        });
    const auto count = static_cast<double>(members.size());
    state.counters["per_module_block"] = lanes / count;
    state.counters["process_ns"] = alone / count;
    state.counters["x_process"] = lanes / alone;
}

// Counter "per_sample": time per output sample, `samples` of them per iteration.
inline void countPerSample(benchmark::State& state, int64_t samples) {
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * samples,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace quorel::bench
