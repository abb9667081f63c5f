// The polyphonic container against its peers, in one run: 16 sounding voices of a small synth group
// (note extractor, ADSR, oscillator) through the container, per block, against the same 16 groups
// run plainly one after the other, each fed its own note (goal: at most 0.5), with the voices in
// lockstep and, for comparison, voice after voice; and the group factory's
// start with 1,000 cached groups against TinyXML parsing the same groups.cache alone (goal: at
// most 2).

#include <benchmark/benchmark.h>

#include <tinyxml.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchContext.h"
#include "core/DorvelGroup.h"
#include "core/LinkInfo.h"
#include "groups/GroupFactory.h"
#include "groups/PolyphonicDorvel.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"

namespace quorel::bench {
namespace {

constexpr uint32_t voiceCount = 16;

class Context : public BenchContext {
public:
    explicit Context(DSPInfo* info) : info(info) {}
    DSPInfo* getDSPInfo() override { return info; }

private:
    DSPInfo* info;
};

// One note-on per MIDI output in the first block, nothing afterwards.
class Keys : public Dorvel {
public:
    explicit Keys(uint32_t outputs) {
        typeId = "com.quorel.bench.Keys";
        numMidiOut = outputs;
    }
    void process() override {
        for (uint32_t i = 0; i < numMidiOut; ++i) {
            midiOutputs[i].clear();
            if (sent) continue;
            MIDIEvent on;
            on.status = 0x90;
            on.data1 = static_cast<uint8_t>(48 + i);
            on.data2 = 100;
            if (numMidiOut == 1) {
                for (uint32_t k = 0; k < voiceCount; ++k) {
                    on.data1 = static_cast<uint8_t>(48 + k);
                    midiOutputs[0].push_back(on);
                }
            } else {
                midiOutputs[i].push_back(on);
            }
        }
        sent = true;
    }
    bool sent = false;
};

Dorvel* add(DorvelGroup& group, DorvelContext* context, const char* type) {
    Dorvel* module = Factory::instance()->newInstance(context, type, "");
    module->init(context, group.getDSPInfo());
    group.addDorvel(module);
    return module;
}

DorvelGroup* synthVoice(DorvelContext* context, DSPInfo* settings) {
    auto* group = new DorvelGroup(nullptr);
    group->init(context, settings);
    group->setChannels(0, 2, 1, 0, 0, 0, 0, 0, 0, 0);
    Dorvel* notes = add(*group, context, "com.quorel.MIDINoteExtractor");
    Dorvel* envelope = add(*group, context, "com.quorel.ADSREnvelope");
    Dorvel* oscillator = add(*group, context, "com.quorel.Oscillator");
    const std::string g = group->getUID();
    group->linkDorvels(LinkInfo{g, 0, notes->getUID(), 0}, true);
    group->linkDorvels(LinkInfo{notes->getUID(), 2, envelope->getUID(), 0}, true);
    group->linkDorvels(LinkInfo{notes->getUID(), 0, oscillator->getUID(), 0}, true);
    group->linkDorvels(LinkInfo{envelope->getUID(), 0, oscillator->getUID(), 1}, true);
    group->linkDorvels(LinkInfo{oscillator->getUID(), 0, g, 0}, true);
    group->linkDorvels(LinkInfo{envelope->getUID(), 1, g, 1}, true);
    return group;
}

// The container with its test switch: voices in lockstep or voice after voice.
class Container : public PolyphonicDorvel {
public:
    using PolyphonicDorvel::PolyphonicDorvel;
    using PolyphonicDorvel::allowLockstep;
    using PolyphonicDorvel::lockstepBlockCount;
};

struct Patch {
    std::unique_ptr<DorvelGroup> top;
    Container* poly = nullptr;
    int64_t cycle = 0;
    const double* block() {
        const double* samples = nullptr;
        top->getSampleOutput(top->getPort(portOutput, 0), cycle, samples);
        cycle += 64;
        return samples;
    }
};

// keys -> container (16 held notes, the reserve free) -> out.
void buildPolyphonic(Patch& patch, DorvelContext* context, DSPInfo* settings) {
    patch.top = std::make_unique<DorvelGroup>(nullptr);
    patch.top->init(context, settings);
    patch.top->setChannels(0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    auto* keys = new Keys(1);
    keys->init(context, settings);
    patch.top->addDorvel(keys);
    auto* poly = new Container(context, synthVoice(context, settings), voiceCount);
    patch.poly = poly;
    poly->init(context, settings);
    patch.top->addDorvel(poly);
    poly->start();
    patch.top->linkDorvels(LinkInfo{keys->getUID(), 0, poly->getUID(), 0}, true);
    patch.top->linkDorvels(LinkInfo{poly->getUID(), 0, patch.top->getUID(), 0}, true);
}

// keys (one output per group) -> 16 groups -> summed into out.
void buildSideBySide(Patch& patch, DorvelContext* context, DSPInfo* settings) {
    patch.top = std::make_unique<DorvelGroup>(nullptr);
    patch.top->init(context, settings);
    patch.top->setChannels(0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    auto* keys = new Keys(voiceCount);
    keys->init(context, settings);
    patch.top->addDorvel(keys);
    for (uint32_t i = 0; i < voiceCount; ++i) {
        DorvelGroup* group = synthVoice(context, settings);
        group->setParentGroup(patch.top.get());
        patch.top->addDorvel(group);
        for (const auto& entry : group->getMembers()) entry.second->start();
        patch.top->linkDorvels(LinkInfo{keys->getUID(), i, group->getUID(), 0}, true);
        patch.top->linkDorvels(LinkInfo{group->getUID(), 0, patch.top->getUID(), 0}, true);
    }
}

// Argument 1: the voices in lockstep, 0: voice after voice.
void BM_PolyphonicContainer(benchmark::State& state) {
    DSPInfo settings(44100, 64, 512, 2, 0, false);
    Context context(&settings);
    Patch poly;
    Patch plain;
    buildPolyphonic(poly, &context, &settings);
    buildSideBySide(plain, &context, &settings);
    // What the idle side does once the patches are wired.
    poly.poly->refreshLockstep();
    poly.poly->allowLockstep(state.range(0) != 0);
    double sink = 0.0;
    for (int i = 0; i < 8; ++i) {
        sink += poly.block()[0];
        sink += plain.block()[0];
    }
    const auto [container, sideBySide] = alternate(state, 64, [&] { sink += poly.block()[10]; },
                                                   [&] { sink += plain.block()[10]; });
    benchmark::DoNotOptimize(sink);
    state.counters["container_ns_per_block"] = container;
    state.counters["side_by_side_ns_per_block"] = sideBySide;
    state.counters["ratio"] = sideBySide > 0 ? container / sideBySide : 0.0;
    state.counters["lockstep_blocks"] = static_cast<double>(poly.poly->lockstepBlockCount());
}
BENCHMARK(BM_PolyphonicContainer)->ArgName("lockstep")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_GroupFactoryStart(benchmark::State& state) {
    char name[] = "/tmp/bench-groups-XXXXXX";
    const std::string folder = mkdtemp(name);
    std::filesystem::create_directories(folder + "/groups");
    {
        DSPInfo settings(44100, 64, 512, 2, 0, false);
        Context context(&settings);
        for (int i = 0; i < 1000; ++i) {
            DorvelGroup group(nullptr);
            group.init(&context, &settings);
            group.setChannels(0, 2, 1, 0, 0, 0, 0, 0, 0, 0);
            group.applyName("Group " + std::to_string(i));
            group.setTypeId("com.example.group" + std::to_string(i));
            XMLSerializer writer;
            writer.save(&group, folder + "/groups/g" + std::to_string(i) + ".dgrp", &context, false);
        }
    }
    const std::vector<std::string> folders{folder, "", ""};
    { GroupFactory first(folders); }  // the first start writes both caches
    size_t seen = 0;
    // Kept to the end of their round: a factory writes groups.cache when it goes, which is no part
    // of a start. Freed between rounds, so that starts reuse memory as the parses beside them do.
    std::vector<std::unique_ptr<GroupFactory>> started;
    const auto [factory, parse] = alternate(state, 4,
                                            [&] {
                                                started.push_back(std::make_unique<GroupFactory>(folders));
                                                seen += started.back()->getEntries().size();
                                            },
                                            [&] {
                                                TiXmlDocument document;
                                                document.LoadFile((folder + "/groups.cache").c_str());
                                                seen += document.FirstChildElement() != nullptr;
                                            },
                                            [&] { started.clear(); });
    benchmark::DoNotOptimize(seen);
    started.clear();
    state.counters["factory_ms"] = factory / 1e6;
    state.counters["tinyxml_ms"] = parse / 1e6;
    state.counters["ratio"] = parse > 0 ? factory / parse : 0.0;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_GroupFactoryStart)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace quorel::bench
