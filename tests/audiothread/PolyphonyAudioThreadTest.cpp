// The polyphonic container on the audio thread: notes allocated, stolen, released and freed
// across blocks, with every voice's group evaluated, without allocating, locking or sleeping.

#include <gtest/gtest.h>

#include <vector>

#include "tests/audiothread/AudioThreadWatch.h"
#include "tests/groups/PolyTestSupport.h"

namespace quorel::test::audiothread {
namespace {

TEST(PolyphonyAudioThread, AllocationStealingAndMixingStayQuiet) {
    PolyRig rig(3);
    rig.poly->setStealingPriority(VoiceAllocator::stealOldest);
    // Warm-up: every voice has run once and every list has met its largest block.
    std::vector<std::vector<MIDIEvent>> script = {
        {noteOn(0, 60, 90), noteOn(3, 64, 80), noteOn(9, 67, 70)},
        {},
        {noteOn(5, 72, 100)},  // steals
        {{0xE0, 0, 70, 0, 1}, noteOn(8, 60, 0)},
        {{0xB0, 123, 0, 0, 2}},
        {},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& events : script) rig.block(events);
    for (int i = 0; i < 30; ++i) rig.block();

    const std::vector<MIDIEvent> none;
    AudioThreadCounts counts;
    {
        OnAudioThread audio;
        for (int round = 0; round < 3; ++round) {
            for (const auto& events : script) rig.run(events);
            for (int i = 0; i < 30; ++i) rig.run(none);
        }
        counts = audio.counts();
    }
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.releases, 0u);
    EXPECT_EQ(counts.blockingLocks, 0u);
    EXPECT_EQ(counts.sleeps, 0u);
}

}  // namespace
}  // namespace quorel::test::audiothread
