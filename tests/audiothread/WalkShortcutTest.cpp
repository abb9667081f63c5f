// The compiled walk takes a type's word for four shortcuts (core/Dorvel.h): outputs it may
// redirect into blocks of its own, steady blocks it scales itself without the module's process,
// steady blocks of one number it tells their readers of, and a lane kernel that runs several
// modules of the type at once. A type that declares one
// and does otherwise sounds wrong only where the walk takes the shortcut. So every offered type
// that declares one is run here through the walk and through the plain pull, in the same inputs
// under the same edits, mode changes and meters, and the blocks its readers get must be the same
// to the bit (the walk on the audio thread's terms: no allocation, lock or sleep); a type with a
// lane kernel also runs copies with inputs and settings of their own through the kernel and each
// through its own process, and one that declares its steady blocks one number has each of them
// looked through; one whose kernel adds its members into a sum has its steady copies summed into
// one input. Small types of the test's own, keeping the contracts and each breaking one, show
// that the comparison tells them apart.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/SharedRandom.h"
#include "core/DSPInfo.h"
#include "core/DorvelGroup.h"
#include "core/EvaluationSchedule.h"
#include "core/MIDIEvent.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "platform/vdsp/BlockKernels.h"
#include "registry/Factory.h"
#include "tests/audiothread/AudioThreadWatch.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/support/OfferedTypes.h"

