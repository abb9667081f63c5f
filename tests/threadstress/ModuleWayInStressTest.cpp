// Modules coming into a patch while the host plays, and module windows coming and going while
// other threads move what they show. The host's audio thread runs the plug-in device's block
// (its clock ticks the modulators and the other clock listeners) while the instance's thread
// deletes modules and groups them, each undone and redone; and, in a second session, opens and
// closes module windows while an OSC peer moves their parameters at 1 kHz, directly and along a
// link. Built with ThreadSanitizer (scripts/tsan.sh) every access two threads share without
// order is reported: a module ticked while its parameters are still being collected, a window
// marked while it is built or deleted.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/OSCClientInterface.h"
#include "core/OSCServerInterface.h"
#include "osc/OSCClient.h"
#include "osc/OSCServer.h"
#include "tests/support/MarkingWindow.h"
#include "tests/support/OSCTestSupport.h"
#include "tests/support/PluginDevicePatch.h"

namespace quorel::test {
namespace {

constexpr int32_t hostBlock = 512;

constexpr std::chrono::milliseconds suiteLength{3000};  // DORVEL_SESSION_SECONDS: longer

// The host's input into two Parameter Modulators, an Audio Stats and the Gain the host hears;
// a Trigger at the start of each block; the modulators linked on to Gains and to each other.
std::string clockListenersLayout() {
    std::string members = layoutModuleLine("PluginDuplex_0", "D_plugin", "Dorvel Plugin");
    members += layoutModuleLine("com.quorel.ParameterModulator", "M_mod", "Mod");
    members += layoutModuleLine("com.quorel.ParameterModulatorRelative", "R_rel", "Rel");
    members += layoutModuleLine("com.quorel.AudioStats", "S_stats", "Stats");
    members += layoutModuleLine("com.quorel.Trigger", "T_trig", "Trig");
    for (const char* gain : {"A", "B"})
        members += layoutModuleLine("com.quorel.Gain", std::string("g_") + gain, std::string("Gain") + gain);
    members += layoutCableLine("D_plugin", 0, "M_mod", 0) + layoutCableLine("D_plugin", 1, "R_rel", 0) +
               layoutCableLine("D_plugin", 0, "S_stats", 0) + layoutCableLine("D_plugin", 0, "g_A", 0) +
               layoutCableLine("g_A", 0, "D_plugin", 0);
    return layoutText(members, layoutParameterLinkLine("M_mod", 0, "g_A", 0) +
                                   layoutParameterLinkLine("M_mod", 0, "R_rel", 0) +
                                   layoutParameterLinkLine("R_rel", 0, "g_B", 0) +
                                   layoutParameterLinkLine("D_plugin", 2, "M_mod", 0));
}

// Two Gains, the first linked on to the second, and the device.
std::string windowsLayout() {
    return layoutText(layoutModuleLine("PluginDuplex_0", "D_plugin", "Dorvel Plugin") +
                          layoutModuleLine("com.quorel.Gain", "g_A", "GainA") +
                          layoutModuleLine("com.quorel.Gain", "g_B", "GainB") + layoutCableLine("D_plugin", 0, "g_A", 0) +
                          layoutCableLine("g_A", 0, "D_plugin", 0),
                      layoutParameterLinkLine("g_A", 0, "g_B", 0));
}

class ModuleWayInStress : public PluginDevicePatch {
protected:
    void TearDown() override {
        stopAudio();
        PluginDevicePatch::TearDown();
        setOSCServerProvider(nullptr);
        setOSCClientProvider(nullptr);
        OSCServer::destroy();
        OSCClient::destroy();
    }

    // The host's audio thread: paced blocks of the device's callback, four times the audio's pace.
    void startAudio() {
        ASSERT_TRUE(DeviceManager::instance()->setPlaying(instance.get(), true));
        PluginDevice* played = device();
        audio = std::thread([this, played] {
            HostBuffers<float> in(2, hostBlock), out(2, hostBlock);
            std::vector<HostMidiEvent> midiIn, midiOut;
            TransportInfo transport;
            const auto due = std::chrono::steady_clock::now();
            for (int64_t b = 0; !done.load(std::memory_order_acquire); ++b) {
                std::this_thread::sleep_until(due + std::chrono::microseconds(b * hostBlock * 1000000LL / 44100 / 4));
                for (int32_t i = 0; i < hostBlock; ++i) {
                    in.data[0][size_t(i)] = static_cast<float>(0.5 + 0.5 * std::sin(0.001 * double(b * hostBlock + i)));
                    in.data[1][size_t(i)] = ((b / 3) % 2) == 0 ? 0.25f : 0.75f;
                }
                midiOut.clear();
                played->duplexCallback(in.get(), out.get(), hostBlock, midiIn, midiOut, transport);
                for (const auto& channel : out.data)
                    for (float sample : channel)
                        if (!std::isfinite(sample)) nonFinite.fetch_add(1, std::memory_order_relaxed);
                blocks.fetch_add(1, std::memory_order_release);
            }
        });
    }
    void stopAudio() {
        done.store(true, std::memory_order_release);
        if (audio.joinable()) audio.join();
    }
    void idle() { instance->OnIdle(); }

