// The step sequencer's per-block computation with 16 channels of dense sequences (64 notes each,
// struck every other step and held between), a whole 32-step sequence of 64-sample blocks at
// 120 BPM per iteration (its schedule built once), against a plain loop over the same cells: one
// pass over the 16 x 32 x 128 cells the channels play, counting the struck ones. And the bank
// saved to its layout form (copy, zlib, base64, playlist lines) against zlib's compress of the
// 262144 bytes alone.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <memory>
#include <vector>

#include "bench/BenchContext.h"
#include "modules/midi/MIDIStepSequencer.h"

namespace {

using namespace quorel;
using S = MIDIStepSequencer;

constexpr int blocksPerSequence = 1378;  // 4 quarter notes of 64 samples at 44.1 kHz and 120 BPM

void fillDense(S& m) {
    for (int32_t q = 0; q < 16; ++q)
        for (int32_t note = 32; note < 96; ++note)
            for (int32_t step = 0; step < S::stepCount; ++step)
                m.setCell(q, step, note, static_cast<int8_t>(step % 2 == 0 ? 1 + (note * 3 + step) % 127 : -1));
}

struct Running {
    bench::Rig rig;
    std::unique_ptr<S> m = std::make_unique<S>();
    Running() {
        m->setContext(&rig.context);
        m->init(&rig.context, &rig.settings);
        fillDense(*m);
        m->setPlaying(true);
    }
};

void BM_SequencerBlocks(benchmark::State& run) {
    Running r;
    size_t events = 0;
    for (auto _ : run) {
        for (int b = 0; b < blocksPerSequence; ++b) {
            r.m->broadcastSyncInfo();
            events += r.m->blockEvents().size();
        }
    }
    benchmark::DoNotOptimize(events);
    run.counters["events_per_sequence"] = static_cast<double>(events) / static_cast<double>(run.iterations());
}

PLAIN_LOOP_CLONES int64_t walkCells(const std::vector<int8_t>& cells) {
    int64_t struck = 0;
    for (int8_t cell : cells) struck += cell > 0 ? 1 : 0;
    return struck;
}

void BM_PlainCellLoop(benchmark::State& run) {
    Running r;
    // The cells the 16 channels play, as plain bytes.
    std::vector<int8_t> cells;
    for (int32_t c = 0; c < 16; ++c)
        for (int32_t step = 0; step < S::stepCount; ++step)
            for (int32_t note = 0; note < S::noteCount; ++note) cells.push_back(r.m->cell(r.m->sequenceOfChannel(c), step, note));
    for (auto _ : run) benchmark::DoNotOptimize(walkCells(cells));
}

void BM_SaveBank(benchmark::State& run) {
    Running r;
    for (auto _ : run) {
        r.m->preSave();
        benchmark::ClobberMemory();
    }
    run.counters["text_bytes"] = static_cast<double>(r.m->getAttribute("sequences").size());
}

void BM_ZlibCompressOnly(benchmark::State& run) {
    Running r;
    std::vector<uint8_t> bank = r.m->sequenceFileImage();
    bank.resize(S::bankBytes);
    std::vector<uint8_t> out(compressBound(S::bankBytes));
    for (auto _ : run) {
        uLongf length = out.size();
        compress(out.data(), &length, bank.data(), bank.size());
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_SequencerBlocks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCellLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveBank)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibCompressOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
