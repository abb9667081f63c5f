#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/Parameter.h"
#include "modules/audio/ADSREnvelope.h"
#include "tests/groups/PolyTestSupport.h"

namespace quorel::test {
namespace {

// MIDI in; out 0: an ADSR and an AHDSR of the note's gate (the AHDSR retriggered by the note's
// trigger) summed; out 1: the ADSR's activity.
DorvelGroup* makeEnvelopeVoice(DorvelContext* context, DSPInfo* settings) {
    auto* group = new DorvelGroup(nullptr);
    group->init(context, settings);
    group->setChannels(0, 2, 1, 0, 0, 0, 0, 0, 0, 0);
    Dorvel* notes = addRegistryModule(*group, context, "com.quorel.MIDINoteExtractor");
    Dorvel* adsr = addRegistryModule(*group, context, "com.quorel.ADSREnvelope");
    Dorvel* ahdsr = addRegistryModule(*group, context, "com.quorel.AHDSREnvelope");
    const std::string g = group->getUID();
    auto link = [&](const std::string& from, uint32_t fromChannel, const std::string& to, uint32_t toChannel) {
        EXPECT_TRUE(group->linkDorvels(LinkInfo{from, fromChannel, to, toChannel}, true));
    };
    link(g, 0, notes->getUID(), 0);
    link(notes->getUID(), 2, adsr->getUID(), 0);
    link(notes->getUID(), 2, ahdsr->getUID(), 0);
    link(notes->getUID(), 3, ahdsr->getUID(), 1);
    link(adsr->getUID(), 0, g, 0);
    link(ahdsr->getUID(), 0, g, 0);
    link(adsr->getUID(), 1, g, 1);
    return group;
}

// The same voice with a loop of cables: each envelope's activity retriggers the other, so that
// each reads the other's previous block where the pull meets it in its own evaluation.
DorvelGroup* makeLoopedVoice(DorvelContext* context, DSPInfo* settings) {
    DorvelGroup* group = makeEnvelopeVoice(context, settings);
    Dorvel* adsr = nullptr;
    Dorvel* ahdsr = nullptr;
    for (const auto& entry : group->getMembers()) {
        if (entry.second->getTypeId() == "com.quorel.ADSREnvelope") adsr = entry.second;
        if (entry.second->getTypeId() == "com.quorel.AHDSREnvelope") ahdsr = entry.second;
    }
    EXPECT_TRUE(group->linkDorvels(LinkInfo{ahdsr->getUID(), 1, adsr->getUID(), 1}, true));
    EXPECT_TRUE(group->linkDorvels(LinkInfo{adsr->getUID(), 1, ahdsr->getUID(), 1}, true));
    return group;
}

Dorvel* memberOf(DorvelGroup& voice, const char* typeId) {
    for (const auto& entry : voice.getMembers())
        if (entry.second->getTypeId() == typeId) return entry.second;
    return nullptr;
}

MIDIEvent note(bool on, uint8_t key, int32_t offset) {
    MIDIEvent event;
    event.status = on ? 0x90 : 0x80;
    event.data1 = key;
    event.data2 = on ? 100 : 0;
    event.sampleOffset = offset;
    return event;
}

// The keys of block b: notes starting and ending at offsets inside blocks, chords, more notes
// than voices, and all of them let go near the end.
std::vector<MIDIEvent> keysOf(uint32_t b) {
    std::vector<MIDIEvent> events;
    auto on = [&](uint8_t key, int32_t at) { events.push_back(note(true, key, at)); };
    auto off = [&](uint8_t key, int32_t at) { events.push_back(note(false, key, at)); };
    switch (b) {
        case 0: on(60, 0); on(64, 0); break;
        case 1: on(67, 13); break;
        case 3: for (uint8_t k = 0; k < 8; ++k) on(static_cast<uint8_t>(48 + k), 5 * k); break;
        case 6: off(64, 33); break;  // a voice released in the middle of a block
        case 9: for (uint8_t k = 0; k < 4; ++k) on(static_cast<uint8_t>(70 + k), 20); break;
        case 12: for (uint8_t k = 0; k < 4; ++k) off(static_cast<uint8_t>(48 + k), 7 * k); break;
        case 30: for (uint8_t k = 0; k < 6; ++k) on(static_cast<uint8_t>(80 + k), 3 * k); break;
        case 50:
            for (uint8_t k = 48; k < 90; ++k) off(k, k % 64);
            break;
        default: break;
    }
    return events;
}

// What happens to the patch between blocks, in both rigs alike.
using Edit = std::function<void(LockablePoly& poly, uint32_t block)>;

// The same patch rendered through the lockstep and voice after voice, block by block, to the bit;
// answers the blocks the lockstep rendered.
uint64_t compareWithVoiceAfterVoice(const PolyRig::VoiceMaker& makeVoice, uint32_t blocks, const Edit& edit) {
    PolyRig lockstep(16, makeVoice);
    PolyRig alone(16, makeVoice);
    alone.poly->allowLockstep(false);
    const uint32_t n = lockstep.context.getDSPInfo()->blockSize;
    for (uint32_t b = 0; b < blocks; ++b) {
        edit(*lockstep.poly, b);
        edit(*alone.poly, b);
        // The idle side between blocks: a new plan where the wiring changed.
        lockstep.poly->refreshLockstep();
        const std::vector<MIDIEvent> keys = keysOf(b);
        const std::vector<double> a = lockstep.block(keys);
        const std::vector<double> c = alone.block(keys);
        EXPECT_EQ(std::memcmp(a.data(), c.data(), n * sizeof(double)), 0) << "block " << b;
        EXPECT_EQ(lockstep.sounding(), alone.sounding()) << "block " << b;
    }
    EXPECT_EQ(alone.poly->lockstepBlockCount(), 0u);
    return lockstep.poly->lockstepBlockCount();
}

TEST(VoiceLockstep, SixteenVoicesRenderAsVoiceAfterVoiceToTheBit) {
    constexpr uint32_t blocks = 80;
    // Per rig: the lockstep blocks when a member went inactive, and when it came back.
    std::map<const LockablePoly*, std::pair<uint64_t, uint64_t>> counts;
    size_t inactive = 0;
    const Edit edit = [&](LockablePoly& poly, uint32_t b) {
        auto member = [&](size_t voice, const char* type) { return memberOf(*poly.getVoice(voice), type); };
        // The last voice sounding (the same in both rigs).
        auto sounding = [&] {
            size_t last = 0;
            for (size_t k = 0; k < poly.getVoiceCount(); ++k)
                if (poly.getAllocator().record(k).state != VoiceAllocator::stateFree) last = k;
            return last;
        };
        if (b == 20) {
            // A parameter of voice 0, which its copies follow.
            Dorvel* adsr = member(0, "com.quorel.ADSREnvelope");
            Parameter* attack = adsr->getParameter(ADSREnvelope::idAttack);
            adsr->setParameterValue(attack, 3.0);
            adsr->fireParameterUpdate(attack, true);
        }
        // A muted note extractor takes its events the pull's way, the others in lockstep.
        if (b == 14) member(1, "com.quorel.MIDINoteExtractor")->setMode(Dorvel::modeMute, false);
        if (b == 17) member(1, "com.quorel.MIDINoteExtractor")->setMode(Dorvel::modeProcessing, false);
        if (b == 25) member(2, "com.quorel.AHDSREnvelope")->setMode(Dorvel::modeMute, false);
        if (b == 35) member(2, "com.quorel.AHDSREnvelope")->setMode(Dorvel::modeProcessing, false);
        // An inactive member fails the guard: those blocks go voice after voice.
        if (b == 40) {
            inactive = sounding();
            member(inactive, "com.quorel.ADSREnvelope")->setActive(false);
            counts[&poly].first = poly.lockstepBlockCount();
        }
        if (b == 43) {
            counts[&poly].second = poly.lockstepBlockCount();
            member(inactive, "com.quorel.ADSREnvelope")->setActive(true);
        }
    };
    const uint64_t inLockstep = compareWithVoiceAfterVoice(makeEnvelopeVoice, blocks, edit);
    EXPECT_GE(inLockstep, 50u) << "every block with sounding voices but those with an inactive member";
    ASSERT_EQ(counts.size(), 2u);
    for (const auto& [poly, count] : counts) EXPECT_EQ(count.second, count.first) << "no lockstep while a member is inactive";
    EXPECT_GT(counts.begin()->second.first + std::next(counts.begin())->second.first, 30u);
}

// With an oscillator in each voice: in lockstep where its type has a lane kernel, else voice after
// voice; the result is the same either way.
TEST(VoiceLockstep, TheSynthVoiceRendersAsVoiceAfterVoiceToTheBit) {
    compareWithVoiceAfterVoice([](DorvelContext* c, DSPInfo* s) { return makeSynthVoice(c, s); }, 40,
                               [](LockablePoly&, uint32_t) {});
}

// A voice whose members read one another's previous blocks has an order only the pull gives.
TEST(VoiceLockstep, ALoopInsideTheVoiceRendersVoiceAfterVoice) {
    EXPECT_EQ(compareWithVoiceAfterVoice(makeLoopedVoice, 30, [](LockablePoly&, uint32_t) {}), 0u);
}

TEST(VoiceLockstep, APlanServesOneWiringAndTheIdleSideMakesTheNext) {
    PolyRig rig(8, makeEnvelopeVoice);
    rig.block(keysOf(0));
    EXPECT_EQ(rig.poly->lockstepBlockCount(), 0u) << "no plan before the idle side made one";
    rig.poly->refreshLockstep();
    rig.block();
    rig.block();
    EXPECT_EQ(rig.poly->lockstepBlockCount(), 2u);
    // Any change of the wiring leaves the plan stale until the idle side makes a new one.
    const LinkInfo out{rig.poly->getUID(), 0, rig.top->getUID(), 0};
    rig.top->unlinkDorvels(out, true);
    ASSERT_TRUE(rig.top->linkDorvels(out, true));
    rig.block();
    EXPECT_EQ(rig.poly->lockstepBlockCount(), 2u);
    rig.poly->refreshLockstep();
    rig.block();
    EXPECT_EQ(rig.poly->lockstepBlockCount(), 3u);
    // New voices: a plan for them.
    ASSERT_TRUE(rig.poly->setPolyphony(12));
    rig.block(keysOf(0));
    EXPECT_EQ(rig.poly->lockstepBlockCount(), 4u);
}

}  // namespace
}  // namespace quorel::test
