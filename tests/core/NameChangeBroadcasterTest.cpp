/*
 * Checks who hears of a NamedObject rename, in which order, and what happens when the listener
 * list changes. Setting a name reaches the listeners through one process-wide broadcaster, and the
 * recording listeners append what they hear to a log owned by the test. Because the broadcaster is
 * shared between tests, they depend on listeners leaving it when destroyed, which one test checks
 * directly.
 */
#include "core/NameChangeBroadcaster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/NamedObject.h"

namespace quorel {
namespace {

struct Heard {
    std::string listener;
    NamedObject* object;
    std::string oldName;
    std::string newName;
    bool operator==(const Heard&) const = default;
};

class RecordingListener : public NameChangeListener {
public:
    // The log is held by reference, so a test declares it before its listeners. An entry is
    // written before onHeard runs, so a listener that removes itself there is still on record for
    // that rename.
    RecordingListener(std::string listenerName, std::vector<Heard>& heardLog) : label(std::move(listenerName)), log(heardLog) {}
    void nameChanged(NamedObject* object, const std::string& oldName, const std::string& newName) override {
        log.push_back({label, object, oldName, newName});
        if (onHeard) onHeard();
    }
    std::string label;
    std::vector<Heard>& log;
    std::function<void()> onHeard;
};

// Dereferences the instance without a check, so it must not be used once retire() has made
// instance() return null.
NameChangeBroadcaster& broadcaster() { return *NameChangeBroadcaster::instance(); }

TEST(NameChange, RenameTellsEveryListenerInRegistrationOrder) {
    std::vector<Heard> log;
    RecordingListener first("first", log), second("second", log);
    broadcaster().addListener(&first);
    broadcaster().addListener(nullptr);  // ignored
    broadcaster().addListener(&second);
    NamedObject object("Osc");

    object.setName("Osc 2");
    EXPECT_EQ(object.getName(), "Osc 2");
    EXPECT_EQ(log, (std::vector<Heard>{{"first", &object, "Osc", "Osc 2"}, {"second", &object, "Osc", "Osc 2"}}));

    log.clear();
    object.setName("Osc 2");
    EXPECT_TRUE(log.empty()) << "the same name again is no rename";
}

TEST(NameChange, DuplicatesAreToldTwiceAndRemoveTakesOnlyTheFirst) {
    std::vector<Heard> log;
    RecordingListener twice("twice", log);
    broadcaster().addListener(&twice);
    broadcaster().addListener(&twice);
    NamedObject object("a");

    object.setName("b");
    EXPECT_EQ(log.size(), 2u);

    broadcaster().removeListener(&twice);
    log.clear();
    object.setName("c");
    EXPECT_EQ(log.size(), 1u);
    broadcaster().removeListener(&twice);
    broadcaster().removeListener(&twice);  // absent: nothing happens
}

TEST(NameChange, ADestroyedListenerIsNeverToldAgainEvenWhenAddedTwice) {
    std::vector<Heard> log;
    {
        RecordingListener gone("gone", log);
        broadcaster().addListener(&gone);
        broadcaster().addListener(&gone);
    }
    NamedObject object("a");
    object.setName("b");  // would touch freed memory if the listener were still listed
    EXPECT_TRUE(log.empty());
}

TEST(NameChange, ListenersMayLeaveOrRemoveOthersWhileBeingTold) {
    std::vector<Heard> log;
    RecordingListener first("first", log), second("second", log), third("third", log);
    broadcaster().addListener(&first);
    broadcaster().addListener(&second);
    broadcaster().addListener(&third);
    // Both removals happen while the list is being walked. The first listener's own removal must
    // not make the walk skip the second, and the third, removed before its turn, must not be told.
    // In the next round only the second is left, and its repeated removal of the third does
    // nothing.
    first.onHeard = [&] { broadcaster().removeListener(&first); };
    second.onHeard = [&] { broadcaster().removeListener(&third); };
    NamedObject object("a");

    object.setName("b");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].listener, "first");
    EXPECT_EQ(log[1].listener, "second");

    log.clear();
    object.setName("c");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].listener, "second");
}

TEST(NameChangeDeathTest, AfterTheExitHandlerRetiredTheBroadcasterRenamesTellNobody) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Retiring the broadcaster would spoil the shared instance for other tests, so it happens in a
    // child process. _Exit ends that process without destructors or exit handlers, so the status
    // comes from the check alone.
    EXPECT_EXIT(
        {
            std::vector<Heard> log;
            RecordingListener listener("l", log);
            NameChangeBroadcaster::instance()->addListener(&listener);
            NameChangeBroadcaster::retire();
            NamedObject object("a");
            object.setName("b");
            bool ok = log.empty() && object.getName() == "b" && NameChangeBroadcaster::instance() == nullptr;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quorel
