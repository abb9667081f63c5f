// The compiled pull walked as the plug-in device walks it on the audio thread: taking the
// current schedule, running every segment and letting it go must not allocate, release, lock
// or sleep, through chains, summed inputs, MIDI cables, a feedback loop and a group.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/DSPInfo.h"
#include "core/DorvelGroup.h"
#include "core/EvaluationSchedule.h"
#include "tests/audiothread/AudioThreadWatch.h"
#include "tests/core/DorvelTestModules.h"

namespace quorel::test::audiothread {
namespace {

TEST(ScheduleAudioThread, WalksWithoutAllocatingBlockingOrSleeping) {
    FakeContext context;
    DSPInfo settings(44100, 64, 512, 2, 0, false);
    auto root = std::make_unique<DorvelGroup>(nullptr);
    root->init(&context, &settings);
    auto* sub = new DorvelGroup(root.get());
    sub->init(&context, &settings);
    sub->setChannels(1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    root->addDorvel(sub);

    auto add = [&](DorvelGroup& group, const PortCounts& counts) {
        auto* made = new TestModule(counts);
        made->onProcess = [](TestModule& m) { m.passThrough(); };
        EXPECT_TRUE(made->init(&context, &settings));
        group.addDorvel(made);
        return made;
    };
    const PortCounts both{.sampleIn = 1, .sampleOut = 1, .midiIn = 1, .midiOut = 1};
    std::vector<TestModule*> chain;
    for (int i = 0; i < 8; ++i) chain.push_back(add(*root, both));
    auto cable = [](DorvelGroup& group, Dorvel& from, uint32_t out, Dorvel& to, uint32_t in) {
        EXPECT_TRUE(group.linkDorvels(LinkInfo{from.getUID(), out, to.getUID(), in}, true));
    };
    for (size_t i = 1; i < chain.size(); ++i) {
        cable(*root, *chain[i - 1], 0, *chain[i], 0);  // audio
        cable(*root, *chain[i - 1], 1, *chain[i], 1);  // MIDI
    }
    cable(*root, *chain[7], 0, *chain[0], 0);  // feedback
    cable(*root, *chain[2], 0, *chain[5], 0);  // a second cable: summed
    TestModule* inside = add(*sub, {.sampleIn = 1, .sampleOut = 1});
    cable(*sub, *sub, 0, *inside, 0);
    cable(*sub, *inside, 0, *sub, 0);
    cable(*root, *chain[3], 0, *sub, 0);

    ScheduleExchange exchange;
    exchange.publish(EvaluationSchedule::build({{{chain[7], chain[7]->getPort(portOutput, 0)}},
                                                {{sub, sub->getPort(portOutput, 0)}}}));
    std::vector<double> sum(64, 0.0);
    auto block = [&](int64_t cycle) {
        const EvaluationSchedule* schedule = exchange.acquire();
        for (size_t s = 0; s < schedule->getSegmentCount(); ++s) schedule->run(s, cycle, sum.data(), 64);
        exchange.release();
    };
    for (int64_t b = 0; b < 4; ++b) block(b * 64);  // event lists reach their working size

    AudioThreadCounts counts;
    {
        OnAudioThread audio;
        for (int64_t b = 4; b < 12; ++b) block(b * 64);
        counts = audio.counts();
    }
    EXPECT_EQ(0u, counts.allocations);
    EXPECT_EQ(0u, counts.releases);
    EXPECT_EQ(0u, counts.blockingLocks);
    EXPECT_EQ(0u, counts.sleeps);
    EXPECT_EQ(12 * 64, chain[7]->getLastCycle() + 64);
    EXPECT_EQ(11 * 64, inside->getLastCycle());
}

}  // namespace
}  // namespace quorel::test::audiothread
