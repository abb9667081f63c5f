// Cost of the MIDI filters and routers at 64 events per 64-sample block, next to a plain loop
// that copies the same 64 events into one list: the CC Filter, the Note Filter (Range), the
// Dynamic Note Filter (32 note-ons and their 32 note-offs a block, so selections move), MIDI
// Switcher 2 with 128 outputs and the 64 x 64 MIDI matrix (input 0 routed to four outputs with
// notes tracked). Goal: the filters within 3 times the copy.
// Counter per_event: time per input event.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/BenchContext.h"
#include "core/MIDIMessages.h"
#include "modules/midi/MIDIKeyFilters.h"
#include "modules/midi/MIDIMatrices.h"
#include "modules/midi/MIDINoteDynamicFilter.h"
#include "modules/midi/MIDISwitchers.h"
#include "modules/midi/MIDIValueFilters.h"

namespace {

using namespace quorel;

constexpr int32_t eventsPerBlock = 64;

// A module whose MIDI lists the benchmark fills and empties, as the pull does.
template <class M>
class Driven : public M {
public:
    using M::M;
    std::vector<MIDIEvent>& in(uint32_t port) { return this->midiInputs[port]; }
    void block() {
        for (auto& list : this->midiOutputs) list.clear();
        this->process();
    }
};

using midi::makeEvent;

// Notes and controllers interleaved, one event per sample.
std::vector<MIDIEvent> mixedEvents() {
    std::vector<MIDIEvent> events;
    for (int32_t k = 0; k < eventsPerBlock; ++k) {
        const auto n = static_cast<uint8_t>(40 + (k * 7) % 48);
        if (k % 2 == 0)
            events.push_back(makeEvent(static_cast<uint8_t>(0xB0 | (k % 16)), static_cast<uint8_t>(k % 128), 64, k));
        else
            events.push_back(makeEvent(k % 4 == 1 ? 0x90 : 0x80, n, 100, k));
    }
    return events;
}

// 32 note-ons of different notes and velocities, then their note-offs.
std::vector<MIDIEvent> chordEvents() {
    std::vector<MIDIEvent> events;
    for (int32_t k = 0; k < eventsPerBlock / 2; ++k)
        events.push_back(
            makeEvent(0x90, static_cast<uint8_t>(30 + (k * 11) % 64), static_cast<uint8_t>(1 + (k * 37) % 127), k));
    for (int32_t k = 0; k < eventsPerBlock / 2; ++k)
        events.push_back(makeEvent(0x80, static_cast<uint8_t>(30 + (k * 11) % 64), 0, eventsPerBlock / 2 + k));
    return events;
}

void perEvent(benchmark::State& state) {
    state.counters["per_event"] = benchmark::Counter(eventsPerBlock, benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
}

template <class M, class Setup, class... A>
void runModule(benchmark::State& state, const std::vector<MIDIEvent>& events, uint32_t port, Setup setup,
               A... arguments) {
    bench::Rig rig;
    Driven<M> module(arguments...);
    module.init(&rig.context, &rig.settings);
    setup(module);
    module.in(port) = events;
    for (int warm = 0; warm < 4; ++warm) module.block();
    for (auto _ : state) {
        module.block();
        benchmark::ClobberMemory();
    }
    perEvent(state);
}

void BM_PlainCopy(benchmark::State& state) {
    const std::vector<MIDIEvent> events = mixedEvents();
    std::vector<MIDIEvent> out;
    out.reserve(256);
    for (auto _ : state) {
        out.clear();
        for (const MIDIEvent& e : events) out.push_back(e);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    perEvent(state);
}
BENCHMARK(BM_PlainCopy);

// The same copy into two lists, every third controller to the first: the floor of any filter.
void BM_PlainSplit(benchmark::State& state) {
    const std::vector<MIDIEvent> events = mixedEvents();
    std::vector<MIDIEvent> out[2];
    for (auto& list : out) list.reserve(256);
    for (auto _ : state) {
        for (auto& list : out) list.clear();
        for (const MIDIEvent& e : events) out[(e.status & 0xF0) == 0xB0 && e.data1 % 3 == 0 ? 0 : 1].push_back(e);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::DoNotOptimize(out[1].data());
        benchmark::ClobberMemory();
    }
    perEvent(state);
}
BENCHMARK(BM_PlainSplit);

void BM_CCFilter(benchmark::State& state) {
    runModule<MIDICCFilter>(state, mixedEvents(), 0, [](Dorvel& m) {
        for (int32_t k = 0; k < 128; k += 3) bench::change(m, k, 1.0);
    });
}
BENCHMARK(BM_CCFilter);

void BM_NoteFilterRange(benchmark::State& state) {
    runModule<MIDINoteFilterRange>(state, mixedEvents(), 0, [](Dorvel& m) {
        bench::change(m, 0, 48.0);
        bench::change(m, 1, 72.0);
    });
}
BENCHMARK(BM_NoteFilterRange);

void BM_DynamicNoteFilter(benchmark::State& state) {
    runModule<MIDINoteDynamicFilter>(state, chordEvents(), 0, [](Dorvel& m) { bench::change(m, 3, 1.0); });
}
BENCHMARK(BM_DynamicNoteFilter);

void BM_MIDISwitcher2_128(benchmark::State& state) {
    runModule<MIDISwitcher2>(state, mixedEvents(), 0, [](Dorvel& m) { bench::change(m, 0, 77.0); }, 128u);
}
BENCHMARK(BM_MIDISwitcher2_128);

void BM_MIDIMatrix2_64(benchmark::State& state) {
    runModule<MIDIMatrix2>(
        state, mixedEvents(), 0,
        [](Dorvel& m) {
            for (int32_t j : {0, 9, 33, 63}) bench::change(m, j, 1.0);
            bench::change(m, 64 * 64, 1.0);
        },
        64);
}
BENCHMARK(BM_MIDIMatrix2_64);

}  // namespace
