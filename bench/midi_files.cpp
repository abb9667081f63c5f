// The MIDI file player's scheduling of one block over a dense 32-track file (a note-on or
// note-off on every track every 1/64 quarter note, about 90 events per 512-sample block), next to
// a plain iteration over the same range of the file's merged index that copies each event's
// bytes into a list; and the MIDI quantizer per event (64 controllers per 64-sample block, both
// quantize flags off so every event passes its pending list), next to a plain copy of the events.
// Counters: per_block / per_event, the peer's time, and their ratio, from alternating rounds.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchContext.h"
#include "core/MIDIMessages.h"
#include "media/MIDIFile.h"
#include "media/MediaPool.h"
#include "modules/midi/MIDIFilePlayer.h"
#include "modules/midi/MIDIQuantizer.h"

namespace {

using namespace quorel;

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// 32 tracks of 64 quarter notes at 480 ticks per quarter note, an event every 8 ticks.
std::string writeDenseFile() {
    std::vector<uint8_t> bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 32, 0x01, 0xE0};
    for (int track = 0; track < 32; ++track) {
        std::vector<uint8_t> body;
        for (int k = 0; k < 64 * 480 / 8; ++k) {
            body.push_back(8);
            body.push_back(static_cast<uint8_t>((k % 2 == 0 ? 0x90 : 0x80) | (track % 16)));
            body.push_back(static_cast<uint8_t>(36 + track));
            body.push_back(k % 2 == 0 ? 100 : 0);
        }
        for (uint8_t b : {0x00, 0xFF, 0x2F, 0x00}) body.push_back(b);
        for (char c : {'M', 'T', 'r', 'k'}) bytes.push_back(static_cast<uint8_t>(c));
        put32(bytes, static_cast<uint32_t>(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    const std::string path = "/tmp/dorvel-bench-dense-" + std::to_string(::getpid()) + ".mid";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

template <class M>
class Driven : public M {
public:
    using M::M;
    std::vector<MIDIEvent>& in() { return this->midiInputs[0]; }
    std::vector<MIDIEvent>& out() { return this->midiOutputs[0]; }
    void block() {
        out().clear();
        this->process();
    }
};

void BM_MIDIFilePlayerBlock(benchmark::State& state) {
    const std::string path = writeDenseFile();
    MediaPool* pool = MediaPool::instance();
    pool->buildFileFilters();
    pool->load(path);
    auto* file = dynamic_cast<MIDIFile*>(pool->findFile(path));
    if (file == nullptr) {
        state.SkipWithError("the dense file did not load");
        return;
    }
    bench::Rig rig(512);
    Driven<MIDIFilePlayer> player(1);
    player.init(&rig.context, &rig.settings);
    bench::change(player, MIDIFilePlayer::idLoopMode, 1.0);
    Parameter* choice = player.getParameter(MIDIFilePlayer::idFileChoice);
    player.setParameterValue(choice, pool->getUniqueName(path));
    player.fireParameterUpdate(choice, true);
    bench::change(player, MIDIFilePlayer::idPlay, 1.0);

    const auto& index = file->m_merged.m_events;
    const double span = 1024.0 / 44100;
    // Half the file away from the player, so that neither walks nodes the other has just brought
    // into the cache.
    double position = file->m_length / 2;
    std::vector<MIDIEvent> plainList;
    plainList.reserve(MIDIFilePlayer::listCapacity);
    size_t events = 0;
    size_t played = 0;
    const auto [module, plain] = bench::alternate(
        state, 64,
        [&] {
            player.broadcastSyncInfo();
            player.block();
            played += player.out().size();
        },
        [&] {
            plainList.clear();
            const auto end = index.lower_bound(position + span);
            for (auto it = index.lower_bound(position); it != end; ++it) {
                uint8_t bytes[3];
                it->second->getBytes(bytes);
                plainList.push_back(midi::makeEvent(bytes[0], bytes[1], bytes[2],
                                                    static_cast<int32_t>(511.0 * ((it->first - position) / span))));
            }
            events += plainList.size();
            benchmark::DoNotOptimize(plainList.data());
            position += span;
            if (position >= file->m_length) position -= file->m_length;
        });
    state.counters["per_block"] = module;
    state.counters["plain_per_block"] = plain;
    state.counters["ratio"] = plain > 0 ? module / plain : 0.0;
    state.counters["played_per_block"] =
        state.iterations() > 0 ? static_cast<double>(played) / (static_cast<double>(state.iterations()) * 64) : 0.0;
    state.counters["events_per_block"] =
        state.iterations() > 0 ? static_cast<double>(events) / (static_cast<double>(state.iterations()) * 64) : 0.0;
    MediaPool::destroy();
    std::remove(path.c_str());
}
BENCHMARK(BM_MIDIFilePlayerBlock);

void BM_MIDIQuantizerEvent(benchmark::State& state) {
    bench::Rig rig(64);
    Driven<MIDIQuantizer> quantizer(false);
    quantizer.init(&rig.context, &rig.settings);
    bench::change(quantizer, MIDIQuantizer::idQuantizeStart, 0.0);
    std::vector<MIDIEvent> events;
    for (int32_t k = 0; k < 64; ++k) events.push_back(midi::makeEvent(0xB0, static_cast<uint8_t>(k), 64, k));
    quantizer.in() = events;
    std::vector<MIDIEvent> copy;
    copy.reserve(256);
    const auto [module, plain] = bench::alternate(
        state, 64,
        [&] {
            quantizer.block();
            benchmark::DoNotOptimize(quantizer.out().data());
        },
        [&] {
            copy.clear();
            for (const MIDIEvent& e : events) copy.push_back(e);
            benchmark::DoNotOptimize(copy.data());
        });
    state.counters["per_event"] = module / 64;
    state.counters["copy_per_event"] = plain / 64;
    state.counters["ratio"] = plain > 0 ? module / plain : 0.0;
}
BENCHMARK(BM_MIDIQuantizerEvent);

}  // namespace
