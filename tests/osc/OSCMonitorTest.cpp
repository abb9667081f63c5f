// The OSC message monitor without a window toolkit: lines from real producer threads reach every
// window on the tick, list by list (not processed, incoming, outgoing); nothing is queued while
// monitoring is off; without ticks each list stays bounded (the older half goes) and the next
// flush says how many
// lines were dropped; one line's length is bounded too.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "osc/OSCMonitor.h"

namespace quorel {
namespace {

struct Batch {
    OSCMonitorWindow::Area area;
    std::string text;
    size_t count;
};

class RecordingWindow : public OSCMonitorWindow {
public:
    void appendLines(Area area, const std::string& text, size_t count) override { batches.push_back({area, text, count}); }
    void showMonitoring(bool on) override { shown = on; }
    std::vector<Batch> batches;
    bool shown = false;
};

class OSCMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        OSCMonitor::destroy();
        monitor = OSCMonitor::instance();
        monitor->addWindow(&first);
        monitor->addWindow(&second);
    }
    void TearDown() override { OSCMonitor::destroy(); }

    OSCMonitor* monitor = nullptr;
    RecordingWindow first, second;
};

TEST_F(OSCMonitorTest, ProducerThreadsLinesReachEveryWindowListByList) {
    monitor->addIncoming("before the switch");
    EXPECT_EQ(OSCMonitor::ifMonitoring(), nullptr) << "the producers make no line while it is off";
    monitor->setEnabled(true);
    EXPECT_TRUE(first.shown && second.shown);
    ASSERT_EQ(OSCMonitor::ifMonitoring(), monitor);

    // The server's receive thread and a sending thread, at the same time.
    std::thread server([&] {
        for (int i = 0; i < 200; ++i) {
            monitor->addIncoming("127.0.0.1 : /Gain_1/Gain " + std::to_string(i));
            if (i % 50 == 0) monitor->addNotProcessed("127.0.0.1 : /nowhere " + std::to_string(i));
        }
    });
    std::thread client([&] {
        for (int i = 0; i < 100; ++i) monitor->addOutgoing("Mixer : /Synth/Cutoff " + std::to_string(i));
    });
    server.join();
    client.join();
    monitor->onGuiIdle(20);

    for (RecordingWindow* window : {&first, &second}) {
        ASSERT_EQ(window->batches.size(), 3u);
        EXPECT_EQ(window->batches[0].area, OSCMonitorWindow::notProcessedArea);
        EXPECT_EQ(window->batches[1].area, OSCMonitorWindow::incomingArea);
        EXPECT_EQ(window->batches[2].area, OSCMonitorWindow::outgoingArea);
        EXPECT_EQ(window->batches[0].count, 4u);
        EXPECT_EQ(window->batches[1].count, 200u);
        EXPECT_EQ(window->batches[2].count, 100u);
        EXPECT_EQ(window->batches[0].text.rfind("127.0.0.1 : /nowhere 0\n", 0), 0u);
        EXPECT_EQ(window->batches[1].text.find("before the switch"), std::string::npos);
        EXPECT_NE(window->batches[1].text.find("/Gain_1/Gain 199\n"), std::string::npos) << "in order, each with its line end";
    }

    // An empty tick hands nothing; switched off, lines are neither queued nor flushed.
    monitor->onGuiIdle(20);
    EXPECT_EQ(first.batches.size(), 3u);
    monitor->setEnabled(false);
    monitor->addIncoming("while off");
    monitor->setEnabled(true);
    monitor->onGuiIdle(20);
    EXPECT_EQ(first.batches.size(), 3u);
}

TEST_F(OSCMonitorTest, WithoutTicksTheListsStayBoundedAndSayWhatWasDropped) {
    monitor->setEnabled(true);
    const size_t sent = OSCMonitor::maxLines + 250;
    std::thread server([&] {
        for (size_t i = 0; i < sent; ++i) monitor->addIncoming("line " + std::to_string(i));
    });
    server.join();
    monitor->addIncoming(std::string(100000, 'b'));  // a huge blob argument

    const std::vector<std::string> lines = monitor->takeIncoming();
    // The older half went when the list was full: 500 dropped, 750 lines and the blob kept.
    ASSERT_EQ(lines.size(), 1 + 750 + 1u);
    EXPECT_EQ(lines.front(), "... 500 older messages were dropped");
    EXPECT_EQ(lines[1], "line 500");
    EXPECT_EQ(lines[750], "line 1249");
    EXPECT_EQ(lines.back().size(), OSCMonitor::maxLineLength + 4);
    EXPECT_EQ(lines.back().substr(OSCMonitor::maxLineLength), " ...");
    // The count starts again after it was reported.
    monitor->addIncoming("next");
    EXPECT_EQ(monitor->takeIncoming(), std::vector<std::string>{"next"});
}

}  // namespace
}  // namespace quorel
