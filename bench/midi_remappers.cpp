// Cost of the remappers and creators next to plain loops doing the same work in the same run:
// the Multi Note Remapper and the Note Transposer per event at 64 events per 64-sample block,
// against a plain loop copying the events through a 128-entry table; the CC Creator (audio-rate,
// 14-bit, a new value on every sample) per sample, against a plain loop converting the same
// samples to the two data bytes.
// Counters: per_event, time per input event; per_sample, time per input sample.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/BenchContext.h"
#include "core/MIDIMessages.h"
#include "modules/midi/MIDICCConverters.h"
#include "modules/midi/MIDIMultiRemappers.h"
#include "modules/midi/MIDINoteTransposers.h"

namespace {

using namespace quorel;

constexpr int32_t eventsPerBlock = 64;
constexpr int32_t blockSize = 64;

template <class M>
class Driven : public bench::Fed<M> {
public:
    using bench::Fed<M>::Fed;
    std::vector<MIDIEvent>& in(uint32_t port) { return this->midiInputs[port]; }
    void block() {
        for (auto& list : this->midiOutputs) list.clear();
        this->process();
    }
};

// Note-ons and their note-offs in pairs, with a controller now and then: the transposer's table
// holds at most one note.
std::vector<MIDIEvent> noteEvents() {
    std::vector<MIDIEvent> events;
    for (int32_t k = 0; k < eventsPerBlock; ++k) {
        const auto n = static_cast<uint8_t>(30 + (k / 2 * 7) % 64);
        if (k % 8 == 7)
            events.push_back(midi::makeEvent(0xB0, 7, 64, k));
        else
            events.push_back(midi::makeEvent(k % 2 == 0 ? 0x90 : 0x80, n, 100, k));
    }
    return events;
}

void perEvent(benchmark::State& state) {
    state.counters["per_event"] = benchmark::Counter(eventsPerBlock, benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
}

void BM_PlainTableLookup(benchmark::State& state) {
    const std::vector<MIDIEvent> events = noteEvents();
    uint8_t table[128];
    for (int k = 0; k < 128; ++k) table[k] = static_cast<uint8_t>((k + 5) & 0x7F);
    std::vector<MIDIEvent> out;
    out.reserve(256);
    for (auto _ : state) {
        out.clear();
        for (const MIDIEvent& e : events) {
            MIDIEvent copy = e;
            if ((e.status & 0xE0) == 0x80) copy.data1 = table[e.data1 & 0x7F];
            out.push_back(copy);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    perEvent(state);
}
BENCHMARK(BM_PlainTableLookup);

template <class M, class Setup>
void runEvents(benchmark::State& state, Setup setup) {
    bench::Rig rig(blockSize);
    Driven<M> module;
    module.init(&rig.context, &rig.settings);
    setup(module);
    module.in(0) = noteEvents();
    for (int warm = 0; warm < 4; ++warm) module.block();
    for (auto _ : state) {
        module.block();
        benchmark::ClobberMemory();
    }
    perEvent(state);
}

void BM_MultiNoteRemapper(benchmark::State& state) {
    runEvents<MIDINoteRemapperMulti>(state, [](Dorvel& m) {
        for (int32_t k = 0; k < 128; ++k) bench::edit(m, k, static_cast<double>((k + 5) & 0x7F));
    });
}
BENCHMARK(BM_MultiNoteRemapper);

void BM_NoteTransposer(benchmark::State& state) {
    runEvents<MIDITranspose>(state, [](Dorvel& m) {
        bench::change(m, MIDITranspose::idNoteTranspose, 5.0);
        bench::change(m, MIDITranspose::idVelocityTranspose, -10.0);
    });
}
BENCHMARK(BM_NoteTransposer);

std::vector<double> rampValues() {
    std::vector<double> values(blockSize);
    for (int32_t i = 0; i < blockSize; ++i) values[i] = static_cast<double>(i) / blockSize;
    return values;
}

void BM_PlainFourteenBitBytes(benchmark::State& state) {
    const std::vector<double> values = rampValues();
    uint8_t bytes[2 * blockSize];
    for (auto _ : state) {
        for (int32_t i = 0; i < blockSize; ++i) {
            const auto v = static_cast<int32_t>(16383.0 * values[i] + 0.5);
            bytes[2 * i] = static_cast<uint8_t>(v / 128);
            bytes[2 * i + 1] = static_cast<uint8_t>(v % 128);
        }
        benchmark::DoNotOptimize(bytes);
        benchmark::ClobberMemory();
    }
    bench::countPerSample(state, blockSize);
}
BENCHMARK(BM_PlainFourteenBitBytes);

void BM_CCCreator14Bit(benchmark::State& state) {
    bench::Rig rig(blockSize);
    Driven<MIDICCCreator> module(0);
    module.init(&rig.context, &rig.settings);
    bench::change(module, MIDICCCreator::idFourteenBit, 1.0);
    module.feed(0, std::vector<double>(blockSize, 3.0));
    module.feed(1, rampValues());
    module.feed(2, std::vector<double>(blockSize, 0.0));
    for (int warm = 0; warm < 4; ++warm) module.block();
    for (auto _ : state) {
        module.block();
        benchmark::ClobberMemory();
    }
    bench::countPerSample(state, blockSize);
}
BENCHMARK(BM_CCCreator14Bit);

}  // namespace
