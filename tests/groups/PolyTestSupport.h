#pragma once
// A small synth voice made of registry modules (note extractor, ADSR, oscillator) for the
// polyphonic container, a top group that feeds it notes block by block, and a container whose
// lock the test can hold.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/DSPInfo.h"
#include "core/DorvelGroup.h"
#include "core/LinkInfo.h"
#include "core/VirtualParameter.h"
#include "groups/PolyphonicDorvel.h"
#include "registry/Factory.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/groups/GroupFileSupport.h"
#include "tests/persistence/LayoutTestSupport.h"

namespace quorel::test {

class LockablePoly : public PolyphonicDorvel {
public:
    using PolyphonicDorvel::PolyphonicDorvel;
    MutexOLD& lock() { return polyphonyLock(); }
    using PolyphonicDorvel::allowLockstep;
    using PolyphonicDorvel::lockstepBlockCount;
};

inline Dorvel* addRegistryModule(DorvelGroup& group, DorvelContext* context, const char* type) {
    Dorvel* module = Factory::instance()->newInstance(context, type, "");
    EXPECT_NE(module, nullptr) << type;
    if (module == nullptr) return nullptr;
    EXPECT_TRUE(module->init(context, group.getDSPInfo()));
    group.addDorvel(module);
    return module;
}

// MIDI in; out 0: the oscillator shaped by the envelope, out 1: the envelope's activity gate.
// The envelope's "Sustain" is exposed as the group's parameter 0.
inline DorvelGroup* makeSynthVoice(DorvelContext* context, DSPInfo* settings, const std::string& name = "Synth") {
    auto* group = new DorvelGroup(nullptr);
    group->init(context, settings);
    group->setChannels(0, 2, 1, 0, 0, 0, 0, 0, 0, 0);
    group->applyName(name);
    group->setPortName(1, 0, "Voice Out");
    group->setPortName(1, 1, "Activity");
    Dorvel* notes = addRegistryModule(*group, context, "com.quorel.MIDINoteExtractor");
    Dorvel* envelope = addRegistryModule(*group, context, "com.quorel.ADSREnvelope");
    Dorvel* oscillator = addRegistryModule(*group, context, "com.quorel.Oscillator");
    const std::string g = group->getUID();
    auto link = [&](const std::string& from, uint32_t fromChannel, const std::string& to, uint32_t toChannel) {
        EXPECT_TRUE(group->linkDorvels(LinkInfo{from, fromChannel, to, toChannel}, true));
    };
    link(g, 0, notes->getUID(), 0);
    link(notes->getUID(), 2, envelope->getUID(), 0);
    link(notes->getUID(), 0, oscillator->getUID(), 0);
    link(envelope->getUID(), 0, oscillator->getUID(), 1);
    link(oscillator->getUID(), 0, g, 0);
    link(envelope->getUID(), 1, g, 1);
    Parameter* sustain = envelope->getParameter(2);
    group->insertVirtualParameter(new VirtualParameter(group, 0, sustain, "Sustain", sustain->getControlKind()));
    return group;
}

// The envelope inside a voice (its only ADSR).
inline Dorvel* envelopeOf(DorvelGroup& voice) {
    for (const auto& entry : voice.getMembers())
        if (entry.second->getTypeId() == "com.quorel.ADSREnvelope") return entry.second;
    return nullptr;
}

// keys (a MIDI source the test fills per block) -> container -> top group's output 0.
struct PolyRig {
    layout::Instance context;
    std::unique_ptr<DorvelGroup> top;
    TestModule* keys = nullptr;
    LockablePoly* poly = nullptr;  // owned by top
    std::vector<MIDIEvent> next;   // the keys' events of the next block
    int64_t cycle = 0;

    using VoiceMaker = std::function<DorvelGroup*(DorvelContext*, DSPInfo*)>;

    explicit PolyRig(uint64_t polyphony,
                     const VoiceMaker& makeVoice = [](DorvelContext* c, DSPInfo* s) { return makeSynthVoice(c, s); }) {
        DSPInfo* settings = context.getDSPInfo();
        top = std::make_unique<DorvelGroup>(nullptr);
        top->init(&context, settings);
        top->setChannels(0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
        next.reserve(256);
        keys = new TestModule(PortCounts{.midiOut = 1});
        keys->init(&context, settings);
        keys->onProcess = [this](TestModule& m) { m.midiOut(0) = next; };
        top->addDorvel(keys);
        poly = new LockablePoly(&context, makeVoice(&context, settings), polyphony);
        EXPECT_TRUE(poly->init(&context, settings));
        top->addDorvel(poly);
        poly->setParentGroup(top.get());
        poly->start();
        EXPECT_TRUE(top->linkDorvels(LinkInfo{keys->getUID(), 0, poly->getUID(), 0}, true));
        EXPECT_TRUE(top->linkDorvels(LinkInfo{poly->getUID(), 0, top->getUID(), 0}, true));
    }
    // One block; the top group's output (allocates nothing while the events fit the room).
    const double* run(const std::vector<MIDIEvent>& events) {
        next.assign(events.begin(), events.end());
        const double* samples = nullptr;
        top->getSampleOutput(top->getPort(portOutput, 0), cycle, samples);
        cycle += context.getDSPInfo()->blockSize;
        return samples;
    }
    std::vector<double> block(const std::vector<MIDIEvent>& events = {}) {
        const double* samples = run(events);
        const uint32_t n = context.getDSPInfo()->blockSize;
        return samples != nullptr ? std::vector<double>(samples, samples + n) : std::vector<double>(n, -1.0);
    }
    size_t sounding() const {
        size_t count = 0;
        for (size_t k = 0; k < poly->getVoiceCount(); ++k)
            if (poly->getAllocator().record(k).state != VoiceAllocator::stateFree) ++count;
        return count;
    }
};

inline double peak(const std::vector<double>& samples) {
    double most = 0.0;
    for (double s : samples) most = std::max(most, std::fabs(s));
    return most;
}

}  // namespace quorel::test
