// One 512-sample block with 16 MIDI notes and 4 parameter changes (two controller and two
// pitch-bend events the plug-in assigns to its parameters) through the VST3 module with our
// pass-through test effect, next to calling the same processor's process directly with a
// prepared ProcessData (the same events and points, 64-bit buffers) in the same run.
// Goal: at most 1.3 times the direct call.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchContext.h"
#include "core/DSPInfo.h"
#include "hosting/vst3/DorvelVST3.h"

namespace {

using namespace quorel;
using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr int32_t block = 512;

class Hosted : public DorvelVST3 {
public:
    using DorvelVST3::DorvelVST3;
    void feed() {
        for (uint32_t port = 0; port < numSampleIn; ++port) {
            for (int32_t s = 0; s < block; ++s) m_sampleIn[port][s] = 0.5 * std::sin(0.01 * (s + port));
            sampleInputs[port] = m_sampleIn[port];
        }
    }
    // The block's MIDI: the module base empties nothing between the benchmark's blocks, so the
    // same list is read again every block.
    void midi(const std::vector<MIDIEvent>& events) { midiInputs[0] = events; }
};

MIDIEvent record(uint8_t status, uint8_t d1, uint8_t d2, int32_t offset) {
    MIDIEvent event;
    event.status = status;
    event.data1 = d1;
    event.data2 = d2;
    event.sampleOffset = offset;
    return event;
}

struct Rig {
    Rig() : base(block) {
#ifdef DORVEL_TEST_VST3
        const std::string path = std::string(DORVEL_TEST_VST3) + "/TestVST3Effect.vst3";
        if (!std::filesystem::exists(path)) return;
        module = std::make_unique<Hosted>("{D0E1A000-1111-2222-3333-444400000001}", "bench", "Dorvel Tests", path);
        if (!module->init(&base.context, &base.settings) || !module->isLoaded()) {
            module.reset();
            return;
        }
        module->start();
        module->feed();
        std::vector<MIDIEvent> events;
        for (int i = 0; i < 16; ++i)
            events.push_back(record(i % 2 == 0 ? 0x90 : 0x80, static_cast<uint8_t>(60 + i / 2), 100, i * 30));
        events.push_back(record(0xB2, 7, 100, 10));
        events.push_back(record(0xB2, 7, 20, 300));
        events.push_back(record(0xE0, 0, 64, 50));
        events.push_back(record(0xE0, 0, 80, 400));
        module->midi(events);
        // The direct call: the module's own buffers' shape, and the same events and points.
        buffers.assign(4 * block, 0.25);
        for (int c = 0; c < 2; ++c) {
            ins.push_back(&buffers[size_t(c) * block]);
            outs.push_back(&buffers[size_t(2 + c) * block]);
        }
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers64 = ins.data();
        outBus.channelBuffers64 = outs.data();
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample64;
        data.numSamples = block;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &inputChanges;
        data.outputParameterChanges = &outputChanges;
        data.inputEvents = &events16;
        data.outputEvents = &outputEvents;
        data.processContext = &context;
        for (int i = 0; i < 16; ++i) {
            Event event{};
            event.sampleOffset = i * 30;
            event.type = i % 2 == 0 ? kNoteOnEvent : kNoteOffEvent;
            event.noteOn = NoteOnEvent{0, static_cast<int16>(60 + i / 2), 0.0f, 0.8f, 0, -1};
            events16.addEvent(event);
        }
        int32 index = 0;
        inputChanges.addParameterData(0, index)->addPoint(10, 0.8, index);
        inputChanges.addParameterData(0, index)->addPoint(300, 0.15, index);
        inputChanges.addParameterData(1, index)->addPoint(50, 0.5, index);
        inputChanges.addParameterData(1, index)->addPoint(400, 0.6, index);
#endif
    }
    ~Rig() {
        if (module) module->stop();
    }
    bench::Rig base;
    std::unique_ptr<Hosted> module;
    std::vector<double> buffers;
    std::vector<double*> ins, outs;
    AudioBusBuffers inBus{}, outBus{};
    ProcessData data{};
    ProcessContext context{};
    DorvelVST3EventList events16, outputEvents;
    DorvelVST3ParameterChanges inputChanges, outputChanges;
};

Rig& rig() {
    static Rig made;
    return made;
}

void throughModule(benchmark::State& state) {
    Rig& r = rig();
    if (!r.module) {
        state.SkipWithError("the test plug-in is not built");
        return;
    }
    for (auto _ : state) {
        r.module->process();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}

void directProcess(benchmark::State& state) {
    Rig& r = rig();
    if (!r.module) {
        state.SkipWithError("the test plug-in is not built");
        return;
    }
    IAudioProcessor* processor = r.module->processor();
    for (auto _ : state) {
        processor->process(r.data);
        r.outputChanges.clear();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}

// Both in turns of 64 blocks, timed on this thread's processor clock: the ratio the goal is about,
// untouched by load that changes between two separate benchmarks.
void moduleOverDirect(benchmark::State& state) {
    Rig& r = rig();
    if (!r.module) {
        state.SkipWithError("the test plug-in is not built");
        return;
    }
    IAudioProcessor* processor = r.module->processor();
    double module = 0.0, direct = 0.0;
    for (auto _ : state) {
        double start = bench::threadNanos();
        for (int i = 0; i < 64; ++i) r.module->process();
        module += bench::threadNanos() - start;
        start = bench::threadNanos();
        for (int i = 0; i < 64; ++i) {
            processor->process(r.data);
            r.outputChanges.clear();
        }
        direct += bench::threadNanos() - start;
        benchmark::ClobberMemory();
    }
    state.counters["ratio"] = direct > 0.0 ? module / direct : 0.0;
}

BENCHMARK(throughModule);
BENCHMARK(directProcess);
BENCHMARK(moduleOverDirect);

}  // namespace
