// What the host sets and what playback moves are no edits of the patch: a real build tells the host
// nothing of them (no audioMasterUpdateDisplay, which hosts take for a changed project), in the
// host's process and bridged (ctest's Bridged.* run). The host's GUI thread idles every 20 ms while
// its audio thread plays paced blocks, as a live host runs; the edits that do reach the host are
// made in the editor (tests/gui/editor and the Ardour GUI test).

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "tests/testhost/BridgeChildren.h"
#include "tests/testhost/PluginBuilds.h"
#include "tests/testhost/TestLayouts.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;

constexpr int32_t frames = 512;
constexpr int32_t blocks = 70;  // about 0.8 s at 44.1 kHz
constexpr int32_t changeAt = 20;

// Host MIDI (the device's third pin) into a Note Number To Param whose value drives a Gain.
const char* const noteDrivenGainLayout =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
    "\t<DorvelGroup id=\"G_testhost\" displayName=\"Notes\">\n"
    "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
    "\t\t<Dorvel type=\"com.quorel.MIDINoteNumberToParam\" id=\"N_note\" displayName=\"Note\"/>\n"
    "\t\t<Dorvel type=\"com.quorel.Gain\" id=\"A_gain\" displayName=\"Gain\"/>\n"
    "\t\t<Link producerId=\"D_testhost\" producerChannel=\"2\" listenerId=\"N_note\" listenerChannel=\"0\"/>\n"
    "\t\t<Link producerId=\"D_testhost\" producerChannel=\"0\" listenerId=\"A_gain\" listenerChannel=\"0\"/>\n"
    "\t\t<Link producerId=\"A_gain\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
    "\t</DorvelGroup>\n"
    "\t<ParameterLink producerId=\"N_note\" producerParamId=\"1\" listenerId=\"A_gain\" listenerParamId=\"0\"/>\n"
    "</BoardLayout>\n";

enum class Thread { gui, audio };

struct NoticeCase {
    const char* name;
    const char* layout;
    Thread by;  // the thread that makes the change before block changeAt (and every block after, for audio)
    std::function<void(TestHost&, int32_t block)> change;
};

void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.name; }

const NoticeCase noticeCases[] = {
    {"a state the host gives", hostDrivenGainLayout, Thread::gui,
     [](TestHost& host, int32_t block) {
         std::string error;
         if (block == changeAt) {
             EXPECT_TRUE(host.setLayoutText(modulatedLayout, error)) << error;
         }
     }},
    {"host values from its GUI thread", hostDrivenGainLayout, Thread::gui,
     [](TestHost& host, int32_t block) {
         if (block >= changeAt) host.effect()->setParameter(host.effect(), 0, static_cast<float>(block % 10) / 10.0f);
     }},
    {"host values from its audio thread", hostDrivenGainLayout, Thread::audio,
     [](TestHost& host, int32_t block) {
         if (block >= changeAt) host.effect()->setParameter(host.effect(), 0, static_cast<float>(block % 10) / 10.0f);
     }},
    {"a Parameter Modulator on the idle side", modulatedLayout, Thread::audio, [](TestHost&, int32_t) {}},
    {"notes driving a Gain", noteDrivenGainLayout, Thread::audio,
     [](TestHost& host, int32_t block) {
         if (block >= changeAt) host.queueMidi({static_cast<uint8_t>(block % 2 ? 0x90 : 0x80), static_cast<uint8_t>(60 + block % 12), 100, 3});
     }},
};

class HostChangeNotice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(HostChangeNotice, WhatTheHostSetsAndPlaybackMovesIsNoEdit) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    const NoticeCase& c = GetParam();
    SCOPED_TRACE(bridgeForced() ? "bridged" : "in the host's process");
    TestHost host;
    std::string error;
    ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    host.resume(false);
    ASSERT_TRUE(host.setLayoutText(c.layout, error)) << error;

    ChannelBuffers<float> in, out;
    in.resize(host.effect()->numInputs, frames);
    out.resize(host.effect()->numOutputs, frames);
    std::atomic<int32_t> played{0};
    std::atomic<int32_t> guiChanges{0};
    std::thread audio([&] {
        auto due = std::chrono::steady_clock::now();
        for (int32_t b = 0; b < blocks; ++b) {
            if (c.by == Thread::audio) c.change(host, b);
            // The GUI thread's change before this block has been made.
            while (c.by == Thread::gui && guiChanges.load() <= b) std::this_thread::yield();
            host.processFloat(in.pointers(), out.pointers(), frames);
            played.store(b + 1);
            std::this_thread::sleep_until(due += std::chrono::microseconds(frames * 1000000LL / 44100));
        }
    });
    // The host's GUI thread: its idle every 20 ms, and its changes between the blocks.
    auto nextIdle = std::chrono::steady_clock::now();
    for (int32_t seen = 0; played.load() < blocks;) {
        if (c.by == Thread::gui && seen == played.load() && seen < blocks) {
            c.change(host, seen);
            guiChanges.store(++seen);
        }
        if (std::chrono::steady_clock::now() >= nextIdle) {
            ++host.tick;
            host.dispatch(effIdle);
            nextIdle += std::chrono::milliseconds(20);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    audio.join();
    // The idle side's work on what the blocks left, then a state taken as a host saves it.
    for (int32_t i = 0; i < 15; ++i) {
        ++host.tick;
        host.dispatch(effIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(host.getChunk().empty());
    host.dispatch(effIdle);
    EXPECT_EQ(host.updateDisplayCalls(), 0u) << "the host heard of an edit after " << c.name;
}

INSTANTIATE_TEST_SUITE_P(Changes, HostChangeNotice, ::testing::ValuesIn(noticeCases),
                         [](const ::testing::TestParamInfo<NoticeCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != 0; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

}  // namespace
