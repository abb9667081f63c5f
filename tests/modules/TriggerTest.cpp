/*
 * Follows a trigger from what arms it (a button press, a start, a finished load or a bar start) to
 * the single 1.0 it puts out, and on to the release of the button. Arming shows as a pending
 * offset, with -1 for nothing pending. The usual order is to arm, tick the clock, process the
 * block and then run the idle call, which is where the button changes. A subclass counts the
 * button pulses sent outward, and a small sync source supplies bar positions. The last tests cover
 * the event form, the one-sample form and saving and loading.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/Parameter.h"
#include "core/SyncSource.h"
#include "modules/control/Trigger.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using test::harness::Bench;
using test::harness::blockLength;

// A trigger with its mode, button and button state named.
class WiredTrigger : public Trigger {
public:
    using Trigger::Trigger;
    // Both helpers go through the harness's parameter change, so the module reacts as it would to
    // an edit instead of having its fields set directly.
    void setMode(int32_t mode) { test::harness::change(*this, idTriggerAt, mode); }
    void press(double value) { test::harness::change(*this, idSendTrigger, value); }
    bool buttonOn() {
        bool on = false;
        getParameter(idSendTrigger)->getValue(on);
        return on;
    }
    // Counts the presses passed on to links and OSC clients without telling this module.
    void fireParameterUpdate(Parameter* parameter, bool notifySelf) override {
        // The value is read before the base class handles the update. Only switching on is
        // counted, so the release that follows a pulse adds nothing, and one automatic trigger
        // gives a count of 1.
        bool on = false;
        parameter->getValue(on);
        if (parameter->getId() == idSendTrigger && !notifySelf && on) ++pulses;
        Trigger::fireParameterUpdate(parameter, notifySelf);
    }
    int pulses = 0;
};

// A sync source with a fixed ID and no timing of its own; the tests fill in its transport info by
// hand and broadcast it.
struct Transport : SyncSource {
    std::string getSyncSourceUID() override { return "UID_transport"; }
};

class TriggerTest : public ::testing::Test {
protected:
    Bench bench;

    // Lists the samples that are exactly 1.0 and fails on any level other than 0.0, so an empty
    // result means a fully silent block.
    std::vector<uint32_t> ones(test::harness::Opened<WiredTrigger>& m) {
        std::vector<uint32_t> at;
        for (uint32_t i = 0; i < blockLength; ++i)
            if (m.outBlock(0)[i] == 1.0) at.push_back(i);
            else EXPECT_EQ(m.outBlock(0)[i], 0.0);
        return at;
    }
};

TEST_F(TriggerTest, PressFiresAtSampleZeroAndReleasesOnIdle) {
    auto m = bench.make<WiredTrigger>(0);
    m->plugOutput(0, true);
    m->press(1.0);
    EXPECT_TRUE(m->buttonOn());
    m->clockTick(0, 1);
    m->process();
    EXPECT_EQ(ones(*m), std::vector<uint32_t>{0});
    // The audio thread only marks the release; the idle side turns the button off.
    EXPECT_TRUE(m->buttonOn());
    m->onNonGuiIdle();
    EXPECT_FALSE(m->buttonOn());
    // Nothing is armed now, yet the block must still be processed, because the 1.0 from the last
    // run would otherwise stay in the buffer.
    m->process();
    EXPECT_TRUE(ones(*m).empty()) << "the previous 1.0 is cleared";
}

TEST_F(TriggerTest, PressWithoutCableIsCancelledByTheTick) {
    auto m = bench.make<WiredTrigger>(0);
    m->press(1.0);
    // With no cable on the output the tick itself drops the press and marks the button for
    // release. The cable plugged in afterwards therefore finds nothing left to send.
    m->clockTick(0, 1);
    EXPECT_EQ(m->getPendingOffset(), -1);
    m->onNonGuiIdle();
    EXPECT_FALSE(m->buttonOn());
    m->plugOutput(0, true);
    m->process();
    EXPECT_TRUE(ones(*m).empty());
}

TEST_F(TriggerTest, StrictButtonNeedsAlmostOne) {
    auto m = bench.make<WiredTrigger>(0);
    // 0.9 would pass as "on" if the value were rounded, but it must not arm the trigger; 1.0 arms
    // it for sample 0.
    m->press(0.9);
    EXPECT_EQ(m->getPendingOffset(), -1);
    m->press(1.0);
    EXPECT_EQ(m->getPendingOffset(), 0);
}

TEST_F(TriggerTest, StartAndLoadModesArmOnlyInTheirMode) {
    struct Case { int32_t mode; bool byStart; bool byLoad; };
    // Only mode 1 reacts to a start and only mode 3 to a load. Modes 0 and 2 react to neither.
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, false, false}, {3, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto m = bench.make<WiredTrigger>(0);
        m->setMode(c.mode);
        EXPECT_EQ(m->getTriggerMode(), c.mode);
        m->start();
        EXPECT_EQ(m->getPendingOffset() == 0, c.byStart);
        // A second module for the load check, so an offset armed by the start above cannot be
        // mistaken for one armed by the load.
        auto l = bench.make<WiredTrigger>(0);
        l->setMode(c.mode);
        l->postLoad();
        EXPECT_EQ(l->getPendingOffset() == 0, c.byLoad);
    }
}

TEST_F(TriggerTest, AutomaticTriggerPulsesTheButtonFromTheIdleSide) {
    auto m = bench.make<WiredTrigger>(0);
    m->setMode(Trigger::modeStart);
    m->start();
    // Processed without a tick or a cable, and the start trigger still fires on sample 0.
    m->process();
    EXPECT_EQ(ones(*m), std::vector<uint32_t>{0});
    m->onNonGuiIdle();
    EXPECT_FALSE(m->buttonOn());
    EXPECT_EQ(m->getPendingOffset(), -1);
}

// Bar mode must cope with having no sync source at all and simply write silence.
TEST_F(TriggerTest, MeasureModeWithoutSyncSourceEmitsNothing) {
    auto m = bench.make<WiredTrigger>(0);
    m->setMode(Trigger::modeMeasure);
    m->process();
    EXPECT_TRUE(ones(*m).empty());
}

struct BarCase {
    uint8_t playing;
    int32_t barStartOffset;
    std::vector<uint32_t> fired;
};

TEST_F(TriggerTest, MeasureModeFiresAtTheBarStartInsideTheBlock) {
    // The offset counts from the start of the block and must lie inside it: the last sample still
    // fires, while an offset equal to the block length belongs to a later block and gives nothing.
    // A stopped transport gives nothing even with a valid offset of 10.
    const BarCase cases[] = {
        {1, 10, {10}},
        {1, 0, {0}},
        {1, static_cast<int32_t>(blockLength) - 1, {blockLength - 1}},
        {1, static_cast<int32_t>(blockLength), {}},
        {1, TransportInfo::noBarStartOffset, {}},
        {0, 10, {}},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "playing " << int(c.playing) << " bar at " << c.barStartOffset);
        auto m = bench.make<WiredTrigger>(0);
        m->plugOutput(0, true);
        m->setMode(Trigger::modeMeasure);
        Transport transport;
        m->setSyncSource(&transport);
        // Having a source is not enough, as the module acts only on a record that was broadcast to
        // it. Here it is not yet a listener, so the block stays silent.
        m->process();
        EXPECT_TRUE(ones(*m).empty()) << "no sync record handed over yet";
        ASSERT_TRUE(transport.addListener(m.get()));
        // Both fields have to be set before the broadcast, and the broadcast has to come before
        // the tick and the block that are to use them.
        transport.getTransportInfo().playing = c.playing;
        transport.getTransportInfo().barStartOffset = c.barStartOffset;
        transport.broadcastSyncInfo();
        m->clockTick(0, 1);
        m->process();
        EXPECT_EQ(ones(*m), c.fired);
        m->onNonGuiIdle();
        EXPECT_EQ(m->pulses, c.fired.empty() ? 0 : 1) << "an automatic trigger shows as a press";
        EXPECT_FALSE(m->buttonOn());
        // The transport was declared after the module and so is destroyed first. Clearing the
        // source here means the module gives it up while it still exists.
        m->setSyncSource(nullptr);
    }
}

TEST_F(TriggerTest, APressInABlockWithABarFiresOnceAtTheBarWithoutAPulse) {
    auto m = bench.make<WiredTrigger>(0);
    m->plugOutput(0, true);
    m->setMode(Trigger::modeMeasure);
    Transport transport;
    m->setSyncSource(&transport);
    ASSERT_TRUE(transport.addListener(m.get()));
    transport.getTransportInfo().playing = 1;
    transport.getTransportInfo().barStartOffset = 7;
    transport.broadcastSyncInfo();
    // The press alone would fire on sample 0. With a bar start at 7 in the same block the two
    // merge into one trigger at the bar.
    m->press(1.0);
    m->clockTick(0, 1);
    m->process();
    EXPECT_EQ(ones(*m), std::vector<uint32_t>{7});
    m->onNonGuiIdle();
    // The button was already on through the press, so no extra pulse is sent outward for the bar;
    // the idle call just releases it.
    EXPECT_EQ(m->pulses, 0);
    EXPECT_FALSE(m->buttonOn());
    m->setSyncSource(nullptr);
}

TEST_F(TriggerTest, ALoadTriggerWaitsForACable) {
    auto m = bench.make<WiredTrigger>(0);
    m->setMode(Trigger::modeLoad);
    m->postLoad();
    // Unlike a press, the load trigger keeps its offset of 0 through a tick without a cable, and
    // it fires in the first block after one is plugged in.
    m->clockTick(0, 1);
    EXPECT_EQ(m->getPendingOffset(), 0) << "only a press is dropped for want of a cable";
    m->plugOutput(0, true);
    m->clockTick(0, 1);
    m->process();
    EXPECT_EQ(ones(*m), std::vector<uint32_t>{0});
    m->onNonGuiIdle();
    EXPECT_EQ(m->pulses, 1);
}

TEST_F(TriggerTest, DiscreteFormAppendsOneEvent) {
    // The constructor argument 1 selects the form that puts out events instead of a sample block.
    auto m = bench.make<WiredTrigger>(1);
    m->plugOutput(0, true);
    m->press(1.0);
    m->runEvents();
    ASSERT_EQ(m->eventsOut(0).size(), 1u);
    EXPECT_EQ(m->eventsOut(0)[0].sampleOffset, 0u);
    EXPECT_EQ(m->eventsOut(0)[0].value, 1.0);
    // The second run must start from an empty event list and find nothing armed, so the event is
    // not sent twice.
    m->runEvents();
    EXPECT_TRUE(m->eventsOut(0).empty());
}

TEST_F(TriggerTest, SingleSampleRunFiresOnTheFirstSample) {
    auto m = bench.make<WiredTrigger>(0);
    m->press(1.0);
    // Each call handles one sample: the first puts out the armed 1.0 and uses it up, the second
    // returns to 0.0.
    m->processDiscrete();
    EXPECT_EQ(m->outValue(0), 1.0);
    m->processDiscrete();
    EXPECT_EQ(m->outValue(0), 0.0);
}

TEST_F(TriggerTest, ALoadedPatchInLoadModeArmsTheTriggerAndNoPress) {
    test::harness::RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.Trigger", [](Dorvel& module) {
        module.setParameterValue(module.getParameter(Trigger::idTriggerAt), 3.0);
        module.fireParameterUpdate(module.getParameter(Trigger::idTriggerAt), true);
        // The button is on when the patch is saved. After loading it must be off and must not have
        // armed a trigger.
        module.setParameterValue(module.getParameter(Trigger::idSendTrigger), true);
    });
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(static_cast<Trigger*>(loaded)->getPendingOffset(), -1) << "parameters alone arm nothing";
    loaded->completeLoad();  // what the document does once the whole patch is read
    EXPECT_EQ(static_cast<Trigger*>(loaded)->getPendingOffset(), 0);
    // Starts as true, so the check passes only if the parameter itself reports false.
    bool on = true;
    loaded->getParameter(Trigger::idSendTrigger)->getValue(on);
    EXPECT_FALSE(on) << "the button is not saved";
}

TEST_F(TriggerTest, FactoryAndLayoutRoundTrip) {
    // The block and the event form have separate type IDs, and both must restore the mode.
    for (const char* typeId : {"com.quorel.Trigger", "com.quorel.discrete.Trigger"}) {
        SCOPED_TRACE(typeId);
        test::harness::RoundTrip trip;
        Dorvel* loaded = trip.run(typeId, [](Dorvel& module) {
            module.setParameterValue(module.getParameter(Trigger::idTriggerAt), 2.0);
            module.fireParameterUpdate(module.getParameter(Trigger::idTriggerAt), true);
        });
        ASSERT_NE(loaded, nullptr);
        // -1 is none of the modes used here, so a read that delivers nothing cannot pass. The
        // getter checked afterwards shows that the module took the mode over as well as the
        // parameter.
        int32_t mode = -1;
        loaded->getParameter(Trigger::idTriggerAt)->getValue(mode);
        EXPECT_EQ(mode, 2);
        EXPECT_EQ(static_cast<Trigger*>(loaded)->getTriggerMode(), 2);
    }
}

}  // namespace
}  // namespace quorel
