// The compiled pull against the pull: random patches with feedback loops, a group with its
// connectors, several cables into one input, MIDI cables, modes with fades, inactive modules and
// a module that pulls another from its own getter. Two identical copies of each patch run
// block by block, one pulled, one through its schedule: every module must process in the same
// order with the same inputs, and every output must come out the same, bit for bit. Then the
// hand-over of schedules while an audio thread walks them (run it under ThreadSanitizer too).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/EvaluationSchedule.h"
#include "core/Parameter.h"
#include "core/SystemProbe.h"
#include "modules/audio/BiquadFilter.h"
#include "modules/audio/Gain.h"
#include "modules/control/BinaryOperator.h"
#include "modules/control/Constant.h"
#include "modules/control/ToneGenerator.h"
#include "modules/control/shared/BinaryOperation.h"
#include "platform/vdsp/BlockKernels.h"
#include "platform/vdsp/LaneSet.h"
#include "tests/core/GroupTestSupport.h"

namespace quorel::test {
namespace {

struct TraceEntry {
    int id;
    int64_t cycle;
    uint64_t inputs;  // digest of every effective sample input and MIDI input list
    bool operator==(const TraceEntry&) const = default;
};

uint64_t digest(uint64_t hash, const void* bytes, size_t count) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}

// A module that notes every block it processes and makes outputs from its inputs, its own
// previous output and the cycle, so that a wrong input, order or block shows in every later value.
// A fresh one reads no output back and leaves outputs nothing reads alone, so that a schedule
// may let it write into blocks of its own.
class TraceModule : public TestModule {
public:
    TraceModule(const PortCounts& counts, int moduleId, std::vector<TraceEntry>* into, bool fresh = false)
        : TestModule(counts), id(moduleId), trace(into) {
        outputsRewritten = fresh;
    }
    bool isFresh() const { return outputsRewritten; }

    void process() override {
        uint64_t hash = 14695981039346656037ull;
        for (uint32_t i = 0; i < numSampleIn; ++i) hash = digest(hash, in(i), blockSize() * sizeof(double));
        for (uint32_t i = 0; i < numMidiIn; ++i)
            for (const MIDIEvent& event : midiIn(i)) {  // field by field: the record has padding
                const int64_t fields[] = {event.status, event.data1, event.data2, event.data3, event.sampleOffset};
                hash = digest(hash, fields, sizeof fields);
                hash = digest(hash, &event.detune, sizeof event.detune);
            }
        trace->push_back({id, getCurrentCycle(), hash});
        for (uint32_t k = 0; k < numSampleOut; ++k) {
            if (sampleOutputUnread(k)) continue;
            double* o = out(k);
            const double cycleTerm = 1e-7 * static_cast<double>(getCurrentCycle() % 1000);
            for (uint32_t s = 0; s < blockSize(); ++s) {
                double sum = 0.0;
                for (uint32_t i = 0; i < numSampleIn; ++i) sum += in(i)[s];
                const double kept = outputsRewritten ? cycleTerm : 0.25 * o[s];
                o[s] = 0.5 * sum + kept + 0.001 * (id + 1) * (k + 1) + 1e-6 * s;
            }
        }
        for (uint32_t k = 0; k < numMidiOut; ++k) {
            midiOut(k).clear();
            midiOut(k).push_back(noteOn(static_cast<int32_t>((id * 7 + getCurrentCycle()) % 64), 60, 100));
        }
    }

    int id;

private:
    std::vector<TraceEntry>* trace;
};

// Pulls another module from its getter before handing out its own block: a pull the schedule
// cannot see.
class AskingModule : public TraceModule {
public:
    using TraceModule::TraceModule;
    Dorvel* asks = nullptr;
    void getSampleOutput(const ChannelInfo* port, int64_t cycle, const double*& samples) override {
        if (asks != nullptr && asks->getPortCount(portOutput, portSample) > 0) {
            const double* other = nullptr;
            asks->getSampleOutput(asks->getPort(portOutput, 0), cycle, other);
        }
        Dorvel::getSampleOutput(port, cycle, samples);
    }
};

// One copy of a random patch: a root group with modules and a sub-group (two pins each way)
// with modules of its own, cabled at random.
class Patch {
public:
    Patch(GroupContext& context, DSPInfo& settings, std::vector<std::unique_ptr<Dorvel>>& owned, uint32_t seed)
        : rng(seed) {
        root = new DorvelGroup(nullptr);
        root->init(&context, &settings);
        owned.emplace_back(root);
        sub = new DorvelGroup(root);
        sub->init(&context, &settings);
        sub->setChannels(2, 2, 0, 0, 0, 0, 0, 0, 0, 0);
        root->addDorvel(sub);
        const int outer = 6 + static_cast<int>(rng() % 8);
        const int inner = 2 + static_cast<int>(rng() % 4);
        for (int i = 0; i < outer; ++i) outerModules.push_back(make(context, settings, *root, i == 0));
        for (int i = 0; i < inner; ++i) innerModules.push_back(make(context, settings, *sub, false));
        static_cast<AskingModule*>(outerModules[0])->asks = outerModules[1 + rng() % (outerModules.size() - 1)];

        std::vector<Dorvel*> outside(outerModules.begin(), outerModules.end());
        outside.push_back(sub);
        const size_t outerCables = outside.size() * 2 + rng() % 6;
        for (size_t c = 0; c < outerCables; ++c) randomCable(*root, outside);
        std::vector<Dorvel*> inside(innerModules.begin(), innerModules.end());
        inside.push_back(sub);  // inside, the group's own uid names its pins
        const size_t innerCables = inside.size() * 2 + 2;
        for (size_t c = 0; c < innerCables; ++c) randomCable(*sub, inside);
        // A chain of Gain modules from one of them into another (or nowhere), which the schedule
        // may scale in one pass and open there, unless a loop or an asking module is in the way.
        const int chainLength = 2 + static_cast<int>(rng() % 5);
        // (Now and then from the asking module, which may then ask one of the chain while the
        // chain's entries are open.)
        Dorvel* previous = rng() % 4 == 0 ? outerModules[0] : outside[rng() % outside.size()];
        for (int i = 0; i < chainLength; ++i) {
            auto* gain = new Gain(false);
            EXPECT_TRUE(gain->init(&context, &settings));
            root->addDorvel(gain);
            root->linkDorvels(LinkInfo{previous->getUID(), 0, gain->getUID(), 0}, true);
            gains.push_back(gain);
            previous = gain;
        }
        Dorvel* reader = outside[rng() % outside.size()];
        if (reader->getPortCount(portInput, portSample) > 0)
            root->linkDorvels(LinkInfo{previous->getUID(), 0, reader->getUID(), 0}, true);
        // Now and then the asking module asks one of the chain, which no cable shows.
        if (rng() % 2 == 0) static_cast<AskingModule*>(outerModules[0])->asks = gains[rng() % gains.size()];

        // What the host outputs pull: two segments of one to three outputs.
        for (int s = 0; s < 2; ++s) {
            std::vector<EvaluationSchedule::Pull> segment;
            const int count = 1 + static_cast<int>(rng() % 3);
            for (int k = 0; k < count; ++k) {
                Dorvel* source = outside[rng() % outside.size()];
                const uint32_t outs = source->getPortCount(portOutput, portSample);
                segment.push_back({source, source->getPort(portOutput, static_cast<uint32_t>(rng() % outs))});
            }
            if (s == 0 && rng() % 2 == 0) segment.push_back({gains.back(), gains.back()->getPort(portOutput, 0)});
            segments.push_back(segment);
        }
        // And one of MIDI outputs, as the device's MIDI pins pull them.
        std::vector<EvaluationSchedule::Pull> midi;
        for (Dorvel* source : outside)
            for (const ChannelInfo& port : source->getPorts(portOutput))
                if (port.kind == portMIDI && rng() % 2 == 0) midi.push_back({source, &port});
        segments.push_back(midi);
    }