namespace quorel::test::audiothread {
namespace {

constexpr int32_t blockSize = 64;
constexpr int blocks = 48;
constexpr int warmUpBlocks = 4;
constexpr uint64_t seed = 20261228;

// The patch's modules of the type: side by side first, then the chain.
constexpr size_t sideBySide = 7;
constexpr size_t chained = 3;
// Side by side: the first with every output read; then alike ones with every input fed; then
// alike ones with levels in their first two inputs alone, as a steady voice has them.
constexpr size_t firstFullyFed = 1;
constexpr size_t firstSteadyVoice = 4;

AudioThreadCounts sum(const AudioThreadCounts& a, const AudioThreadCounts& b) {
    return {a.allocations + b.allocations, a.releases + b.releases, a.blockingLocks + b.blockingLocks,
            a.sleeps + b.sleeps};
}

// What a module declares and the ports the kernel check sets, reached through pointers to
// members (legal in a class derived from the module base, whatever the module's own class).
struct Contracts : Dorvel {
    static bool rewritesOutputs(const Dorvel& m) { return m.*(&Contracts::outputsRewritten); }
    static bool scalesSteadily(const Dorvel& m) { return m.*(&Contracts::scalesWhenSteady); }
    static bool uniformSteadily(const Dorvel& m) { return m.*(&Contracts::uniformWhenSteady); }
    static LaneKernel kernelOf(const Dorvel& m) { return m.*(&Contracts::laneKernel); }
    static LaneSumKernel sumKernelOf(const Dorvel& m) { return m.*(&Contracts::laneSumKernel); }
    static SampleInputTable& inputsOf(Dorvel& m) { return m.*(&Contracts::sampleInputs); }
    static const SampleOutputTable& outputsOf(const Dorvel& m) { return m.*(&Contracts::m_sampleOut); }
    static std::vector<std::vector<MIDIEvent>>& midiInputsOf(Dorvel& m) { return m.*(&Contracts::midiInputs); }
    // A cycle opened and closed as the walk does around a steady block.
    static void open(Dorvel& m, int64_t cycle) {
        m.*(&Contracts::currentCycle) = cycle;
        m.*(&Contracts::inProgress) = 1;
    }
    static void close(Dorvel& m, int64_t cycle) {
        m.*(&Contracts::lastCycle) = cycle;
        m.*(&Contracts::inProgress) = 0;
    }
};

bool declaresShortcut(const Dorvel& module) {
    return Contracts::rewritesOutputs(module) || Contracts::scalesSteadily(module) ||
           Contracts::uniformSteadily(module) || Contracts::kernelOf(module) != nullptr;
}

using Maker = std::function<Dorvel*(DorvelContext*)>;

Maker offered(const std::string& typeId) {
    return [typeId](DorvelContext* context) { return Factory::instance()->newInstance(context, typeId, ""); };
}

// Sample k in block b of feed n: a signal of its own, or a level of its own (what a control such
// as a frequency or a bandwidth gets) that steps once, so that blocks are steady before and after,
// as a kernel needs them.
double feedSample(uint32_t n, bool level, int b, int32_t k) {
    if (level) return 0.25 + 0.05 * (n % 7) + (b < blocks / 2 ? 0.0 : 0.125);
    const double t = static_cast<double>(b * blockSize + k);
    return 0.6 * std::sin(0.013 * (n + 1) * t + n) + 0.2 * std::sin(0.29 * t / (n + 2));
}

// The MIDI events of block b for voice n, added to the list: a note that starts, a controller,
// the note's end; no events in the other blocks. The first ones come while event lists still
// reach their working size.
constexpr int eventBlocks[] = {3, 12, 30};

bool eventBlock(int b) { return std::find(std::begin(eventBlocks), std::end(eventBlocks), b) != std::end(eventBlocks); }

void addEventsOf(uint32_t n, int b, std::vector<MIDIEvent>& list) {
    const uint8_t note = static_cast<uint8_t>(48 + n % 24);
    if (b == eventBlocks[0]) list.push_back(noteOn(5, note, 100));
    if (b == eventBlocks[1]) list.push_back(MIDIEvent{0xB0, 1, 64, 0, 9});
    if (b == eventBlocks[2]) list.push_back(MIDIEvent{0x80, note, 0, 0, 17});
}

// One edit of each of the module's own parameters, as the editor makes it; round picks the value.
void editParameters(Dorvel& module, uint32_t round) {
    std::vector<Parameter*> parameters;
    module.collectParameters(parameters);
    for (Parameter* p : parameters) {
        if (p == nullptr || p->getId() < 0) continue;
        const double x = static_cast<double>((round * 7 + static_cast<uint32_t>(p->getId()) * 3) % 11) / 10.0;
        switch (p->getType()) {
            case Parameter::typeDouble: {
                double value = 0.0;
                if (!p->fromNormalized(value, x)) value = p->getHardMin() + x * (p->getHardMax() - p->getHardMin());
                module.setParameterValue(p, value);
                break;
            }
            case Parameter::typeInt:
                module.setParameterValue(
                    p, static_cast<int32_t>(std::lround(p->getHardMin() + x * (p->getHardMax() - p->getHardMin()))));
                break;
            case Parameter::typeBool:
                module.setParameterValue(p, round % 2 == 0);
                break;
            default: {
                const std::vector<std::string> choices = p->getChoices();
                if (choices.empty()) continue;  // free text: file names and the like
                module.setParameterValue(p, choices[round % choices.size()]);
                break;
            }
        }
        module.parameterChanged(p->getId(), p);
    }
}

// What happens to the modules of the type before block b (the same in both runs): edits with
// ramps after them, Mute and Bypass with their fades, meters.
void scriptFor(int b, const std::vector<Dorvel*>& modules) {
    const auto at = [&](size_t i) -> Dorvel& { return *modules[i % modules.size()]; };
    for (const int round : {1, 2, 3})
        if (b == 10 * round - 4)
            for (size_t i = 0; i < modules.size(); ++i)
                editParameters(*modules[i], round * 8 + static_cast<uint32_t>(i));
    if (b == 20) at(firstFullyFed + 1).setMode(Dorvel::modeMute, false);
    if (b == 24) at(firstFullyFed + 1).setMode(Dorvel::modeProcessing, false);
    if (b == 27) at(firstSteadyVoice + 1).setMode(Dorvel::modeBypass, false);
    if (b == 31) at(firstSteadyVoice + 1).setMode(Dorvel::modeProcessing, false);
    if (b == 29) at(sideBySide).setMode(Dorvel::modeBypass, false);
    if (b == 33) at(sideBySide).setMode(Dorvel::modeProcessing, false);
    for (size_t i : {size_t{0}, firstSteadyVoice, sideBySide + 1}) {
        if (b == 34) at(i).setMetering(true);
        if (b == 38) at(i).setMetering(false);
    }
}

using Run = std::vector<std::vector<double>>;  // per block, every compared output one after the other

// Where two runs first part, in words; empty where they never do.
std::string firstDifference(const Run& expected, const Run& got, size_t outputs, const std::string& what) {
    for (size_t b = 0; b < expected.size() && b < got.size(); ++b) {
        if (expected[b].size() != got[b].size())
            return what + ": another number of samples in block " + std::to_string(b);
        for (size_t k = 0; k < expected[b].size(); ++k)
            if (std::memcmp(&expected[b][k], &got[b][k], sizeof(double)) != 0) {
                std::ostringstream text;
                text.precision(17);
                const size_t samples = expected[b].size() / outputs;
                text << what << ": block " << b << ", output " << k / samples << ", sample " << k % samples << ": "
                     << expected[b][k] << " by process, " << got[b][k] << " by the shortcut";
                return text.str();
            }
    }
    return expected.size() == got.size() ? std::string() : what + ": another number of blocks";
}

// A patch around modules of one type: copies side by side, each fed inputs of its own, the first
// with every output read, the others with only their first (the rest unread), alike ones among
// them as voices are; and a chain, each module's first output into the next one's first input, its
// only cable. A reader takes whatever is read and copies it to its outputs, which the pull hands
// out.
class Patch {
public:

