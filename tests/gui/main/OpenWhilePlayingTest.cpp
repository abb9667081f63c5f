// The editor's Open and New while the host plays: a thread of the host's processes the plug-in
// object back to back while the user clicks the tool strip's "Open" (a layout whose Gain plays
// on output 0) and "New", again and again. No block meets the patch being replaced, and once the
// open has returned the next blocks play the opened patch, not the one it replaced.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "tests/gui/main/MainWindowFixture.h"
#include "tests/support/HostedPluginObject.h"

namespace quorel::test {
namespace {

constexpr int32_t hostBlock = 256;
constexpr float input = 0.5f;

// The opened Gain's output once its fade-in is done: its amplitude is 1.
constexpr float opened = input;

class OpenWhilePlaying : private PluginDeviceTypes, public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (IsSkipped()) return;
        writeConfigInt(pref::pluginAutoProcess.name, 1);
        writeConfigInt("Application.neverAskAboutChanges", 1);
        instance = makeHostedInstance(hostBlock);
        writeFileText(files.file("before.dorvel"), gainOnOutputLayout(1));
        writeFileText(files.file("opened.dorvel"), gainOnOutputLayout(0));
        ASSERT_TRUE(instance->document->openDocument(files.file("before.dorvel"), nullptr));
        plugin = attachPluginObject(std::move(instance));
        ASSERT_TRUE(switchOn(*plugin, hostBlock));
        window = DorvelMainWindow::open(frame->panel(), plugin->getInstance(), -1);
        for (int i = 0; i < 50 && window->getCanvas()->isFirstPaint(); ++i) pump(20);
        window->fileChooser = [this](const DorvelMainWindow::FileDialogRequest&, std::string& path) {
            path = files.file("opened.dorvel");
            return true;
        };
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        closePluginObject(plugin);
    }

    std::unique_ptr<DorvelVSTPlugin> plugin;
};

// The last block the host heard in full: each output's lowest and highest sample.
struct LastBlock {
    std::atomic<int64_t> count{0};
    std::atomic<float> low[2]{0.0f, 0.0f};
    std::atomic<float> high[2]{0.0f, 0.0f};
    std::atomic<bool> finite{true};
};

TEST_F(OpenWhilePlaying, OpenAndNewReplaceThePatchUnderThePlayingHost) {
    LastBlock last;
    std::atomic<bool> hosting{true};
    std::thread audio([&] {
        float storage[4][hostBlock];
        float* ins[2] = {storage[0], storage[1]};
        float* outs[2] = {storage[2], storage[3]};
        while (hosting.load()) {
            for (float* in : ins) std::fill(in, in + hostBlock, input);
            plugin->processReplacing(ins, outs, hostBlock);
            for (int c = 0; c < 2; ++c) {
                const auto [low, high] = std::minmax_element(outs[c], outs[c] + hostBlock);
                if (!std::isfinite(*low) || !std::isfinite(*high)) last.finite.store(false);
                last.low[c].store(*low);
                last.high[c].store(*high);
            }
            last.count.fetch_add(1);
            std::this_thread::yield();
        }
    });
    // Two blocks after the one under way: the first plays the opened Gain's fade-in.
    const auto afterTwoBlocks = [&] {
        const int64_t from = last.count.load();
        while (last.count.load() < from + 3) pump(1);
    };
    for (int round = 0; round < 6 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pointerClick(window->FindWindow(DorvelMainWindow::idOpen));
        afterTwoBlocks();
        EXPECT_EQ(plugin->getInstance()->document->getFilePath(), files.file("opened.dorvel"));
        EXPECT_NEAR(last.low[0].load(), opened, 1e-4f);
        EXPECT_NEAR(last.high[0].load(), opened, 1e-4f);
        EXPECT_EQ(last.high[1].load(), 0.0f) << "the patch the open replaced still plays";

        pointerClick(window->FindWindow(DorvelMainWindow::idNew));
        afterTwoBlocks();
        EXPECT_EQ(plugin->getInstance()->document->getFilePath(), "Untitled");
        EXPECT_GT(std::fabs(last.high[0].load() - opened), 1e-3f) << "the opened patch still plays after New";
    }
    hosting.store(false);
    audio.join();
    EXPECT_TRUE(last.finite.load());
}

}  // namespace
}  // namespace quorel::test