    std::thread audio;
    std::atomic<bool> done{false};
    std::atomic<int64_t> blocks{0};
    std::atomic<int64_t> nonFinite{0};
};

TEST_F(ModuleWayInStress, UndoAndRedoOfDeletesAndGroupsOfClockListenersWhileTheHostPlays) {
    open(clockListenersLayout(), false);
    startAudio();
    const auto end = std::chrono::steady_clock::now() + sessionLength(suiteLength);
    int rounds = 0;
    do {
        // Delete of one modulator, undone: it comes back into the playing patch.
        for (const std::vector<std::string>& names : {std::vector<std::string>{"Mod"}, {"Rel", "Stats", "Trig"}}) {
            const std::string text = takeOutNamed(root(), names);
            idle();
            ASSERT_TRUE(bringBack(root(), text)) << "the delete of " << names.front() << " was not undone";
            idle();
        }
        // Group Selection, its undo (the group out, its modules back) and its redo.
        const std::vector<std::string> grouped = {"Mod", "Rel", "Trig"};
        for (int redo = 0; redo < 2; ++redo) {
            auto* group = new DorvelGroup(&root());
            group->init(instance.get(), root().getDSPInfo());
            group->setName("Grouped");
            admitToAudioThread(*group);
            root().addDorvel(group);
            registerModule(group);
            const std::string text = takeOutNamed(root(), grouped);
            ASSERT_TRUE(bringBack(*group, text));
            idle();
            takeOutNamed(root(), {"Grouped"});
            ASSERT_TRUE(bringBack(root(), text)) << "the grouping was not undone";
            idle();
        }
        ++rounds;
    } while (std::chrono::steady_clock::now() < end);
    stopAudio();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(nonFinite.load(), 0) << "the host's output turned non-finite";
    for (const char* name : {"Mod", "Rel", "Stats", "Trig"}) EXPECT_NE(named(name), nullptr) << name;
    std::cout << "[ way in   ] " << rounds << " rounds of edits, " << blocks.load() << " host blocks\n";
}

TEST_F(ModuleWayInStress, ModuleWindowsOpenedAndClosedWhileOSCMovesTheirParameters) {
    installMarkingWindows();
    writeConfigInt("OSC.serverPortPlugin", 0);  // the kernel picks a free port
    installOSCServices();
    OSCServer::instance()->start();
    ASSERT_TRUE(OSCServer::instance()->hasReceiveThread());
    open(windowsLayout(), false);
    Dorvel* shown[] = {named("GainA"), named("GainB")};
    ASSERT_NE(shown[0], nullptr);
    ASSERT_NE(shown[1], nullptr);
    OSCServer* server = OSCServer::instance();
    std::string address;
    for (const std::string& leaf : server->getMethodNames(shown[0]->getUID()))
        if (leaf == "Amplitude") address = server->getAddress(shown[0]->getUID(), leaf);
    ASSERT_FALSE(address.empty()) << "no OSC address for the Gain's amplitude";
    const uint16_t port = server->getPort();
    startAudio();

    std::atomic<int64_t> sent{0};
    std::thread peer([&] {
        LoopbackSender sender(port);
        auto due = std::chrono::steady_clock::now();
        for (int64_t k = 0; !done.load(std::memory_order_acquire); ++k) {
            std::this_thread::sleep_until(due += std::chrono::microseconds(1000));
            sender.sendFloat(address, static_cast<float>(k % 50) / 50.0f);
            sent.fetch_add(1, std::memory_order_relaxed);
        }
    });

    // The instance's thread: windows opened, ticked and closed, over and over.
    const auto end = std::chrono::steady_clock::now() + sessionLength(suiteLength);
    int openings = 0;
    do {
        for (Dorvel* module : shown) module->openUI(nullptr);
        for (int tick = 0; tick < 3; ++tick) {
            idle();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        for (Dorvel* module : shown) module->closeUI();
        ++openings;
    } while (std::chrono::steady_clock::now() < end);
    stopAudio();
    peer.join();
    EXPECT_GT(sent.load(), 0);
    EXPECT_GT(blocks.load(), 0);
    std::cout << "[ windows  ] " << openings << " openings, " << sent.load() << " OSC values\n";
}

}  // namespace
}  // namespace quorel::test