    std::vector<Dorvel*> all() const {
        std::vector<Dorvel*> list(outerModules.begin(), outerModules.end());
        list.insert(list.end(), innerModules.begin(), innerModules.end());
        list.push_back(sub);
        list.insert(list.end(), gains.begin(), gains.end());
        return list;
    }

    // The pull as the plug-in device makes it: each segment's outputs summed in order, MIDI
    // outputs gathered.
    void pull(int64_t cycle, std::vector<std::vector<double>>& sums, std::vector<MIDIEvent>& midi) {
        for (size_t s = 0; s < segments.size(); ++s)
            for (const EvaluationSchedule::Pull& p : segments[s]) {
                if (p.port->kind == portMIDI) {
                    p.source->getMIDIOutput(p.port, cycle, midi);
                    continue;
                }
                const double* samples = nullptr;
                p.source->getSampleOutput(p.port, cycle, samples);
                if (samples != nullptr)
                    for (size_t k = 0; k < sums[s].size(); ++k) sums[s][k] += samples[k];
            }
    }

    std::vector<TraceModule*> traced() const {
        std::vector<TraceModule*> list(outerModules.begin(), outerModules.end());
        list.insert(list.end(), innerModules.begin(), innerModules.end());
        return list;
    }

    // Per traced module, the sample outputs the schedule has it write into the schedule's blocks.
    std::vector<std::vector<bool>> reusedOutputs(const EvaluationSchedule& schedule) const {
        std::vector<std::vector<bool>> list;
        for (TraceModule* module : traced()) {
            list.emplace_back();
            for (uint32_t k = 0; k < module->getPortCount(portOutput, portSample); ++k)
                list.back().push_back(schedule.reusesOutput(*module, k));
        }
        return list;
    }

    // Every sample output buffer of every traced module but those left out (outputs written into
    // a schedule's blocks: what reads them has read them by then, as the inputs show), and meters.
    std::vector<uint64_t> outputs(const std::vector<std::vector<bool>>& leftOut) const {
        std::vector<uint64_t> list;
        const std::vector<TraceModule*> modules = traced();
        for (size_t m = 0; m < modules.size(); ++m) list.push_back(outputDigest(*modules[m], leftOut[m]));
        return list;
    }

    std::mt19937 rng;
    DorvelGroup* root = nullptr;
    DorvelGroup* sub = nullptr;
    std::vector<TraceModule*> outerModules;
    std::vector<TraceModule*> innerModules;
    std::vector<Gain*> gains;
    std::vector<std::vector<EvaluationSchedule::Pull>> segments;
    std::vector<TraceEntry> trace;

private:
    static uint64_t outputDigest(TraceModule& module, const std::vector<bool>& leftOut) {
        uint64_t hash = 14695981039346656037ull;
        for (uint32_t k = 0; k < module.getPortCount(portOutput, portSample); ++k)
            if (!leftOut[k]) hash = digest(hash, module.out(k), module.blockSize() * sizeof(double));
        for (auto* meters : {&module.getSampleInputMeters(), &module.getSampleOutputMeters()})
            for (const MeterRecord& meter : *meters) {
                const double fields[] = {meter.decayingPeak, meter.maxPeak, meter.holdPeak, meter.holdTime,
                                         meter.signedPeak};
                hash = digest(hash, fields, sizeof fields);
            }
        return hash;
    }

    TraceModule* make(GroupContext& context, DSPInfo& settings, DorvelGroup& in, bool asking) {
        PortCounts counts;
        counts.sampleIn = static_cast<uint32_t>(rng() % 4);  // some are sources only
        counts.sampleOut = 1 + static_cast<uint32_t>(rng() % 2);
        if (rng() % 3 == 0) {
            counts.midiIn = 1;
            counts.midiOut = 1;
        }
        TraceModule* made = asking ? new AskingModule(counts, nextId, &trace)
                                   : new TraceModule(counts, nextId, &trace, rng() % 2 == 0);
        ++nextId;
        EXPECT_TRUE(made->init(&context, &settings));
        in.addDorvel(made);
        return made;
    }

    // Refusals (kinds that differ, a cable made twice) are part of the game.
    void randomCable(DorvelGroup& group, const std::vector<Dorvel*>& modules) {
        Dorvel* from = modules[rng() % modules.size()];
        Dorvel* to = modules[rng() % modules.size()];
        const size_t fromCount = from == &group ? group.getPorts(portInput).size() : from->getPorts(portOutput).size();
        const size_t toCount = to == &group ? group.getPorts(portOutput).size() : to->getPorts(portInput).size();
        if (fromCount == 0 || toCount == 0) return;
        group.linkDorvels(LinkInfo{from->getUID(), static_cast<uint32_t>(rng() % fromCount), to->getUID(),
                                   static_cast<uint32_t>(rng() % toCount)},
                          true);
    }

