// The RPN, NRPN, aftertouch and channel pressure to parameter modules, their variants and
// their block flow.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "devices/MIDIAftertouchToParams.h"
#include "devices/MIDICCToParams.h"
#include "devices/MIDICPToParam.h"
#include "devices/MIDIRPNToParams.h"
#include "tests/devices/DevicesTestSupport.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel::test::devices {
namespace {

using harness::Bench;
using harness::Opened;

// Feeds short MIDI blocks to the modules that turn parameter numbers, pressure and controllers
// into parameter values, then reads the values back. run() hands one block to a module and returns
// its MIDI output, or an empty list for the terminal variant, which has no such port. Several
// tests spread a selection and its data over separate blocks, so what a module remembers between
// blocks is part of the check. The last test drives terminal variants through a clock and cables
// instead.
template <class M>
std::vector<MIDIEvent> run(Opened<M>& module, const std::vector<MIDIEvent>& events) {
    midi::runBlock(module, {events});
    return module.isPassthrough() ? module.midiOut(0) : std::vector<MIDIEvent>{};
}

// The value of controller 100 counts 128 and that of controller 101 counts 1, so 2 and 3 select 2
// * 128 + 3 = 259. With 127 in both, the highest number is 16383, so no selection reaches the
// switch at id 16384.
TEST(MIDIRPNToParamsTest, ParameterNumbersSelectLSBTimes128PlusMSB) {
    Bench bench;
    auto rpn = bench.make<MIDIRPNToParams>(true);
    EXPECT_EQ(rpn->getParameter(128)->getName(), "RPN_00128");
    EXPECT_EQ(rpn->getParameter(16384)->getName(), "Values are 7bit");
    struct Case {
        std::vector<MIDIEvent> select;
        int32_t number;
    };
    // The cases run in order on one module. The third expects 1 and not 129: the 1 sent for
    // controller 100 in the block before no longer counts, while within one block the two halves
    // combine in either order.
    const std::vector<Case> cases = {
        {{cc(0, 101, 0), cc(0, 100, 1)}, 128},
        {{cc(3, 100, 1)}, 128},
        {{cc(0, 101, 1)}, 1},
        {{cc(0, 100, 2), cc(5, 101, 3)}, 2 * 128 + 3},
        {{cc(0, 101, 127), cc(0, 100, 127)}, 16383},
    };
    for (const Case& c : cases) {
        run(*rpn, c.select);
        ASSERT_NE(rpn->getCurrentParameter(), nullptr);
        EXPECT_EQ(rpn->getCurrentParameter()->getId(), c.number);
    }
}

// Controller 6 gives the upper seven bits of a 14-bit value: 64 becomes 64 * 128 = 8192 of 16383.
// With 7-bit values on, the same 64 also fills the lower bits, 8192 + 64 = 8256, so that 127
// reaches exactly 1.0. Controller 38 supplies the lower bits itself, 8192 + 127 = 8319.
TEST(MIDIRPNToParamsTest, DataEntrySetsTheSelectedParameter) {
    Bench bench;
    auto rpn = bench.make<MIDIRPNToParams>(false);
    run(*rpn, {cc(0, 6, 64)});
    EXPECT_EQ(harness::valueOf(*rpn, 0), 0.0) << "nothing selected yet";
    struct Case {
        bool sevenBit;
        std::vector<MIDIEvent> entry;
        double value;
    };
    const std::vector<Case> cases = {
        {false, {cc(0, 6, 64)}, 8192.0 / 16383.0},
        {true, {cc(0, 6, 64)}, 8256.0 / 16383.0},
        {true, {cc(0, 6, 127)}, 1.0},
        {false, {cc(0, 6, 64), cc(0, 38, 127)}, 8319.0 / 16383.0},
    };
    for (const Case& c : cases) {
        harness::change(*rpn, MIDIRPNToParams::idValuesAre7Bit, c.sevenBit ? 1.0 : 0.0);
        run(*rpn, {cc(0, 101, 5), cc(0, 100, 0)});
        run(*rpn, c.entry);
        EXPECT_EQ(harness::valueOf(*rpn, 5), c.value);
    }
    run(*rpn, {cc(0, 38, 100)});
    EXPECT_EQ(harness::valueOf(*rpn, 5), 8319.0 / 16383.0) << "a fine value alone is passed over";
}

TEST(MIDIRPNToParamsTest, IncrementAndDecrementStepTheLinkedParameters) {
    Bench bench;
    auto rpn = bench.make<MIDIRPNToParams>(false);
    LinkTarget target;
    ASSERT_TRUE(link(rpn->getParameter(3), target.level));
    // Controllers 96 and 97 carry the step size as their value: the target goes from 100 to 105
    // and then to 98. The idle tick comes before the first check too, so that a step made without
    // a selection would show.
    run(*rpn, {cc(0, 96, 5)});
    idleTick(*rpn);
    EXPECT_EQ(target.value(), 100.0) << "no parameter selected";
    run(*rpn, {cc(0, 101, 3), cc(0, 96, 5)});
    idleTick(*rpn);
    EXPECT_EQ(target.value(), 105.0);
    run(*rpn, {cc(0, 97, 7)});
    idleTick(*rpn);
    EXPECT_EQ(target.value(), 98.0);
    EXPECT_EQ(harness::valueOf(*rpn, 3), 0.0) << "the selected parameter itself stays";
    // Both ends of the link are locals, so it is taken back while they still exist.
    ParameterPool::instance()->unlinkParameters(rpn->getParameter(3), target.level, nullptr);
}

TEST(MIDIRPNToParamsTest, NRPNUsesItsOwnControllersAndLearnsSelections) {
    Bench bench;
    auto nrpn = bench.make<MIDINRPNToParams>(false);
    EXPECT_EQ(nrpn->getParameter(7)->getName(), "NRPN_00007");
    EXPECT_EQ(nrpn->getUIKind(), Dorvel::uiNone);
    run(*nrpn, {cc(0, 101, 9), cc(0, 6, 127)});
    EXPECT_EQ(harness::valueOf(*nrpn, 9), 0.0) << "RPN controllers are not NRPN's";
    Parameter* learned = nullptr;
    // The first poll has nothing to report and arms the learning; the selections after it are the
    // ones that count.
    EXPECT_FALSE(nrpn->pollLearnedParameter(&learned));
    run(*nrpn, {cc(0, 99, 1), cc(0, 98, 0), cc(0, 99, 2)});
    run(*nrpn, {cc(0, 6, 127)});
    EXPECT_EQ(harness::valueOf(*nrpn, 2), 127.0 * 128.0 / 16383.0);
    ASSERT_TRUE(nrpn->pollLearnedParameter(&learned));
    EXPECT_EQ(learned, nrpn->getParameter(2)) << "the last selection while armed";
}

// A note's parameter sits one id above the note, so note 60 is read at 61 and note 10 is learned
// as 11. The channel in the status byte makes no difference: 0xA3 and 0xA0 set the same parameter.
TEST(MIDIAftertouchToParamsTest, PressureSetsTheNotesParameter) {
    Bench bench;
    auto aftertouch = bench.make<MIDIAftertouchToParams>(false);
    EXPECT_EQ(aftertouch->getParameter(61)->getName(), "Note_060 C5");
    run(*aftertouch, {ev(0xA3, 60, 127)});
    EXPECT_EQ(harness::valueOf(*aftertouch, 61), 1.0);
    run(*aftertouch, {ev(0xA0, 60, 0)});
    EXPECT_EQ(harness::valueOf(*aftertouch, 61), 1.0) << "0 is passed over";
    harness::change(*aftertouch, MIDIAftertouchToParams::idResetOnZero, 1.0);
    run(*aftertouch, {ev(0xA0, 60, 0)});
    EXPECT_EQ(harness::valueOf(*aftertouch, 61), 0.0);
    Parameter* learned = nullptr;
    EXPECT_FALSE(aftertouch->pollLearnedParameter(&learned));
    run(*aftertouch, {ev(0xA0, 10, 64)});
    ASSERT_TRUE(aftertouch->pollLearnedParameter(&learned));
    EXPECT_EQ(learned, aftertouch->getParameter(11));
}

// The parameter holds the pressure as received, 0 to 127, not a fraction of 1. The note-on in the
// same block is ignored, and none of these changes raises a modified mark.
TEST(MIDICPToParamTest, ChannelPressureOfAnyChannelIsTheRawValue) {
    Bench bench;
    auto pressure = bench.make<MIDICPToParam>(false);
    EXPECT_EQ(pressure->getUIKind(), Dorvel::uiNone);
    run(*pressure, {ev(0xD7, 100)});
    EXPECT_EQ(harness::valueOf(*pressure, 0), 100.0);
    run(*pressure, {ev(0x90, 60, 100), ev(0xD0, 0xFF)});
    EXPECT_EQ(harness::valueOf(*pressure, 0), 127.0) << "the data byte's low seven bits";
    EXPECT_EQ(bench.context.count(InstanceEvent::modifiedMark), 0u);
}

TEST(MIDIToParamsFlowTest, ThePassthroughVariantOutputsItsInputUnchanged) {
    Bench bench;
    auto rpn = bench.make<MIDIRPNToParams>(true);
    auto cp = bench.make<MIDICPToParam>(true);
    auto ccs = bench.make<MIDICCToParams>(true);
    auto aftertouch = bench.make<MIDIAftertouchToParams>(true);
    // The block mixes controllers, a note-on and channel pressure, so that modules meet events
    // they have no use for; those they decode must come out as well.
    const std::vector<MIDIEvent> events = {cc(0, 101, 1, 3), ev(0x90, 60, 100, 10), ev(0xD0, 5, 0, 10), cc(1, 6, 2, 500)};
    EXPECT_EQ(msgs(run(*rpn, events)), msgs(events));
    EXPECT_EQ(msgs(run(*cp, events)), msgs(events));
    EXPECT_EQ(msgs(run(*ccs, events)), msgs(events));
    EXPECT_EQ(msgs(run(*aftertouch, events)), msgs(events));
    EXPECT_EQ(rpn->getTypeId(), "com.quorel.MIDIRPNToParams1");
    EXPECT_EQ(rpn->getPortCount(portOutput, portMIDI), 1u);
    auto terminal = bench.make<MIDIRPNToParams>(false);
    EXPECT_EQ(terminal->getTypeId(), "com.quorel.MIDIRPNToParams");
    EXPECT_EQ(terminal->getPortCount(portOutput, portMIDI), 0u);
    EXPECT_FALSE(terminal->hasFlags(Dorvel::flagPresets));
    EXPECT_FALSE(terminal->hasFlags(Dorvel::flagMIDILearn));
}

// The terminal variants decode on the clock's end of block: RPN only with a cable into it, CC
// also without one.
TEST(MIDIToParamsFlowTest, TerminalVariantsDecodeOnTheBlocksEnd) {
    ClockedContext context;
    DSPInfo settings(44100, 64, 512, 2, 0, false);
    TestModule keys(PortCounts{0, 0, 0, 1});
    keys.setUID("UID_keys_flow");
    keys.init(&context, &settings);
    std::vector<MIDIEvent> sent;
    keys.onProcess = [&](TestModule& self) { self.midiOut(0) = sent; };

    auto rpn = std::make_unique<MIDIRPNToParams>(false);
    rpn->init(&context, &settings);
    auto ccs = std::make_unique<MIDICCToParams>(false);
    ccs->init(&context, &settings);

    sent = {cc(0, 101, 4), cc(0, 6, 127), cc(0, 7, 127)};
    context.block(1);
    EXPECT_EQ(harness::valueOf(*rpn, 4), 0.0) << "no cable: nothing";
    EXPECT_EQ(harness::valueOf(*ccs, 7), 0.0) << "an empty input";

    rpn->setUID("UID_rpn_flow");
    ccs->setUID("UID_cc_flow");
    LinkInfo cable{"UID_keys_flow", keys.getPorts(portOutput)[0].channelId, "UID_rpn_flow",
                   rpn->getPorts(portInput)[0].channelId};
    rpn->addCable(&keys, cable);
    LinkInfo ccCable{"UID_keys_flow", keys.getPorts(portOutput)[0].channelId, "UID_cc_flow",
                     ccs->getPorts(portInput)[0].channelId};
    ccs->addCable(&keys, ccCable);
    // Only the RPN module is told of the connection, with 0 here and with 1 before the cable goes.
    rpn->channelConnectionOperation(portInput, cable.listenerChannel, 0);
    context.block(2);
    EXPECT_EQ(harness::valueOf(*rpn, 4), 127.0 * 128.0 / 16383.0);
    EXPECT_EQ(harness::valueOf(*ccs, 7), 1.0);

    rpn->setMode(Dorvel::modeMute, false);
    // Parameter 4 is still selected, so this data entry would bring it to 0 if the muted module
    // decoded it.
    sent = {cc(0, 6, 0)};
    context.block(3);
    EXPECT_EQ(harness::valueOf(*rpn, 4), 127.0 * 128.0 / 16383.0) << "muted: nothing";
    rpn->channelConnectionOperation(portInput, cable.listenerChannel, 1);
    rpn->removeCable(cable);
    ccs->removeCable(ccCable);
    ccs.reset();
    rpn.reset();
    // One more block runs after both modules are deleted: the clock must not call them any longer.
    context.block(4);
}

}  // namespace
}  // namespace quorel::test::devices
