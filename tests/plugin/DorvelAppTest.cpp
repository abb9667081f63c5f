/*
 * Runs the plug-in application's whole start-up and exit inside the test process and judges both
 * by the services left alive and by the log file they write. The fixture moves preferences, data
 * folders and message boxes into a temporary setting, so a test changes a preference or a hook
 * first, then calls startDorvelApp, and reads the log once stopDorvelApp has returned. Services,
 * hooks, the MIDI backend and the port-name lists are process-wide, so what one test changes must
 * be put back before the next. The tests cover a normal cycle, a repeated one, failed starts, and
 * the order in which services close.
 */
#include "plugin/DorvelApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/ServiceHooks.h"
#include "core/NameChangeBroadcaster.h"
#include "core/ParameterPool.h"
#include "core/Preferences.h"
#include "engine/DeviceManager.h"
#include "engine/FileSystem.h"
#include "engine/MainDispatchQueue.h"
#include "engine/WorkerThreads.h"
#include "osc/OSCClient.h"
#include "osc/OSCServer.h"
#include "platform/midi/InProcessMIDI.h"
#include "platform/midi/MIDIDriver.h"
#include "platform/sndfile/SndfileLibrary.h"
#include "plugin/AudioFileLibraries.h"
#include "plugin/HostGUITimer.h"
#include "plugin/UserDataFolders.h"
#include "registry/Factory.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel {
namespace {

namespace fs = std::filesystem;

// Acts only on a service that was made once and has since been closed: isCreated() still holds but
// there is no instance. A live service, or one never made, is left as it is.
template <class T>
void reopen() {
    if (T::isCreated() && T::existingInstance() == nullptr) T::destroy();
}

// One start-up cycle's surroundings: preferences and data folders in a temporary tree, no
// message box. Afterwards the process is left as other tests expect it (services re-creatable).
class DorvelAppTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root.file("user"));
        fs::create_directories(root.file("local"));
        // Answers for two domains only. For any other it returns false and leaves out untouched,
        // which lets the tests see how start-up copes with a folder that can't be found.
        setDataFolderLookupForTesting([this](int32_t, int32_t domain, std::string& out) {
            if (domain == folderDomainUser) out = root.file("user");
            else if (domain == folderDomainLocal) out = root.file("local");
            else return false;
            return true;
        });
        // Collects message boxes in shown instead of opening them, so a test can check both that
        // the user was told and that nothing was told needlessly.
        setMessagePresenter([this](const std::string& text, int level) {
            shown.emplace_back(text, level);
            return 0;
        });
    }
    void TearDown() override {
        // Stopping comes first, while the folder lookup, the presenter and the hooks are still in
        // place, because exit still writes its log and calls hooks. The lookup and the presenter
        // capture this fixture, so both must be unset before it is destroyed.
        stopDorvelApp();
        setDataFolderLookupForTesting(nullptr);
        setMessagePresenter(nullptr);
        SndfileLibrary::setLibraryNameForTesting("");
        serviceHooks() = ServiceHooks();
        QRAF::Factory::destroy();
        // These four are reopened one by one because a closed service would otherwise stay closed
        // for later tests in the same process.
        reopen<NameChangeBroadcaster>();
        reopen<ParameterPool>();
        reopen<MainDispatchQueue>();
        reopen<DeviceManager>();
    }

    // The name includes the host process, so the path follows whatever executable runs the tests.
    // It lies in the temporary user folder that SetUp hands out.
    std::string logPath() const {
        return root.file("user") + "/Quorel/Dorvel/dorvelpluginVST" + PluginLog::hostProcessName() + ".log";
    }
    // Returns each line's text without its leading mark. A file that can't be opened gives an
    // empty list, so callers that index into the result assert its size first.
    std::vector<std::string> logTexts() const {
        std::ifstream in(logPath());
        std::vector<std::string> texts;
        for (std::string line; std::getline(in, line);) texts.push_back(test::LogCapture::textOf(line));
        return texts;
    }
    static bool contains(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // The wanted texts appear in this order (other lines may come between them).
    static void expectInOrder(const std::vector<std::string>& texts, const std::vector<std::string>& wanted) {
        // The search resumes at the line just found, not after it. A text wanted twice, such as
        // the row of 79 dashes, therefore needs a different text between its two entries to prove
        // that it was written twice.
        auto at = texts.begin();
        for (const std::string& w : wanted) {
            at = std::find(at, texts.end(), w);
            // A fatal assertion needs a function returning void and leaves only this helper: the
            // calling test goes on after a failure here.
            ASSERT_NE(at, texts.end()) << "missing or out of order: " << w;
        }
    }

    test::ScopedPreferences prefs;
    test::TempFolder root;
    std::vector<std::pair<std::string, int>> shown;
};