    int nextId = 0;
};

class EvaluationScheduleTest : public GroupFixture {};

bool isFresh(const Dorvel* module) {
    const auto* traced = dynamic_cast<const TraceModule*>(module);
    return (traced != nullptr && traced->isFresh()) || dynamic_cast<const Gain*>(module) != nullptr;
}

TEST_F(EvaluationScheduleTest, RunsTheModulesInThePullsOrderWithThePullsInputs) {
    size_t inlined = 0, reusing = 0, scaledInRuns = 0, deferring = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Patch pulled(context, settings, owned, seed);
        Patch compiled(context, settings, owned, seed);
        auto schedule = EvaluationSchedule::build(compiled.segments);
        ASSERT_TRUE(schedule->isCurrent());
        inlined += schedule->getInlinedCount();
        reusing += schedule->getReusedBlockCount();
        scaledInRuns += schedule->getScaledInRunsCount();
        deferring += schedule->getDeferringRunCount();

        std::mt19937 events(seed * 7919u);
        const std::vector<Dorvel*> a = pulled.all(), b = compiled.all();
        for (int block = 0; block < 12; ++block) {
            const int64_t cycle = block * 64;
            // Changes between blocks, the same in both copies: a mode (faded), a module switched
            // off and on, meters, and once a new cable, after which the schedule is built again.
            const uint32_t pick = events() % a.size();
            const uint32_t what = events() % 6;
            if (what == 0 || what == 1) {
                a[pick]->setMode(what + 1, false);
                b[pick]->setMode(what + 1, false);
            } else if (what == 2) {
                a[pick]->setMode(Dorvel::modeProcessing, false);
                b[pick]->setMode(Dorvel::modeProcessing, false);
            } else if (what == 3 && a[pick] != pulled.sub && !isFresh(a[pick])) {
                // (An inactive module's consumers read its first own block, which holds its
                // last block outside a schedule's blocks, where the pull leaves its last.)
                a[pick]->setActive(!a[pick]->isActive());
                b[pick]->setActive(!b[pick]->isActive());
            } else if (what == 4) {
                a[pick]->setMetering(!a[pick]->isMetering());
                b[pick]->setMetering(!b[pick]->isMetering());
            }
            if (block == 6) {
                const uint32_t from = events() % pulled.outerModules.size();
                const uint32_t to = events() % pulled.outerModules.size();
                auto cableIn = [&](Patch& patch) {
                    Dorvel* source = patch.outerModules[from];
                    Dorvel* destination = patch.outerModules[to];
                    if (destination->getPortCount(portInput, portSample) == 0) return;
                    patch.root->linkDorvels(LinkInfo{source->getUID(), 0, destination->getUID(), 0}, true);
                };
                cableIn(pulled);
                cableIn(compiled);
                if (!schedule->isCurrent()) {
                    // An output the old schedule had written into its blocks is read one block
                    // late (by the loop the new cable closed) from the module's own block: it
                    // holds the module's last block outside that schedule's blocks, or silence,
                    // not the block before. The pulled copy is given the same.
                    const auto before = compiled.reusedOutputs(*schedule);
                    schedule = EvaluationSchedule::build(compiled.segments);
                    const auto after = compiled.reusedOutputs(*schedule);
                    const std::vector<TraceModule*> from = compiled.traced(), into = pulled.traced();
                    for (size_t m = 0; m < from.size(); ++m)
                        for (uint32_t k = 0; k < before[m].size(); ++k)
                            if (before[m][k] && !after[m][k])
                                std::memcpy(into[m]->out(k), from[m]->out(k), 64 * sizeof(double));
                }
            }

            pulled.trace.clear();
            compiled.trace.clear();
            std::vector<std::vector<double>> sumsA(3, std::vector<double>(64, 0.0)), sumsB = sumsA;
            std::vector<MIDIEvent> midiA, midiB;
            pulled.pull(cycle, sumsA, midiA);
            for (size_t s = 0; s < sumsB.size(); ++s) schedule->run(s, cycle, sumsB[s].data(), 64, nullptr, &midiB);

            ASSERT_EQ(pulled.trace, compiled.trace) << "block " << block;
            for (size_t s = 0; s < sumsA.size(); ++s)
                ASSERT_EQ(0, std::memcmp(sumsA[s].data(), sumsB[s].data(), 64 * sizeof(double))) << "block " << block;
            const auto reused = compiled.reusedOutputs(*schedule);
            ASSERT_EQ(pulled.outputs(reused), compiled.outputs(reused)) << "block " << block;
            ASSERT_EQ(midiA.size(), midiB.size()) << "block " << block;
            for (size_t e = 0; e < midiA.size(); ++e) {
                ASSERT_EQ(midiA[e].sampleOffset, midiB[e].sampleOffset);
                ASSERT_EQ(midiA[e].status, midiB[e].status);
                ASSERT_EQ(midiA[e].data2, midiB[e].data2);
            }
        }
    }
    // The walk did evaluate modules itself, not only through their getters, and let fresh
    // modules write into its own blocks.
    EXPECT_GT(inlined, 200u);
    EXPECT_GT(reusing, 30u);
    // And scaled chains of Gains in one pass, some of them opened there.
    EXPECT_GT(scaledInRuns, 20u);
    EXPECT_GT(deferring, 3u);
    std::printf("%zu modules in runs of scalings, %zu runs opening their modules\n", scaledInRuns, deferring);
}

// A type of the tests' own whose steady block scales each input into its output by one factor,
// declared as Gain declares it: a new factor is taken at the start of the next block, without a
// ramp, and the process writes the two outputs as the walk's kernel would.
class Scaler : public TestModule {
public:
    Scaler() : TestModule(PortCounts{2, 2}) {
        markOutputsRewritten();
        scalesWhenSteady = true;
        scaleFactor = 1.0;
    }
    // Any thread, as a parameter change.
    void request(double factor) {
        requested.store(factor, std::memory_order_relaxed);
        requestNewFactor();
    }
    double factor() const { return scaleFactor; }

    void process() override {
        if (takeNewFactorRequest())
            scaleFactor = requested.load(std::memory_order_relaxed);
        for (uint32_t c = 0; c < 2; ++c)
            if (!sampleOutputUnread(c)) vdsp::scaleSamples(in(c), out(c), scaleFactor, blockSize());
    }

private:
    std::atomic<double> requested{1.0};
};

