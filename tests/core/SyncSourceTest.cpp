/*
 * Checks how a transport record travels from a sync source to the modules that follow it. A
 * follower chooses its source with setSyncSource, is entered with addListener, and has no record
 * until a broadcast reaches it; it then holds a pointer into the source and not a copy. A group is
 * listener and source at once and hands down the record from the top of its chain. Deleting either
 * end must undo the links. The last tests cover the manager, which keeps two lists of sources,
 * reports additions and removals, and broadcasts for the registered sources.
 */
#include "core/SyncSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

struct Module : SyncListener {};

struct Source : SyncSource {
    explicit Source(std::string id = "UID_source") : uid(std::move(id)) {}
    std::string getSyncSourceUID() override { return uid; }
    std::string uid;
};

// A module that is a source and follows one itself, relaying like a group.
struct Group : SyncListener, SyncSource {
    // Links the two base parts to each other, since neither knows by itself that it belongs to the
    // same object as the other.
    Group() {
        setOwnSyncSource(this);
        setSyncOwner(this);
    }
    std::string getSyncSourceUID() override { return "UID_group"; }
    // While the group follows a source, the base class passes on what the group itself received.
    // Otherwise its followers lose their record, though they go on following the group.
    void broadcastSyncInfo() override {
        if (getSyncSource())
            SyncSource::broadcastSyncInfo();
        else
            detachListeners();
    }
};

// The choice comes first and the entry in the source's list second. Choosing also takes the
// listener out of the list of its former source.
void follow(SyncListener& listener, SyncSource& source) {
    listener.setSyncSource(&source);
    EXPECT_TRUE(source.addListener(&listener));
}

TEST(SyncSource, NewSourceHasDefaultRecordAndNextSerial) {
    // Serials count through the whole process, and other tests may have made sources before, so
    // the expected numbers are relative to this count.
    const int32_t issued = SyncSource::serialsIssued();
    Source first;
    Source second;
    EXPECT_EQ(first.getTransportInfo().serial, issued);  // 0 for the first source of the process
    EXPECT_EQ(second.getTransportInfo().serial, issued + 1);
    EXPECT_EQ(SyncSource::serialsIssued(), issued + 2);

    const TransportInfo& record = first.getTransportInfo();
    EXPECT_EQ(record.tempo, 120.0);
    EXPECT_EQ(record.timeSigNumerator, 4);
    EXPECT_EQ(record.timeSigDenominator, 4);
    EXPECT_EQ(record.quarterNotesPerBar, 4.0);
    EXPECT_EQ(record.barStartOffset, 9999999);
    EXPECT_EQ(record.previousPpq, -1.0);
    EXPECT_EQ(record.playing, 0);
    EXPECT_TRUE(first.getSyncListeners().empty());
    EXPECT_EQ(first.getSyncOwner(), nullptr);
}

TEST(SyncSource, BroadcastGivesFollowersTheRecord) {
    Source source;
    Module a, b;
    follow(a, source);
    follow(b, source);
    EXPECT_TRUE(source.addListener(&a));  // already there: kept once
    EXPECT_EQ(source.getSyncListeners(), (std::vector<SyncListener*>{&a, &b}));
    EXPECT_EQ(a.getSyncInfo(), nullptr);

    source.broadcastSyncInfo();
    EXPECT_EQ(a.getSyncSource(), &source);
    EXPECT_EQ(a.getSyncInfo(), &source.getTransportInfo());
    EXPECT_EQ(b.getSyncInfo(), &source.getTransportInfo());

    source.getTransportInfo().tempo = 97.0;  // read in place, not copied
    EXPECT_EQ(a.getSyncInfo()->tempo, 97.0);

    EXPECT_FALSE(source.addListener(nullptr));
    EXPECT_EQ(source.getSyncListeners().size(), 2u);
}

TEST(SyncSource, ChoosingAnotherSourceLeavesTheFirst) {
    Source first, second;
    Module module;
    follow(module, first);
    first.broadcastSyncInfo();
    // Both the old entry and the old record pointer must go at once. Otherwise the first source's
    // next broadcast would still reach the module.
    follow(module, second);
    EXPECT_TRUE(first.getSyncListeners().empty());
    EXPECT_EQ(second.getSyncListeners(), std::vector<SyncListener*>{&module});
    EXPECT_EQ(module.getSyncInfo(), nullptr);  // until the new source broadcasts
    first.broadcastSyncInfo();
    EXPECT_EQ(module.getSyncInfo(), nullptr);
    second.broadcastSyncInfo();
    EXPECT_EQ(module.getSyncInfo(), &second.getTransportInfo());

    module.setSyncSource(nullptr);
    EXPECT_TRUE(second.getSyncListeners().empty());
    EXPECT_EQ(module.getSyncSource(), nullptr);
}