TEST_F(DorvelAppTest, StartUpMakesTheServicesAndExitClosesThemInOrder) {
    ASSERT_TRUE(startDorvelApp());
    DorvelApp* app = currentDorvelApp();
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(startupComplete);
    // The lookup in SetUp knows two domains, yet three entries are expected: the last stays in the
    // list as an empty string, so the positions of the others don't shift.
    ASSERT_EQ(app->userDataFolders.size(), 3u);
    EXPECT_EQ(app->userDataFolders[0], root.file("user") + "/Quorel/Dorvel");
    EXPECT_TRUE(fs::is_directory(app->userDataFolders[0] + "/presets/default"));
    EXPECT_EQ(app->userDataFolders[2], "");
    ASSERT_NE(defaultHistoryConfiguration(), nullptr);
    EXPECT_EQ(defaultHistoryConfiguration()->getPath(), prefs.root() + "/com.quorel.dorvel/com.quorel.dorvelwx");
    // With no override preference stored the lock is on; the ReWire test below stores 1 and
    // expects it off.
    EXPECT_TRUE(app->rewireLockedInPlugin);
    // rfind with position 0 can match only at the start, so this is a prefix test; the part after
    // the bracket is left open.
    EXPECT_EQ(appTitle.rfind("Quorel Dorvel 0.9767 (", 0), 0u);

    HostGUITimer* timer = HostGUITimer::existingInstance();
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(timer->isStarted());
    EXPECT_EQ(timer->getPrimaryGuiListener(), app);
    auto& listeners = timer->getGuiIdleListeners()->listeners;
    // The dispatch queue has to be among the idle listeners, or work queued for the main thread
    // would not be run by this timer's idle beat.
    EXPECT_NE(std::find(listeners.begin(), listeners.end(), MainDispatchQueue::existingInstance()), listeners.end());
    EXPECT_NE(DeviceManager::existingInstance(), nullptr);
    EXPECT_NE(Factory::existingInstance(), nullptr);
    ASSERT_NE(DSPWorkerThreadPool::existingInstance(), nullptr);
    EXPECT_NE(DSPWorkerThreadPool::existingInstance()->getWorkerThread(), nullptr);
    EXPECT_EQ(virtualMIDIInputNames.size(), 4u);
    EXPECT_EQ(virtualMIDIPortClientName, PluginLog::hostProcessName() + " - Quorel Dorvel VST");
    // A time ten seconds ahead stands in for waiting.
    timer->tickAt(monotonicSeconds() + 10.0);  // the application's idle work runs without a GUI

    stopDorvelApp();
    // Pointers taken before the stop, such as app and timer, must not be used from here on; the
    // checks ask for each instance afresh.
    EXPECT_EQ(currentDorvelApp(), nullptr);
    EXPECT_EQ(HostGUITimer::existingInstance(), nullptr);
    EXPECT_EQ(DeviceManager::existingInstance(), nullptr);
    EXPECT_EQ(Factory::existingInstance(), nullptr);
    EXPECT_EQ(DSPWorkerThreadPool::existingInstance(), nullptr);
    EXPECT_EQ(defaultHistoryConfiguration(), nullptr);
    EXPECT_TRUE(shown.empty());

    auto texts = logTexts();
    ASSERT_GT(texts.size(), 10u);
    // The wanted list is the contract for the closing order. A service added to the exit sequence
    // doesn't break it, but moving one listed here past another does.
    expectInOrder(texts, {
        std::string(79, '-'), "Host path: " + PluginLog::hostProcessName(), "No catalog loaded using default locale",
        "bundleURL failed for QRAF mainBundle", appTitle, "Now enumerating MIDI Devices...",
        "Now enumerating Plugin Devices...", "----DorvelApp::OnExit() in----", "Streamer::instance().die()",
        "closing OSCClient...", "closing OSCServer...", "closing QHIDManager...", "closing MediaPool...",
        "closing Skin...", "closing Factory...", "closing NameChangeBroadcaster...", "closing MainDispatchQueue...",
        "closing HostGUITimer...", "closing DeviceManager...", "closing VSTDLLCache...", "closing CommandManager...",
        "closing ParameterPool...", "closing Streamer...", "AsOSC::clear()", "closing Sndfile...",
        "----DorvelApp::OnExit() out---", std::string(79, '-'), "Dorvelplugin successful exit", std::string(78, '-')});
    EXPECT_FALSE(contains(texts, "closing RewireManager..."));
    EXPECT_FALSE(contains(texts, "ReWireMixerVSTOverride is enabled"));
    EXPECT_EQ(texts.back().rfind(logPath() + " closed on: ", 0), 0u);
    // The closing line is last, so the row of 78 dashes is looked for at size minus two. This row
    // is one dash shorter than the others, and the comparison is exact.
    EXPECT_EQ(texts[texts.size() - 2], std::string(78, '-'));
}