// Stands for the plug-in device: its outputs hand out the host's input of the block, which the
// test writes, and its getters evaluate nothing; its inputs read what goes back to the host.
class HostSide : public TestModule {
public:
    HostSide() : TestModule(PortCounts{2, 2}) { gettersPullNothing = true; }
    void getSampleOutput(const ChannelInfo* port, int64_t, const double*& samples) override {
        if (port != nullptr && port->indexInKind < numSampleOut) samples = out(port->indexInKind);
    }
    // A block of the host's input, different in every cycle.
    void take(int64_t cycle) {
        for (uint32_t c = 0; c < numSampleOut; ++c)
            for (uint32_t s = 0; s < blockSize(); ++s)
                out(c)[s] = std::sin(0.01 * static_cast<double>(cycle + s) + c) + 1e-3 * static_cast<double>(c);
    }
};

// Scaling types (Gain, and every third module one of the tests' own) scale their steady blocks
// in the schedule's walk, without their process: under new factors (Gain's ramps), requests while
// a ramp runs, Mute and Bypass with their fades and meters, the chain's outputs and every module's
// state stay the pull's, bit for bit. With the loop of each register width the processor has, and
// blocks of one tile, of more and of less; the chain fed by a module or by the host's input (an
// effect's chain, from the plug-in device back into it), whose runs open their modules alike.
TEST_F(EvaluationScheduleTest, ScalesSteadyGainBlocksAsTheirProcessWould) {
    // Each chain goes with the loop's settings it was made for, before them.
    struct Chain {
        std::unique_ptr<DorvelGroup> root;
        HostSide* host = nullptr;  // the chain's source when it is fed by the host
        std::vector<Dorvel*> gains;  // Gain modules and Scalers
        std::vector<EvaluationSchedule::Pull> pulls;
        std::vector<TraceEntry> trace;
    };
    auto makeChain = [&](Chain& chain, DSPInfo& info, bool chainFirst, bool hostFed) {
        chain.root = std::make_unique<DorvelGroup>(nullptr);
        chain.root->init(&context, &info);
        PortCounts counts;
        counts.sampleOut = 2;
        Dorvel* source = nullptr;
        if (hostFed)
            source = chain.host = new HostSide;
        else
            source = new TraceModule(counts, 0, &chain.trace);
        ASSERT_TRUE(source->init(&context, &info));
        chain.root->addDorvel(source);
        Dorvel* previous = source;
        for (int i = 0; i < 150; ++i) {
            Dorvel* gain = i % 3 == 2 ? static_cast<Dorvel*>(new Scaler) : new Gain(i % 2 == 1);
            ASSERT_TRUE(gain->init(&context, &info));
            chain.root->addDorvel(gain);
            // Both channels through the first three, the first alone after them (runs of
            // scalings in one pass, longer than one pass takes).
            for (uint32_t c = 0; c < (i < 3 ? 2u : 1u); ++c)
                ASSERT_TRUE(chain.root->linkDorvels(LinkInfo{previous->getUID(), c, gain->getUID(), c}, true));
            chain.gains.push_back(gain);
            previous = gain;
        }
        // Back to the host, as an effect's chain ends.
        if (hostFed) {
            ASSERT_TRUE(chain.root->linkDorvels(LinkInfo{previous->getUID(), 0, source->getUID(), 0}, true));
        }
        // The first outputs of the third module and of one amid a run are read once more by the
        // pull, the latter after the chain. Pulled after the third, the chain's runs are entered
        // where it is already done (the pull asks it); pulled first, the runs open their modules
        // themselves.
        const std::vector<Dorvel*> order = chainFirst
                                               ? std::vector<Dorvel*>{chain.gains.back(), chain.gains[2], chain.gains[40]}
                                               : std::vector<Dorvel*>{chain.gains[2], chain.gains.back(), chain.gains[40]};
        for (Dorvel* pulled : order) chain.pulls.push_back({pulled, pulled->getPort(portOutput, 0)});
    };
    auto setGain = [](Dorvel& module, double value) {
        if (auto* scaler = dynamic_cast<Scaler*>(&module)) {
            scaler->request(value);
            return;
        }
        Parameter* amplitude = module.getParameter(Gain::idAmplitude);
        ASSERT_NE(amplitude, nullptr);
        module.setParameterValue(amplitude, value);
        module.fireParameterUpdate(amplitude, true);
    };
    auto factorOf = [](const Dorvel& module) {
        if (const auto* scaler = dynamic_cast<const Scaler*>(&module)) return scaler->factor();
        return static_cast<const Gain&>(module).getCurrentGain();
    };
    for (const vdsp::LaneSet set : {vdsp::LaneSet::baseline, vdsp::LaneSet::avx2, vdsp::LaneSet::avx512}) {
        const vdsp::ForcedLaneSet forced(set);
        if (!forced.taken) {
            std::printf("no %s loop on this processor (or in this build): not tried\n", vdsp::laneSetName(set));
            continue;
        }
        struct Case {
            int blockSize;
            bool chainFirst;
            bool hostFed;
        };
        for (const Case& c : {Case{64, false, false}, {64, true, false}, {128, true, false}, {16, false, false},
                              {64, true, true}, {16, true, true}, {64, false, true}}) {
            const bool chainFirst = c.chainFirst;
            SCOPED_TRACE(std::string(vdsp::laneSetName(set)) + " loop, block " + std::to_string(c.blockSize) +
                         (chainFirst ? ", chain pulled first" : "") + (c.hostFed ? ", fed by the host" : ""));
            DSPInfo info{44100, c.blockSize, 512, 2, 0, false};
            ASSERT_EQ(info.blockSize, static_cast<uint32_t>(c.blockSize));
            const int64_t blockSize = c.blockSize;
            const size_t samples = info.blockSize;
            Chain pulled, compiled;
            makeChain(pulled, info, chainFirst, c.hostFed);
            makeChain(compiled, info, chainFirst, c.hostFed);
            auto schedule = EvaluationSchedule::build({compiled.pulls});
            EXPECT_GE(schedule->getScaledCount(), 140u);
            EXPECT_GE(schedule->getScaledInRunsCount(), 140u);
            EXPECT_EQ(schedule->getDeferringRunCount(), chainFirst ? 2u : 0u);
            std::mt19937 events(11);
            for (int block = 0; block < 400; ++block) {
                SCOPED_TRACE("block " + std::to_string(block));
                for (int change = 0; change < 3; ++change) {
                    const size_t pick = events() % pulled.gains.size();
                    const uint32_t what = events() % 16;
                    for (Chain* chain : {&pulled, &compiled}) {
                        Dorvel& gain = *chain->gains[pick];
                        if (what < 3) setGain(gain, 0.25 + 0.5 * what);
                        if (what == 3) gain.setMode(Dorvel::modeMute, false);
                        if (what == 4) gain.setMode(Dorvel::modeBypass, false);
                        if (what == 5 || what == 7) gain.setMode(Dorvel::modeProcessing, false);
                        if (what == 6) gain.setMetering(!gain.isMetering());
                    }
                }
                const int64_t cycle = block * blockSize;
                for (Chain* chain : {&pulled, &compiled})
                    if (chain->host != nullptr) chain->host->take(cycle);
                std::vector<double> sumA(samples, 0.0), sumB(samples, 0.0);
                for (const EvaluationSchedule::Pull& p : pulled.pulls) {
                    const double* out = nullptr;
                    p.source->getSampleOutput(p.port, cycle, out);
                    ASSERT_NE(out, nullptr);
                    for (size_t k = 0; k < samples; ++k) sumA[k] += out[k];
                }
                schedule->run(0, cycle, sumB.data(), static_cast<uint32_t>(samples));
                ASSERT_EQ(0, std::memcmp(sumA.data(), sumB.data(), sizeof(double) * samples));
                for (size_t m = 0; m < pulled.gains.size(); ++m) {
                    Dorvel& a = *pulled.gains[m];
                    Dorvel& b = *compiled.gains[m];
                    ASSERT_EQ(a.getLastCycle(), b.getLastCycle()) << "module " << m;
                    ASSERT_EQ(a.getCurrentCycle(), b.getCurrentCycle()) << "module " << m;
                    ASSERT_EQ(a.isInProgress(), b.isInProgress()) << "module " << m;
                    ASSERT_EQ(a.getEffectiveMode(), b.getEffectiveMode()) << "module " << m;
                    ASSERT_EQ(factorOf(a), factorOf(b)) << "module " << m;
                    for (size_t meter = 0; meter < a.getSampleOutputMeters().size(); ++meter)
                        ASSERT_EQ(a.getSampleOutputMeters()[meter].maxPeak, b.getSampleOutputMeters()[meter].maxPeak);
                }
            }
            // Whether a module takes part is part of the wiring the schedule was made for.
            compiled.gains[60]->setActive(false);
            EXPECT_FALSE(schedule->isCurrent());
        }
    }
}