TEST(SyncSource, ChainReadsTheRecordOfItsTop) {
    Source top;
    Group group;
    Module module;
    follow(group, top);
    follow(module, group);

    group.broadcastSyncInfo();  // follows a source: hands nothing out itself
    EXPECT_EQ(module.getSyncInfo(), nullptr);
    top.broadcastSyncInfo();
    EXPECT_EQ(group.getSyncInfo(), &top.getTransportInfo());
    EXPECT_EQ(module.getSyncInfo(), &top.getTransportInfo());
    // Now that the top has broadcast, the group has a record to pass on, and it is the top's and
    // not the group's own.
    group.broadcastSyncInfo();
    EXPECT_EQ(module.getSyncInfo(), &top.getTransportInfo());

    // A group that follows nothing leaves its followers without a record.
    group.setSyncSource(nullptr);
    // Following nothing, the group takes the detaching branch of its broadcast.
    group.broadcastSyncInfo();
    EXPECT_EQ(module.getSyncInfo(), nullptr);
    EXPECT_EQ(module.getSyncSource(), &group);
}

TEST(SyncSource, DeletedSourceLeavesNoFollowerAndNoPointerToItsRecord) {
    auto top = std::make_unique<Source>();
    Group group;
    Module direct, below;
    follow(group, *top);
    follow(direct, *top);
    follow(below, group);
    top->broadcastSyncInfo();
    // Makes sure there is a pointer to clear; without it the checks after the deletion would pass
    // for no reason.
    ASSERT_EQ(below.getSyncInfo(), &top->getTransportInfo());

    // The record lives inside the source, so every pointer to it would dangle from here on.
    // "below" got its pointer through the group, which means the clearing has to run down the
    // whole chain and not just over the direct listeners.
    top.reset();
    EXPECT_EQ(direct.getSyncSource(), nullptr);
    EXPECT_EQ(group.getSyncSource(), nullptr);
    EXPECT_EQ(direct.getSyncInfo(), nullptr);
    EXPECT_EQ(below.getSyncInfo(), nullptr);
    EXPECT_EQ(below.getSyncSource(), &group);  // still follows the group, which follows nobody
}

TEST(SyncSource, DeletedListenerLeavesItsSource) {
    Source source;
    auto module = std::make_unique<Module>();
    Module other;
    follow(*module, source);
    follow(other, source);
    module.reset();
    EXPECT_EQ(source.getSyncListeners(), std::vector<SyncListener*>{&other});
    // A deleted module still in the list would be reached by this broadcast through a dead
    // pointer.
    source.broadcastSyncInfo();
    EXPECT_EQ(other.getSyncInfo(), &source.getTransportInfo());
}

TEST(SyncSource, LoopsAreRefused) {
    Group a, b, c;
    follow(b, a);
    follow(c, b);
    {
        test::LogCapture log;
        // Choosing the source is accepted even though it would close a loop; the refusal comes
        // from addListener. The choice is therefore withdrawn below, before "a" follows the top.
        a.setSyncSource(&c);
        EXPECT_FALSE(c.addListener(&a));  // c -> a -> b -> c
        EXPECT_FALSE(a.addListener(&a));
        auto errors = log.texts("E:");
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0], "SyncSource::addListener: UID_group cannot follow itself through its listeners, refused");
        a.setSyncSource(nullptr);
    }
    Source top;
    follow(a, top);
    top.broadcastSyncInfo();
    // The refused attempts left the chain whole: the record passes from top through a and b to c.
    EXPECT_EQ(c.getSyncInfo(), &top.getTransportInfo());
}

TEST(SyncSource, DeepChainsAreWalkedWithinTheGuard) {
    Source top;
    std::vector<std::unique_ptr<Group>> groups;
    SyncSource* above = &top;
    // Four groups more than the guard allows, each following the one before. Group i is i + 1
    // steps below the top.
    for (int i = 0; i < SyncSource::maxChainDepth + 4; ++i) {
        groups.push_back(std::make_unique<Group>());
        follow(*groups.back(), *above);
        above = groups.back().get();
    }
    top.broadcastSyncInfo();
    // Group maxChainDepth - 2 still gets the record, while the last one, at index maxChainDepth +
    // 3, is beyond the guard and gets none. The walk stops without a failure.
    EXPECT_EQ(groups[SyncSource::maxChainDepth - 2]->getSyncInfo(), &top.getTransportInfo());
    EXPECT_EQ(groups.back()->getSyncInfo(), nullptr);
}