// What a start-up finds absent and does without is a note: a start-up with nothing missing that
// it needs writes no error line.
TEST_F(DorvelAppTest, WhatAStartUpDoesWithoutIsANoteNotAnError) {
    ASSERT_TRUE(startDorvelApp());
    stopDorvelApp();
    // Reads the raw lines instead of using logTexts, because the mark that tells a note from an
    // error is what is tested here and logTexts strips it.
    std::ifstream in(logPath());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (const std::string note : {"bundleURL failed for QRAF mainBundle", "Can't stat AU cache file?!: "}) {
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            // Compares only the beginning, since the second note goes on with text that this test
            // doesn't fix.
            return test::LogCapture::textOf(l).rfind(note, 0) == 0;
        });
        ASSERT_NE(line, lines.end()) << note;
        EXPECT_EQ(line->substr(0, 2), "I:") << *line;
    }
    for (const std::string& line : lines) EXPECT_NE(line.substr(0, 2), "E:") << line;
}

TEST_F(DorvelAppTest, SecondCycleInTheSameProcessStartsEveryServiceAgain) {
    ASSERT_TRUE(startDorvelApp());
    stopDorvelApp();
    ASSERT_TRUE(startDorvelApp());
    // Each of these was closed by the first cycle, so a service that could be made only once per
    // process would show up here as null.
    EXPECT_NE(DeviceManager::existingInstance(), nullptr);
    EXPECT_NE(ParameterPool::instance(), nullptr);
    EXPECT_NE(NameChangeBroadcaster::instance(), nullptr);
    ASSERT_NE(HostGUITimer::existingInstance(), nullptr);
    EXPECT_TRUE(HostGUITimer::existingInstance()->isStarted());
    stopDorvelApp();

    // Both cycles' lines, the second after the first's closing, in the process's one file.
    auto texts = logTexts();
    EXPECT_EQ(texts.front().rfind("g_pluginStream:0x", 0), 0u);
    // The system probe runs once a process (here, or in a test before this one), not again.
    EXPECT_LE(std::count(texts.begin(), texts.end(), "Initialising System Done!"), 1);
    // Finding both exits in one file also shows that the second start-up added to the log and did
    // not empty it.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Dorvelplugin successful exit"), 2);
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& text) { return text.rfind("g_pluginStream:0x", 0) == 0; }),
              2);
}

// A failed start still leaves an application object, which carries the reason in startFailure. The
// test calls OnExit itself to see its result, 1, and then deletes the object, where the other
// tests leave both to stopDorvelApp.
TEST_F(DorvelAppTest, WithoutAudioFileLibrariesTheCycleIsInertAndExitsNogo) {
    // Drops any binding an earlier test left behind, so that start-up has to look for the library
    // under the name set next.
    QRAF::Factory::destroy();
    SndfileLibrary::setLibraryNameForTesting("libsndfile-not-installed.so.1");
    EXPECT_FALSE(startDorvelApp());
    EXPECT_EQ(currentDorvelApp()->startFailure, "neither QRAF nor libsndfile could be loaded");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (std::pair<std::string, int>{"QRAF nor libsndfile found!, Please Reinstall Dorvel!", 1}));
    // Accepts either outcome, no timer at all or a timer that was never started; what matters is
    // that nothing ticks after a failed start.
    EXPECT_EQ(HostGUITimer::existingInstance() == nullptr || !HostGUITimer::existingInstance()->isStarted(), true);
    EXPECT_EQ(currentDorvelApp()->OnExit(), 1);
    delete currentDorvelApp();

    auto texts = logTexts();
    ASSERT_GE(texts.size(), 6u);
    // Counted from the end, because the lines before the failure may vary. The entry at size minus
    // five is deliberately left unchecked by these expectations.
    EXPECT_EQ(texts[texts.size() - 6], "CFBundleCreate failed for libsndfile");
    EXPECT_EQ(texts[texts.size() - 4], "----DorvelApp::OnExit() in----");
    EXPECT_EQ(texts[texts.size() - 3], "DorvelVST exit nogo");
    EXPECT_EQ(texts[texts.size() - 2], std::string(78, '-'));
    EXPECT_FALSE(contains(texts, "closing Factory..."));
    EXPECT_FALSE(contains(texts, "Dorvelplugin successful exit"));
}