// Voices of a shared source times one of their own, summed into one input: each product is
// added in where its operator finishes, from the schedule's blocks, and the copies read past the
// first the shared source's block as it was handed out; all of it as the pull does, bit for bit.
TEST_F(EvaluationScheduleTest, SumsVoicesIntoOneInputAsThePullDoes) {
    struct Copy {
        std::unique_ptr<DorvelGroup> root;
        std::vector<TraceEntry> trace;
        TraceModule* reader = nullptr;
        std::vector<Dorvel*> products;
    };
    auto make = [&](Copy& copy) {
        copy.root = std::make_unique<DorvelGroup>(nullptr);
        copy.root->init(&context, &settings);
        auto add = [&](Dorvel* module) {
            EXPECT_TRUE(module->init(&context, &settings));
            copy.root->addDorvel(module);
            return module;
        };
        Dorvel* shared = add(new TraceModule(PortCounts{.sampleOut = 1}, 0, &copy.trace));
        copy.reader = static_cast<TraceModule*>(add(new TraceModule(PortCounts{.sampleIn = 1, .sampleOut = 1}, 1, &copy.trace)));
        for (int v = 0; v < 4; ++v) {
            Dorvel* own = add(new TraceModule(PortCounts{.sampleOut = 1}, 2 + v, &copy.trace, v % 2 == 0));
            Dorvel* product = add(new BinaryOperator);
            Parameter* op = product->getParameter(BinaryOperator::idOperator);
            product->setParameterValue(op, static_cast<double>(binaryop::opProduct));
            product->parameterChanged(BinaryOperator::idOperator, op);
            for (const auto& [from, channel] : {std::pair{shared, 0u}, {own, 1u}})
                EXPECT_TRUE(copy.root->linkDorvels(LinkInfo{from->getUID(), 0, product->getUID(), channel}, true));
            EXPECT_TRUE(copy.root->linkDorvels(LinkInfo{product->getUID(), 0, copy.reader->getUID(), 0}, true));
            copy.products.push_back(product);
        }
    };
    Copy pulled, compiled;
    make(pulled);
    make(compiled);
    TraceModule& reader = *compiled.reader;
    auto schedule = EvaluationSchedule::build({{{&reader, reader.getPort(portOutput, 0)}}});
    for (const Dorvel* product : compiled.products) EXPECT_TRUE(schedule->reusesOutput(*product, 0));
    for (int64_t cycle = 0; cycle < 4 * 64; cycle += 64) {
        pulled.trace.clear();
        compiled.trace.clear();
        pulled.reader->processCycle(cycle);
        schedule->run(0, cycle, nullptr, 0);
        ASSERT_EQ(pulled.trace, compiled.trace) << "cycle " << cycle;
        EXPECT_EQ(reader.ownIn(0), reader.in(0));
        ASSERT_EQ(0, std::memcmp(pulled.reader->in(0), reader.in(0), 64 * sizeof(double))) << "cycle " << cycle;
    }
}

// A traced module whose type declares a lane kernel, one that runs each member's own process:
// what may differ from the pull is the schedule's side (which modules go together, what they
// read, what their finishes fill and in which order several cables add up into one input).
class LaneTrace : public TraceModule {
public:
    LaneTrace(const PortCounts& counts, int moduleId, std::vector<TraceEntry>* into, bool fresh)
        : TraceModule(counts, moduleId, into, fresh) {
        laneKernel = &runLanes;
    }
    static void runLanes(Dorvel* const* members, size_t count) {
        ++kernelCalls;
        for (size_t k = 0; k < count; ++k) static_cast<LaneTrace*>(members[k])->process();
    }
    static inline size_t kernelCalls = 0;
};