    explicit Patch(const Maker& make) {
        root = std::make_unique<DorvelGroup>(nullptr);
        root->init(&context, &settings);
        for (size_t i = 0; i < sideBySide + chained; ++i) {
            Dorvel* module = make(&context);
            if (module == nullptr) return;
            module->setContext(&context);
            if (!module->init(&context, &settings)) {
                delete module;
                return;
            }
            root->addDorvel(module);
            modules.push_back(module);
        }
        inputs = modules[0]->getPortCount(portInput, portSample);
        outputs = modules[0]->getPortCount(portOutput, portSample);
        const size_t chainLength = inputs == 0 ? 0 : chained;
        source = add(PortCounts{.sampleOut = static_cast<uint32_t>((sideBySide + chainLength) * inputs)});
        // Signals into first inputs, levels into the others and into the steady voices.
        const auto levelFor = [fed = inputs](uint32_t n) {
            return n % fed != 0 || (n / fed >= firstSteadyVoice && n / fed < sideBySide);
        };
        source->onProcess = [levelFor](TestModule& m) {
            for (uint32_t n = 0; n < m.getPortCount(portOutput, portSample); ++n)
                for (uint32_t k = 0; k < m.blockSize(); ++k)
                    m.out(n)[k] = feedSample(n, levelFor(n), m.processCalls - 1, k);
        };
        // A MIDI voice into every MIDI input of the type's modules.
        const uint32_t midiInputs = modules[0]->getPortCount(portInput, portMIDI);
        if (midiInputs > 0) {
            TestModule* player = add(PortCounts{.midiOut = midiInputs});
            player->onProcess = [](TestModule& m) {
                for (uint32_t n = 0; n < m.getPortCount(portOutput, portMIDI); ++n) {
                    m.midiOut(n).clear();
                    addEventsOf(n, m.processCalls - 1, m.midiOut(n));
                }
            };
            for (Dorvel* module : modules)
                for (uint32_t c = 0; c < midiInputs; ++c)
                    connect(*player, c, *module, channelOf(*module, portInput, portMIDI, c));
        }
        std::vector<std::pair<Dorvel*, uint32_t>> read;  // what the reader reads
        // A type that adds its members into a sum itself has its steady voices summed into one
        // input of the reader, as a mixer's voices are, each voice's output read by that cable alone.
        const bool intoSum = outputs > 0 && Contracts::sumKernelOf(*modules[0]) != nullptr;
        std::vector<Dorvel*> summed;
        for (size_t i = 0; i < sideBySide; ++i) {
            for (uint32_t c = 0; c < (i >= firstSteadyVoice ? std::min(inputs, 2u) : inputs); ++c)
                connect(*source, static_cast<uint32_t>(i * inputs + c), *modules[i], sampleIn(*modules[i], c));
            if (intoSum && i >= firstSteadyVoice) {
                summed.push_back(modules[i]);
                continue;
            }
            for (uint32_t o = 0; o < (i == 0 ? outputs : std::min(outputs, 1u)); ++o) read.emplace_back(modules[i], o);
        }
        // Past the chain's first module only the first inputs have a cable: the walk scales a
        // row of scaling types in one pass where nothing else is filled between them.
        for (size_t j = 0; j < chainLength; ++j) {
            Dorvel& module = *modules[sideBySide + j];
            if (j > 0 && outputs > 0) {
                connect(*modules[sideBySide + j - 1], sampleOut(*modules[sideBySide + j - 1], 0), module,
                        sampleIn(module, 0));
                continue;
            }
            for (uint32_t c = 0; c < inputs; ++c)
                connect(*source, static_cast<uint32_t>((sideBySide + j) * inputs + c), module, sampleIn(module, c));
        }
        if (chainLength > 0 && outputs > 0) read.emplace_back(modules[sideBySide + chainLength - 1], 0);
        const auto readerPorts = static_cast<uint32_t>(read.size() + (summed.empty() ? 0 : 1));
        reader = add(PortCounts{.sampleIn = readerPorts, .sampleOut = readerPorts});
        reader->onProcess = [](TestModule& m) { m.passThrough(); };
        for (uint32_t r = 0; r < read.size(); ++r)
            connect(*read[r].first, sampleOut(*read[r].first, read[r].second), *reader, r);
        for (Dorvel* voice : summed)
            connect(*voice, sampleOut(*voice, 0), *reader, static_cast<uint32_t>(read.size()));
        ready = !read.empty();
    }

