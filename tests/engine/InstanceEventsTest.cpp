/*
 * Drives an engine instance through pushEvent and OnIdle and checks when and how each kind of
 * event takes effect. Many kinds pushed on the thread that made the instance are applied before
 * pushEvent returns, while events from another thread wait until the test thread calls OnIdle.
 * Results are read from the fixture's journal, the captured log, the recorded commands and the
 * fake canvas or window. A test that lends the instance a canvas or window on its own stack sets
 * the pointer back to null at its end, because the fixture destroys the instance only after those
 * locals are gone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/MessageBox.h"
#include "core/Parameter.h"
#include "engine/HostedPluginInterface.h"
#include "engine/MediaPoolInterface.h"
#include "platform/midi/MIDIDriver.h"
#include "tests/engine/InstanceTestSupport.h"

namespace quorel {
namespace {

using test::InstanceFixture;
using test::JournalModule;

class InstanceEventsTest : public InstanceFixture {
protected:
    // Runs before the fixture's destructor, so the presenter is gone before the instances are
    // destroyed. Some presenters set below capture locals of a test body by reference, and those
    // have ended by then.
    ~InstanceEventsTest() override { setMessagePresenter(nullptr); }

    // Runs the pushes on a thread of their own (not the instance's) and waits for it to end.
    template <typename Pushes>
    static void fromAnotherThread(Pushes pushes) {
        // Because of the join, the pushes are complete when the helper returns. A check placed
        // between this call and OnIdle therefore sees the state with the event pushed but not yet
        // applied.
        std::thread other(pushes);
        other.join();
    }
    // The two texts reach the module as command and argument, so command(a, "gain", "2") ends up
    // in the journal as "a: command gain 2".
    static InstanceEvent command(const Dorvel& module, const std::string& name, const std::string& argument) {
        InstanceEvent event(InstanceEvent::moduleCommand, module.getUID());
        event.setTexts(name, argument);
        return event;
    }
    static InstanceEvent rename(const Dorvel& module, const std::string& name) {
        InstanceEvent event(InstanceEvent::renameModule, module.getUID());
        event.setText(name);
        return event;
    }
    // Sets no kind in the record, since the tests pass the kind to pushEvent as a separate
    // argument.
    static InstanceEvent dspChange(int32_t rate, int32_t block) {
        InstanceEvent event;
        event.payload.dsp.sampleRate = rate;
        event.payload.dsp.blockSize = block;
        return event;
    }
};

TEST_F(InstanceEventsTest, RenameOnTheOwnerThreadIsAppliedBeforePushReturns) {
    DorvelInstance& instance = makeInstance();
    JournalModule& a = *documentOf(instance).module("a");
    test::FakePatchbay canvas;
    // The renamed module is a member of the root group. Having that group on the canvas is what
    // makes the rename ask for a redraw.
    canvas.current = instance.getRootGroup();
    instance.patchbay = &canvas;
    // Drops whatever building the patch may have written, so that the journal can be compared as a
    // whole.
    journal.clear();

    const InstanceEvent event = rename(a, "Lead");
    instance.pushEvent(InstanceEvent::renameModule, &event);
    EXPECT_EQ(journal, (std::vector<std::string>{"a: rename Lead"}));
    EXPECT_EQ(a.getName(), "Lead");
    EXPECT_EQ(instance.redrawRequested.load(), 1);
    EXPECT_EQ(instance.modified.load(), 1);

    // A group not on display: the patch is still marked modified, but nothing is redrawn.
    instance.redrawRequested = 0;
    // Both flags are put back to 0, or the values left by the first rename would hide what the
    // second one does.
    instance.modified = 0;
    canvas.current = nullptr;
    const InstanceEvent again = rename(a, "Bass");
    instance.pushEvent(InstanceEvent::renameModule, &again);
    EXPECT_EQ(instance.redrawRequested.load(), 0);
    EXPECT_EQ(instance.modified.load(), 1);
    instance.patchbay = nullptr;
}

TEST_F(InstanceEventsTest, EventsFromOtherThreadsWaitForIdleAndKeepTheirOrder) {
    DorvelInstance& instance = makeInstance();
    JournalModule& a = *documentOf(instance).module("a");
    JournalModule& b = *documentOf(instance).module("b");
    journal.clear();
    // The three records are locals of this lambda and are gone before OnIdle runs, so the journal
    // lines below can only come from copies taken during the pushes.
    fromAnotherThread([&] {
        const InstanceEvent first = command(b, "gain", "1");
        const InstanceEvent second = rename(a, "Lead");
        const InstanceEvent third = command(a, "gain", "2");
        instance.pushEvent(InstanceEvent::moduleCommand, &first);
        instance.pushEvent(InstanceEvent::renameModule, &second);
        instance.pushEvent(InstanceEvent::moduleCommand, &third);
    });
    EXPECT_TRUE(journal.empty());
    instance.OnIdle();
    // The events go to two modules and are of two kinds, yet they come out in push order: there is
    // one sequence for the whole instance, not one per module or kind.
    EXPECT_EQ(journal, (std::vector<std::string>{"b: command gain 1", "a: rename Lead", "a: command gain 2"}));
    EXPECT_EQ(instance.modified.load(), 1);
}

TEST_F(InstanceEventsTest, MoreEventsThanTheQueueHoldsAreAllAppliedInOrder) {
    DorvelInstance& instance = makeInstance();
    JournalModule& a = *documentOf(instance).module("a");
    journal.clear();
    // Nothing empties the queue while the other thread pushes, since OnIdle is called only after
    // the join. Twice the capacity plus 10 therefore has to overflow, and the surplus must be kept
    // in order behind the queued events.
    const int count = static_cast<int>(DorvelInstance::eventQueueCapacity) * 2 + 10;
    fromAnotherThread([&] {
        for (int i = 0; i < count; ++i) {
            const InstanceEvent event = command(a, "n", std::to_string(i));
            instance.pushEvent(InstanceEvent::moduleCommand, &event);
        }
    });
    // A single idle tick has to apply both the queued events and the surplus, as there is no
    // second call before the count is checked.
    instance.OnIdle();
    ASSERT_EQ(journal.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(journal[i], "a: command n " + std::to_string(i));
    EXPECT_EQ(log.texts("E:").size(), 1u);  // the overflow is reported once
}

TEST_F(InstanceEventsTest, UnknownUidDoesNothing) {
    DorvelInstance& instance = makeInstance();
    journal.clear();
    // The uid matches no module in the patch. Such an event is dropped without an error line,
    // unlike a record that is missing altogether.
    InstanceEvent event(InstanceEvent::moduleCommand, "UID_nobody");
    event.setTexts("gain", "1");
    instance.pushEvent(InstanceEvent::moduleCommand, &event);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(log.texts("E:").empty());
}

TEST_F(InstanceEventsTest, RecordsThatAreMissingOrOfUnknownKind) {
    DorvelInstance& instance = makeInstance();
    // Both kinds need a payload, so a null record is rejected at the push and logged with the
    // kind's number, 5 for errorMessage and 4 for dspChangeRequest. Kinds that carry nothing, such
    // as stopRequest, are pushed with null as a matter of course.
    instance.pushEvent(InstanceEvent::errorMessage, nullptr);
    instance.pushEvent(InstanceEvent::dspChangeRequest, nullptr);
    EXPECT_TRUE(logged("bad event:5", "E:"));
    EXPECT_TRUE(logged("bad event:4", "E:"));

    InstanceEvent strange;
    // An unknown kind is accepted by the push, which only logs its number. The error comes when
    // OnIdle takes the event out, even though this push was made on the owner thread.
    instance.pushEvent(40, &strange);
    EXPECT_TRUE(logged("DorvelInstance::pushEvent() id:40"));
    EXPECT_FALSE(logged("Unknown event! (40)"));
    instance.OnIdle();
    EXPECT_TRUE(logged("Unknown event! (40)", "E:"));

    // The flag kinds never enter the queue, whichever thread sets them.
    fromAnotherThread([&] {
        instance.pushEvent(InstanceEvent::redrawRequest, nullptr);
        instance.pushEvent(InstanceEvent::modifiedMark, nullptr);
    });
    // Checked before OnIdle: the push itself has set both flags, from the other thread.
    EXPECT_EQ(instance.redrawRequested.load(), 1);
    EXPECT_EQ(instance.modified.load(), 1);
    instance.OnIdle();
    EXPECT_FALSE(logged("this event (0) shouldn't get here"));
    EXPECT_FALSE(logged("this event (1) shouldn't get here"));
}

TEST_F(InstanceEventsTest, TextsWithoutTerminatorAreReadWithinTheirField) {
    DorvelInstance& instance = makeInstance();
    JournalModule& a = *documentOf(instance).module("a");
    journal.clear();
    InstanceEvent event(InstanceEvent::moduleCommand, a.getUID());
    // Fills both fields to the last byte, leaving no room for a terminating zero. A reader that
    // looked for one would run past the end of the field, so the expected line has exactly 256
    // characters of each.
    std::memset(event.payload.texts.text1, 'x', sizeof event.payload.texts.text1);
    std::memset(event.payload.texts.text2, 'y', sizeof event.payload.texts.text2);
    instance.pushEvent(InstanceEvent::moduleCommand, &event);
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0], "a: command " + std::string(256, 'x') + " " + std::string(256, 'y'));
}

TEST_F(InstanceEventsTest, PlayRequestsFollowThePlayState) {
    DorvelInstance& instance = makeInstance();
    // A stop while stopped does nothing and queues nothing.
    fromAnotherThread([&] { instance.pushEvent(InstanceEvent::stopRequest, nullptr); });
    instance.OnIdle();
    EXPECT_FALSE(logged("OnIdle: stop request apply in"));

    // A start from elsewhere waits for idle, then goes through the device manager.
    fromAnotherThread([&] { instance.pushEvent(InstanceEvent::startRequest, nullptr); });
    EXPECT_FALSE(playing(instance));
    instance.OnIdle();
    EXPECT_TRUE(playing(instance));
    EXPECT_TRUE(logged("OnIdle: start request apply in"));
    EXPECT_TRUE(logged("OnIdle: start request apply out"));

    // A start while playing does nothing.
    const size_t starts = countLogged("OnIdle: start request apply in");
    fromAnotherThread([&] { instance.pushEvent(InstanceEvent::startRequest, nullptr); });
    instance.OnIdle();
    // The log still holds the line from the first start, so the proof that the second was ignored
    // is an unchanged count, not a missing line.
    EXPECT_EQ(countLogged("OnIdle: start request apply in"), starts);

    // With an editor open, the request goes through its play toggle, at once on this thread.
    test::FakeMainWindow window(instance);
    // The fake window's toggle flips the play state through the device manager. The instance is
    // playing at this point, so one toggle stops it and a second would start it again.
    instance.mainWindow = &window;
    instance.pushEvent(InstanceEvent::stopRequest, nullptr);
    EXPECT_EQ(window.toggles, 1);
    EXPECT_FALSE(playing(instance));
    instance.mainWindow = nullptr;
}

TEST_F(InstanceEventsTest, DSPChangeRequestsAreAlwaysQueuedAndEachResets) {
    DorvelInstance& instance = makeInstance();
    DSPInfo* before = instance.getDSPInfo();
    const InstanceEvent requests[] = {dspChange(48000, 1024), dspChange(96000, 128), dspChange(44100, 256)};
    for (const InstanceEvent& request : requests) instance.pushEvent(InstanceEvent::dspChangeRequest, &request);
    // An unchanged pointer shows that the settings have not been replaced yet.
    EXPECT_EQ(instance.getDSPInfo(), before);  // queued even on the owner thread
    EXPECT_EQ(countLogged("DorvelInstance::pushEvent() id:4"), 3u);
    instance.OnIdle();
    EXPECT_EQ(countLogged("OnIdle: DSP change request apply in"), 3u);
    EXPECT_EQ(countLogged("OnIdle: DSP change request apply out"), 3u);
    // Requests are neither merged nor skipped. One idle tick carries out all three in push order,
    // each with its own reset of module "a", and the last one, 44100 Hz with blocks of 256, is
    // what remains.
    EXPECT_EQ(instance.getDSPInfo()->sampleRateInt, 44100u);
    EXPECT_EQ(instance.getDSPInfo()->blockSize, 256u);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "a: resetStaticDSP"), 3);
}

TEST_F(InstanceEventsTest, ChunkFromAnotherThreadOutlivesTheCallersBuffer) {
    DorvelInstance& instance = makeInstance();
    auto pushChunk = [&](const std::string& text) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        InstanceEvent event;
        // The record holds a bare pointer and a size, so copying the record would not keep the
        // bytes. For a push from another thread the bytes themselves must be copied before
        // pushEvent returns: the vector is zeroed right after it and freed when this lambda ends.
        event.payload.chunk.chunk = bytes.data();
        event.payload.chunk.chunkSize = bytes.size();
        instance.pushEvent(InstanceEvent::openStateChunk, &event);
        std::fill(bytes.begin(), bytes.end(), 0);  // the caller reuses its buffer at once
    };
    fromAnotherThread([&] { pushChunk("first chunk"); });
    instance.OnIdle();
    EXPECT_EQ(documentOf(instance).chunks, (std::vector<std::string>{"first chunk"}));

    // Two chunks before the next idle tick: the newer one is opened, once.
    fromAnotherThread([&] {
        pushChunk("older");
        pushChunk("newer");
    });
    instance.OnIdle();
    // The list has grown by one entry, not two, so "older" was replaced while pending and never
    // reached the document.
    EXPECT_EQ(documentOf(instance).chunks, (std::vector<std::string>{"first chunk", "newer"}));

    // On the owner thread the caller's bytes are opened directly.
    pushChunk("direct");
    EXPECT_EQ(documentOf(instance).chunks.back(), "direct");
}

TEST_F(InstanceEventsTest, ShowRootGroupWaitsWhileTheDocumentOpens) {
    DorvelInstance& instance = makeInstance();
    test::FakePatchbay canvas;
    instance.patchbay = &canvas;
    InstanceEvent event;
    // Stands in for an open in progress, during which a push on the owner thread must not make a
    // command on the spot.
    instance.documentOpening = 1;
    instance.pushEvent(InstanceEvent::showRootGroup, &event);
    EXPECT_TRUE(commands.made.empty());

    fromAnotherThread([&] { instance.pushEvent(InstanceEvent::showRootGroup, &event); });
    // documentOpening is still 1 here and the command is made all the same, so the flag holds back
    // the immediate handling of a push but not the handling in OnIdle. The two pushes together
    // give one command.
    instance.OnIdle();
    // There is no " from current" at the end because the canvas shows no group, which leaves the
    // command without a starting group.
    const std::string expected = "do show " + instance.getRootGroup()->getUID();
    EXPECT_EQ(commands.made, (std::vector<std::string>{expected}));
    EXPECT_EQ(instance.undoProcessor->commandCount(), 1u);
    instance.documentOpening = 0;
    instance.patchbay = nullptr;
}

TEST_F(InstanceEventsTest, ShowGroupOnlyForAWritableGroupOnAnOpenCanvas) {
    DorvelInstance& instance = makeInstance();
    DorvelGroup* root = instance.getRootGroup();
    auto* inner = new DorvelGroup(root);
    inner->init(&instance, instance.getDSPInfo());
    inner->setChannels(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    root->addDorvel(inner);
    const InstanceEvent event(InstanceEvent::showGroup, inner->getUID());

    instance.pushEvent(InstanceEvent::showGroup, &event);  // no canvas
    EXPECT_TRUE(commands.made.empty());

    test::FakePatchbay canvas;
    canvas.current = root;
    instance.patchbay = &canvas;
    Parameter* readOnly = inner->getParameter(DorvelGroup::idReadOnly);
    ASSERT_NE(readOnly, nullptr);
    // The canvas is open now, so the read-only setting is the one thing left that keeps the group
    // from being shown.
    readOnly->setValue(true);
    instance.pushEvent(InstanceEvent::showGroup, &event);
    EXPECT_TRUE(commands.made.empty());

    readOnly->setValue(false);
    // Of the four pushes in this test this is the one that makes a command: a canvas is open, the
    // uid names a group, and the group is writable. The ending " from current" shows that a
    // starting group was handed over as well.
    instance.pushEvent(InstanceEvent::showGroup, &event);
    EXPECT_EQ(commands.made, (std::vector<std::string>{"do show " + inner->getUID() + " from current"}));

    // A module that is not a group is not shown.
    const InstanceEvent notAGroup(InstanceEvent::showGroup, documentOf(instance).module("a")->getUID());
    instance.pushEvent(InstanceEvent::showGroup, &notAGroup);
    EXPECT_EQ(commands.made.size(), 1u);
    instance.patchbay = nullptr;
}

TEST_F(InstanceEventsTest, ReplaceModuleSubmitsAnUndoableCommand) {
    DorvelInstance& instance = makeInstance();
    JournalModule& a = *documentOf(instance).module("a");
    InstanceEvent event(InstanceEvent::replaceModule, a.getUID());
    event.setText("com.quorel.Other");
    instance.pushEvent(InstanceEvent::replaceModule, &event);
    // The ending " in group" appears only when the command maker received a parent, so this also
    // checks that the module's group was found.
    EXPECT_EQ(commands.made, (std::vector<std::string>{"do replace " + a.getUID() + " by com.quorel.Other in group"}));
    EXPECT_TRUE(instance.undoProcessor->canUndo());

    // With no maker there is no command to submit. The event ends in one error line and the
    // command count stays at 1, so the undo history gains no empty entry.
    setEditingCommandMaker(nullptr);
    instance.pushEvent(InstanceEvent::replaceModule, &event);
    EXPECT_EQ(log.texts("E:").size(), 1u);
    EXPECT_EQ(instance.undoProcessor->commandCount(), 1u);
}

// A module that also offers the plug-in interface, which gives the pin event something to call
// when no canvas is open. ioChanges counts those direct calls.
class HostedModule : public JournalModule, public HostedPluginInterface {
public:
    using JournalModule::JournalModule;
    void applyIOChange() override { ++ioChanges; }
    int ioChanges = 0;
};

TEST_F(InstanceEventsTest, PinChangesGoToTheCanvasOrToTheModule) {
    DorvelInstance& instance = makeInstance();
    auto* hosted = new HostedModule(&journal, "vst");
    hosted->init(&instance, instance.getDSPInfo());
    instance.getRootGroup()->addDorvel(hosted);
    InstanceEvent event(InstanceEvent::pluginPinsChanged, hosted->getUID());
    // Four different numbers, so a swapped or lost value would show in the comparisons below.
    const int32_t values[4] = {2, 4, 1, 0};
    std::memcpy(event.payload.values, values, sizeof values);

    instance.pushEvent(InstanceEvent::pluginPinsChanged, &event);
    EXPECT_EQ(hosted->ioChanges, 1);

    test::FakePatchbay canvas;
    instance.patchbay = &canvas;
    // With a canvas open the event goes there instead of to the module, which is why ioChanges
    // stays at the 1 from the first push.
    instance.pushEvent(InstanceEvent::pluginPinsChanged, &event);
    InstanceEvent device = event;
    // The copied record still says pluginPinsChanged in its own kind field. The kind given to
    // pushEvent decides, and the values arrive in devicePins.
    instance.pushEvent(InstanceEvent::pluginDevicePinsChanged, &device);
    EXPECT_EQ(hosted->ioChanges, 1);
    ASSERT_EQ(canvas.pluginPins.size(), 1u);
    EXPECT_EQ(canvas.pluginPins[0].first, hosted);
    EXPECT_EQ(canvas.pluginPins[0].second, (std::vector<int32_t>{2, 4, 1, 0}));
    ASSERT_EQ(canvas.devicePins.size(), 1u);
    EXPECT_EQ(canvas.devicePins[0].second, (std::vector<int32_t>{2, 4, 1, 0}));
    instance.patchbay = nullptr;

    // Without a canvas, a module that hosts no plug-in ignores the pin change.
    const InstanceEvent plain(InstanceEvent::pluginPinsChanged, documentOf(instance).module("a")->getUID());
    instance.pushEvent(InstanceEvent::pluginPinsChanged, &plain);
    // The same record serves for both kinds, and neither push may leave an error line: a module
    // without the interface is an ordinary case here.
    instance.pushEvent(InstanceEvent::pluginDevicePinsChanged, &plain);
    EXPECT_TRUE(log.texts("E:").empty());
}

TEST_F(InstanceEventsTest, ConfigurationReachesEveryTopLevelModule) {
    DorvelInstance& instance = makeInstance();
    journal.clear();
    InstanceEvent event;
    // The record names no module, only a key and a value in its two texts. Both modules of the
    // root group receive the pair at once, "a" before "b".
    event.setTexts("MIDI.clockSend", "1");
    instance.pushEvent(InstanceEvent::applyConfiguration, &event);
    EXPECT_EQ(journal, (std::vector<std::string>{"a: applyConfig MIDI.clockSend=1", "b: applyConfig MIDI.clockSend=1"}));
}

TEST_F(InstanceEventsTest, MessagesAndErrorLines) {
    DorvelInstance& instance = makeInstance();
    std::vector<std::pair<std::string, int>> shown;
    setMessagePresenter([&](const std::string& text, int level) {
        shown.emplace_back(text, level);
        return 0;
    });
    InstanceEvent message;
    message.setText("Sample file missing");
    fromAnotherThread([&] { instance.pushEvent(InstanceEvent::errorMessage, &message); });
    EXPECT_TRUE(logged("DorvelInstance::pushEvent() id:5"));
    // The push has only logged its arrival. The presenter is called from OnIdle, and so on the
    // test thread rather than on the one that pushed.
    EXPECT_TRUE(shown.empty());
    instance.OnIdle();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (std::pair<std::string, int>{"Sample file missing", 0}));
    EXPECT_TRUE(logged("Sample file missing", "E:"));

    InstanceEvent line;
    line.setText("socket closed");
    // An error line goes to the log and nowhere else, so the number of messages shown stays at 1.
    instance.pushEvent(InstanceEvent::errorLogLine, &line);
    EXPECT_TRUE(logged("socket closed", "E:"));
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(InstanceEventsTest, CrashShowsOneDialogAndLaterEventsWaitForIt) {
    DorvelInstance& instance = makeInstance();
    JournalModule& a = *documentOf(instance).module("a");
    test::FakeMainWindow window(instance);
    instance.mainWindow = &window;
    journal.clear();
    int dialogs = 0;
    setMessagePresenter([&](const std::string& text, int level) {
        ++dialogs;
        EXPECT_NE(text.find("We strongly encourage you to save your work now and restart Dorvel."), std::string::npos);
        EXPECT_EQ(level, 0);
        // Calls OnIdle from inside the outer OnIdle, as the event loop of an open dialog may do.
        // If this inner tick took up the crash again, it would call this presenter again and
        // recurse without end. The command pushed behind the crash has to stay pending as well.
        instance.OnIdle();  // idle ticks while the dialog is up do nothing
        EXPECT_TRUE(journal.empty());
        return 0;
    });
    fromAnotherThread([&] {
        instance.pushEvent(InstanceEvent::audioThreadCrash, nullptr);
        const InstanceEvent behind = command(a, "after", "crash");
        instance.pushEvent(InstanceEvent::moduleCommand, &behind);
    });
    instance.OnIdle();
    EXPECT_EQ(dialogs, 1);
    // The outer OnIdle goes on after the presenter has returned and applies the waiting command in
    // the same call.
    EXPECT_EQ(journal, (std::vector<std::string>{"a: command after crash"}));
    EXPECT_TRUE(logged("OnIdle: Got Audio Thread crash flag, stopping audio!!", "E:"));
    EXPECT_TRUE(logged("OnIdle: user has dismissed crash dialog"));
    // The instance was stopped already: the editor's toggle must not start it again.
    EXPECT_EQ(window.toggles, 0);
    EXPECT_FALSE(playing(instance));
    instance.mainWindow = nullptr;
}

TEST_F(InstanceEventsTest, CrashWhilePlayingStopsProcessing) {
    DorvelInstance& instance = makeInstance();
    // Starts through the device manager directly, so the test depends on the crash event alone and
    // not on a start request.
    ASSERT_TRUE(DeviceManager::instance()->setPlaying(&instance, true));
    setMessagePresenter([](const std::string&, int) { return 0; });
    fromAnotherThread([&] { instance.pushEvent(InstanceEvent::audioThreadCrash, nullptr); });
    // The push leaves the play state as it was. Stopping is left to OnIdle.
    EXPECT_TRUE(playing(instance));
    instance.OnIdle();
    EXPECT_FALSE(playing(instance));
}

struct RecordingPool : MediaPoolInterface {
    std::vector<std::string> loaded;
    bool load(const std::string& path) override {
        loaded.push_back(path);
        return true;
    }
    bool unload(const std::string&) override { return true; }
    // One static pool, so the provider lambda can return it without capturing anything. Its list
    // outlives a test, hence the clear before use.
    static RecordingPool& shared() {
        static RecordingPool pool;
        return pool;
    }
};

TEST_F(InstanceEventsTest, MediaFileLoadGoesToThePool) {
    DorvelInstance& instance = makeInstance();
    InstanceEvent event;
    event.setText("/media/loop.wav");
    instance.pushEvent(InstanceEvent::mediaFileLoad, &event);
    EXPECT_EQ(log.texts("E:").size(), 1u);  // no pool installed

    RecordingPool::shared().loaded.clear();
    setMediaPoolProvider([]() -> MediaPoolInterface* { return &RecordingPool::shared(); });
    fromAnotherThread([&] { instance.pushEvent(InstanceEvent::mediaFileLoad, &event); });
    instance.OnIdle();
    // Taken out again before the check, because the provider is shared by the whole process and
    // the first half of this test counts on there being none.
    setMediaPoolProvider(nullptr);
    // One path, not two: the load that failed for want of a pool is not repeated once a pool is
    // there.
    EXPECT_EQ(RecordingPool::shared().loaded, (std::vector<std::string>{"/media/loop.wav"}));
}

TEST_F(InstanceEventsTest, MIDIDeviceEventsReachTheDeviceManager) {
    DorvelInstance& instance = makeInstance();
    DeviceManager* manager = DeviceManager::instance();
    // Registers the endpoint with the driver only. The device manager does not list it until the
    // added event has been applied, as the null check after the push shows.
    const int32_t id = MIDIDriver::addEndpoint("test", "Instance Keys", 1, 0, true);
    InstanceEvent event;
    event.payload.device.deviceId = id;
    fromAnotherThread([&] { instance.pushEvent(InstanceEvent::midiDeviceAdded, &event); });
    EXPECT_EQ(manager->getMIDIDevice(id), nullptr);
    instance.OnIdle();
    ASSERT_NE(manager->getMIDIDevice(id), nullptr);
    EXPECT_EQ(manager->getMIDIDevice(id)->name, "Instance Keys");

    // The record is reused with its deviceId unchanged. The new name comes from the record, since
    // the driver's endpoint was registered as "Instance Keys".
    std::strcpy(event.payload.device.deviceName, "Instance Pads");
    instance.pushEvent(InstanceEvent::midiDeviceRenamed, &event);
    EXPECT_EQ(manager->getMIDIDevice(id)->name, "Instance Pads");

    instance.pushEvent(InstanceEvent::midiDeviceRemoved, &event);
    EXPECT_EQ(manager->getMIDIDevice(id), nullptr);
    // The removal event took the device out of the manager only. The endpoint added above still
    // has to be removed from the driver, or later tests would find it there.
    MIDIDriver::removeEndpoint(id);
}

}  // namespace
}  // namespace quorel