// The next plug-in object's start-up, once libsndfile is back, starts as if nothing had failed.
TEST_F(DorvelAppTest, AFailedStartUpLeavesTheNextOneFreeToFindLibsndfile) {
    QRAF::Factory::destroy();
    SndfileLibrary::setLibraryNameForTesting("libsndfile-not-installed.so.1");
    EXPECT_FALSE(startDorvelApp());
    stopDorvelApp();
    SndfileLibrary::setLibraryNameForTesting("");
    ASSERT_TRUE(startDorvelApp());
    ASSERT_NE(QRAF::Factory::existingInstance(), nullptr);
    EXPECT_TRUE(QRAF::Factory::existingInstance()->sndfileAvailable);
    // The one message belongs to the failed attempt; the successful start must add none.
    EXPECT_EQ(shown.size(), 1u);
    stopDorvelApp();
    // The failed start-up's reason stays in the log after the next one.
    expectInOrder(logTexts(), {"CFBundleCreate failed for libsndfile", "DorvelVST exit nogo",
                               "Now enumerating MIDI Devices...", "Dorvelplugin successful exit"});
}

// An absent library is not a failure here: start-up succeeds, shows no message, and exit still
// closes the manager that looked for it.
TEST_F(DorvelAppTest, ReWireOverrideLooksForTheLibraryAndReportsItAbsent) {
    writeConfigInt("Plugin.ReWireMixerVSTOverride", 1);
    ASSERT_TRUE(startDorvelApp());
    EXPECT_FALSE(currentDorvelApp()->rewireLockedInPlugin);
    stopDorvelApp();
    auto texts = logTexts();
    expectInOrder(texts, {"ReWireMixerVSTOverride is enabled", "ReWireManager::init() in", "ReWireManager Starting ReWire!",
                          "ReWire not installed", "ReWireManager::init() out", "closing RewireManager..."});
    EXPECT_TRUE(shown.empty());
}

TEST_F(DorvelAppTest, VirtualMIDIPortNames) {
    writeConfigInt("MIDI.virtualPorts", 12);
    ASSERT_TRUE(startDorvelApp());
    stopDorvelApp();
    ASSERT_EQ(virtualMIDIInputNames.size(), 12u);
    // Numbers are padded to two places, so port 1 has two spaces before its digit and port 12 has
    // one.
    EXPECT_EQ(virtualMIDIInputNames.front(), "Dorvel VST  1");
    EXPECT_EQ(virtualMIDIOutputNames.back(), "Dorvel VST 12");
    EXPECT_EQ(virtualMIDIUniqueIDBase, 0x444F5256);  // 'DORV'

    // The three cycles depend on their order. The name lists outlive a stop, so the 12 names seen
    // after this cycle are those made by the one before.
    writeConfigInt("MIDI.virtualPorts", 0);  // no names made: the last ones stay
    ASSERT_TRUE(startDorvelApp());
    stopDorvelApp();
    EXPECT_EQ(virtualMIDIInputNames.size(), 12u);

    writeConfigInt("MIDI.virtualPorts", 2000000000);  // a damaged value is capped, with an error line
    ASSERT_TRUE(startDorvelApp());
    stopDorvelApp();
    EXPECT_EQ(virtualMIDIInputNames.size(), 256u);
    EXPECT_TRUE(contains(logTexts(), "MIDI.virtualPorts 2000000000 is too many, using 256"));
}