    bool isReady() const { return ready; }
    // What the walk did on the audio thread that it must not.
    const AudioThreadCounts& walkedCounts() const { return walkCounts; }
    size_t readCount() const { return reader->getPortCount(portOutput, portSample); }
    const std::vector<Dorvel*>& ofTheType() const { return modules; }
    std::vector<std::vector<EvaluationSchedule::Pull>> pulls() const {
        return {{{reader, reader->getPort(portOutput, 0)}}};
    }

    // Every block as the pull evaluates it, or through the schedule's walk; where given, before
    // and after each block's evaluation (past the script's changes) with its number.
    Run render(const EvaluationSchedule* walk, const std::function<void(int)>& before = {},
               const std::function<void(int)>& after = {}) {
        Run run;
        for (int b = 0; b < blocks; ++b) {
            scriptFor(b, modules);
            if (before) before(b);
            const int64_t cycle = static_cast<int64_t>(b) * blockSize;
            if (walk != nullptr) {
                // On the audio thread's terms once event lists have reached their working size.
                if (b < warmUpBlocks) {
                    walk->run(0, cycle, nullptr, 0);
                } else {
                    OnAudioThread audio;
                    walk->run(0, cycle, nullptr, 0);
                    walkCounts = sum(walkCounts, audio.counts());
                }
            } else {
                const double* out = nullptr;
                reader->getSampleOutput(reader->getPort(portOutput, 0), cycle, out);
            }
            if (after) after(b);
            std::vector<double>& block = run.emplace_back();
            for (uint32_t r = 0; r < readCount(); ++r)
                block.insert(block.end(), reader->out(r), reader->out(r) + blockSize);
        }
        return run;
    }

private:
    TestModule* add(const PortCounts& counts) {
        auto* module = new TestModule(counts);
        module->init(&context, &settings);
        root->addDorvel(module);
        return module;
    }
    // The channel id of the module's port of that direction, kind and index.
    static uint32_t channelOf(const Dorvel& module, int32_t direction, int32_t kind, uint32_t index) {
        for (const ChannelInfo& port : module.getPorts(direction))
            if (port.kind == kind && port.indexInKind == index) return port.channelId;
        return UINT32_MAX;
    }
    static uint32_t sampleIn(const Dorvel& module, uint32_t index) {
        return channelOf(module, portInput, portSample, index);
    }
    static uint32_t sampleOut(const Dorvel& module, uint32_t index) {
        return channelOf(module, portOutput, portSample, index);
    }
    void connect(Dorvel& from, uint32_t out, Dorvel& to, uint32_t in) {
        EXPECT_TRUE(root->linkDorvels(LinkInfo{from.getUID(), out, to.getUID(), in}, true));
    }

