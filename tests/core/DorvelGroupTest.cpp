// Groups: members, capabilities, modes, sync membership, pins and connectors, DSP changes,
// destruction, "Set As Current" and exposed parameters.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/DorvelGUI.h"
#include "core/ModulePreset.h"
#include "core/ParameterPool.h"
#include "core/VirtualParameter.h"
#include "tests/core/GroupTestSupport.h"

namespace quorel::test {
namespace {

// Builds small trees of groups and modules with the fixture's helpers, changes them, and checks
// what members, parent groups, listeners and recorded context events show afterwards. Modules made
// by hand are initialised first and then given to a group with addDorvel, which takes them over;
// removeDorvel gives them back to the caller. The plain group tests come first. The derived
// fixtures add a member with a parameter to expose and a fake window factory, whose counters are
// shared by its windows and reset before each window test.
class DorvelGroupTest : public GroupFixture {
protected:
    // The flag word is replaced as a whole, so the defaults are or-ed back in. The sync test calls
    // this before addDorvel, so that the module already is a follower when the group takes it in.
    static void followSync(TestModule& module) { module.setFlagsTo(Dorvel::defaultFlags | Dorvel::flagFollowsSync); }
    // The cast selects the SyncSource base of the group, so that the pointers compared are of the
    // type the context's list is searched with.
    bool listed(DorvelGroup& g) {
        auto list = context.sources();
        return std::find(list.begin(), list.end(), static_cast<SyncSource*>(&g)) != list.end();
    }
};

// Lookup by uid stays on one level unless containsUID is asked to descend, whereas the search by
// name looks at the group's own name and at everything below it.
TEST_F(DorvelGroupTest, MembersAreKeptByUidAndFoundByUidOrName) {
    DorvelGroup& root = group();
    DorvelGroup& inner = group({}, &root);
    root.applyName("Root");
    inner.applyName("Inner voices");
    TestModule& a = module({}, &root);
    TestModule& deep = module({}, &inner);
    deep.applyName("Deep Filter");

    EXPECT_EQ(root.findDorvel(a.getUID()), &a);
    // deep sits two levels down, in inner. findDorvel looks at direct members only, and of the two
    // containsUID calls just the one with true descends.
    EXPECT_EQ(root.findDorvel(deep.getUID()), nullptr);
    EXPECT_FALSE(root.containsUID(deep.getUID(), false));
    EXPECT_TRUE(root.containsUID(deep.getUID(), true));
    EXPECT_EQ(a.getParentGroup(), &root);
    EXPECT_EQ(inner.getParentGroup(), &root);

    // Parts of a name are enough, and an empty text matches. "voices" is found in the sub-group's
    // name and "Filter" in the name of a module inside that sub-group.
    for (const char* text : {"", "Root", "voices", "Filter"}) EXPECT_TRUE(root.containsName(text)) << text;
    EXPECT_FALSE(root.containsName("filter"));  // case matters
    // The search goes down, never up: the parent's name doesn't count for inner.
    EXPECT_FALSE(inner.containsName("Root"));

    // getDorvels appends and leaves what the vector held. The size is 1 + 2: "first", then a and
    // inner in rising uid order. deep is not among them, being no direct member.
    std::vector<std::string> uids{"first"};
    root.getDorvels(uids);
    ASSERT_EQ(uids.size(), 3u);
    EXPECT_EQ(uids[0], "first");
    EXPECT_LT(uids[1], uids[2]);

    // A group never contains itself, directly or through a sub-group.
    LogCapture capture;
    // root already holds inner, so this insertion would close a circle and the recursive searches
    // would not end. Both attempts are refused, each with one error line, hence the 2 below.
    inner.addDorvel(&root);
    root.addDorvel(&root);
    EXPECT_EQ(inner.findDorvel(root.getUID()), nullptr);
    EXPECT_EQ(root.findDorvel(root.getUID()), nullptr);
    EXPECT_EQ(capture.texts("E:").size(), 2u);
}

// One insertion and one removal must give exactly one event and one modified mark each, in that
// order.
TEST_F(DorvelGroupTest, AddingAndRemovingTellListenersAndMarkThePatchModified) {
    DorvelGroup& g = group();
    RecordingGroupListener listener;
    g.addGroupListener(&listener);
    // Registered twice on purpose: if the second call counted, every event would arrive twice and
    // the list of kinds below would have four entries.
    g.addGroupListener(&listener);
    // Taken before the insertion, so that marks left by the setup don't matter; only the two that
    // follow are compared.
    const size_t marks = context.count(InstanceEvent::modifiedMark);
    TestModule& a = module({}, &g);
    // The removed module belongs to the caller again, so a unique_ptr takes it. It stays alive for
    // the checks on its parent and on the event's pointer.
    std::unique_ptr<Dorvel> removed(g.removeDorvel(a.getUID(), true, true));
    EXPECT_EQ(removed.get(), &a);
    EXPECT_EQ(a.getParentGroup(), nullptr);
    EXPECT_EQ(listener.kinds(), (std::vector<int32_t>{DorvelGroupEvent::moduleAdded, DorvelGroupEvent::moduleRemoved}));
    EXPECT_EQ(listener.events[1].module, &a);
    EXPECT_EQ(listener.events[1].group, &g);
    EXPECT_EQ(context.count(InstanceEvent::modifiedMark), marks + 2);
    g.removeGroupListener(&listener);
}

// The group reports these two flags only while all its members have them, so one member without a
// flag takes it from the group.
TEST_F(DorvelGroupTest, Flags64And128ComeFromEveryMember) {
    DorvelGroup& g = group();
    // A condition on all members holds when there are none, so the empty group has both flags.
    EXPECT_TRUE(g.hasFlags(Dorvel::flagRendersOffline | Dorvel::flagValueSignal));  // no members
    TestModule& plain = module({}, &g);
    EXPECT_TRUE(g.hasFlags(Dorvel::flagRendersOffline));
    EXPECT_FALSE(g.hasFlags(Dorvel::flagValueSignal));
    plain.setFlagsTo(Dorvel::defaultFlags | Dorvel::flagValueSignal);
    EXPECT_TRUE(g.hasFlags(Dorvel::flagValueSignal));
    // This module gets flagValueSignal alone, without the defaults. It therefore lacks
    // flagRendersOffline and ends it for the group, while both members now have flagValueSignal.
    module({}, &g).setFlagsTo(Dorvel::flagValueSignal);
    EXPECT_FALSE(g.hasFlags(Dorvel::flagRendersOffline));
    EXPECT_TRUE(g.hasFlags(Dorvel::flagValueSignal));
}

// A mode set on a group is passed on to members without outputs and to sub-groups, which pass it
// on in turn. Members with an output keep their own mode.
TEST_F(DorvelGroupTest, ModeReachesSinksAndSubGroupsOnly) {
    DorvelGroup& g = group();
    TestModule& sink = module({.sampleIn = 1}, &g);
    TestModule& effect = module({.sampleIn = 1, .sampleOut = 1}, &g);
    TestModule& generator = module({.sampleOut = 1}, &g);
    DorvelGroup& sub = group({}, &g);
    // A midi input without any output is enough to count as a sink; the kind of input makes no
    // difference.
    TestModule& subSink = module({.midiIn = 1}, &sub);

    g.setMode(Dorvel::modeBypass, false);
    EXPECT_EQ(g.getMode(), Dorvel::modeBypass);
    EXPECT_EQ(sink.getMode(), Dorvel::modeBypass);
    EXPECT_EQ(sub.getMode(), Dorvel::modeBypass);
    EXPECT_EQ(subSink.getMode(), Dorvel::modeBypass);
    EXPECT_EQ(effect.getMode(), Dorvel::modeProcessing);
    EXPECT_EQ(generator.getMode(), Dorvel::modeProcessing);

    // Changes the sinks through all levels but not the group's own mode: g stays bypassed while
    // sink and subSink process again.
    g.setSinksProcessing();
    EXPECT_EQ(sink.getMode(), Dorvel::modeProcessing);
    EXPECT_EQ(subSink.getMode(), Dorvel::modeProcessing);
    EXPECT_EQ(g.getMode(), Dorvel::modeBypass);
    g.setSinksBypassed();
    EXPECT_EQ(subSink.getMode(), Dorvel::modeBypass);
    EXPECT_EQ(effect.getMode(), Dorvel::modeProcessing);
}

// Each group counts the followers among its direct members, and a sub-group that follows counts as
// one. Only the change between 0 and 1 is reported to the group above.
TEST_F(DorvelGroupTest, AFollowerOfSyncMakesEveryGroupAboveFollowAndOfferItsSource) {
    DorvelGroup& root = group();
    DorvelGroup& outer = group({}, &root);
    DorvelGroup& inner = group({}, &outer);
    // Made by hand instead of with module(), because the flag has to be set before the group
    // receives the module. From addDorvel on, the group owns it.
    auto* follower = new TestModule(PortCounts{});
    followSync(*follower);
    ASSERT_TRUE(follower->init(&context, &settings));
    inner.addDorvel(follower);

    EXPECT_TRUE(inner.hasFlags(Dorvel::flagFollowsSync));
    EXPECT_TRUE(outer.hasFlags(Dorvel::flagFollowsSync));
    EXPECT_TRUE(root.hasFlags(Dorvel::flagFollowsSync));
    EXPECT_TRUE(listed(inner));
    EXPECT_TRUE(listed(outer));
    EXPECT_FALSE(listed(root));  // the top level has no parent to offer it in

    // A second follower changes no flag; the count goes down with the first removal only.
    auto* second = new TestModule(PortCounts{});
    followSync(*second);
    ASSERT_TRUE(second->init(&context, &settings));
    inner.addDorvel(second);
    // inner has two following members. outer still has one, inner itself, because inner was
    // following already and did not report again.
    EXPECT_EQ(inner.getSyncFollowerCount(), 2);
    EXPECT_EQ(outer.getSyncFollowerCount(), 1);
    // inner goes from 2 to 1 and still follows, so the groups above hear of no change. The module
    // comes back as a plain pointer and is deleted here.
    delete inner.removeDorvel(second->getUID(), true, true);
    EXPECT_TRUE(outer.hasFlags(Dorvel::flagFollowsSync));

    // Now inner goes from 1 to 0 and loses the flag. That takes outer from 1 to 0 as well, and so
    // on to root; inner and outer are also withdrawn from the context's sources.
    delete inner.removeDorvel(follower->getUID(), true, true);
    EXPECT_FALSE(inner.hasFlags(Dorvel::flagFollowsSync));
    EXPECT_FALSE(outer.hasFlags(Dorvel::flagFollowsSync));
    EXPECT_FALSE(root.hasFlags(Dorvel::flagFollowsSync));
    EXPECT_FALSE(listed(inner));
    EXPECT_FALSE(listed(outer));
    inner.uncountSyncFollower();  // nothing counted: nothing changes
    // The count stops at 0. At -1, the next follower would only bring it back to 0 and the group
    // would not start to follow.
    EXPECT_EQ(inner.getSyncFollowerCount(), 0);
}

// The chain is source, g, member: the member follows the group, yet reads the tempo of the source
// that the group follows.
TEST_F(DorvelGroupTest, ModulesFollowingAGroupReadWhatTheGroupFollows) {
    DorvelGroup& root = group();
    DorvelGroup& g = group({}, &root);
    TestModule& member = module({}, &g);
    struct Source : SyncSource {
        std::string getSyncSourceUID() override { return "source"; }
    } source;
    source.getTransportInfo().tempo = 93.0;

    // Each link of the chain takes two calls: setSyncSource tells the follower whom it follows,
    // addListener tells the source whom to serve. Both are needed for the record to travel from
    // source through g to member.
    g.setSyncSource(&source);
    source.addListener(&g);
    member.setSyncSource(&g);
    g.addListener(&member);
    source.broadcastSyncInfo();
    g.broadcastSyncInfo();  // follows a source: leaves the hand-out to the top of the chain
    ASSERT_NE(member.getSyncInfo(), nullptr);
    EXPECT_EQ(member.getSyncInfo()->tempo, 93.0);

    // Cut from both ends. The group is then the top of its own chain, and its next broadcast
    // replaces the member's old record with null.
    g.setSyncSource(nullptr);
    source.removeListener(&g);
    g.broadcastSyncInfo();  // follows nothing: its listeners have no record
    EXPECT_EQ(member.getSyncInfo(), nullptr);
    member.setSyncSource(nullptr);
}

// The rebuild must lie wholly between taking and releasing the graph lock, so that whoever holds
// the lock sees either the old ports or the new ones.
TEST_F(DorvelGroupTest, SetChannelsRebuildsPortsAndConnectorsUnderTheGraphLock) {
    DorvelGroup& g = bareGroup();
    EXPECT_FALSE(g.areChannelsConfigured());
    RecordingGroupListener listener;
    g.addGroupListener(&listener);
    bool portsFreedUnderLock = true;
    // Starts at 99 so that a hook that never ran can't pass for the expected 0.
    size_t inputsWhenLocked = 99;
    // Both hooks look at the group from inside the lock. On entry it must still have its old 0
    // inputs, which shows that no port was made beforehand; on release the 4 new inputs and the
    // input connector must be there.
    context.graph.onLocked = [&] { inputsWhenLocked = g.getPorts(portInput).size(); };
    context.graph.onUnlocking = [&] {
        portsFreedUnderLock = g.getPorts(portInput).size() == 4 && g.getInputConnector() != nullptr;
    };

    // The counts come as an input and an output number for each kind. Inputs are 2 + 1 + 0 + 0 + 1
    // = 4, outputs 1 + 0 + 1 + 0 + 0 = 2.
    g.setChannels(2, 1, 1, 0, 0, 1, 0, 0, 1, 0);
    EXPECT_EQ(context.graph.locks, 1);
    EXPECT_EQ(inputsWhenLocked, 0u);
    EXPECT_TRUE(portsFreedUnderLock);
    EXPECT_TRUE(g.areChannelsConfigured());
    // The first event comes before the ports are replaced and the second after, which gives
    // listeners a chance to let go of port pointers.
    EXPECT_EQ(listener.kinds(), (std::vector<int32_t>{DorvelGroupEvent::portsAboutToChange,
                                                      DorvelGroupEvent::portsChanged}));

    GroupConnector* in = g.getInputConnector();
    GroupConnector* out = g.getOutputConnector();
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(in->isInputSide());
    EXPECT_EQ(in->getTypeId(), "com.quorel.GroupConnector");
    // A connector faces the inside of the group. What the group receives leaves the input
    // connector as outputs, and what the group sends enters the output connector as inputs, so the
    // opposite side is empty on each.
    EXPECT_TRUE(in->getPorts(portInput).empty());
    EXPECT_TRUE(out->getPorts(portOutput).empty());
    // The connector's ports mirror the group's, kind by kind and in the same order.
    ASSERT_EQ(in->getPorts(portOutput).size(), g.getPorts(portInput).size());
    for (size_t i = 0; i < g.getPorts(portInput).size(); ++i)
        EXPECT_EQ(in->getPorts(portOutput)[i].kind, g.getPorts(portInput)[i].kind) << i;
    // One sample output and one discrete output, in this order, as in the group's own list.
    ASSERT_EQ(out->getPorts(portInput).size(), 2u);
    EXPECT_EQ(out->getPorts(portInput)[1].kind, portDiscrete);

    // Outputs only: no input connector.
    const std::string oldConnector = out->getUID();
    // The hooks check the first layout. Left in place, they would look for 4 inputs while the
    // second layout has none.
    context.graph.onLocked = nullptr;
    context.graph.onUnlocking = nullptr;
    g.setChannels(0, 2, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(g.getInputConnector(), nullptr);
    ASSERT_NE(g.getOutputConnector(), nullptr);
    EXPECT_NE(g.getOutputConnector()->getUID(), oldConnector);  // a new connector, a new uid
    // The old connector has left the uid lookup too, so a stale uid finds nothing instead of a
    // deleted object.
    EXPECT_EQ(Dorvel::findByUID(oldConnector), nullptr);
}

// A cable left on a pin would keep a deleted connector as its source.
TEST_F(DorvelGroupTest, CablesLeftOnThePinsAreUnlinkedBeforeTheConnectorsGo) {
    DorvelGroup& root = group();
    TestModule& source = module({.sampleOut = 1}, &root);
    TestModule& listener = module({.sampleIn = 1}, &root);
    DorvelGroup& g = group({.sampleIn = 1, .sampleOut = 1}, &root);
    TestModule& inside = passThrough(g);
    // In the group's own list its uid stands for its pins seen from inside: as a source it means
    // input pin 0, as a destination output pin 0. In root's list the same uid means the group as
    // an ordinary member.
    ASSERT_TRUE(g.linkDorvels(record(g.getUID(), 0, inside.getUID(), 0), true));
    ASSERT_TRUE(g.linkDorvels(record(inside.getUID(), 0, g.getUID(), 0), true));
    ASSERT_TRUE(root.linkDorvels(record(source.getUID(), 0, g.getUID(), 0), true));
    ASSERT_TRUE(root.linkDorvels(record(g.getUID(), 0, listener.getUID(), 0), true));

    LogCapture capture;
    // The counts are the ones the group already has. The ports and connectors are made anew all
    // the same, so the cables have to go.
    g.setChannels(1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    // One error line for the whole call, not one for each of the four cables.
    EXPECT_EQ(capture.texts("E:").size(), 1u);
    EXPECT_TRUE(g.getLinkList().empty());
    EXPECT_TRUE(root.getLinkList().empty());
    EXPECT_TRUE(inside.getCableEntries().empty());
    EXPECT_TRUE(listener.getCableEntries().empty());
    EXPECT_TRUE(g.getCableEntries().empty());
    // The feeding ports count their cables, and these counts must return to 0 along with the cable
    // entries at the receiving ends.
    EXPECT_EQ(outputCount(source, 0), 0);
    EXPECT_EQ(outputCount(inside, 0), 0);

    // Linked again as the editing commands do, the group carries its input through.
    ASSERT_TRUE(g.linkDorvels(record(g.getUID(), 0, inside.getUID(), 0), true));
    ASSERT_TRUE(g.linkDorvels(record(inside.getUID(), 0, g.getUID(), 0), true));
    ASSERT_TRUE(root.linkDorvels(record(source.getUID(), 0, g.getUID(), 0), true));
    source.fillOutput(0, 0.75);
    // To arrive here, 0.75 has to cross the source's cable, the new input connector, inside and
    // the new output connector.
    EXPECT_EQ(pullSamples(g, 0, 0)[10], 0.75);
}

// The audio thread evaluates the group whenever it gets the graph lock, while the editing
// side re-creates the pins and re-links: it must never find freed ports.
TEST_F(DorvelGroupTest, PinChangesNeverOverlapTheAudioThread) {
    DorvelGroup& root = group();
    TestModule& source = module({.sampleOut = 1}, &root);
    source.onProcess = [](TestModule& m) { m.fillOutput(0, 0.5); };
    DorvelGroup& g = group({.sampleIn = 1, .sampleOut = 1}, &root);
    TestModule& inside = passThrough(g);
    // Used for the first patch and after each round. It names the modules by uid, so it works
    // again although the ports and connectors were replaced in between.
    auto relink = [&] {
        g.linkDorvels(record(g.getUID(), 0, inside.getUID(), 0), true);
        g.linkDorvels(record(inside.getUID(), 0, g.getUID(), 0), true);
        root.linkDorvels(record(source.getUID(), 0, g.getUID(), 0), true);
    };
    relink();

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::atomic<int> wrong{0};
    std::thread audio([&] {
        int64_t cycle = 0;
        while (!done.load()) {
            // Never waits for the lock. A failed attempt returns to the loop's head, where done is
            // looked at again.
            if (!context.graph.tryLock()) continue;
            // Fetched anew under each lock, because a pointer from an earlier pass may belong to
            // ports that setChannels has since deleted.
            const ChannelInfo* port = g.getPort(portOutput, 0);
            if (port != nullptr) {
                const double* samples = nullptr;
                // The position moves on by 64 samples each time; samples[63] below is the last of
                // that stretch.
                cycle += 64;
                g.getSampleOutput(port, cycle, samples);
                // 0.5 is the source's signal and 0.0 the silence between unlinking and linking
                // again. Any other value means that memory was read which isn't a current output.
                if (samples != nullptr && samples[63] != 0.5 && samples[63] != 0.0) ++wrong;
                ++blocks;
            }
            context.graph.unlock();
        }
    });
    for (int round = 0; round < 300; ++round) {
        // Walks a copy, because unlinkDorvels removes entries from the very list that getLinkList
        // refers to.
        for (const LinkInfo& link : std::vector<LinkInfo>(g.getLinkList())) g.unlinkDorvels(link, true);
        for (const LinkInfo& link : std::vector<LinkInfo>(root.getLinkList())) root.unlinkDorvels(link, true);
        // The outputs alternate between 1 and 2, and the fourth count runs through 0, 1 and 2, so
        // the layouts repeat every six rounds. Round 5, for example, gives 2 and 2. Channel 0
        // exists in each, so relink always finds its pins.
        g.setChannels(1, 1 + round % 2, 0, round % 3, 0, 0, 0, 0, 0, 0);
        relink();
    }
    // Let the audio side run at least once more on the final patch.
    const int before = blocks.load();
    while (blocks.load() < before + 2) std::this_thread::yield();
    // Set only after two more blocks: the first may have been under way when the count was read,
    // the second ran on the final patch. After join, this thread evaluates the group alone and
    // needs no lock.
    done = true;
    audio.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(pullSamples(g, 0, 1)[0], 0.5);
}

// New DSP settings re-create the ports, so names given by the user have to be carried over;
// setChannels, by contrast, starts again with default names.
TEST_F(DorvelGroupTest, NewDSPSettingsReachMembersAndConnectorsAndKeepPortNames) {
    DorvelGroup& g = group({.sampleIn = 2, .sampleOut = 1, .midiIn = 1});
    TestModule& member = passThrough(g);
    ASSERT_TRUE(g.setPortName(portInput, 1, "Sidechain"));
    ASSERT_TRUE(g.setPortName(portOutput, 0, "Mix"));
    // The group has one output, so index 1 doesn't exist and the name is refused.
    EXPECT_FALSE(g.setPortName(portOutput, 1, "None"));

    // The block size of 256 is what the member must report below. The connectors are checked by
    // address: they hold this very object, not a copy.
    DSPInfo larger(48000, 256, 512, 2, 0, false);
    EXPECT_TRUE(g.setDSPInfo(&larger));
    EXPECT_EQ(g.getPorts(portInput)[1].name, "Sidechain");
    EXPECT_EQ(g.getPorts(portInput)[0].name, "Sample Input Channel 1");
    EXPECT_EQ(g.getPorts(portOutput)[0].name, "Mix");
    EXPECT_EQ(member.blockSize(), 256u);
    EXPECT_EQ(g.getInputConnector()->getDSPInfo(), &larger);
    EXPECT_EQ(g.getOutputConnector()->getDSPInfo(), &larger);

    // The names were put back once; re-creating the ports again gives the default names.
    g.setDSPInfo(&settings);
    g.setChannels(2, 1, 1, 0, 0, 0, 0, 0, 0, 0);
    // Index 1 gets the default name with number 2, because the default names count from 1.
    // "Sidechain" is gone.
    EXPECT_EQ(g.getPorts(portInput)[1].name, "Sample Input Channel 2");
}

// Members leave in two lots, first the sinks and then the rest, each in uid order.
TEST_F(DorvelGroupTest, DestructionRemovesOutputLessMembersFirst) {
    auto* g = new DorvelGroup(nullptr);
    g->init(&context, &settings);
    std::vector<std::string> order;
    struct OrderListener : DorvelGroupListener {
        std::vector<std::string>* order;
        void groupChanged(const DorvelGroupEvent& event) override {
            // Takes a copy of the uid while the module still exists. The pointer in the event
            // would be of no use after the deletion.
            if (event.kind == DorvelGroupEvent::moduleRemoved) order->push_back(event.module->getUID());
        }
    } listener;
    listener.order = &order;
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) module({.sampleOut = 1}, g);
    // Given no channels, so it has no outputs either. It still leaves with the second lot, since
    // the first two entries must be the two sinks.
    auto* sub = new DorvelGroup(g);
    sub->init(&context, &settings);
    g->addDorvel(sub);
    TestModule& sink = module({.sampleIn = 1}, g);
    TestModule& sink2 = module({.midiIn = 1}, g);
    TestModule& source = module({.sampleOut = 1}, g);
    // A cable into a sink, so that the destruction also has a linked member to take out.
    ASSERT_TRUE(g->linkDorvels(record(source.getUID(), 0, sink.getUID(), 0), false));
    g->addGroupListener(&listener);
    std::vector<std::string> sinks{sink.getUID(), sink2.getUID()};
    std::sort(sinks.begin(), sinks.end());

    delete g;
    // Three sources, the sub-group, two sinks and the linked source make 7. Entries 0 and 1 are
    // the sinks, entries 2 to 6 the others.
    ASSERT_EQ(order.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 2), sinks);
    EXPECT_TRUE(std::is_sorted(order.begin() + 2, order.end()));
    EXPECT_EQ(Dorvel::findByUID(sinks[0]), nullptr);
}

// "Set As Current" works as a command and isn't saved with the patch; the read-only parameter is
// the reverse, saved but not listed.
TEST_F(DorvelGroupTest, SetAsCurrentAsksToShowTheGroupOrTheRoot) {
    DorvelGroup& g = group();
    Parameter* current = g.getParameter(DorvelGroup::idSetAsCurrent);
    ASSERT_NE(current, nullptr);
    EXPECT_FALSE(current->isSaveable());
    EXPECT_TRUE(current->isStrictBool());
    Parameter* readOnly = g.getParameter(DorvelGroup::idReadOnly);
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(readOnly->isListed());
    EXPECT_TRUE(readOnly->isSaveable());
    // The group's own parameters don't earn it a window. That takes exposures, as the window tests
    // show.
    EXPECT_EQ(g.getUIKind(), Dorvel::uiNone);

    // Setting the value only stores it. The reaction is in parameterChanged, which the test
    // therefore calls itself: true asks for this group by its uid, false for the root group.
    g.setParameterValue(current, true);
    g.parameterChanged(DorvelGroup::idSetAsCurrent, current);
    ASSERT_EQ(context.count(InstanceEvent::showGroup), 1u);
    auto shown = std::find_if(context.events.begin(), context.events.end(),
                              [](const auto& e) { return e.kind == InstanceEvent::showGroup; });
    EXPECT_EQ(std::string(shown->record.uid), g.getUID());
    g.setParameterValue(current, false);
    g.parameterChanged(DorvelGroup::idSetAsCurrent, current);
    EXPECT_EQ(context.count(InstanceEvent::showRootGroup), 1u);
}

// Adds a member whose parameter can be exposed on the group. The group owns the module, so the
// returned reference holds only until the module is removed and freed.
class ExposedParametersTest : public DorvelGroupTest {
protected:
    // A member with one parameter of its own, "Gain" under id 0.
    ParameterModule& withGain(DorvelGroup& in) {
        auto* made = new ParameterModule();
        EXPECT_TRUE(made->init(&context, &settings));
        made->addDouble(0, "Gain", 0.5);
        in.addDorvel(made);
        return *made;
    }
};

TEST_F(ExposedParametersTest, AnInsertedExposureTakesItsTargetsValueIntoEveryPreset) {
    DorvelGroup& g = group();
    ParameterModule& m = withGain(g);
    // Both presets exist before the exposure, so the insertion has to add the value to presets
    // already made.
    g.addPreset(false, true);
    g.addPreset(false, true);
    // The id belongs to the group: 4 here stands for the member's parameter 0. The proxy passes to
    // the group.
    g.insertVirtualParameter(new VirtualParameter(&g, 4, m.getParameter(0)));
    ASSERT_NE(g.getParameter(4), nullptr);
    for (ModulePreset* preset : g.getPresets()) {
        ASSERT_EQ(preset->values.count(4), 1u);
        EXPECT_EQ(preset->values.at(4).doubleValue, 0.5);
    }
    std::string text;
    g.formatValue(g.getParameter(4), text);
    std::string direct;
    m.formatValue(m.getParameter(0), direct);
    // The group has the target's module write the text, so an exposure reads the same as the
    // parameter behind it.
    EXPECT_EQ(text, direct);

    g.removeExposedParameter(4);
    EXPECT_EQ(g.getParameter(4), nullptr);
    // The values leave the presets together with the parameter; otherwise a later exposure under
    // id 4 could meet a stale one.
    for (ModulePreset* preset : g.getPresets()) EXPECT_EQ(preset->values.count(4), 0u);
    LogCapture capture;
    g.removeExposedParameter(Dorvel::idMode);  // a standard parameter is never dropped
    EXPECT_NE(g.getParameter(Dorvel::idMode), nullptr);
    EXPECT_EQ(capture.texts("E:").size(), 1u);
}

// The exposures form a chain: root's 7 points at g's 0, which points at the member's 0. When the
// member goes, the whole chain must go.
TEST_F(ExposedParametersTest, RemovingAMemberDropsItsExposuresUpToTheTop) {
    DorvelGroup& root = group();
    DorvelGroup& g = group({}, &root);
    ParameterModule& m = withGain(g);
    auto* proxy = new VirtualParameter(&g, 0, m.getParameter(0));
    g.insertVirtualParameter(proxy);
    root.insertVirtualParameter(new VirtualParameter(&root, 7, proxy));

    // With false as the last argument the exposure stays, although its target's module is outside
    // the group. The module must therefore be kept alive until it is put back.
    std::unique_ptr<Dorvel> kept(g.removeDorvel(m.getUID(), true, false));
    EXPECT_NE(g.getParameter(0), nullptr);  // not asked to drop them
    g.addDorvel(kept.release());

    // With true, g's exposure is dropped, and root's with it, because its target was g's proxy.
    std::unique_ptr<Dorvel> removed(g.removeDorvel(m.getUID(), true, true));
    EXPECT_EQ(g.getParameter(0), nullptr);
    EXPECT_EQ(root.getParameter(7), nullptr);
}

// Exposing under an id in use replaces the proxy. Whatever referred to the old one, be it a preset
// value, a pool link or the parent's exposure, must refer to the new one afterwards.
TEST_F(ExposedParametersTest, ReplacingAnExposureKeepsItsLinksAndTheParentsExposure) {
    ParameterPool* pool = ParameterPool::instance();
    ASSERT_NE(pool, nullptr);
    DorvelGroup& root = group();
    DorvelGroup& g = group({}, &root);
    ParameterModule& m = withGain(g);
    ParameterModule& other = withGain(root);
    auto* first = new VirtualParameter(&g, 0, m.getParameter(0));
    g.insertVirtualParameter(first);
    pool->addParameter(first);
    pool->addParameter(other.getParameter(0));
    ASSERT_TRUE(pool->linkParameters(other.getParameter(0), first, nullptr, true));
    root.insertVirtualParameter(new VirtualParameter(&root, 2, first));
    g.addPreset(false, true);
    // Differs from the target's 0.5, so the check below can tell a value that was kept from one
    // taken afresh from the target.
    g.getPresets()[0]->values[0].doubleValue = 0.125;

    auto* second = new VirtualParameter(&g, 0, m.getParameter(0), "Level", 1);
    // first is replaced here and isn't used again by the test.
    g.exposeParameter(0, second);
    EXPECT_EQ(g.getParameter(0), second);
    EXPECT_EQ(g.getPresets()[0]->values.at(0).doubleValue, 0.125);  // the preset value moved over
    std::vector<ParameterLink> links;
    pool->getLinks(second, links);
    EXPECT_EQ(links, (std::vector<ParameterLink>{{other.getParameter(0), second}}));
    auto* above = dynamic_cast<VirtualParameter*>(root.getParameter(2));
    ASSERT_NE(above, nullptr);
    // The parent's proxy has been pointed at second; with its old target it would refer to a
    // replaced parameter.
    EXPECT_EQ(above->getTarget(), second);
    pool->removeParameter(other.getParameter(0));
}

// With no earlier exposure to take values or links from, exposeParameter simply inserts the proxy.
TEST_F(ExposedParametersTest, ExposingUnderAFreeIdIsANewExposure) {
    DorvelGroup& g = group();
    ParameterModule& m = withGain(g);
    auto* proxy = new VirtualParameter(&g, 3, m.getParameter(0));
    g.exposeParameter(3, proxy);
    EXPECT_EQ(g.getParameter(3), proxy);
}

// Windows that remember where they were made and whether they are shown.
struct WindowRecord {
    int made = 0;
    int destroyed = 0;
    WindowPlacement lastPlacement;
};
// Global because the factory is a plain function and the windows may be gone when the counts are
// read. SetUp resets it, or the counts would run on from test to test.
WindowRecord g_windowRecord;

// Stands in for a real window. It starts hidden until show is called, and its rect can be written
// directly, as if the user had moved it.
class PlacedWindow : public GUIContainer {
public:
    explicit PlacedWindow(const WindowPlacement& where) : rect(where) {}
    ~PlacedWindow() override { ++g_windowRecord.destroyed; }
    bool isShown() const override { return shown; }
    WindowPlacement getWindowRect() const override { return rect; }
    void onGuiIdle(double) override {}
    void show(bool visible) override { shown = visible; }
    void onDorvelRenamed(const std::string&) override {}
    void markParameterChanged(int32_t) override {}
    void refreshPresetList() override {}
    bool handleWindowCommand(const std::string&, const std::string&) override { return false; }