// Voices of one shape summed into a mixer run side by side, against the pull, bit for bit: each
// voice a few modules of lane types cabled alike (and to a source all voices share, which the
// first voice evaluates), at block sizes of 32, 64 and 100. Between blocks a voice's module is
// muted or bypassed (with fades), metered or set back, or asked beforehand by a module's own
// getter, so that the run must go one voice after another; one voice may read another's first
// module through a module of another type, which keeps that voice out of the run.
TEST_F(EvaluationScheduleTest, RunsLikeVoicesSideBySideAsThePullDoes) {
    size_t locksteps = 0, laned = 0;
    LaneTrace::kernelCalls = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const int32_t blockSize = std::array{32, 64, 100}[seed % 3];
        DSPInfo info{44100, blockSize, 512, 2, 0, false};
        // Now and then more voices than one piece of a run takes.
        const int voices = seed % 5 == 0 ? 30 + static_cast<int>(rng() % 40) : 2 + static_cast<int>(rng() % 11);
        const int length = 1 + static_cast<int>(rng() % 4);
        // Per position in a voice: its inputs, each from an earlier position or the shared source
        // (-1), and whether it writes every output afresh.
        std::vector<std::vector<int>> feeds(static_cast<size_t>(length));
        std::vector<bool> fresh(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i) {
            const int inputs = static_cast<int>(rng() % 3);
            for (int c = 0; c < inputs; ++c) feeds[i].push_back(static_cast<int>(rng() % (i + 1)) - 1);
            fresh[i] = rng() % 2 == 0;
        }
        const int crossing = rng() % 3 == 0 ? 1 + static_cast<int>(rng() % (voices - 1)) : -1;
        const bool asking = rng() % 2 == 0;

        struct Copy {
            std::unique_ptr<DorvelGroup> root;
            std::vector<TraceEntry> trace;
            TraceModule* mixer = nullptr;
            AskingModule* asker = nullptr;
            std::vector<Dorvel*> members;  // voice by voice
            std::vector<EvaluationSchedule::Pull> pulls;
        };
        auto make = [&](Copy& copy) {
            copy.root = std::make_unique<DorvelGroup>(nullptr);
            copy.root->init(&context, &info);
            int id = 0;
            auto add = [&](TraceModule* module) {
                EXPECT_TRUE(module->init(&context, &info));
                copy.root->addDorvel(module);
                return module;
            };
            auto link = [&](Dorvel* from, Dorvel* to, uint32_t channel) {
                EXPECT_TRUE(copy.root->linkDorvels(LinkInfo{from->getUID(), 0, to->getUID(), channel}, true));
            };
            copy.mixer = add(new TraceModule(PortCounts{.sampleIn = 2, .sampleOut = 1}, id++, &copy.trace));
            TraceModule* shared = add(new TraceModule(PortCounts{.sampleOut = 1}, id++, &copy.trace));
            for (int v = 0; v < voices; ++v) {
                std::vector<Dorvel*> voice;
                for (int i = 0; i < length; ++i) {
                    const auto inputs = static_cast<uint32_t>(feeds[i].size() + (i == length - 1 ? 1 : 0));
                    voice.push_back(add(new LaneTrace(PortCounts{.sampleIn = inputs, .sampleOut = 1}, id++,
                                                      &copy.trace, fresh[i])));
                    for (size_t c = 0; c < feeds[i].size(); ++c)
                        link(feeds[i][c] < 0 ? shared : voice[feeds[i][c]], voice.back(), static_cast<uint32_t>(c));
                }
                if (v == crossing) {
                    // Through a module of another type, from the voice before.
                    TraceModule* between = add(new TraceModule(PortCounts{.sampleIn = 1, .sampleOut = 1}, id++,
                                                               &copy.trace));
                    link(copy.members[copy.members.size() - length], between, 0);
                    link(between, voice.back(), static_cast<uint32_t>(feeds[length - 1].size()));
                }
                // Most voices into the mixer's first input, summed; every fourth into the second.
                link(voice.back(), copy.mixer, v % 4 == 3 ? 1 : 0);
                copy.members.insert(copy.members.end(), voice.begin(), voice.end());
            }
            if (asking) {
                copy.asker = static_cast<AskingModule*>(add(new AskingModule(PortCounts{.sampleOut = 1}, id++, &copy.trace)));
                copy.pulls.push_back({copy.asker, copy.asker->getPort(portOutput, 0)});
            }
            copy.pulls.push_back({copy.mixer, copy.mixer->getPort(portOutput, 0)});
        };
        Copy pulled, compiled;
        make(pulled);
        make(compiled);
        auto schedule = EvaluationSchedule::build({compiled.pulls});
        locksteps += schedule->getLockstepCount();
        laned += schedule->getLanedModuleCount();

        std::mt19937 events(seed * 7919u);
        const size_t bytes = static_cast<size_t>(blockSize) * sizeof(double);
        for (int block = 0; block < 10; ++block) {
            const int64_t cycle = block * blockSize;
            const size_t pick = events() % pulled.members.size();
            switch (events() % 6) {
                case 0:
                case 1: {
                    const uint32_t mode = 1 + events() % 2;
                    pulled.members[pick]->setMode(mode, false);
                    compiled.members[pick]->setMode(mode, false);
                    break;
                }
                case 2:
                    pulled.members[pick]->setMode(Dorvel::modeProcessing, false);
                    compiled.members[pick]->setMode(Dorvel::modeProcessing, false);
                    break;
                case 3:
                    pulled.members[pick]->setMetering(!pulled.members[pick]->isMetering());
                    compiled.members[pick]->setMetering(!compiled.members[pick]->isMetering());
                    break;
                default:
                    break;
            }
            if (asking) {
                // Now and then the asker evaluates a voice's module before the mixer is pulled.
                Dorvel* const asked = events() % 2 == 0 ? compiled.members[pick] : nullptr;
                pulled.asker->asks = asked != nullptr ? pulled.members[pick] : nullptr;
                compiled.asker->asks = asked;
            }
            pulled.trace.clear();
            compiled.trace.clear();
            std::vector<double> sumA(static_cast<size_t>(blockSize), 0.0), sumB = sumA;
            for (const EvaluationSchedule::Pull& p : pulled.pulls) {
                const double* samples = nullptr;
                p.source->getSampleOutput(p.port, cycle, samples);
                for (int32_t k = 0; k < blockSize; ++k) sumA[k] += samples[k];
            }
            schedule->run(0, cycle, sumB.data(), static_cast<uint32_t>(blockSize));

            // Side by side, each module processes once with the same inputs; only the order differs.
            auto byModule = [](std::vector<TraceEntry> list) {
                std::stable_sort(list.begin(), list.end(), [](const TraceEntry& a, const TraceEntry& b) { return a.id < b.id; });
                return list;
            };
            ASSERT_EQ(byModule(pulled.trace), byModule(compiled.trace)) << "block " << block;
            ASSERT_EQ(0, std::memcmp(sumA.data(), sumB.data(), bytes)) << "block " << block;
            for (uint32_t c = 0; c < 2; ++c)
                ASSERT_EQ(0, std::memcmp(pulled.mixer->in(c), compiled.mixer->in(c), bytes)) << "block " << block;
            for (size_t m = 0; m < pulled.members.size(); ++m) {
                if (schedule->reusesOutput(*compiled.members[m], 0)) continue;
                ASSERT_EQ(0, std::memcmp(static_cast<TraceModule*>(pulled.members[m])->out(0),
                                         static_cast<TraceModule*>(compiled.members[m])->out(0), bytes))
                    << "block " << block << ", module " << m;
            }
        }
    }
    // Runs were made, and their members went through the kernel.
    EXPECT_GT(locksteps, 20u);
    EXPECT_GT(laned, 200u);
    EXPECT_GT(LaneTrace::kernelCalls, 500u);
    std::printf("%zu lockstep runs, %zu modules finished side by side, %zu kernel calls\n", locksteps, laned,
                LaneTrace::kernelCalls);
}