    FakeContext context;
    DSPInfo settings{44100, blockSize, 512, 2, 0, false};
    std::unique_ptr<DorvelGroup> root;
    std::vector<Dorvel*> modules;  // of the type: side by side, then the chain
    TestModule* source = nullptr;
    TestModule* reader = nullptr;
    uint32_t inputs = 0, outputs = 0;
    bool ready = false;
    AudioThreadCounts walkCounts;
};

// The walk against the pull for one type; empty where they agree. Each run starts from the same
// shared random sequence, so that types which draw from it draw the same in both. Where the
// walk runs modules side by side through their kernel, laned says how many.
std::string walkAgainstPull(const Maker& make, const std::string& name, size_t* laned) {
    seedSharedRandom(seed);
    Patch pulled(make);
    if (!pulled.isReady()) return name + ": the patch could not be made (no module, or nothing to read)";
    const Run expected = pulled.render(nullptr);
    seedSharedRandom(seed);
    Patch walked(make);
    auto schedule = EvaluationSchedule::build(walked.pulls());
    // The walk must take the shortcuts the type declares, or the comparison shows nothing (it
    // scales types of at most two outputs).
    const Dorvel& unreadMostly = *walked.ofTheType()[1];
    if (Contracts::rewritesOutputs(unreadMostly) && !schedule->reusesOutput(unreadMostly, 0))
        return name + ": the walk kept its outputs in its own blocks";
    if (Contracts::scalesSteadily(unreadMostly) && unreadMostly.getPortCount(portOutput, portSample) <= 2 &&
        schedule->getScaledCount() == 0)
        return name + ": the walk scaled none of its blocks";
    if (laned != nullptr) *laned = schedule->getLanedModuleCount();
    const Run got = walked.render(schedule.get());
    if (walked.walkedCounts() != AudioThreadCounts{}) {
        std::ostringstream text;
        text << name << ": on the audio thread the walk did " << walked.walkedCounts();
        return text.str();
    }
    return firstDifference(expected, got, walked.readCount(), name + " through the walk");
}

// How the copies' sample inputs are fed in a kernel run: the first few, each a level, or the
// first a signal; the others left silent, as inputs without a cable are. Kernels take steady
// blocks, which often need controls that hold still and some inputs without a cable.
struct Wiring {
    uint32_t fed = 0;
    bool signalFirst = false;
};

std::string nameOf(const Wiring& wiring) {
    return std::to_string(wiring.fed) + " inputs fed" + (wiring.signalFirst ? ", a signal into the first" : "");
}

// Copies of one type with inputs and settings of their own: each through its own process, or all
// through the type's lane kernel; empty where every copy's blocks agree.
std::string kernelAgainstProcess(const Maker& make, const std::string& name, const Wiring& wiring) {
    constexpr size_t lanes = 7;  // a full set of four, two and one
    FakeContext context;
    DSPInfo settings{44100, blockSize, 512, 2, 0, false};
    const auto fed = [&](const ChannelInfo& port) { return port.kind != portSample || port.indexInKind < wiring.fed; };
    struct Side {
        std::vector<std::unique_ptr<Dorvel>> modules;
        std::vector<Dorvel*> members;
    } alone, together;
    for (Side* side : {&alone, &together}) {
        seedSharedRandom(seed);
        for (size_t i = 0; i < lanes; ++i) {
            std::unique_ptr<Dorvel> module(make(&context));
            if (module == nullptr) return name + ": no module";
            module->setContext(&context);
            if (!module->init(&context, &settings)) return name + ": init failed";
            for (int32_t direction : {portInput, portOutput})
                for (const ChannelInfo& port : std::vector<ChannelInfo>(module->getPorts(direction)))
                    if (direction == portOutput || fed(port))
                        module->channelConnectionOperation(direction, port.channelId, 0);
            side->members.push_back(module.get());
            side->modules.push_back(std::move(module));
        }
    }
    const LaneKernel kernel = Contracts::kernelOf(*together.members[0]);
    const uint32_t inputs = together.members[0]->getPortCount(portInput, portSample);
    const uint32_t outputs = together.members[0]->getPortCount(portOutput, portSample);
    if (outputs == 0) return name + ": a lane kernel without sample outputs is not compared";
    const uint32_t fedInputs = std::min(inputs, wiring.fed);
    std::vector<std::vector<double>> feeds(lanes * fedInputs, std::vector<double>(blockSize));
    std::vector<Run> expected(lanes), got(lanes);
    for (int b = 0; b < blocks; ++b) {
        // Edits only: a kernel runs steady blocks, and modes and meters are not steady.
        for (Side* side : {&alone, &together})
            for (size_t i = 0; i < lanes; ++i)
                if (b % 12 == 6) editParameters(*side->members[i], static_cast<uint32_t>(b + i));
        for (size_t n = 0; n < feeds.size(); ++n) {
            const bool level = n % fedInputs != 0 || !wiring.signalFirst;
            for (int32_t k = 0; k < blockSize; ++k) feeds[n][k] = feedSample(static_cast<uint32_t>(n), level, b, k);
        }
        const int64_t cycle = static_cast<int64_t>(b) * blockSize;
        for (Side* side : {&alone, &together}) {
            for (size_t i = 0; i < lanes; ++i) {
                SampleInputTable& in = Contracts::inputsOf(*side->members[i]);
                for (uint32_t c = 0; c < fedInputs && c < in.size(); ++c) in[c] = feeds[i * fedInputs + c].data();
                for (std::vector<MIDIEvent>& events : Contracts::midiInputsOf(*side->members[i]))
                    addEventsOf(static_cast<uint32_t>(i), b, events);
                Contracts::open(*side->members[i], cycle);
            }
            // A block with events is not steady: the walk runs each module's process for it.
            if (side == &together && !eventBlock(b)) {
                kernel(together.members.data(), lanes);
            } else {
                for (Dorvel* m : side->members) m->process();
            }
            for (size_t i = 0; i < lanes; ++i) {
                Contracts::close(*side->members[i], cycle);
                for (std::vector<MIDIEvent>& events : Contracts::midiInputsOf(*side->members[i])) events.clear();
                std::vector<double>& block = (side == &together ? got : expected)[i].emplace_back();
                for (double* out : Contracts::outputsOf(*side->members[i]))
                    block.insert(block.end(), out, out + blockSize);
            }
        }
    }
    for (size_t i = 0; i < lanes; ++i) {
        const std::string what = name + " lane " + std::to_string(i) + " of the kernel, " + nameOf(wiring);
        if (std::string difference = firstDifference(expected[i], got[i], outputs, what); !difference.empty())
            return difference;
    }
    return {};
}

// A type that declares its steady blocks one number: every module of it that starts a block in
// steady processing (as the walk decides it, before the block) ends the block with its first
// output one number in every sample, through the script's edits, modes and meters. Empty where so.
std::string uniformAgainstContract(const Maker& make, const std::string& name) {
    seedSharedRandom(seed);
    Patch walked(make);
    if (!walked.isReady()) return name + ": the patch could not be made (no module, or nothing to read)";
    auto schedule = EvaluationSchedule::build(walked.pulls());
    const std::vector<Dorvel*>& modules = walked.ofTheType();
    const bool hasEvents = modules[0]->getPortCount(portInput, portMIDI) > 0;
    std::vector<bool> steady(modules.size());
    std::string found;
    const auto decide = [&](int b) {
        for (size_t i = 0; i < modules.size(); ++i)
            steady[i] = modules[i]->getMode() == Dorvel::modeProcessing &&
                        modules[i]->getPreviousMode() == Dorvel::modeProcessing &&
                        !modules[i]->isModeChangePending() && !modules[i]->isMetering() &&
                        !(hasEvents && eventBlock(b));
    };
    const auto look = [&](int b) {
        for (size_t i = 0; i < modules.size() && found.empty(); ++i) {
            const SampleOutputTable& outputs = Contracts::outputsOf(*modules[i]);
            if (!steady[i] || outputs.empty()) continue;
            for (int32_t k = 1; k < blockSize; ++k)
                if (std::memcmp(&outputs[0][k], &outputs[0][0], sizeof(double)) != 0) {
                    std::ostringstream text;
                    text.precision(17);
                    text << name << ": module " << i << ", block " << b << ", sample " << k << ": " << outputs[0][k]
                         << " after " << outputs[0][0] << " in a steady block of one number";
                    found = text.str();
                    break;
                }
        }
    };
    walked.render(schedule.get(), decide, look);
    return found;
}

// Every check a type's declarations ask for; empty where all agree.
std::string checkShortcuts(const Maker& make, const std::string& name, size_t* laned = nullptr) {
    FakeContext context;
    std::unique_ptr<Dorvel> probe(make(&context));
    if (probe == nullptr) return name + ": no module";
    std::string found = walkAgainstPull(make, name, laned);
    if (found.empty() && Contracts::uniformSteadily(*probe)) found = uniformAgainstContract(make, name);
    if (Contracts::kernelOf(*probe) != nullptr) {
        const uint32_t inputs = probe->getPortCount(portInput, portSample);
        std::vector<Wiring> wirings = {{inputs, true}, {1, true}};
        for (uint32_t fed = 0; fed <= inputs; ++fed) wirings.push_back({fed, false});
        for (const Wiring& wiring : wirings)
            if (found.empty()) found = kernelAgainstProcess(make, name, wiring);
    }
    return found;
}

TEST(WalkShortcuts, EveryOfferedTypeThatDeclaresOneGivesWhatItsProcessGives) {
    std::vector<std::string> declaring;
    {
        FakeContext context;
        for (const std::string& typeId : offeredTypeIds()) {
            std::unique_ptr<Dorvel> module(Factory::instance()->newInstance(&context, typeId, ""));
            if (module != nullptr && declaresShortcut(*module)) declaring.push_back(typeId);
        }
    }
    ASSERT_FALSE(declaring.empty()) << "no offered type declares a shortcut: the comparison would show nothing";
    std::string list;
    for (const std::string& typeId : declaring) {
        size_t laned = 0;
        EXPECT_EQ(checkShortcuts(offered(typeId), typeId, &laned), "");
        list += " " + typeId + (laned != 0 ? " (" + std::to_string(laned) + " side by side)" : "");
    }
    std::printf("compared with their process:%s\n", list.c_str());
}

// ---- Types of the test's own --------------------------------------------------------------

// A test type with one slider parameter (id 0) between 0.01 and 0.99, its value kept in setting.
class OneSlider : public TestModule {
public:
    OneSlider(const PortCounts& counts, const char* typeName, const char* name) : TestModule(counts) {
        typeId = typeName;
        parameters.emplace(0, new Parameter(this, 0, name, controlSlider, true, 0.5, 0.01, 0.99, 0.01, "", 3,
                                            Parameter::curveLinear, ""));
    }
    void parameterChanged(int32_t id, Parameter* parameter) override {
        Dorvel::parameterChanged(id, parameter);
        if (id == 0) parameter->getValue(setting);
    }

protected:
    double setting = 0.5;
};

// A one-pole low-pass, y += a (x - y) per sample, a from its one parameter: its state is its own
// and its process leaves every output whole, so it may declare the first shortcut and a kernel
// (summing: one into a sum as well).
class OnePole : public OneSlider {
public:
    enum class Fault { none, readsOutputBack, kernelSharesCoefficient, sumIgnoresFilled };