    bool shown = false;
    WindowPlacement rect;
};

// Records the place asked for, so that a test can tell where a window was opened again. The module
// and the parent window play no part.
GUIContainer* makePlacedWindow(Dorvel&, const WindowPlacement& where, wxWindow*) {
    ++g_windowRecord.made;
    g_windowRecord.lastPlacement = where;
    return new PlacedWindow(where);
}

class GroupWindowTest : public ExposedParametersTest {
protected:
    void SetUp() override {
        g_windowRecord = {};
        ModuleWindowFactory factory;
        factory.createWindow = makePlacedWindow;
        setModuleWindowFactory(factory);
    }
    // Takes the fake factory out again, so that tests of other fixtures don't get these windows.
    void TearDown() override { setModuleWindowFactory({}); }
};

// Closing covers the whole tree below root. It reports the shown windows only but destroys the
// hidden one too.
TEST_F(GroupWindowTest, ClosingWindowsKeepsWhereTheShownOnesWere) {
    DorvelGroup& root = group();
    TestModule& shown = module({}, &root);
    TestModule& hidden = module({}, &root);
    DorvelGroup& sub = group({}, &root);
    TestModule& deep = module({}, &sub);
    shown.setWindowPosition({10.0f, 20.0f, 300.0f, 200.0f});
    shown.openUI(nullptr);
    hidden.openUI(nullptr);
    // Hiding keeps the window object, which is why three windows are destroyed below though only
    // two are reported.
    hidden.hideUI();
    deep.setWindowPosition({5.0f, 6.0f, 7.0f, 8.0f});
    deep.openUI(nullptr);
    // The stored position still says 5. closeWindows has to ask the window itself, so that 50 is
    // kept.
    static_cast<PlacedWindow*>(deep.getWindowGUI())->rect = {50.0f, 60.0f, 70.0f, 80.0f};  // moved by the user

    std::vector<Dorvel*> closed;
    root.closeWindows(closed);
    // Both lists are sorted by address, so the order in which the windows were closed isn't part
    // of the check.
    std::sort(closed.begin(), closed.end());
    std::vector<Dorvel*> expected{&shown, &deep};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(closed, expected);
    EXPECT_EQ(deep.getWindowPosition().x, 50.0f);
    EXPECT_EQ(g_windowRecord.destroyed, 3);
    EXPECT_EQ(shown.getWindowGUI(), nullptr);
}

TEST_F(GroupWindowTest, TheGroupWindowOpensAgainWhereItWasWhenItsExposuresChange) {
    DorvelGroup& g = group();
    ParameterModule& m = withGain(g);
    m.addDouble(1, "Pan", 0.5);
    g.insertVirtualParameter(new VirtualParameter(&g, 0, m.getParameter(0)));
    g.insertVirtualParameter(new VirtualParameter(&g, 1, m.getParameter(1)));
    g.openUI(nullptr);
    EXPECT_EQ(g.getUIKind(), Dorvel::uiGeneric);  // exposures with controls: a generic window
    ASSERT_NE(g.getWindowGUI(), nullptr);
    static_cast<PlacedWindow*>(g.getWindowGUI())->show(true);
    static_cast<PlacedWindow*>(g.getWindowGUI())->rect = {100.0f, 200.0f, 320.0f, 240.0f};

    // The generic window shows the exposures, so it is closed and made again. The count of 2 is
    // the openUI call plus this one, and the second is made at 100, 200, where the first had been
    // moved.
    g.removeExposedParameter(1);
    ASSERT_NE(g.getWindowGUI(), nullptr);
    EXPECT_EQ(g_windowRecord.made, 2);
    EXPECT_EQ(g_windowRecord.lastPlacement.x, 100.0f);
    EXPECT_EQ(g_windowRecord.lastPlacement.y, 200.0f);

    // The last exposure goes with its module: no parameter with a control is left, no window.
    std::unique_ptr<Dorvel> removed(g.removeDorvel(m.getUID(), true, true));
    EXPECT_EQ(g.getUIKind(), Dorvel::uiNone);
    EXPECT_EQ(g.getWindowGUI(), nullptr);
}

}  // namespace
}  // namespace quorel::test
