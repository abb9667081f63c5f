// Cost of the Arpeggiator and the MIDI Echo per 64-sample block with 8 held notes, next to a plain
// loop that copies 8 events into a list per block. The Arpeggiator runs at 1/16 and 120 bpm
// (a step every 86 blocks); the Echo's eight released notes echo for ever (Decay 0, Mono Mode off).
// Counter ratio: the module's time per block over the copy's, both measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/BenchContext.h"
#include "core/MIDIMessages.h"
#include "modules/midi/DorvelArpeggiator.h"
#include "modules/midi/DorvelMIDIEcho.h"

namespace {

using namespace quorel;

constexpr int32_t heldNotes = 8;

template <class M>
class Driven : public M {
public:
    using M::M;
    std::vector<MIDIEvent>& in() { return this->midiInputs[0]; }
    void block() {
        for (auto& list : this->midiOutputs) list.clear();
        this->process();
        this->midiInputs[0].clear();
    }
};

std::vector<MIDIEvent> chord(uint8_t status) {
    std::vector<MIDIEvent> events;
    for (int32_t k = 0; k < heldNotes; ++k)
        events.push_back(midi::makeEvent(status, static_cast<uint8_t>(48 + 3 * k), status == 0x90 ? 100 : 0, k));
    return events;
}

double plainCopyNanos() {
    const std::vector<MIDIEvent> events = chord(0x90);
    std::vector<MIDIEvent> out;
    out.reserve(256);
    constexpr int rounds = 200000;
    const double start = bench::threadNanos();
    for (int r = 0; r < rounds; ++r) {
        out.clear();
        for (const MIDIEvent& e : events) out.push_back(e);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    return (bench::threadNanos() - start) / rounds;
}

void BM_PlainCopy8(benchmark::State& state) {
    const std::vector<MIDIEvent> events = chord(0x90);
    std::vector<MIDIEvent> out;
    out.reserve(256);
    for (auto _ : state) {
        out.clear();
        for (const MIDIEvent& e : events) out.push_back(e);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCopy8);

template <class M, class Setup>
void runModule(benchmark::State& state, bool release, Setup setup, bool argument) {
    bench::Rig rig;
    Driven<M> module(argument);
    module.init(&rig.context, &rig.settings);
    setup(module);
    module.in() = chord(0x90);
    module.block();
    if (release) {
        for (int k = 0; k < 100; ++k) module.block();
        module.in() = chord(0x80);
        module.block();
    }
    const double copy = plainCopyNanos();
    int64_t blocks = 0;
    const double start = bench::threadNanos();
    for (auto _ : state) {
        module.block();
        benchmark::ClobberMemory();
        ++blocks;
    }
    const double perBlock = (bench::threadNanos() - start) / static_cast<double>(blocks > 0 ? blocks : 1);
    state.counters["ratio"] = perBlock / copy;
}

void BM_Arpeggiator(benchmark::State& state) {
    runModule<DorvelArpeggiator>(state, false, [](Dorvel&) {}, false);
}
BENCHMARK(BM_Arpeggiator);

void BM_MIDIEcho(benchmark::State& state) {
    runModule<DorvelMIDIEcho>(state, true, [](Dorvel& m) {
        bench::change(m, DorvelMIDIEcho::idDecay, 0.0);
        bench::change(m, DorvelMIDIEcho::idMonoMode, 0.0);
    }, false);
}
BENCHMARK(BM_MIDIEcho);

}  // namespace
