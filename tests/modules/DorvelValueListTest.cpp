/*
 * Tests a module that steps through a semicolon-separated list of numbers, in an audio form and an
 * event form, and checks its outputs, shuffling, commands and saved state. The tests write
 * parameters through the set helpers, send next, reset and previous to input ports 0, 1 and 2,
 * then process and read value, position, entry count and wraparound from outputs 0 to 3. The
 * position lasts from one block to the next, so an expectation often depends on the calls before
 * it. Cases that read outputs 1 to 3 build the module with true as first argument; the event case
 * passes 1 as the second.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/NumberText.h"
#include "core/Parameter.h"
#include "modules/control/DorvelValueList.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;
using List = test::harness::Opened<DorvelValueList>;

void set(Dorvel& m, int32_t id, const std::string& text) { test::harness::changeAs(m, id, text); }
void set(Dorvel& m, int32_t id, bool on) { test::harness::changeAs(m, id, on); }
std::string textOf(Dorvel& m, int32_t id) { return m.getParameter(id)->getStringValue(); }

// Reads back text in the form listText writes, where a semicolon ends each entry. An entry counts
// only once its semicolon arrives, so "1;2;" gives 1 and 2 while "1;2" gives just 1. A piece that
// does not convert fails the test but still adds a value, so the size equals the number of
// semicolons.
std::vector<double> parsed(const std::string& text) {
    std::vector<double> out;
    std::string piece;
    for (char c : text) {
        if (c != ';') {
            piece += c;
            continue;
        }
        double v = 0.0;
        EXPECT_TRUE(QStringToDouble(piece, v)) << piece;
        out.push_back(v);
        piece.clear();
    }
    return out;
}

class DorvelValueListTest : public ::testing::Test {
protected:
    // Triggers on the three sample inputs, one string per input: 'x' marks a 1.0 sample.
    static void trigger(List& m, const std::string& next, const std::string& reset = "",
                        const std::string& previous = "") {
        // The index here is the input port, so reset sits on port 1 and previous on port 2.
        const std::string* marks[3] = {&next, &reset, &previous};
        for (uint32_t p = 0; p < 3; ++p) {
            // Each port gets a full block, zero where no mark stands, so triggers of an earlier
            // call do not fire again. With ".x" sample 0 stays 0.0 and sample 1 becomes 1.0.
            std::vector<double> block(blockLength, 0.0);
            for (size_t i = 0; i < marks[p]->size() && i < blockLength; ++i)
                if ((*marks[p])[i] == 'x') block[i] = 1.0;
            m.feed(p, block);
        }
        m.process();
    }
    Bench bench;
};

TEST_F(DorvelValueListTest, ParsesOnlyWholeNumbersBetweenSemicolons) {
    struct Case {
        const char* text;
        std::vector<double> values;
    };
    // A space before a number is accepted, but "1 " in front of a semicolon drops that entry;
    // spaces around the whole text do no harm, as "  4;5  " shows. A comma reads as a decimal
    // point, so "1,5" is 1.5. Empty, non-numeric and overflowing entries such as 1e999 are left
    // out without stopping the rest.
    const Case cases[] = {
        {"1; 2;3", {1, 2, 3}}, {"1 ;2", {2}}, {"a;1;;2;", {1, 2}}, {"1,5;2.5", {1.5, 2.5}},
        {"1e3", {1000}},       {"  4;5  ", {4, 5}}, {"", {}},       {"1e999;7", {7}},
    };
    auto m = bench.make<DorvelValueList>(false, 0);
    // One module takes all the texts in turn, so each must replace the list before it; the empty
    // text has to clear 4 and 5.
    for (const Case& c : cases) {
        set(*m, DorvelValueList::idValues, std::string(c.text));
        EXPECT_EQ(m->getValues(), c.values) << c.text;
    }
}

TEST_F(DorvelValueListTest, AudioFormStepsWrapsAndReportsItsPosition) {
    auto m = bench.make<DorvelValueList>(true, 0);
    set(*m, DorvelValueList::idValues, std::string("10;20;30"));
    // Three next triggers from position 0 go to 1, 2 and back to 0, and the step takes effect in
    // the sample that carries it. The value is then held, while the wraparound output is 1 only in
    // sample 2, where the list starts over.
    trigger(*m, "xxx");
    EXPECT_EQ(m->out(0, 4), (std::vector<double>{20, 30, 10, 10}));
    EXPECT_EQ(m->out(1, 4), (std::vector<double>{1, 2, 0, 0}));
    EXPECT_EQ(m->out(2, 4), (std::vector<double>{3, 3, 3, 3}));
    EXPECT_EQ(m->out(3, 4), (std::vector<double>{0, 0, 1, 0}));
    trigger(*m, "", "", "x");  // previous from the first entry
    EXPECT_EQ(m->out(0, 2), (std::vector<double>{30, 30}));
    // Going back from position 0 lands on 2 and counts as a wraparound too, marked for a single
    // sample.
    EXPECT_EQ(m->out(3, 2), (std::vector<double>{1, 0}));
    // Reset wins over next, next over previous; only exactly 1.0 fires.
    trigger(*m, "x.x", "x", ".xx");
    // Starting at position 2, sample 0 has next and reset and goes to 0, sample 1 has previous and
    // goes back to 2, and sample 2 has next and previous and wraps forward to 0.
    EXPECT_EQ(m->out(0, 3), (std::vector<double>{10, 30, 10}));
    m->feed(0, {0.999});
    m->feed(1, {2.0});
    // Port 2 still held the marks of the last block; without this zero they would step the
    // position again.
    m->feed(2, {0.0});
    m->process();
    EXPECT_EQ(m->getPosition(), 0u);
}

// With no entries, next and previous leave the position at 0 and the value and count outputs at 0.
// With one entry, each next leads from the entry back to itself, so the wraparound output is 1 in
// each of the three samples.
TEST_F(DorvelValueListTest, EmptyAndOneEntryLists) {
    auto m = bench.make<DorvelValueList>(true, 0);
    trigger(*m, "x", "", ".x");
    EXPECT_EQ(m->out(0, 2), (std::vector<double>{0, 0}));
    EXPECT_EQ(m->out(2, 2), (std::vector<double>{0, 0}));
    EXPECT_EQ(m->getPosition(), 0u);

    set(*m, DorvelValueList::idValues, std::string("7"));
    trigger(*m, "xxx");
    EXPECT_EQ(m->out(0, 3), (std::vector<double>{7, 7, 7}));
    EXPECT_EQ(m->out(3, 3), (std::vector<double>{1, 1, 1}));
}

// Four steps reach position 4, which a list of three no longer has. The position then goes to 0,
// not to the new last entry at 2.
TEST_F(DorvelValueListTest, ShorterListMovesAPositionBeyondItsEndToTheFirstEntry) {
    auto m = bench.make<DorvelValueList>(false, 0);
    set(*m, DorvelValueList::idValues, std::string("1;2;3;4;5"));
    trigger(*m, "xxxx");
    EXPECT_EQ(m->getPosition(), 4u);
    set(*m, DorvelValueList::idValues, std::string("1;2;3"));
    EXPECT_EQ(m->getPosition(), 0u);
}

TEST_F(DorvelValueListTest, SingleSampleStepsFollowTheTriggers) {
    auto m = bench.make<DorvelValueList>(true, 0);
    set(*m, DorvelValueList::idValues, std::string("10;20"));
    // The input stays at 1.0 between the two calls and each call counts as one sample, so both
    // step: 10 to 20, then wrapping back to 10.
    m->beginCycle();
    m->inValue(0) = 1.0;
    m->processDiscrete();
    EXPECT_EQ(m->outValue(0), 20.0);
    m->processDiscrete();
    EXPECT_EQ(m->outValue(0), 10.0);
    EXPECT_EQ(m->outValue(3), 1.0);
    m->endCycle();
}

TEST_F(DorvelValueListTest, DiscreteFormEmitsOnlyWhenATriggerMoves) {
    // Here triggers and results travel as events with a sample offset. An output stays quiet
    // unless something happened, apart from the entry count, which is sent in the first block and
    // again after the list changes.
    auto m = bench.make<DorvelValueList>(true, 1);
    m->runEvents();
    ASSERT_EQ(m->eventsOut(2).size(), 1u);  // the count, in the first block
    EXPECT_EQ(m->eventsOut(2)[0].value, 0.0);
    // Empty list: next and previous emit nothing, reset the position and a wraparound.
    m->eventsIn(0).push_back(value(1, 1.0));
    m->eventsIn(2).push_back(value(2, 1.0));
    m->eventsIn(1).push_back(value(3, 1.0));
    m->runEvents();
    EXPECT_TRUE(m->eventsOut(0).empty());
    ASSERT_EQ(m->eventsOut(1).size(), 1u);
    EXPECT_EQ(m->eventsOut(1)[0].sampleOffset, 3u);
    EXPECT_EQ(m->eventsOut(3).size(), 1u);

    set(*m, DorvelValueList::idValues, std::string("10;20;30"));
    const double triggers[] = {0.5, 1.0, -1.0, 2.7};
    // Three of the four next values step, giving 20, 30 and 10. The previous at offset 5 then goes
    // from position 0 back to 2, which gives 30 and leaves 2 as the last position sent.
    for (uint32_t i = 0; i < 4; ++i) m->eventsIn(0).push_back(value(i, triggers[i]));
    m->eventsIn(2).push_back(value(5, 1.0));
    m->runEvents();
    ASSERT_EQ(m->eventsOut(2).size(), 1u);
    EXPECT_EQ(m->eventsOut(2)[0].value, 3.0);
    std::vector<double> got;
    for (const auto& e : m->eventsOut(0)) got.push_back(e.value);
    EXPECT_EQ(got, (std::vector<double>{20, 30, 10, 30}));
    EXPECT_EQ(m->eventsOut(3).size(), 2u);  // 30 -> 10 and 10 -> 30
    EXPECT_EQ(m->eventsOut(1).back().value, 2.0);

    // Reset and next in the same slice: only the reset.
    m->eventsIn(0).push_back(value(0, 1.0));
    m->eventsIn(1).push_back(value(0, 1.0));
    m->runEvents();
    ASSERT_EQ(m->eventsOut(0).size(), 1u);
    EXPECT_EQ(m->eventsOut(0)[0].value, 10.0);
}

TEST_F(DorvelValueListTest, ShuffledOrderIsAPermutationSavedAtFullPrecision) {
    auto m = bench.make<DorvelValueList>(false, 0);
    // Several entries need many digits to survive as text, and the sizes run from 1e-05 to
    // -2.5e300, so a fixed short format would not read back to equal doubles.
    const std::string list = "0.1;1234567.891;3.141592653589793;1e-05;-2.5e300;0.3333333333333333;7;8;9;10";
    set(*m, DorvelValueList::idValues, list);
    set(*m, DorvelValueList::idUseShuffled, true);
    // Switching shuffling on fills this text at once, without a separate shuffle command.
    const std::string first = textOf(*m, DorvelValueList::idShuffledVersion);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), ';');
    std::vector<double> order = parsed(first);
    EXPECT_EQ(order, m->getShuffledValues());  // the text reads back to the very same doubles
    // Both lists are sorted on copies, so equality means the same entries with the same repeats,
    // whatever their order.
    std::vector<double> sorted = order;
    std::vector<double> original = m->getValues();
    std::sort(sorted.begin(), sorted.end());
    std::sort(original.begin(), original.end());
    EXPECT_EQ(sorted, original);

    // The output follows the shuffled order.
    trigger(*m, ".x");
    // No trigger falls on sample 0, so it shows the first shuffled entry; the next in sample 1
    // moves to the second.
    EXPECT_EQ(m->out(0, 2), (std::vector<double>{order[0], order[1]}));

    set(*m, DorvelValueList::idShuffle, true);
    // Ten distinct entries have 3628800 possible orders, so a new shuffle is expected to give a
    // different text.
    EXPECT_NE(textOf(*m, DorvelValueList::idShuffledVersion), first);
    set(*m, DorvelValueList::idValues, std::string("1;2;3;4;5;6;7;8"));
    // A new list while shuffling is on gets an order of its own, so the old ten entries must not
    // linger.
    EXPECT_EQ(parsed(textOf(*m, DorvelValueList::idShuffledVersion)).size(), 8u);

    set(*m, DorvelValueList::idUseShuffled, false);
    // Switching off discards both the text and the order; switching on again builds a new order
    // from the current eight entries.
    EXPECT_EQ(textOf(*m, DorvelValueList::idShuffledVersion), "");
    EXPECT_TRUE(m->getShuffledValues().empty());
    set(*m, DorvelValueList::idUseShuffled, true);
    EXPECT_EQ(m->getShuffledValues().size(), 8u);
}

TEST_F(DorvelValueListTest, ListTextIsShortestRoundTrip) {
    // Each number takes the fewest digits that read back to the same double: 1234567 stays whole
    // rather than being rounded to six digits, and negative zero keeps its sign. A semicolon
    // follows the last entry too.
    EXPECT_EQ(DorvelValueList::listText({0.5, 100, 1234567, 0.00001, -0.0}), "0.5;100;1234567;1e-05;-0;");
    EXPECT_EQ(DorvelValueList::listText({}), "");
}

TEST_F(DorvelValueListTest, SetCommandReplacesTheList) {
    auto m = bench.make<DorvelValueList>(false, 0);
    std::vector<std::string> names;
    m->getCommands(names);
    EXPECT_EQ(names.back(), "value_list_set");
    std::string help;
    EXPECT_TRUE(m->getCommandHelp("value_list_set", help));
    EXPECT_EQ(help, "Set the value list :\n[string]");

    OSCArgument text;
    text.type = OSCArgument::typeString;
    text.stringValue = "4;5";
    // The command works with its full address here and by its bare name below. An argument that is
    // not a string, or no argument, empties the list.
    m->executeCommand("/dorvel/Value List/value_list_set", {text});
    EXPECT_EQ(m->getValues(), (std::vector<double>{4, 5}));
    OSCArgument number;
    number.type = OSCArgument::typeFloat;
    number.floatValue = 3.0f;
    m->executeCommand("/dorvel/Value List/value_list_set", {number});
    EXPECT_TRUE(m->getValues().empty());
    set(*m, DorvelValueList::idValues, std::string("4;5"));
    m->executeCommand("value_list_set", {});
    EXPECT_TRUE(m->getValues().empty());
}

TEST_F(DorvelValueListTest, SavePositionKeepsThePositionThroughStopAndPresets) {
    auto m = bench.make<DorvelValueList>(false, 0);
    set(*m, DorvelValueList::idValues, std::string("10;20;30"));
    trigger(*m, "xx");
    // Without the save option, stop returns to the first entry and preSave writes no position
    // attribute.
    m->stop();
    EXPECT_EQ(m->getPosition(), 0u);
    m->preSave();
    EXPECT_FALSE(m->hasAttribute("position"));

    set(*m, DorvelValueList::idSavePosition, true);
    trigger(*m, "xx");
    m->stop();
    EXPECT_EQ(m->getPosition(), 2u);
    m->addPreset(false, true);
    // The reset moves away from the position held in the preset, so only the recall can bring back
    // 2.
    trigger(*m, "", "x");
    EXPECT_EQ(m->getPosition(), 0u);
    m->recallPreset(0);
    EXPECT_EQ(m->getPosition(), 2u);
}

TEST_F(DorvelValueListTest, FactoryAndLayoutRoundTrip) {
    for (const char* typeId : {"com.quorel.ValueList", "com.quorel.ValueList2", "com.quorel.discrete.ValueList",
                               "com.quorel.discrete.ValueList2"}) {
        SCOPED_TRACE(typeId);
        std::vector<double> shuffledBefore;
        test::harness::RoundTrip trip;
        Dorvel* loaded = trip.run(typeId, [&](Dorvel& module) {
            EXPECT_FALSE(module.hasFlags(Dorvel::flagRandomizeParameters));
            set(module, DorvelValueList::idValues, std::string("0.1;0.2;0.30000000000000004;1e-07;5"));
            set(module, DorvelValueList::idUseShuffled, true);
            set(module, DorvelValueList::idSavePosition, true);
            set(module, DorvelValueList::idShuffle, true);
            auto& list = static_cast<DorvelValueList&>(module);
            // Taken after the shuffle above, which changes the order; an earlier copy would not
            // match what gets saved.
            shuffledBefore = list.getShuffledValues();
            list.setAttribute("position", "3");
            // The attribute is only text until postLoad turns it into the position.
            list.postLoad();
            EXPECT_EQ(list.getPosition(), 3u);
        });
        ASSERT_NE(loaded, nullptr);
        auto* list = static_cast<DorvelValueList*>(loaded);
        EXPECT_EQ(list->getValues(), (std::vector<double>{0.1, 0.2, 0.30000000000000004, 1e-07, 5}));
        EXPECT_EQ(list->getShuffledValues(), shuffledBefore);
        list->completeLoad();  // what the document does once the layout is read
        EXPECT_EQ(list->getPosition(), 3u);
        // Starts as true so that the check passes only if getValue writes false.
        bool shuffle = true;
        list->getParameter(DorvelValueList::idShuffle)->getValue(shuffle);
        EXPECT_FALSE(shuffle);  // not saved
    }
}

}  // namespace
}  // namespace quorel
