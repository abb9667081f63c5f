// The ReWire manager over the tests' own library: the start-up codes and their messages,
// enumeration, the GUI tick's idle call and keep-alive drive, and closing.

#include <gtest/gtest.h>

#include <algorithm>

#include "devices/ReWireManager.h"
#include "registry/FactoryHooks.h"
#include "tests/devices/ReWireTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test::rewire {
namespace {

// Compares whole lines, so an expected text must match the log line exactly. A substring does not
// count.
bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct StartCase {
    const char* variant;
    int32_t openResult;
    const char* error;  // the error line, "" for none
    bool shown;
};

TEST(ReWireManagerTest, StartUpCodesAndTheirMessages) {
    const StartCase cases[] = {
        {"", 1, "ReWire not installed", false},
        {"old", 1, "ReWire shared component update required", false},
        {"missing", 1, "ReWire shared component update required", false},
        {"full", 7, "", false},
        {"full", 5, "Unable to open ReWire subsystem, error: 5", true},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " " + std::to_string(c.openResult));
        TestLibrary library(c.variant);
        // The "" variant loads nothing, so there is no trw_setResults to reach and the script call
        // has to be skipped.
        if (*c.variant != '\0') library.setResults(c.openResult);
        // Installed before init(), which is where the box for code 5 comes up.
        ShownMessages messages;
        LogCapture log;
        ReWireManager::instance()->init();
        EXPECT_FALSE(ReWireManager::instance()->isMixerOpen());
        // A failed start must also drop the entry points, or a later call could go through a
        // pointer into a library that was refused.
        EXPECT_EQ(ReWireManager::library().open, nullptr) << "nothing stays bound";
        const auto errors = log.texts("E:");
        if (*c.error != '\0') {
            EXPECT_TRUE(has(errors, c.error));
        } else {
            // Code 7 ends the start silently, with neither an error line nor a box, yet the mixer
            // still counts as not open.
            EXPECT_TRUE(errors.empty());
        }
        EXPECT_EQ(messages.shown.size(), c.shown ? 1u : 0u);
    }
}

TEST(ReWireManagerTest, EnumeratesDevicesAndLeavesItsOwnUnlisted) {
    TestLibrary library;
    library.addDevice("Synth", 2, 8);
    library.addDevice("Quorel Dorvel Device", 4, 64);
    // The script library passes 999 on unchanged but cuts the name to fit its field. The record
    // therefore tests the manager's own limit on channels, 256, and a name of 31 characters.
    library.addDevice(std::string(40, 'L').c_str(), 999, 1 << 30);  // a record beyond what fits
    ReWireManager* manager = ReWireManager::instance();
    manager->init();
    ASSERT_TRUE(manager->isMixerOpen());
    // The numbers are code version, size of the open record, size of the audio info, sample rate
    // and block size, in the order RWM2OpenImp logs them. A change in the layout of either record
    // shows up here.
    EXPECT_NE(library.calls().find("open 3000000 16 12 44100 256\n"), std::string::npos) << library.calls();
    // The unlisted device still counts, so an index in the manager's list stays the library's own
    // index.
    ASSERT_EQ(manager->getDeviceCount(), 3u);
    ASSERT_EQ(manager->getEntries().size(), 3u);
    EXPECT_EQ(manager->getEntries()[0]->name, "Synth");
    EXPECT_TRUE(manager->getEntries()[0]->listed);
    EXPECT_FALSE(manager->getEntries()[1]->listed);
    EXPECT_EQ(manager->getEntries()[2]->name, std::string(31, 'L'));
    EXPECT_EQ(manager->getChannelCount(2), 256) << "held to the channel names the record holds";
    EXPECT_EQ(manager->getChannelCount(0), 2);
    EXPECT_TRUE(manager->isSlotAvailable(0));
    EXPECT_FALSE(manager->isSlotAvailable(1));

    installReWireServices();
    std::vector<ReWireDeviceEntry> offered;
    // The hook offers all three devices as well. The manager's own one is marked unusable instead
    // of being left out, which keeps positions equal to device indices.
    factoryHooks().listReWireDevices(offered);
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_TRUE(offered[0].usable);
    EXPECT_FALSE(offered[1].usable);

    manager->setAudioInfo(48000, 128);
    EXPECT_NE(library.calls().find("setAudioInfo 48000 128\n"), std::string::npos);
    EXPECT_EQ(manager->getBlockSize(), 128u);

    LogCapture log;
    // The script still answers 1 to an open call, so the 6 in the message is the manager's own
    // code for being bound already.
    manager->init();  // bound already
    EXPECT_TRUE(has(log.texts("E:"), "Unable to open ReWire subsystem, error: 6"));
}