    explicit OnePole(Fault f = Fault::none, bool summing = false)
        : OneSlider(PortCounts{.sampleIn = 1, .sampleOut = 1}, "com.quorel.test.OnePole", "Coefficient"), fault(f) {
        markOutputsRewritten();
        laneKernel = &OnePole::runLanes;
        if (summing || f == Fault::sumIgnoresFilled) laneSumKernel = &OnePole::runLanesIntoSum;
    }
    void process() override {
        const double* x = in(0);
        double* y = out(0);
        for (uint32_t k = 0; k < blockSize(); ++k) {
            // The faulty form keeps its state in the output block, where the walk may hand it another's.
            const double previous = fault == Fault::readsOutputBack ? (k == 0 ? y[blockSize() - 1] : y[k - 1]) : state;
            state = previous + setting * (x[k] - previous);
            y[k] = state;
        }
    }

private:
    // The samples of all members in turn, each member's sums in its own order.
    static void runLanes(Dorvel* const* members, size_t count) {
        auto* first = static_cast<OnePole*>(members[0]);
        for (uint32_t k = 0; k < first->blockSize(); ++k)
            for (size_t m = 0; m < count; ++m) {
                auto& lane = *static_cast<OnePole*>(members[m]);
                const double a = lane.fault == Fault::kernelSharesCoefficient ? first->setting : lane.setting;
                lane.state = lane.state + a * (lane.in(0)[k] - lane.state);
                lane.out(0)[k] = lane.state;
            }
    }
    // The blocks as the lanes give them, then added in turn; the faulty form adds the first one
    // into the sum too, as though another cable had filled it.
    static void runLanesIntoSum(Dorvel* const* members, size_t count, double* sum, bool filled, size_t samples) {
        runLanes(members, count);
        for (size_t m = 0; m < count; ++m) {
            auto& lane = *static_cast<OnePole*>(members[m]);
            const bool first = !filled && lane.fault != Fault::sumIgnoresFilled;
            for (size_t k = 0; k < samples; ++k) sum[k] = first ? lane.out(0)[k] : sum[k] + lane.out(0)[k];
            filled = true;
        }
    }