// Endpoint changes reported by the MIDI layer's thread reach the endpoint table only through the
// pump on the heartbeat; a backend that counts the pump's calls shows whether it is there.
class CountingMIDI : public InProcessMIDI {
public:
    void deliverNotifications() override { ++delivered; }
    // Static because setBackend takes ownership of the object and the test keeps no pointer to it.
    // It has to be reset before use, as it lasts for the whole process.
    static inline int delivered = 0;
};

TEST_F(DorvelAppTest, TheHeartbeatPumpsTheMIDILayersEndpointNotices) {
    // The old client is shut down before its backend is replaced, and the same order is used at
    // the end to put the ordinary backend back for later tests.
    MIDIDriver::shutdown();
    MIDIDriver::setBackend(std::make_unique<CountingMIDI>());
    CountingMIDI::delivered = 0;
    ASSERT_TRUE(startDorvelApp());
    HostGUITimer* timer = HostGUITimer::instance();
    ASSERT_NE(timer, nullptr);
    if (!MIDIDriver::hasClient()) MIDIDriver::setupClient();
    ASSERT_TRUE(MIDIDriver::hasClient());
    // Taken after start-up and client set-up, so calls made during those don't count as the
    // heartbeat's.
    const int before = CountingMIDI::delivered;
    const double now = monotonicSeconds();
    // Beats lie two periods apart, at 2, 4, 6 and 8 periods after now, so that each is later than
    // the last by more than one period.
    for (int beat = 1; beat <= 4; ++beat) timer->tickAt(now + beat * HostGUITimer::nonGuiPeriod * 2);
    EXPECT_GT(CountingMIDI::delivered, before);
    stopDorvelApp();
    MIDIDriver::shutdown();
    MIDIDriver::setBackend(std::make_unique<InProcessMIDI>());
}

// The hooks below capture nothing and reach the test's list through this pointer, which is set
// only while that local list is alive.
std::vector<std::string>* g_calls = nullptr;

TEST_F(DorvelAppTest, ServicesOfOtherSubsystemsAreClosedAtTheirPlace) {
    std::vector<std::string> calls;
    g_calls = &calls;
    ServiceHooks& hooks = serviceHooks();
    hooks.loadSkin = [](const std::string& name) { g_calls->push_back("skin " + name); };
    hooks.createStreamer = [] { g_calls->push_back("streamer"); };
    hooks.stopStreamerThread = [] {
        // Checked inside the hook because the order can be seen only at that moment; once the stop
        // has returned, every service named here is gone.
        EXPECT_NE(Factory::existingInstance(), nullptr);
        g_calls->push_back("die");
    };
    hooks.closeMediaPool = [] {
        EXPECT_EQ(DSPWorkerThreadPool::existingInstance(), nullptr);  // worker pool goes first
        g_calls->push_back("media pool");
    };
    hooks.closeCommandManager = [] {
        EXPECT_EQ(DeviceManager::existingInstance(), nullptr);
        g_calls->push_back("commands");
    };
    hooks.freeToneGeneratorTables = [] { g_calls->push_back("tables"); };
    ASSERT_TRUE(startDorvelApp());
    stopDorvelApp();
    g_calls = nullptr;
    // The first two entries come from start-up and the other four from exit.
    EXPECT_EQ(calls, (std::vector<std::string>{"skin default", "streamer", "die", "media pool", "commands", "tables"}));
}

TEST_F(DorvelAppTest, StartUpStartsTheOSCServerOnLoopbackAndExitClosesIt) {
    writeConfigInt("OSC.server", 1);
    // Port 0 names no fixed port, so the test can't clash with one in use and has to ask the
    // server which it got.
    writeConfigInt("OSC.serverPortPlugin", 0);
    ASSERT_TRUE(startDorvelApp());
    OSCServer* server = OSCServer::existingInstance();
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(server->isRunning());
    EXPECT_TRUE(server->hasReceiveThread());
    // Built before the stop, since the port can't be asked for once the server is gone.
    std::string started = "OSCThread started on port " + std::to_string(server->getPort()) + " (127.0.0.1)";
    stopDorvelApp();
    EXPECT_EQ(OSCServer::existingInstance(), nullptr);
    EXPECT_EQ(OSCClient::existingInstance(), nullptr);
    expectInOrder(logTexts(), {started, "closing OSCClient...", "closing OSCServer..."});
}

}  // namespace
}  // namespace quorel