TEST(ReWireManagerTest, AFailedEnumerationClosesTheMixerAgain) {
    TestLibrary library;
    library.addDevice("Synth", 2, 8);
    // The count call succeeds and the info call returns 3, so the failure comes after the mixer
    // was opened. That is why a "close" must follow.
    library.setEnumerationResults(1, 3);
    LogCapture log;
    ReWireManager::instance()->init();
    EXPECT_FALSE(ReWireManager::instance()->isMixerOpen());
    EXPECT_TRUE(ReWireManager::instance()->getEntries().empty());
    const auto lines = log.texts();
    EXPECT_TRUE(has(lines, "Failed to get information about ReWire device!"));
    EXPECT_TRUE(has(lines, "ReWireManager MixerStartup failed!"));
    EXPECT_NE(library.calls().find("close\n"), std::string::npos);
}

TEST(ReWireManagerTest, TheTickCallsTheIdleEntryOnlyWhereTheLibraryHasOne) {
    for (const char* variant : {"full", "noidle"}) {
        SCOPED_TRACE(variant);
        TestLibrary library(variant);
        library.addDevice("Synth", 2, 8);
        // Fetched anew in each round, because the TestLibrary constructor and destructor both
        // destroy the manager.
        ReWireManager* manager = ReWireManager::instance();
        manager->init();
        ASSERT_TRUE(manager->isMixerOpen());
        // Drops the lines from start-up, so that the log can be compared as a whole with "idle\n".
        library.clearCalls();
        manager->onGuiIdle(66.0);
        EXPECT_EQ(library.calls(), std::string(variant) == "full" ? "idle\n" : "");
    }
    TestLibrary library;
    library.addDevice("Synth", 2, 8);
    ReWireManager::instance()->init();
    // Set after init(), so that the start succeeds and only the idle call returns 4. The other
    // three results stay at 1.
    library.setResults(1, 1, 1, 4);
    LogCapture log;
    ReWireManager::instance()->onGuiIdle(66.0);
    EXPECT_TRUE(has(log.texts("E:"), "RWMIdle:4"));
}

TEST(ReWireManagerTest, ADeviceLeftOpenIsKeptAliveWithAStoppedDrive) {
    TestLibrary library;
    library.addDevice("Synth", 2, 8);
    ReWireManager* manager = ReWireManager::instance();
    manager->init();
    // Handle 1 is what the library gives for device index 0. No openDevice call is needed here,
    // because the scripted drive call only checks that the handle belongs to a device.
    manager->releaseModule(0, 1);  // as a deleted module leaves it: open, handle 1
    manager->onGuiIdle(66.0);
    // One tick gives exactly one drive for the open device.
    ASSERT_EQ(library.drives(0), 1);
    const ReWireDriveIn& in = library.lastIn(0);
    EXPECT_EQ(in.frames, 256);
    EXPECT_EQ(in.tempo, 120000);
    EXPECT_EQ(in.numerator, 4);
    EXPECT_EQ(in.denominator, 4);
    EXPECT_EQ(in.transport, 0);
    EXPECT_EQ(in.eventCount, 0);
    EXPECT_EQ(in.eventCapacity, 2);
    // A copy: the packed record's pointers are not aligned for the reference EXPECT_EQ takes.
    const float* firstBuffer = in.buffers[0];
    // With a null buffer the library renders nothing into the channel, so a keep-alive drive needs
    // no audio memory.
    EXPECT_EQ(firstBuffer, nullptr);

    ReWireManager::destroy();
    // Searched as one string, so the device must be closed directly before the mixer. The log is
    // still readable after destroy() because the fixture holds its own handle on the library.
    EXPECT_NE(library.calls().find("closeDevice 1\nclose\n"), std::string::npos) << library.calls();
}

TEST(ReWireManagerTest, ClosingWaitsForAConnectedPanelOnlyWhileSomeoneCanBeAsked) {
    {
        // The inner scope ends this library before the next one is built, since both set the same
        // folder and script the same state.
        TestLibrary library;
        library.addDevice("Synth", 2, 8);
        ReWireManager::instance()->init();
        library.setPanelConnected(true);  // never lets go
        LogCapture log;
        ReWireManager::destroy();         // no message presenter: a headless host exits
        const auto errors = log.texts("E:");
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& line) {
            return line.find("did not let go of the mixer") != std::string::npos;
        }));
        // The mixer is closed even though the panel never let go, so a host without anybody to ask
        // can still exit.
        EXPECT_NE(library.calls().find("close\n"), std::string::npos);
    }
    TestLibrary library;
    library.addDevice("Synth", 2, 8);
    ReWireManager::instance()->init();
    // The library refuses seven times and agrees at the eighth question, which is long enough for
    // the manager to show its message.
    library.setPanelConnected(true, 8);  // lets go at the eighth question
    ShownMessages messages;
    ReWireManager::destroy();
    // Comparing the whole list pins the number of boxes too: one, however often the library is
    // asked afterwards.
    EXPECT_EQ(messages.shown,
              (std::vector<std::string>{"Dorvel cannot shutdown. Please quit any connected applications."}));
    EXPECT_GE(library.closeOKAsked(), 8);
}

}  // namespace
}  // namespace quorel::test::rewire