struct Recorder : SyncSourceListener {
    explicit Recorder(SyncSourceManager& m) : manager(m) {}
    void syncSourceAdded(SyncSource* source) override {
        events.push_back("+" + source->getSyncSourceUID());
        seen.clear();
        // Calls back into the manager in the middle of its notification. The new source must
        // already be in the list by then, and the manager has to allow the call. The list is
        // cleared first because getSyncSources appends.
        manager.getSyncSources(seen);  // a window rebuilding its choice at once
    }
    // Reads the source's identifier, so the source must still exist while its removal is reported.
    void syncSourceRemoved(SyncSource* source) override { events.push_back("-" + source->getSyncSourceUID()); }
    SyncSourceManager& manager;
    std::vector<std::string> events;
    std::vector<SyncSource*> seen;
};

TEST(SyncSourceManager, SourcesComeAndGoOnce) {
    SyncSourceManager manager;
    Recorder recorder(manager);
    manager.addSyncSourceListener(&recorder);
    manager.addSyncSourceListener(nullptr);
    Source a("A"), b("B");

    manager.addSyncSource(&a);
    manager.addSyncSource(&b);
    // Neither the repeated source nor the null pointer causes an event or an entry.
    manager.addSyncSource(&a);
    manager.addSyncSource(nullptr);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+A", "+B"}));
    EXPECT_EQ(recorder.seen, (std::vector<SyncSource*>{&a, &b}));

    std::vector<SyncSource*> sources{&b};
    manager.getSyncSources(sources);  // appends
    EXPECT_EQ(sources, (std::vector<SyncSource*>{&b, &a, &b}));
    std::vector<SyncSource*> second;
    // addSyncSource enters a source in the second list as well, so both appear here without
    // addSecondSyncSource.
    manager.getSecondSyncSources(second);
    EXPECT_EQ(second, (std::vector<SyncSource*>{&a, &b}));

    manager.removeSyncSource(&a);
    // Removing a source that is no longer listed is silent, so only one "-A" is recorded.
    manager.removeSyncSource(&a);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+A", "+B", "-A"}));
    second.clear();
    manager.getSecondSyncSources(second);
    EXPECT_EQ(second, std::vector<SyncSource*>{&b});

    manager.removeSyncSourceListener(&recorder);
    manager.addSyncSource(&a);
    // The count stays at the three earlier events because the recorder no longer listens.
    EXPECT_EQ(recorder.events.size(), 3u);
}

TEST(SyncSourceManager, SecondListFollowsTheChangeGroupCommand) {
    SyncSourceManager manager;
    Source a("A"), b("B");
    manager.addSecondSyncSource(&a);
    manager.addSyncSource(&a);  // already in the second list: not twice
    manager.addSecondSyncSource(&b);
    manager.addSecondSyncSource(&b);
    std::vector<SyncSource*> second;
    manager.getSecondSyncSources(second);
    EXPECT_EQ(second, (std::vector<SyncSource*>{&a, &b}));
    // Leaving the second list does not touch the first, where "a" remains. "b" was entered only in
    // the second list and never shows up in the first.
    manager.removeSecondSyncSource(&a);
    second.clear();
    manager.getSecondSyncSources(second);
    EXPECT_EQ(second, std::vector<SyncSource*>{&b});
    std::vector<SyncSource*> sources;
    manager.getSyncSources(sources);
    EXPECT_EQ(sources, std::vector<SyncSource*>{&a});
}

TEST(SyncSourceManager, BlockBroadcastReachesEveryRegisteredSource) {
    SyncSourceManager manager;
    Source a("A"), b("B"), unregistered("C");
    Module followsA, followsB, followsC;
    follow(followsA, a);
    follow(followsB, b);
    follow(followsC, unregistered);
    manager.addSyncSource(&a);
    manager.addSyncSource(&b);
    manager.broadcastSyncSources();
    EXPECT_EQ(followsA.getSyncInfo(), &a.getTransportInfo());
    EXPECT_EQ(followsB.getSyncInfo(), &b.getTransportInfo());
    // This source has a follower but was not registered, so the manager's broadcast passes it by.
    EXPECT_EQ(followsC.getSyncInfo(), nullptr);
}

}  // namespace
}  // namespace quorel
