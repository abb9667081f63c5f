// Cost per sample of the basic oscillator at block size 64, for each reading path: the
// 512-point basic table (Sine; "Unconnected" with the reset and offset inputs reading the
// engine's silent block, as they do without a cable), the band-limited tables at a low and a high
// frequency (Saw, one table or a blend of two), and noise. Counter per_sample: time per output
// sample.
// BM_Voices/K/N/C: N (200) unconnected sines as the mixed patch against Pure Data has them (half at 0.5 Hz,
// half from 175 Hz to 15 kHz, 150 Hz apart), through the lane kernel (K: 2 for AVX-512, 1 for
// AVX2, 0 for the baseline) or (K = -1) through each one's process() one after another;
// C 1: the caches emptied between blocks; counter per_module: time per oscillator per block.
// BM_BandLimitedSets/F: what a process's first oscillator waits for, the band-limited sets taken
// from a cache file that passes its check (F 1: read, checked and mapped) against made in the
// process's own memory (F 0: no cache folder).

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "core/SystemProbe.h"
#include "modules/control/ToneGenerator.h"
#include "modules/control/shared/BandLimitedTables.h"
#include "platform/vdsp/LaneSet.h"

namespace {

using namespace quorel;

constexpr int32_t blockSize = 64;

// An oscillator whose four inputs read the benchmark's own constant blocks.
class BenchOscillator : public ToneGenerator {
public:
    void feed(double frequency, const double* silence) {
        frequencies.assign(blockSize, frequency);
        amplitudes.assign(blockSize, 1.0);
        zeros.assign(blockSize, 0.0);
        sampleInputs[0] = frequencies.data();
        sampleInputs[1] = amplitudes.data();
        sampleInputs[2] = silence != nullptr ? silence : zeros.data();
        sampleInputs[3] = silence != nullptr ? silence : zeros.data();
    }

private:
    std::vector<double> frequencies, amplitudes, zeros;
};

void runVoices(benchmark::State& state) {
    buildSharedTables();
    const int64_t choice = state.range(0);
    const auto set = static_cast<vdsp::LaneSet>(choice);
    std::optional<vdsp::ForcedLaneSet> forced;
    if (choice >= 0 && !forced.emplace(set).taken) {
        state.SkipWithError("this processor lacks the lanes' instruction set");
        return;
    }
    state.SetLabel(choice < 0 ? "process" : vdsp::laneSetName(set));
    const auto count = static_cast<int32_t>(state.range(1));
    DSPInfo settings(44100, blockSize, 512, 2, 0, false);
    std::vector<std::unique_ptr<BenchOscillator>> voices;
    std::vector<Dorvel*> members;
    for (int32_t i = 0; i < count; ++i) {
        voices.push_back(std::make_unique<BenchOscillator>());
        voices.back()->init(nullptr, &settings);
        voices.back()->feed(i % 2 == 0 ? 0.5 : 100.37 + 75.0 * i, settings.silentBlock);
        members.push_back(voices.back().get());
    }
    const bool cold = state.range(2) != 0;
    std::vector<char> other(cold ? 2 << 20 : 0, 1);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            for (size_t k = 0; k < other.size(); k += 64) other[k] = static_cast<char>(other[k] + 1);
            state.ResumeTiming();
        }
        if (choice < 0)
            for (Dorvel* m : members) m->process();
        else
            ToneGenerator::processLanes(members.data(), members.size());
        benchmark::ClobberMemory();
    }
    state.counters["per_module"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runOscillator(benchmark::State& state, int32_t wave, double frequency, bool unconnected = false) {
    buildSharedTables();
    DSPInfo settings(44100, blockSize, 512, 2, 0, false);
    auto osc = std::make_unique<BenchOscillator>();
    osc->init(nullptr, &settings);
    Parameter* type = osc->getParameter(ToneGenerator::idWaveType);
    osc->setParameterValue(type, static_cast<double>(wave));
    osc->parameterChanged(ToneGenerator::idWaveType, type);
    osc->feed(frequency, unconnected ? settings.silentBlock : nullptr);
    for (auto _ : state) {
        osc->process();
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SineBasic(benchmark::State& state) { runOscillator(state, ToneGenerator::sine, 441.0); }
void BM_SineBasicUnconnected(benchmark::State& state) { runOscillator(state, ToneGenerator::sine, 441.0, true); }
// The same at other frequencies (the argument, in Hz): a slow one keeps its phase inside one binade
// for many blocks, a fast one crosses one or more nearly every sample.
void BM_SineBasicUnconnectedAt(benchmark::State& state) {
    runOscillator(state, ToneGenerator::sine, static_cast<double>(state.range(0)), true);
}
void BM_SawBandLimitedLow(benchmark::State& state) { runOscillator(state, ToneGenerator::saw, 20.0); }
void BM_SawBandLimitedBlend(benchmark::State& state) { runOscillator(state, ToneGenerator::saw, 1000.0); }
void BM_Noise(benchmark::State& state) { runOscillator(state, ToneGenerator::noise, 0.0); }
void BM_Voices(benchmark::State& state) { runVoices(state); }

void BM_BandLimitedSets(benchmark::State& state) {
    std::string folder;
    if (state.range(0) == 1) {
        folder = (std::filesystem::temp_directory_path() / "dorvel-bench-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr || !loadBandLimitedSets(folder)->isMapped()) {
            state.SkipWithError("no cache file can be made");
            return;
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(loadBandLimitedSets(folder));
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

BENCHMARK(BM_SineBasic);
BENCHMARK(BM_SineBasicUnconnected);
BENCHMARK(BM_SineBasicUnconnectedAt)->Arg(1)->Arg(100)->Arg(1000)->Arg(5000)->Arg(15000);
BENCHMARK(BM_SawBandLimitedLow);
BENCHMARK(BM_SawBandLimitedBlend);
BENCHMARK(BM_Noise);
BENCHMARK(BM_BandLimitedSets)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Voices)->ArgsProduct({{-1, 2, 1, 0, -1}, {200}, {0}});
// Few members: the lanes' sums wait on themselves as one oscillator's do.
BENCHMARK(BM_Voices)->ArgsProduct({{-1, 2, 1}, {1, 2, 4, 8}, {0}});
// The caches emptied between blocks (outside the measure), as a large patch leaves them.
BENCHMARK(BM_Voices)->ArgsProduct({{-1, 2, 1}, {200}, {1}})->Iterations(20000);

}  // namespace