    Fault fault;
    double state = 0.0;
};

// A type that declares its steady block a scaling, as Gain does; the faulty form also clips it.
class Scaling : public TestModule {
public:
    explicit Scaling(bool clips = false) : TestModule(PortCounts{.sampleIn = 2, .sampleOut = 2}), clipping(clips) {
        typeId = "com.quorel.test.Scaling";
        markOutputsRewritten();
        scalesWhenSteady = true;
        scaleFactor = 1.5;
    }
    void process() override {
        for (uint32_t c = 0; c < 2; ++c) {
            if (sampleOutputUnread(c)) continue;
            vdsp::scaleSamples(in(c), out(c), scaleFactor, blockSize());
            if (clipping)
                for (uint32_t k = 0; k < blockSize(); ++k) out(c)[k] = std::fmax(-1.0, std::fmin(1.0, out(c)[k]));
        }
    }

private:
    bool clipping;
};

// A type that declares its steady blocks one number, as the Constant does: its parameter's value
// in every sample, written again only when the first sample differs. The faulty form rises by one
// step a sample after each edit, so that its first sample still holds the value.
class Level : public OneSlider {
public:
    explicit Level(bool rises = false)
        : OneSlider(PortCounts{.sampleOut = 1}, "com.quorel.test.Level", "Level"), rising(rises) {
        uniformWhenSteady = true;
    }
    void process() override {
        double* y = out(0);
        if (std::memcmp(&y[0], &setting, sizeof setting) == 0) return;
        for (uint32_t k = 0; k < blockSize(); ++k) y[k] = rising ? setting + 1e-3 * k : setting;
    }

private:
    bool rising;
};

// The comparison passes the types that keep their word and names the ones that break it.
TEST(WalkShortcuts, TheComparisonSeesABrokenContract) {
    struct Case {
        const char* name;
        Maker make;
        bool keepsItsWord;
    };
    const Case cases[] = {
        {"one-pole", [](DorvelContext*) -> Dorvel* { return new OnePole; }, true},
        {"scaling", [](DorvelContext*) -> Dorvel* { return new Scaling; }, true},
        {"one-pole reading its output back",
         [](DorvelContext*) -> Dorvel* { return new OnePole(OnePole::Fault::readsOutputBack); }, false},
        {"one-pole whose kernel takes the first member's coefficient",
         [](DorvelContext*) -> Dorvel* { return new OnePole(OnePole::Fault::kernelSharesCoefficient); }, false},
        {"scaling that also clips", [](DorvelContext*) -> Dorvel* { return new Scaling(true); }, false},
        {"one-pole into a sum", [](DorvelContext*) -> Dorvel* { return new OnePole(OnePole::Fault::none, true); },
         true},
        {"one-pole into a sum that adds its first block into the sum's old samples",
         [](DorvelContext*) -> Dorvel* { return new OnePole(OnePole::Fault::sumIgnoresFilled); }, false},
        {"level", [](DorvelContext*) -> Dorvel* { return new Level; }, true},
        {"level that rises within a block", [](DorvelContext*) -> Dorvel* { return new Level(true); }, false},
    };
    for (const Case& c : cases) {
        size_t laned = 0;
        const std::string found = checkShortcuts(c.make, c.name, &laned);
        if (c.keepsItsWord) {
            EXPECT_EQ(found, "");
            // The patch's alike copies are what the walk runs side by side.
            if (std::string(c.name) == "one-pole") {
                EXPECT_GT(laned, 0u);
            }
        } else {
            EXPECT_NE(found.find(c.name), std::string::npos) << c.name << " passed the comparison";
        }
    }
}

}  // namespace
}  // namespace quorel::test::audiothread
