// Cables of a group: linking with its refusals, unlinking, the group's own pins, and the graph
// lock around the module-side change.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/core/GroupTestSupport.h"

namespace quorel::test {
namespace {

class GroupCablesTest : public GroupFixture {};

// Matches a whole line, for checks where other errors may be logged beside the expected one.
bool contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// The one good cable from a to b is the baseline. After each refused link the list, b's entries
// and the counts must still describe that cable alone.
TEST_F(GroupCablesTest, RefusedLinksAreLoggedAndChangeNothing) {
    DorvelGroup& root = group();
    // g has an output but no input, so naming g as a source inside itself addresses a side with no
    // pins, which the last case relies on.
    DorvelGroup& g = group({.sampleOut = 1}, &root);
    // Output indices run on across the kinds: 0 is the sample output of a and 1 its MIDI output.
    TestModule& a = module({.sampleOut = 1, .midiOut = 1}, &g);
    TestModule& b = module({.sampleIn = 1, .sampleOut = 1}, &g);
    TestModule& elsewhere = module({.sampleOut = 1}, &root);
    ASSERT_TRUE(g.linkDorvels(record(a.getUID(), 0, b.getUID(), 0), true));

    struct Case {
        const char* what;
        LinkInfo link;
        std::vector<std::string> lines;  // error lines, in order
    };
    // In the index errors the number after "vs" is the highest valid index, not the count: a with
    // two outputs gives 1, b with one input gives 0, and a side without pins gives -1. A
    // destination that is no member is refused without an error line, hence the one empty list.
    const std::vector<Case> cases = {
        {"the same cable again", record(a.getUID(), 0, b.getUID(), 0), {"linkDorvels - link already exist"}},
        {"a module of another group into the pins", record(elsewhere.getUID(), 0, g.getUID(), 0),
         {"attempted to link something outside of this to this?!"}},
        {"an unknown module into the pins", record("UID_nobody", 0, g.getUID(), 0), {"linkDorvels - no callee"}},
        {"a destination that is no member", record(a.getUID(), 0, elsewhere.getUID(), 0), {}},
        {"a source that is no member", record(elsewhere.getUID(), 0, b.getUID(), 0), {"linkDorvels - no callee"}},
        {"an input index equal to the count", record(a.getUID(), 0, b.getUID(), 1),
         {"linkDorvels - invalid channel index 4", "src: " + a.getUID() + " dst: " + b.getUID(), "src: 0vs 1",
          "dst: 1vs 0"}},
        {"a MIDI output into a sample input", record(a.getUID(), 1, b.getUID(), 0),
         {"linkDorvels - non-matching channel types 4", "src: 1 dst: 0"}},
        {"the pins of a side without pins", record(g.getUID(), 0, b.getUID(), 0),
         {"linkDorvels - invalid channel index 3", "src: " + g.getUID() + " dst: " + b.getUID(), "src: 0vs -1",
          "dst: 0vs 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture capture;
        EXPECT_FALSE(g.linkDorvels(c.link, true));
        EXPECT_EQ(capture.texts("E:"), c.lines);
        EXPECT_EQ(g.getLinkList().size(), 1u);
        EXPECT_EQ(b.getCableEntries().size(), 1u);
        EXPECT_EQ(inputCount(b, 0), 1);
        EXPECT_EQ(outputCount(a, 0), 1);
        // The refused MIDI case must leave no count on the output it tried to use.
        EXPECT_EQ(outputCount(a, 1), 0);
    }
}

// Two sources feed the same input of b, so its count goes to 2 and removing one cable has to leave
// the other's entry and count alone.
TEST_F(GroupCablesTest, UnlinkingUndoesALinkAndAStaleRecordTouchesNoCount) {
    DorvelGroup& g = group();
    TestModule& a = module({.sampleOut = 1}, &g);
    TestModule& c = module({.sampleOut = 1}, &g);
    TestModule& b = module({.sampleIn = 1, .sampleOut = 1}, &g);
    const LinkInfo first = record(a.getUID(), 0, b.getUID(), 0);
    const LinkInfo second = record(c.getUID(), 0, b.getUID(), 0);
    ASSERT_TRUE(g.linkDorvels(first, true));
    ASSERT_TRUE(g.linkDorvels(second, true));
    EXPECT_EQ(inputCount(b, 0), 2);
    EXPECT_EQ(g.getLinkList(), (std::vector<LinkInfo>{first, second}));

    g.unlinkDorvels(first, true);
    EXPECT_EQ(g.getLinkList(), (std::vector<LinkInfo>{second}));
    ASSERT_EQ(b.getCableEntries().size(), 1u);
    // A size of 1 would also hold if the wrong entry had been dropped, so the source is checked as
    // well.
    EXPECT_EQ(b.getCableEntries()[0].source, &c);
    EXPECT_EQ(inputCount(b, 0), 1);
    EXPECT_EQ(outputCount(a, 0), 0);

    // Unlinking it once more finds no cable: the count of the other cable stays.
    LogCapture capture;
    g.unlinkDorvels(first, true);
    EXPECT_EQ(inputCount(b, 0), 1);
    EXPECT_EQ(outputCount(a, 0), 0);
    EXPECT_TRUE(capture.texts("E:").empty());

    // A record naming a module that is gone stays where it is.
    const LinkInfo dangling = record("UID_gone", 0, b.getUID(), 0);
    g.unlinkDorvels(dangling, true);
    EXPECT_EQ(g.getLinkList(), (std::vector<LinkInfo>{second}));

    // An unlinked cable can be made again; the kept one still counts as made.
    EXPECT_TRUE(g.linkDorvels(first, true));
    EXPECT_FALSE(g.linkDorvels(second, true));
    // A cable made again goes to the end of the list, so first now follows second.
    EXPECT_EQ(g.getLinkList(), (std::vector<LinkInfo>{second, first}));
    EXPECT_EQ(inputCount(b, 0), 2);
}

TEST_F(GroupCablesTest, PinsLinkedToPinsPassTheInputOutInTheSameBlock) {
    DorvelGroup& root = group();
    TestModule& source = module({.sampleOut = 2}, &root);
    source.onProcess = [](TestModule& m) {
        m.fillOutput(0, 0.25);
        // The value changes with each call, so a block that arrived one cycle late would not
        // match. The three cycles give 1.5, 2.5 and 3.5, while a mix-up with output 0 would show
        // as 0.25.
        m.fillOutput(1, 0.5 + m.processCalls);
    };
    DorvelGroup& g = group({.sampleIn = 2, .sampleOut = 2}, &root);
    ASSERT_TRUE(root.linkDorvels(record(source.getUID(), 1, g.getUID(), 1), true));
    // Inside its own cables g stands for two things: as a source it means its input connector, as
    // a destination its output connector. The differing indices, 1 to 0, show that the two sides
    // are not confused.
    ASSERT_TRUE(g.linkDorvels(record(g.getUID(), 1, g.getUID(), 0), true));
    EXPECT_EQ(inputCount(*g.getOutputConnector(), 0), 1);
    EXPECT_EQ(outputCount(*g.getInputConnector(), 1), 1);

    for (int64_t cycle = 0; cycle < 3; ++cycle) {
        // The position moves on by 64 samples a cycle, so out[0] and out[63] are the first and
        // last sample of a block.
        const double* out = pullSamples(g, 0, cycle * 64);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out[0], 0.5 + source.processCalls);
        EXPECT_EQ(out[63], 0.5 + source.processCalls);
        EXPECT_EQ(pullSamples(g, 1, cycle * 64)[0], 0.0);  // output 1 is not cabled inside
    }
    // Six pulls were made at three positions, yet source ran once for each position.
    EXPECT_EQ(source.processCalls, 3);
}

// The hooks record the state on taking the lock and just before releasing it. The entry of b has
// to appear or vanish between those two moments.
TEST_F(GroupCablesTest, TheModuleSideChangesUnderTheGraphLock) {
    DorvelGroup& g = group();
    TestModule& a = module({.sampleOut = 1}, &g);
    TestModule& b = module({.sampleIn = 1, .sampleOut = 1}, &g);
    const LinkInfo cable = record(a.getUID(), 0, b.getUID(), 0);
    // 99 is a size no list here reaches, so a hook that never ran fails the checks below.
    size_t entriesWhenLocked = 99;
    size_t entriesWhenUnlocking = 99;
    size_t recordsWhenUnlocking = 99;
    context.graph.onLocked = [&] { entriesWhenLocked = b.getCableEntries().size(); };
    context.graph.onUnlocking = [&] {
        entriesWhenUnlocking = b.getCableEntries().size();
        recordsWhenUnlocking = g.getLinkList().size();
    };

    const int before = context.graph.locks;  // setting the pins locked already
    ASSERT_TRUE(g.linkDorvels(cable, true));
    EXPECT_EQ(context.graph.locks, before + 1);
    EXPECT_EQ(entriesWhenLocked, 0u);
    EXPECT_EQ(entriesWhenUnlocking, 1u);
    EXPECT_EQ(recordsWhenUnlocking, 0u);  // the list changes after the lock is released
    EXPECT_FALSE(context.graph.held());

    g.unlinkDorvels(cable, true);
    EXPECT_EQ(context.graph.locks, before + 2);
    EXPECT_EQ(entriesWhenLocked, 1u);
    EXPECT_EQ(entriesWhenUnlocking, 0u);
    // Unlinking keeps the same order as linking: the entry is gone before the release, the record
    // only after it.
    EXPECT_EQ(recordsWhenUnlocking, 1u);

    // Without the lock flag nothing is locked, except around cables into modules without outputs.
    context.graph.onLocked = nullptr;
    // Both hooks refer to locals of this test and would dangle if the graph were locked after the
    // body has ended.
    context.graph.onUnlocking = nullptr;
    TestModule& sink = module({.sampleIn = 1}, &g);
    ASSERT_TRUE(g.linkDorvels(cable, false));
    ASSERT_TRUE(g.linkDorvels(record(a.getUID(), 0, sink.getUID(), 0), false));
    EXPECT_EQ(context.graph.locks, before + 2);
    g.unlinkDorvels(cable, false);
    EXPECT_EQ(context.graph.locks, before + 2);
    // Making the cable into sink took no lock, but removing it does, even with the flag false. The
    // cable into b, which has an output, was removed just above without one.
    g.unlinkDorvels(record(a.getUID(), 0, sink.getUID(), 0), false);
    EXPECT_EQ(context.graph.locks, before + 3);
    EXPECT_EQ(sink.getCableEntries().size(), 0u);
}

// Making a cable while the audio thread may be evaluating would let it see half a cable.
TEST_F(GroupCablesTest, AChangeThatCannotTakeTheLockIsRefused) {
    DorvelGroup& g = group();
    TestModule& a = module({.sampleOut = 1}, &g);
    TestModule& b = module({.sampleIn = 1, .sampleOut = 1}, &g);
    const LinkInfo made = record(a.getUID(), 0, b.getUID(), 0);
    ASSERT_TRUE(g.linkDorvels(made, true));
    // From here on the lock cannot be taken. The cable made above must come through the three
    // attempts below unchanged.
    context.graph.failing = true;

    {
        LogCapture capture;
        TestModule& c = module({.sampleOut = 1}, &g);
        EXPECT_FALSE(g.linkDorvels(record(c.getUID(), 0, b.getUID(), 0), true));
        // Adding c while the lock fails may log errors of its own, so this looks for one line
        // instead of comparing the whole list.
        EXPECT_TRUE(contains(capture.texts("E:"), "linkDorvels mutex lock failed 4"));
        EXPECT_EQ(b.getCableEntries().size(), 1u);
        EXPECT_EQ(inputCount(b, 0), 1);
        EXPECT_EQ(outputCount(c, 0), 0);
        EXPECT_EQ(g.getLinkList().size(), 1u);
    }
    {
        LogCapture capture;
        g.unlinkDorvels(made, true);
        EXPECT_EQ(capture.texts("E:"), std::vector<std::string>{"unlinkDorvels mutex lock failed 4"});
        EXPECT_EQ(b.getCableEntries().size(), 1u);
        EXPECT_EQ(g.getLinkList().size(), 1u);
    }
    {
        // The module keeps its cables, so it must stay a member rather than be handed out.
        LogCapture capture;
        EXPECT_EQ(g.removeDorvel(b.getUID(), true, true), nullptr);
        EXPECT_EQ(g.findDorvel(b.getUID()), &b);
        EXPECT_EQ(b.getCableEntries().size(), 1u);
    }
    // The same removal works once the lock can be taken again, and the module then belongs to the
    // caller, who deletes it.
    context.graph.failing = false;
    Dorvel* removed = g.removeDorvel(b.getUID(), true, true);
    EXPECT_EQ(removed, &b);
    EXPECT_TRUE(g.getLinkList().empty());
    EXPECT_EQ(outputCount(a, 0), 0);
    delete removed;
}

// Having no instance is not treated like a lock that fails: linking logs an error but goes on and
// makes the cable, even though the lock was asked for.
TEST_F(GroupCablesTest, WithoutAnInstanceCablesAreStillMade) {
    DorvelGroup g(nullptr);  // never initialised: no instance, no lock
    // The test does not delete these modules, because a group destroys its members along with
    // itself.
    auto* a = new TestModule({.sampleOut = 1});
    auto* b = new TestModule({.sampleIn = 1});
    ASSERT_TRUE(a->init(&context, &settings));
    ASSERT_TRUE(b->init(&context, &settings));
    g.addDorvel(a);
    g.addDorvel(b);
    LogCapture capture;
    EXPECT_TRUE(g.linkDorvels(record(a->getUID(), 0, b->getUID(), 0), true));
    EXPECT_EQ(capture.texts("E:"), std::vector<std::string>{"linkDorvels - no instance!"});
    EXPECT_EQ(b->getCableEntries().size(), 1u);
    EXPECT_EQ(context.graph.locks, 0);
}

// Three of the four cables name a, as source or destination, so only the one from b to the output
// pins may remain.
TEST_F(GroupCablesTest, RemovingAMemberUnlinksEveryCableThatNamesIt) {
    DorvelGroup& g = group({.sampleIn = 1, .sampleOut = 1});
    TestModule& a = passThrough(g);
    TestModule& b = passThrough(g);
    ASSERT_TRUE(g.linkDorvels(record(g.getUID(), 0, a.getUID(), 0), true));
    ASSERT_TRUE(g.linkDorvels(record(a.getUID(), 0, b.getUID(), 0), true));
    ASSERT_TRUE(g.linkDorvels(record(b.getUID(), 0, g.getUID(), 0), true));
    ASSERT_TRUE(g.linkDorvels(record(a.getUID(), 0, g.getUID(), 0), true));

    std::unique_ptr<Dorvel> removed(g.removeDorvel(a.getUID(), true, true));
    ASSERT_EQ(removed.get(), &a);
    EXPECT_EQ(g.getLinkList(), (std::vector<LinkInfo>{record(b.getUID(), 0, g.getUID(), 0)}));
    EXPECT_EQ(b.getCableEntries().size(), 0u);
    EXPECT_EQ(a.getCableEntries().size(), 0u);
    // The output pin was fed by both a and b, so its count drops from 2 to 1. The input pin fed
    // only a and drops to 0.
    EXPECT_EQ(inputCount(*g.getOutputConnector(), 0), 1);
    EXPECT_EQ(outputCount(*g.getInputConnector(), 0), 0);
    EXPECT_EQ(a.getParentGroup(), nullptr);

    // Not a member: null, but records naming the uid still go.
    EXPECT_EQ(g.removeDorvel("UID_none", true, true), nullptr);
}

// A group destroyed while nobody listens takes its cables down by another route than one
// destroyed under a listener; both must do the same to the modules and the graph lock.
TEST_F(GroupCablesTest, DestructionUnlinksTheSameCablesWhetherOrNotAnybodyListens) {
    // Holds what can still be seen once the group is gone. The defaulted comparison covers each
    // field, so one added later is compared between the two runs as well.
    struct Outcome {
        int locks = 0;
        int32_t outsideCount = 0;
        std::vector<std::string> errors;
        bool membersGone = false;
        bool operator==(const Outcome&) const = default;
    };
    // Builds the same group and cables for each run, deletes the group with or without a listener
    // and returns the effects.
    auto destroy = [this](bool watched) {
        auto* g = new DorvelGroup(nullptr);
        g->init(&context, &settings);
        g->setChannels(1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
        TestModule& a = passThrough(*g);
        TestModule& b = passThrough(*g);
        TestModule& sink = module({.sampleIn = 1}, g);
        // This module has no parent group, and the pins accept it as a source, unlike a module
        // that sits in another group. It outlives g, so its output count can be read after the
        // deletion.
        TestModule& outside = module({.sampleOut = 1});
        // The uids are copied now because the references to the members dangle once g is deleted.
        const std::vector<std::string> uids{a.getUID(), b.getUID(), sink.getUID()};
        // The six cables cover the different routes: pins to member, member to member, member to
        // pins, member to a module without outputs, pins to pins, and outside module to pins.
        for (const LinkInfo& cable : {record(g->getUID(), 0, a.getUID(), 0), record(a.getUID(), 0, b.getUID(), 0),
                                      record(b.getUID(), 0, g->getUID(), 0), record(a.getUID(), 0, sink.getUID(), 0),
                                      record(g->getUID(), 0, g->getUID(), 0),
                                      record(outside.getUID(), 0, g->getUID(), 0)})
            EXPECT_TRUE(g->linkDorvels(cable, false));
        // Declared in the scope that deletes g, so the listener is still alive while the
        // destruction runs.
        RecordingGroupListener listener;
        if (watched) g->addGroupListener(&listener);

        Outcome outcome;
        LogCapture capture;
        // Setting up the pins takes the lock too, so only the locks taken from here on are
        // counted.
        const int before = context.graph.locks;
        delete g;
        outcome.locks = context.graph.locks - before;
        outcome.outsideCount = outputCount(outside, 0);
        outcome.errors = capture.texts("E:");
        // The lookup goes by uid, since the members themselves may no longer be touched.
        outcome.membersGone = std::all_of(uids.begin(), uids.end(),
                                          [](const std::string& uid) { return Dorvel::findByUID(uid) == nullptr; });
        return outcome;
    };
    // The quiet run is checked against fixed values, which then serve as the measure for the
    // watched run.
    const Outcome quiet = destroy(false);
    EXPECT_TRUE(quiet.membersGone);
    EXPECT_TRUE(quiet.errors.empty());
    EXPECT_EQ(quiet.locks, 2);  // the sink's cable, then the block's end before the members go
    EXPECT_TRUE(quiet == destroy(true));
}

}  // namespace
}  // namespace quorel::test