// The same with the types voices are made of, whose kernels run side by side in the processor's
// lanes: per voice a frequency Constant into an oscillator, through a biquad low-pass at a shared
// cutoff, a Gain, times a slow oscillator, summed. Between blocks a voice's frequency, its Gain
// (a ramp), its filter's type, its product's operator or the shared cutoff changes, or one of its
// modules is muted or bypassed; every block's sum and every voice's filter output must be the
// pull's, bit for bit.
TEST_F(EvaluationScheduleTest, RunsVoicesOfOscillatorsFiltersAndGainsSideBySideAsThePullDoes) {
    // The oscillators read the shared wave tables: without them every block would be silence.
    buildSharedTables();
    for (const int32_t blockSize : {64, 100}) {
        SCOPED_TRACE("block " + std::to_string(blockSize));
        DSPInfo info{44100, blockSize, 512, 2, 0, false};
        constexpr int voices = 37;  // more than one piece of a run
        struct Copy {
            std::unique_ptr<DorvelGroup> root;
            std::vector<TraceEntry> trace;
            TraceModule* mixer = nullptr;
            Dorvel* cutoff = nullptr;
            // Per voice: frequency, oscillator, filter, gain, modulator, product.
            std::vector<std::array<Dorvel*, 6>> voice;
        };
        auto setValue = [](Dorvel& module, int32_t id, double value) {
            Parameter* parameter = module.getParameter(id);
            ASSERT_NE(parameter, nullptr);
            module.setParameterValue(parameter, value);
            module.fireParameterUpdate(parameter, true);
        };
        auto make = [&](Copy& copy) {
            copy.root = std::make_unique<DorvelGroup>(nullptr);
            copy.root->init(&context, &info);
            auto add = [&](Dorvel* module) {
                EXPECT_TRUE(module->init(&context, &info));
                copy.root->addDorvel(module);
                return module;
            };
            auto link = [&](Dorvel* from, Dorvel* to, uint32_t channel) {
                EXPECT_TRUE(copy.root->linkDorvels(LinkInfo{from->getUID(), 0, to->getUID(), channel}, true));
            };
            copy.mixer = static_cast<TraceModule*>(add(new TraceModule(PortCounts{.sampleIn = 1, .sampleOut = 1}, 0, &copy.trace)));
            Dorvel* amplitude = add(new Constant);
            setValue(*amplitude, Constant::idValue, 1.0);
            copy.cutoff = add(new Constant);
            setValue(*copy.cutoff, Constant::idValue, 2000.0);
            Dorvel* rate = add(new Constant);
            setValue(*rate, Constant::idValue, 0.5);
            for (int v = 0; v < voices; ++v) {
                std::array<Dorvel*, 6> m{add(new Constant), add(new ToneGenerator), add(new Filter), add(new Gain),
                                         add(new ToneGenerator), add(new BinaryOperator)};
                setValue(*m[0], Constant::idValue, 100.37 + 731.0 * v);
                setValue(*m[3], Gain::idAmplitude, 0.5 + 0.01 * v);
                setValue(*m[5], BinaryOperator::idOperator, static_cast<double>(binaryop::opProduct));
                link(m[0], m[1], 0);
                link(amplitude, m[1], 1);
                link(m[1], m[2], 0);
                link(copy.cutoff, m[2], 1);
                link(m[2], m[3], 0);
                link(rate, m[4], 0);
                link(amplitude, m[4], 1);
                link(m[3], m[5], 0);
                link(m[4], m[5], 1);
                link(m[5], copy.mixer, 0);
                copy.voice.push_back(m);
            }
        };
        Copy pulled, compiled;
        make(pulled);
        make(compiled);
        auto schedule = EvaluationSchedule::build({{{compiled.mixer, compiled.mixer->getPort(portOutput, 0)}}});
        EXPECT_GE(schedule->getLockstepCount(), 2u);
        EXPECT_GE(schedule->getLanedModuleCount(), static_cast<size_t>(6 * (voices - 1)));

        std::mt19937 events(static_cast<uint32_t>(blockSize));
        const size_t bytes = static_cast<size_t>(blockSize) * sizeof(double);
        double loudest = 0.0;
        for (int block = 0; block < 60; ++block) {
            const int64_t cycle = int64_t{block} * blockSize;
            const size_t v = events() % voices;
            const uint32_t what = events() % 8;
            for (Copy* copy : {&pulled, &compiled}) {
                std::array<Dorvel*, 6>& m = copy->voice[v];
                switch (what) {
                    case 0:
                        setValue(*m[0], Constant::idValue, 50.0 + 97.0 * static_cast<double>(block));
                        break;
                    case 1:
                        setValue(*m[3], Gain::idAmplitude, 0.1 * static_cast<double>(block % 7));
                        break;
                    case 2:
                        setValue(*m[2], Filter::idFilterType, static_cast<double>(block % 3));
                        break;
                    case 3:
                        setValue(*copy->cutoff, Constant::idValue, 500.0 + 100.0 * static_cast<double>(block % 9));
                        break;
                    case 4:
                        m[block % 6]->setMode(1 + static_cast<uint32_t>(block % 2), false);
                        break;
                    case 5:
                        for (Dorvel* module : m) module->setMode(Dorvel::modeProcessing, false);
                        break;
                    case 6:
                        // The product's kernel into the sum takes another operator through its process.
                        setValue(*m[5], BinaryOperator::idOperator,
                                 static_cast<double>(block % 2 == 0 ? binaryop::opSum : binaryop::opProduct));
                        break;
                    default:
                        break;
                }
            }
            std::vector<double> sumA(static_cast<size_t>(blockSize), 0.0), sumB = sumA;
            const double* samples = nullptr;
            pulled.mixer->getSampleOutput(pulled.mixer->getPort(portOutput, 0), cycle, samples);
            std::memcpy(sumA.data(), samples, bytes);
            schedule->run(0, cycle, sumB.data(), static_cast<uint32_t>(blockSize));
            ASSERT_EQ(0, std::memcmp(pulled.mixer->in(0), compiled.mixer->in(0), bytes)) << "block " << block;
            ASSERT_EQ(0, std::memcmp(sumA.data(), sumB.data(), bytes)) << "block " << block;
            for (int32_t k = 0; k < blockSize; ++k) loudest = std::max(loudest, std::fabs(compiled.mixer->in(0)[k]));
        }
        // The voices sounded: the comparisons were of more than silence.
        EXPECT_GT(loudest, 1e-3);
    }
}

