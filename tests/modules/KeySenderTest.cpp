#include <gtest/gtest.h>

#include "core/Preferences.h"
#include "modules/control/KeySender.h"
#include "tests/modules/SyncHarness.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel {
namespace {

using namespace test::harness;
using Events = std::vector<std::pair<uint16_t, bool>>;

struct Recorder : keyevents::Poster {
    Events events;
    bool post(uint16_t code, bool down) override {
        events.push_back({code, down});
        return true;
    }
};

class KeySenderTest : public ::testing::Test {
protected:
    test::ScopedPreferences preferences;
    Recorder recorder;  // outlives the module, which releases its keys through it
    Bench rig;
    test::sync::Signals in{rig, 2};
    std::unique_ptr<Opened<KeySender>> m = rig.make<KeySender>();
    test::sync::Cycles cycles{blockLength};

    void SetUp() override {
        writeConfigInt(KeySender::preferenceKey, 1);
        m->setPoster(&recorder);
        in.cableTo(*m);
    }
    Events run(const Signal& downs, const Signal& ups) {
        in.setBlock(0, downs);
        in.setBlock(1, ups);
        cycles.tick(*m);
        recorder.events.clear();
        m->onGuiIdle(10.0);
        return recorder.events;
    }
    void choose(int32_t modifier, int32_t key) {
        change(*m, KeySender::idModifier, modifier);
        change(*m, KeySender::idKey, key);
    }
};

TEST_F(KeySenderTest, PressAndReleaseWithTheModifierAround) {
    choose(4, 1);  // COMMAND, "a"
    EXPECT_EQ(run(pulseAt(blockLength, 3), constant(0.0)), (Events{{55, true}, {0, true}}));
    EXPECT_EQ(run(constant(0.0), pulseAt(blockLength, 9)), (Events{{0, false}, {55, false}}));
    choose(3, 0);  // SHIFT alone
    EXPECT_EQ(run(pulseAt(blockLength, 0), constant(0.0)), (Events{{56, true}}));
    choose(0, 1);
    // Down and up on one sample: the press first. 0.999 and 2.0 are no triggers.
    Signal odd = constant(0.0);
    odd[4] = 0.999;
    odd[5] = 2.0;
    EXPECT_EQ(run(pulseAt(blockLength, 7), pulseAt(blockLength, 7)), (Events{{0, true}, {0, false}}));
    EXPECT_TRUE(run(odd, odd).empty());
    // Held at 1.0: one entry per sample, at most a bounded number per tick.
    test::LogCapture capture;
    in.setBlock(0, constant(1.0));
    cycles.tick(*m);
    EXPECT_EQ(run(constant(1.0), constant(0.0)).size(), KeySender::entriesPerTick);  // two blocks' worth
    EXPECT_EQ(capture.texts("E:").size(), 1u);
    EXPECT_EQ(m->queued(), 0u);
}

TEST_F(KeySenderTest, CodeTables) {
    struct Case {
        int32_t key;
        int32_t code;
    };
    for (const Case& c : {Case{0, -1}, Case{1, 0}, Case{26, 6}, Case{27, 29}, Case{36, 25}, Case{61, 91}, Case{62, 92},
                          Case{44, 76}, Case{67, 76}, Case{50, 36}, Case{80, 105}, Case{81, -1}})
        EXPECT_EQ(KeySender::keyCode(c.key), c.code) << c.key;
    for (int32_t code = 0; code <= 126; ++code) {
        bool used = false;
        for (int32_t k = 1; k <= 80; ++k) used = used || KeySender::keyCode(k) == code;
        if (used) {
            EXPECT_NE(keyevents::keysymOf(static_cast<uint16_t>(code)), 0u) << code;
        }
    }
    EXPECT_EQ(KeySender::modifierCode(1), 58);
    EXPECT_EQ(KeySender::modifierCode(4), 55);
    EXPECT_EQ(keyevents::keysymOf(55), 0xffebu);  // COMMAND is Super
}

TEST_F(KeySenderTest, NothingReachesTheSystemUntilTheUserAllowsIt) {
    writeConfigInt(KeySender::preferenceKey, 0);
    choose(0, 5);
    test::LogCapture capture;
    EXPECT_TRUE(run(pulseAt(blockLength, 1), constant(0.0)).empty());
    EXPECT_TRUE(run(pulseAt(blockLength, 1), constant(0.0)).empty());
    EXPECT_EQ(capture.texts("I:").size(), 1u);  // said once
    EXPECT_EQ(m->queued(), 0u);                 // and not kept for later
}

TEST_F(KeySenderTest, MuteQueuesNothingAndKeysLeftDownAreReleased) {
    choose(2, 3);  // CTRL, "c"
    m->setMode(Dorvel::modeMute, false);
    EXPECT_TRUE(run(pulseAt(blockLength, 1), constant(0.0)).empty());
    m->setMode(Dorvel::modeProcessing, false);
    run(pulseAt(blockLength, 1), constant(0.0));
    recorder.events.clear();
    m.reset();
    EXPECT_EQ(recorder.events, (Events{{8, false}, {59, false}}));
}

}  // namespace
}  // namespace quorel