// A chain pulled through the schedule hands out the last module's block, evaluating each module
// once; a source the walk meets twice, and a feedback cable, read what the pull reads.
TEST_F(EvaluationScheduleTest, HandsOutTheLastPullAndKnowsWhenItIsStale) {
    DorvelGroup& root = group();
    std::vector<TraceEntry> trace;
    auto* a = new TraceModule(PortCounts{.sampleIn = 1, .sampleOut = 1}, 0, &trace);
    auto* b = new TraceModule(PortCounts{.sampleIn = 2, .sampleOut = 1}, 1, &trace);
    for (Dorvel* m : {static_cast<Dorvel*>(a), static_cast<Dorvel*>(b)}) {
        ASSERT_TRUE(m->init(&context, &settings));
        root.addDorvel(m);
    }
    ASSERT_TRUE(root.linkDorvels(LinkInfo{a->getUID(), 0, b->getUID(), 0}, true));
    ASSERT_TRUE(root.linkDorvels(LinkInfo{a->getUID(), 0, b->getUID(), 1}, true));
    ASSERT_TRUE(root.linkDorvels(LinkInfo{b->getUID(), 0, b->getUID(), 1}, true));
    ASSERT_TRUE(root.linkDorvels(LinkInfo{b->getUID(), 0, a->getUID(), 0}, true));  // the loop
    auto schedule = EvaluationSchedule::build({{{b, b->getPort(portOutput, 0)}}});
    EXPECT_EQ(2u, schedule->getInlinedCount());
    const double* handed = nullptr;
    schedule->run(0, 0, nullptr, 0, &handed);
    EXPECT_EQ(b->out(0), handed);
    ASSERT_EQ(2u, trace.size());
    EXPECT_EQ(0, trace[0].id);  // a first, reading b's previous block through the loop
    EXPECT_EQ(a->out(0), b->in(0));
    EXPECT_EQ(b->ownIn(1), b->in(1));  // two cables from a, summed
    EXPECT_EQ(b->out(0), a->in(0));
    schedule->run(0, 0, nullptr, 0, &handed);  // the same cycle again: nothing evaluates
    EXPECT_EQ(2u, trace.size());

    EXPECT_TRUE(schedule->isCurrent());
    root.unlinkDorvels(LinkInfo{b->getUID(), 0, a->getUID(), 0}, true);
    EXPECT_FALSE(schedule->isCurrent());
}

// A group's inside is walked from the schedule too: the group, its output connector as a sink,
// the members and the input connector are all evaluated by the walk itself.
TEST_F(EvaluationScheduleTest, WalksTheInsideOfAGroup) {
    DorvelGroup& outer = group();
    DorvelGroup& inner = group(Pins{.sampleIn = 1, .sampleOut = 1}, &outer);
    TestModule& source = module({.sampleOut = 1}, &outer);
    source.onProcess = [](TestModule& m) { m.fillOutput(0, 0.25); };
    TestModule& first = passThrough(inner);
    TestModule& second = passThrough(inner);
    ASSERT_TRUE(outer.linkDorvels(record(source.getUID(), 0, inner.getUID(), 0), true));
    ASSERT_TRUE(inner.linkDorvels(record(inner.getUID(), 0, first.getUID(), 0), true));
    ASSERT_TRUE(inner.linkDorvels(record(first.getUID(), 0, second.getUID(), 0), true));
    ASSERT_TRUE(inner.linkDorvels(record(second.getUID(), 0, inner.getUID(), 0), true));
    auto schedule = EvaluationSchedule::build({{{&inner, inner.getPort(portOutput, 0)}}});
    EXPECT_EQ(6u, schedule->getInlinedCount());
    std::vector<double> sum(64, 0.0);
    schedule->run(0, 0, sum.data(), 64);
    EXPECT_EQ(0.25, sum[63]);
    EXPECT_EQ(1, second.processCalls);
    EXPECT_EQ(0, second.getLastCycle());
}

// The audio thread walks whatever schedule is current while the idle side keeps building and
// swapping in new ones and freeing the old: no schedule is freed while it is walked, and the walk
// and the building share the patch without a data race.
TEST_F(EvaluationScheduleTest, SwapsSchedulesWhileTheAudioThreadWalksThem) {
    Patch patch(context, settings, owned, 11);
    ScheduleExchange exchange;
    exchange.publish(EvaluationSchedule::build(patch.segments));
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<double> sum(64);
        std::vector<MIDIEvent> midi;
        for (int64_t cycle = 0; !stop.load(); cycle += 64) {
            midi.clear();
            if (const EvaluationSchedule* schedule = exchange.acquire())
                for (size_t s = 0; s < schedule->getSegmentCount(); ++s)
                    schedule->run(s, cycle, sum.data(), 64, nullptr, &midi);
            exchange.release();
            patch.trace.clear();
            ++blocks;
        }
    });
    for (int i = 0; i < 300 || blocks.load() < 100; ++i) {
        exchange.publish(EvaluationSchedule::build(patch.segments));
        if (i % 50 == 0) exchange.publish(nullptr);
    }
    stop.store(true);
    audio.join();
    exchange.reclaim();
    EXPECT_EQ(0u, exchange.retiredCount());
    EXPECT_GE(blocks.load(), 100);
}

}  // namespace
}  // namespace quorel::test
