// The plug-in in a process of its own behind a stand-in, as a GTK 2 or GTK 4 host gets it: the
// real builds through the test host with the bridge forced (DORVEL_BRIDGE=1, which ctest's
// "Bridged." tests set for this whole process). The child's faults: killed, crashed or stopped
// mid-render, the host lives, its calls return in time, the child is reaped and another starts
// with the state (three times a minute), the log says so in order; after effClose nothing of the
// child is left. The editor's place in a host's window, and DORVEL_BRIDGE's values.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Preferences.h"
#include "platform/bridge/EditorPlace.h"
#include "tests/support/FileText.h"
#include "tests/support/OSCTestSupport.h"
#include "tests/testhost/BridgeChildren.h"
#include "tests/testhost/HostDisplay.h"
#include "tests/testhost/PluginBuilds.h"
#include "tests/testhost/TestLayouts.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;

// This process's descriptors of the bridge's shared memory.
int bridgeMemoryDescriptors() {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        const std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
        if (target.find("memfd:dorvel-bridge") != std::string::npos) ++count;
    }
    return count;
}

// Ended: gone, or a zombie its new parent has not reaped yet.
bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 || processState(pid) == 'Z' || processState(pid) == 0; }

template <typename Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        DORVEL_REQUIRE_BRIDGE();
        ASSERT_NO_FATAL_FAILURE(loadBridgedEffect(host, child));
    }

    // Blocks of the pass-through patch; the longest call in milliseconds.
    double play(int32_t blocks, ChannelBuffers<float>& in, ChannelBuffers<float>& out) {
        double longest = 0.0;
        for (int32_t b = 0; b < blocks; ++b) {
            for (int32_t i = 0; i < host.maxBlockSize; ++i) in.channel(0)[i] = in.channel(1)[i] = 0.25f;
            out.clear();
            const auto started = std::chrono::steady_clock::now();
            host.processFloat(in.pointers(), out.pointers(), host.maxBlockSize);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
            longest = std::max(longest, took.count());
        }
        return longest;
    }

    // The pass-through patch at a live process level in blocks of `frames`, and buffers for them.
    void startLive(int32_t frames, ChannelBuffers<float>& in, ChannelBuffers<float>& out) {
        host.maxBlockSize = frames;
        host.processLevel = kVstProcessLevelRealtime;
        host.resume(false);
        std::string error;
        ASSERT_TRUE(host.setLayoutText(TestHost::passThroughLayout(2), error)) << error;
        in.resize(2, frames);
        out.resize(2, frames);
    }

    double blockMilliseconds() const { return 1000.0 * host.maxBlockSize / host.sampleRate; }

    TestHost host;
    pid_t child = -1;
};

TEST_F(Bridge, RunsTheBuildInAProcessOfItsOwnAndSaysWhy) {
    EXPECT_NE(child, ::getpid());
    const std::string log = pluginLogText();
    EXPECT_NE(log.find("Bridge: Dorvel VST runs in a process of its own"), std::string::npos) << log;
    EXPECT_NE(log.find("DORVEL_BRIDGE=1 is set"), std::string::npos);
}

// A host that resumes the plug-in a while after loading it (a session that loads many): the
// child has kept the plug-in's state meanwhile, which starts the plug-in outside any host call,
// and the patch still follows the host's transport. A Sync Extractor's BPM goes to output 0.
TEST_F(Bridge, APluginTheHostResumesLateFollowsTheHostsTransport) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the child first keeps it within 100 ms
    // At the block size the child's early start took (Ardour's): the resume keeps that start.
    const int32_t frames = 1024;
    host.maxBlockSize = frames;
    host.resume(false);
    std::string error;
    ASSERT_TRUE(host.setLayoutText("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
                                   "\t<DorvelGroup id=\"G_testhost\" displayName=\"Sync\">\n"
                                   "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
                                   "\t\t<Dorvel type=\"com.quorel.SyncExtractor\" id=\"D_extract\" displayName=\"X\"/>\n"
                                   "\t\t<Link producerId=\"D_extract\" producerChannel=\"1\" listenerId=\"D_testhost\" "
                                   "listenerChannel=\"0\"/>\n"
                                   "\t</DorvelGroup>\n"
                                   "\t<SyncLink source=\"D_testhost\" destination=\"D_extract\"/>\n"
                                   "</BoardLayout>\n",
                                   error))
        << error;
    host.transport.playing = true;
    host.transport.tempo = 90.0;
    ChannelBuffers<float> in, out;
    in.resize(2, frames);
    out.resize(2, frames);
    for (int block = 0; block < 4; ++block) host.processFloat(in.pointers(), out.pointers(), frames);
    EXPECT_FLOAT_EQ(out.channel(0)[100], 90.0f) << pluginLogText();
}

TEST_F(Bridge, ChunksRoundTripTheSameBytes) {
    host.resume(false);
    std::string error;
    ASSERT_TRUE(host.setLayoutText(TestHost::passThroughLayout(2), error)) << error;
    const std::vector<uint8_t> saved = host.getChunk();
    ASSERT_FALSE(saved.empty());

    TestHost second;
    ASSERT_TRUE(second.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    second.resume(false);
    ASSERT_TRUE(second.setChunk(saved));
    EXPECT_EQ(second.getChunk(), saved);
    EXPECT_EQ(host.getChunk(), saved);
}

// The child keeps the plug-in's state every half second for a successor; that writes nothing in
// the log (a host's save does).
TEST_F(Bridge, KeepsTheStateForASuccessorWithoutALogLine) {
    host.resume(false);
    std::string error;
    ASSERT_TRUE(host.setLayoutText(TestHost::passThroughLayout(2), error)) << error;
    const size_t before = pluginLogText().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_EQ(pluginLogText().find("saveDocumentChunk", before), std::string::npos) << pluginLogText().substr(before);
    host.getChunk();
    EXPECT_NE(pluginLogText().find("saveDocumentChunk", before), std::string::npos) << "the host's save is logged";
}

TEST_F(Bridge, LeavesNothingBehindAfterEffClose) {
    EXPECT_GT(bridgeMemoryDescriptors(), 0);
    host.unload();
    EXPECT_TRUE(bridgeChildren().empty()) << "the child is still there (or a zombie)";
    EXPECT_EQ(::kill(child, 0), -1) << "process " << child << " still exists";
    EXPECT_EQ(bridgeMemoryDescriptors(), 0);
}

// The child ended or stopped mid-render, in a host that only processes (no idle calls, no GLib
// loop): the host's calls return within two block periods with silence, the ended child is
// reaped at once, a new one starts with the state and the audio is back within a second of it;
// the log says what happened, in order; effClose leaves nothing.
struct FaultCase {
    const char* name;
    int signal;
    std::vector<const char*> logged;  // in this order, after the fault
};
void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

class BridgeFaults : public Bridge, public ::testing::WithParamInterface<FaultCase> {
protected:
    // One block in real time (the call, then a sleep for the rest of the period); whether the
    // patch passed its input.
    bool playPaced(ChannelBuffers<float>& in, ChannelBuffers<float>& out, double& longest) {
        const auto started = std::chrono::steady_clock::now();
        const double took = play(1, in, out);
        longest = std::max(longest, took);
        std::this_thread::sleep_until(started + std::chrono::microseconds(static_cast<int64_t>(blockMilliseconds() * 1000)));
        return out.channel(0)[100] == 0.25f;
    }
};

TEST_P(BridgeFaults, CostSilenceAndALogLineThenTheChildComesBackWithItsState) {
    const FaultCase& fault = GetParam();
    ChannelBuffers<float> in, out;
    ASSERT_NO_FATAL_FAILURE(startLive(4096, in, out));
    const std::vector<uint8_t> saved = host.getChunk();
    play(4, in, out);
    EXPECT_EQ(out.channel(0)[100], 0.25f) << "the patch passes its input before the fault";
    const size_t logBefore = pluginLogText().size();

    ASSERT_EQ(::kill(child, fault.signal), 0);
    if (fault.signal == SIGSTOP) {
        ASSERT_TRUE(waitFor([&] { return processState(child) == 'T'; })) << "not stopped";
    }
    double longest = 0.0;
    bool silent = false, back = false;
    pid_t next = -1;
    auto newChildAt = std::chrono::steady_clock::now();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!back && std::chrono::steady_clock::now() < deadline) {
        const bool passed = playPaced(in, out, longest);
        silent = silent || (!passed && out.channel(0)[100] == 0.0f);
        if (next < 0)
            for (pid_t pid : bridgeChildren())
                if (pid != child) next = pid, newChildAt = std::chrono::steady_clock::now();
        back = next > 0 && passed;
    }
    if (fault.signal == SIGSTOP) ::kill(child, SIGCONT);
    const std::chrono::duration<double> sinceNewChild = std::chrono::steady_clock::now() - newChildAt;
    EXPECT_TRUE(silent) << "no silence while the child did not answer";
    ASSERT_GT(next, 0) << "no new child\n" << pluginLogText().substr(logBefore);
    ASSERT_TRUE(back) << "no audio from the new child\n" << pluginLogText().substr(logBefore);
    EXPECT_LT(sinceNewChild.count(), 1.0) << "the audio came back late";
    // Two block periods, and room for a loaded machine's scheduling.
    EXPECT_LT(longest, 2 * blockMilliseconds() + 150.0);
    EXPECT_EQ(processState(child), 0) << "the ended child is still there (" << processState(child) << ")";
    EXPECT_EQ(bridgeChildren(), std::vector<pid_t>{next});

    const std::string log = pluginLogText().substr(logBefore);
    size_t at = 0;
    for (const char* line : fault.logged) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "no \"" << line << "\" after the lines before it:\n" << log;
        at = found;
    }
    EXPECT_EQ(host.getChunk(), saved);
    host.unload();
    EXPECT_TRUE(bridgeChildren().empty());
    EXPECT_EQ(bridgeMemoryDescriptors(), 0);
}

#if defined(DORVEL_INSTRUMENTED_BUILD)
// The sanitizers' handler takes the child's SIGSEGV, reports it and exits.
constexpr const char* crashEnd = "ended (exit status 1)";
#else
constexpr const char* crashEnd = "ended (killed by signal 11";
#endif

INSTANTIATE_TEST_SUITE_P(
    BridgeSignals, BridgeFaults,
    ::testing::Values(FaultCase{"Killed", SIGKILL, {"ended (killed by signal 9", "started again (pid"}},
                      FaultCase{"Crashed", SIGSEGV, {crashEnd, "started again (pid"}},
                      // Stopped for longer than the hang limit (5 s): ended and replaced.
                      FaultCase{"Stopped",
                                SIGSTOP,
                                {"did not answer a block of 4096 samples in time", "is taken for hung (it has not run for 5 s) and ended",
                                 "started again (pid"}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A restart in a host that idles (the next child made on its main thread, whose callbacks reach
// the host) moves no value: the host hears of none (audioMasterAutomate, which a host writing
// automation records as a point), neither of the value it set itself nor of what the state holds.
TEST_F(Bridge, ARestartTellsTheHostOfNoValue) {
    ChannelBuffers<float> in, out;
    ASSERT_NO_FATAL_FAILURE(startLive(512, in, out));
    std::string error;
    ASSERT_TRUE(host.setLayoutText(hostDrivenGainLayout, error)) << error;
    host.effect()->setParameter(host.effect(), 0, 0.5f);
    for (int32_t b = 0; b < 20; ++b) {
        play(1, in, out);
        host.dispatch(effIdle);
    }
    host.automation.clear();
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    pid_t next = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (next < 0 && std::chrono::steady_clock::now() < deadline) {
        play(1, in, out);
        host.dispatch(effIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (pid_t pid : bridgeChildren())
            if (pid != child) next = pid;
    }
    ASSERT_GT(next, 0) << "no new child";
    // The new child's first blocks and idle calls.
    for (int32_t b = 0; b < 40; ++b) {
        play(1, in, out);
        host.dispatch(effIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FLOAT_EQ(host.effect()->getParameter(host.effect(), 0), 0.5f);
    std::string calls;
    for (const AutomationRecord& record : host.automation)
        if (record.opcode == audioMasterAutomate)
            calls += " parameter " + std::to_string(record.index) + " to " + std::to_string(record.value) + ";";
    EXPECT_TRUE(calls.empty()) << "automated at the restart:" << calls;
}

// A child that ends again and again is started three times a minute, then left: silence, a log
// line, and the host's saves still keep the state.
TEST_F(Bridge, AChildThatKeepsEndingIsStartedThreeTimesAMinute) {
    host.resume(false);
    std::string error;
    ASSERT_TRUE(host.setLayoutText(TestHost::passThroughLayout(2), error)) << error;
    const std::vector<uint8_t> saved = host.getChunk();
    pid_t current = child;
    for (int restart = 1; restart <= 4; ++restart) {
        ASSERT_EQ(::kill(current, SIGKILL), 0);
        ASSERT_TRUE(waitFor([&] { return processState(current) == 0; }, std::chrono::milliseconds(2000)))
            << "end " << restart << " was not reaped";
        if (restart == 4) break;
        ASSERT_TRUE(waitFor([&] {
            const std::vector<pid_t> now = bridgeChildren();
            return now.size() == 1 && (current = now[0]) != 0;
        })) << "no child after end " << restart;
    }
    EXPECT_TRUE(waitFor([&] { return pluginLogText().find("ended 4 times within a minute: it is not started again") != std::string::npos; }))
        << pluginLogText();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(bridgeChildren().empty());
    ChannelBuffers<float> in, out;
    in.resize(2, host.maxBlockSize);
    out.resize(2, host.maxBlockSize);
    play(2, in, out);
    EXPECT_EQ(out.channel(0)[100], 0.0f);
    EXPECT_EQ(host.getChunk(), saved);
    // No child takes a state now: the host learns so from the answer, and the log, and its next
    // save still gets the state the plug-in had, not the one refused.
    EXPECT_FALSE(host.setChunk(saved));
    std::vector<uint8_t> other;
    ASSERT_TRUE(TestHost::wrapLayout(TestHost::passThroughLayout(1), other));
    EXPECT_FALSE(host.setChunk(other));
    EXPECT_EQ(host.getChunk(), saved) << "the refused state is handed out as the plug-in's";
    EXPECT_NE(pluginLogText().find("is not started again: the host's call (opcode 24) is not carried out"), std::string::npos);
}

// A child kept from running past a block's time costs that block, not the ones after it: the next
// block waits for the child to finish the late one and then gets its own answer (not the late
// block's), and the log says the child answers again.
TEST_F(Bridge, ALateBlockCostsOnlyItself) {
    ChannelBuffers<float> in, out;
    ASSERT_NO_FATAL_FAILURE(startLive(4096, in, out));
    play(4, in, out);
    ASSERT_EQ(out.channel(0)[100], 0.25f) << "the patch passes its input before the fault";

    ASSERT_EQ(::kill(child, SIGSTOP), 0);
    ASSERT_TRUE(waitFor([&] { return processState(child) == 'T'; })) << "not stopped";
    play(1, in, out);
    EXPECT_EQ(out.channel(0)[100], 0.0f) << "a block the child could not answer is silence";
    // The next block has its own input (the late block's answer would carry the earlier one); the
    // child runs again while the host waits in it.
    for (int32_t i = 0; i < host.maxBlockSize; ++i) in.channel(0)[i] = in.channel(1)[i] = 0.5f;
    out.clear();
    std::thread resume([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(child, SIGCONT);
    });
    host.processFloat(in.pointers(), out.pointers(), host.maxBlockSize);
    resume.join();
    const int32_t latency = host.latency();
    ASSERT_LT(latency, host.maxBlockSize);
    EXPECT_EQ(out.channel(0)[host.maxBlockSize - 1], 0.5f) << "the block after the late one is lost too (latency " << latency << ")";
    EXPECT_TRUE(waitFor([&] { return pluginLogText().find("Bridge: the plug-in's process answers again") != std::string::npos; }))
        << pluginLogText();
}

// A block that comes while the child is still late with the one before is given up on before it
// reaches the child: its audio is lost, as a late block's is, but the host's events in it go with
// the next block the child takes, as in the host's process no event of a late block is lost.
TEST_F(Bridge, TheEventsOfABlockGivenUpOnGoWithTheNextOne) {
    ChannelBuffers<float> in, out;
    ASSERT_NO_FATAL_FAILURE(startLive(4096, in, out));
    // Host MIDI, the device's third pin on each side, cabled back to the host.
    std::string layout = TestHost::passThroughLayout(2);
    layout.insert(layout.find("\t</DorvelGroup>"),
                  "\t\t<Link producerId=\"D_testhost\" producerChannel=\"2\" listenerId=\"D_testhost\" "
                  "listenerChannel=\"2\"/>\n");
    std::string error;
    ASSERT_TRUE(host.setLayoutText(layout, error)) << error;
    play(2, in, out);
    ASSERT_EQ(::kill(child, SIGSTOP), 0);
    ASSERT_TRUE(waitFor([&] { return processState(child) == 'T'; })) << "not stopped";
    play(1, in, out);
    host.queueMidi({0x90, 64, 99, 17});
    play(1, in, out);
    ASSERT_EQ(out.channel(0)[100], 0.0f) << "the child answered while stopped";
    ::kill(child, SIGCONT);
    // At the audio's pace, as a host plays on, until the child has caught up.
    for (int b = 0; b < 20 && host.midiFromPlugin.empty(); ++b) {
        play(1, in, out);
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(blockMilliseconds() * 1000)));
    }
    ASSERT_EQ(host.midiFromPlugin.size(), 1u) << "the note of the block given up on was lost";
    EXPECT_EQ(host.midiFromPlugin[0].status, 0x90);
    EXPECT_EQ(host.midiFromPlugin[0].data1, 64);
    EXPECT_EQ(host.midiFromPlugin[0].data2, 99);
}

// Blocks given up on, one late and one that came while the child was still late with it: the
// host's transport went on through both, and so does the plug-in's, so Sync To MIDI Clock sends
// no Continue and no Song Position Pointer in the steady play, and every clock once.
TEST_F(Bridge, BlocksGivenUpOnKeepTheClockSteady) {
    ChannelBuffers<float> in, out;
    ASSERT_NO_FATAL_FAILURE(startLive(512, in, out));
    const std::string layout =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
        "\t<DorvelGroup id=\"G_testhost\" displayName=\"Clock\">\n"
        "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
        "\t\t<Dorvel type=\"com.quorel.SyncToMIDI\" id=\"D_clock\" displayName=\"C\"/>\n"
        "\t\t<Link producerId=\"D_clock\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"2\"/>\n"
        "\t</DorvelGroup>\n"
        "\t<SyncLink source=\"D_testhost\" destination=\"D_clock\"/>\n"
        "</BoardLayout>\n";
    std::string error;
    ASSERT_TRUE(host.setLayoutText(layout, error)) << error;
    host.transport.playing = true;
    int64_t played = 0;
    auto paced = [&](int32_t blocks) {
        for (int32_t b = 0; b < blocks; ++b) {
            const auto started = std::chrono::steady_clock::now();
            play(1, in, out);
            played += host.maxBlockSize;
            std::this_thread::sleep_until(started + std::chrono::microseconds(static_cast<int64_t>(blockMilliseconds() * 1000)));
        }
    };
    paced(8);
    ASSERT_EQ(::kill(child, SIGSTOP), 0);
    ASSERT_TRUE(waitFor([&] { return processState(child) == 'T'; })) << "not stopped";
    paced(2);
    ::kill(child, SIGCONT);
    paced(40);
    ASSERT_FALSE(host.midiFromPlugin.empty());
    EXPECT_EQ(host.midiFromPlugin.front().status, 0xFA);
    size_t clocks = 0, others = 0;
    for (const HostMidi& m : host.midiFromPlugin) {
        clocks += m.status == 0xF8;
        others += m.status != 0xF8 && m.status != 0xFA;
        EXPECT_TRUE(m.status == 0xF8 || m.status == 0xFA) << "status " << static_cast<int>(m.status);
    }
    EXPECT_EQ(others, 0u);
    // 24 a quarter note at 120 beats a minute, the Start's own one included.
    const double quarters = static_cast<double>(played) / host.sampleRate * 2.0;
    EXPECT_NEAR(static_cast<double>(clocks), std::floor(quarters * 24.0) + 1.0, 1.0);
}

// A host that closes the plug-in right after a block its process could not answer: the process
// leaves the block before the plug-in goes, and ends by itself. Twice: the process may resume
// with the block or with the close first.
TEST_F(Bridge, AClosedPluginsProcessFinishesTheBlockItWasLateWithAndEndsByItself) {
    for (int round = 0; round < 2; ++round) {
        ChannelBuffers<float> in, out;
        ASSERT_NO_FATAL_FAILURE(startLive(4096, in, out));
        play(2, in, out);
        ASSERT_EQ(::kill(child, SIGSTOP), 0);
        ASSERT_TRUE(waitFor([&] { return processState(child) == 'T'; })) << "not stopped";
        play(1, in, out);
        std::thread resume([&, round] {
            std::this_thread::sleep_for(std::chrono::milliseconds(round == 0 ? 20 : 0));
            ::kill(child, SIGCONT);
        });
        const size_t before = pluginLogText().size();
        const auto started = std::chrono::steady_clock::now();
        host.unload();
        resume.join();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900)) << "the close waited";
        const std::string log = pluginLogText().substr(before);
        EXPECT_EQ(log.find("ended at close"), std::string::npos) << log;
        EXPECT_NE(log.find("closed, its process ended"), std::string::npos) << log;
        EXPECT_TRUE(bridgeChildren().empty());
        if (round == 0) {
            ASSERT_NO_FATAL_FAILURE(SetUp());
        }
    }
}

// A host that closes the plug-in while its process stays stopped: the close ends the process
// within a second, and says so, rather than wait for the hang limit.
TEST_F(Bridge, AClosedPluginsProcessThatStaysStoppedIsEndedWithinASecond) {
    host.resume(false);
    ASSERT_EQ(::kill(child, SIGSTOP), 0);
    ASSERT_TRUE(waitFor([&] { return processState(child) == 'T'; })) << "not stopped";
    const size_t before = pluginLogText().size();
    const auto started = std::chrono::steady_clock::now();
    host.unload();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000)) << "the close waited";
    EXPECT_TRUE(bridgeChildren().empty());
    EXPECT_NE(pluginLogText().find("ended at close (killed by signal 9", before), std::string::npos) << pluginLogText().substr(before);
}

// Until the host first asks for the editor, the plug-in's process has neither the build's GUI
// object nor any GTK loaded, as the build in the host's process does.
TEST_F(Bridge, ItsProcessLoadsNoToolkitBeforeTheEditorIsAskedFor) {
    ChannelBuffers<float> in, out;
    ASSERT_NO_FATAL_FAILURE(startLive(64, in, out));
    play(20, in, out);
    EXPECT_FALSE(host.getChunk().empty());
    const std::string maps = test::readFile("/proc/" + std::to_string(child) + "/maps");
    ASSERT_FALSE(maps.empty());
    EXPECT_EQ(maps.find("DorvelGUI"), std::string::npos);
    EXPECT_EQ(maps.find("libgtk-"), std::string::npos);
}

// A host whose audio thread runs at a real-time priority gives it to the child's audio threads,
// also when it plays on a new audio thread after one at the normal priority ended (a new thread
// may get the ended one's pthread_t).
TEST_F(Bridge, ItsAudioThreadTakesTheHostsRealTimePriority) {
    ChannelBuffers<float> in, out;
    ASSERT_NO_FATAL_FAILURE(startLive(64, in, out));
    // The child's threads at SCHED_FIFO 7, by name.
    const auto atTheHostsPriority = [&] {
        std::vector<std::string> names;
        for (const auto& [tid, name] : processThreads(child)) {
            sched_param got{};
            if (::sched_getscheduler(tid) == SCHED_FIFO && ::sched_getparam(tid, &got) == 0 && got.sched_priority == 7)
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> audioThreads{"dorvel-audio", "dorvel-standby"};
    std::thread first([&] { play(20, in, out); });
    first.join();
    int refused = 0;
    std::thread audio([&] {
        sched_param wanted{};
        wanted.sched_priority = 7;
        refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &wanted);
        // On a loaded machine the child may take a while to run its first block at the normal
        // priority: blocks come until it answers at the host's.
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
             refused == 0 && std::chrono::steady_clock::now() < until;) {
            play(1, in, out);
            if (out.channel(0)[10] == 0.25f && atTheHostsPriority() == audioThreads) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    audio.join();
    if (refused != 0) GTEST_SKIP() << "this system refuses a real-time priority: " << std::strerror(refused);
    EXPECT_EQ(out.channel(0)[10], 0.25f);
    EXPECT_EQ(atTheHostsPriority(), audioThreads) << "the child's two audio threads, and no other of its threads";
}

// The child's audio threads have a real-time host's priority before its first block wakes them:
// at the normal priority they could wait for their CPU for milliseconds on a loaded machine
// before taking it on themselves. Seen while the child is stopped, so that it cannot have.
TEST_F(Bridge, ItsAudioThreadsHaveTheHostsRealTimePriorityBeforeItsFirstBlock) {
    ChannelBuffers<float> in, out;
    ASSERT_NO_FATAL_FAILURE(startLive(64, in, out));
    const std::vector<std::string> audioThreads{"dorvel-audio", "dorvel-standby"};
    ASSERT_TRUE(waitFor([&] {
        size_t named = 0;
        for (const auto& [tid, name] : processThreads(child)) named += std::count(audioThreads.begin(), audioThreads.end(), name);
        return named == audioThreads.size();
    })) << "the child's audio threads did not start";
    // Their names are set as they start: the ids they leave for the stand-in come right after.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(::kill(child, SIGSTOP), 0);
    ASSERT_TRUE(waitFor([&] { return processState(child) == 'T'; })) << "not stopped";
    int refused = 0;
    std::thread audio([&] {
        sched_param wanted{};
        wanted.sched_priority = 7;
        refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &wanted);
        if (refused == 0) play(1, in, out);
    });
    audio.join();
    std::vector<std::string> atTheHostsPriority;
    for (const auto& [tid, name] : processThreads(child)) {
        sched_param got{};
        if (::sched_getscheduler(tid) == SCHED_FIFO && ::sched_getparam(tid, &got) == 0 && got.sched_priority == 7)
            atTheHostsPriority.push_back(name);
    }
    ::kill(child, SIGCONT);
    if (refused != 0) GTEST_SKIP() << "this system refuses a real-time priority: " << std::strerror(refused);
    std::sort(atTheHostsPriority.begin(), atTheHostsPriority.end());
    EXPECT_EQ(atTheHostsPriority, audioThreads) << "the child's two audio threads, and no other of its threads";
}

// The CPU time a process has used so far, in clock ticks (user and system, all its threads).
long cpuTicks(pid_t pid) {
    const std::string text = test::readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long ticks = 0;
    // Fields 14 and 15 (utime, stime) are the 12th and 13th after the name.
    for (int i = 1; i <= 13 && fields >> field; ++i)
        if (i >= 12) ticks += std::stol(field);
    return ticks;
}

// The child's audio thread watches for the next block while the host plays short blocks at the
// audio's pace; once the host stops, it sleeps: a plug-in the host does not play burns no CPU.
TEST_F(Bridge, ItsAudioThreadSleepsOnceTheHostStopsPlaying) {
    ChannelBuffers<float> in, out;
    ASSERT_NO_FATAL_FAILURE(startLive(64, in, out));
    const auto period = std::chrono::microseconds(static_cast<int64_t>(1e6 * host.maxBlockSize / host.sampleRate));
    auto due = std::chrono::steady_clock::now();
    for (int b = 0; b < 300; ++b) {
        due += period;
        std::this_thread::sleep_until(due);
        host.processFloat(in.pointers(), out.pointers(), host.maxBlockSize);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long before = cpuTicks(child);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long used = cpuTicks(child) - before;
    // A thread that kept watching would use the whole 1.5 s (150 ticks at 100 a second).
    EXPECT_LT(static_cast<double>(used) / static_cast<double>(::sysconf(_SC_CLK_TCK)), 0.15)
        << used << " ticks in 1.5 s without a block";
}

// The time a thread of a process has spent on a CPU so far, in nanoseconds (-1 when unknown).
int64_t onCpuNanos(pid_t pid, pid_t thread) {
    const std::string text = test::readFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/schedstat");
    return text.empty() ? -1 : std::stoll(text);
}

// After the first block of a live run the child's audio thread sleeps until shortly before the
// next block is due, as between any two blocks a host plays at the audio's pace. A thread that
// watched through the whole period would hold a CPU for it, and a loaded machine's scheduler
// makes a thread that has run that long give way to others for their turns: the second block
// then waited for the thread past its own period.
TEST_F(Bridge, ItsAudioThreadSleepsThroughThePeriodAfterTheFirstBlock) {
    ChannelBuffers<float> in, out;
    ASSERT_NO_FATAL_FAILURE(startLive(512, in, out));
    pid_t audioThread = 0;
    for (const auto& [tid, name] : processThreads(child))
        if (name == "dorvel-audio") audioThread = tid;
    ASSERT_NE(audioThread, 0) << "the child has no audio thread";
    if (onCpuNanos(child, audioThread) < 0) GTEST_SKIP() << "this kernel does not say a thread's time on a CPU";
    // The period is 11.6 ms: the thread's time on a CPU from 2 to 8 ms after the first block.
    play(1, in, out);
    const auto played = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(played + std::chrono::milliseconds(2));
    const int64_t before = onCpuNanos(child, audioThread);
    std::this_thread::sleep_until(played + std::chrono::milliseconds(8));
    const int64_t used = onCpuNanos(child, audioThread) - before;
    EXPECT_LT(used, 1000000) << used / 1000 << " us on a CPU in the 6 ms without a block";
    EXPECT_EQ(out.channel(0)[100], 0.25f);
}

// What the host sets (its parameters, its states) while the child does not answer, and a value
// the host sets on its audio thread before a block, go to a Gain that host parameter 0 drives.
const char* const gainLayout = hostDrivenGainLayout;
constexpr float halfLevel = hostDrivenGainAtHalf;

class BridgeHostSettings : public Bridge {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Bridge::SetUp());
        host.processLevel = kVstProcessLevelOffline;
        host.resume(false);
        std::string error;
        ASSERT_TRUE(host.setLayoutText(gainLayout, error)) << error;
        in.resize(2, host.maxBlockSize);
        out.resize(2, host.maxBlockSize);
        for (int32_t c = 0; c < 2; ++c) std::fill(in.channel(c), in.channel(c) + host.maxBlockSize, 1.0f);
    }

    // Host output 1 at the end of a few blocks, once the gain's ramp has passed.
    float settled() {
        for (int b = 0; b < 4; ++b) host.processFloat(in.pointers(), out.pointers(), host.maxBlockSize);
        return out.channel(0)[host.maxBlockSize - 1];
    }

    std::string display(int32_t index) {
        char text[kVstMaxParamStrLen + 1] = {};
        host.dispatch(effGetParamDisplay, index, 0, text);
        return text;
    }

    // Ends the child and returns while its successor has not started yet (the watcher starts it
    // 200 ms after the end in a host without idle calls).
    void endTheChild() {
        logBefore = pluginLogText().size();
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        ASSERT_TRUE(waitFor([&] { return processState(child) == 0; }, std::chrono::milliseconds(2000))) << "not reaped";
        ASSERT_TRUE(bridgeChildren().empty()) << "the successor came before the test could set anything";
    }

    void awaitTheSuccessor() {
        ASSERT_TRUE(waitFor([&] { return pluginLogText().find("started again (pid", logBefore) != std::string::npos; }))
            << pluginLogText().substr(logBefore);
        const std::vector<pid_t> now = bridgeChildren();
        ASSERT_EQ(now.size(), 1u);
        child = now[0];
    }

    static std::string layoutOf(const std::vector<uint8_t>& chunk) { return TestHost::unwrapLayout(chunk); }
    static std::vector<uint8_t> chunkOf(const std::string& layout) {
        std::vector<uint8_t> chunk;
        EXPECT_TRUE(TestHost::wrapLayout(layout, chunk));
        return chunk;
    }

    ChannelBuffers<float> in, out;
    size_t logBefore = 0;
};

// Set between a child's end and its successor's start: the call answers as it would in process,
// and the successor has it, in the host's order with what the host set before (the state first:
// a parameter set after it stays).
TEST_F(BridgeHostSettings, WhatTheHostSetsWhileNoChildRunsGoesToTheNextInItsOrder) {
    const std::vector<uint8_t> passThrough = chunkOf(TestHost::passThroughLayout(2));
    const std::vector<uint8_t> gain = host.getChunk();
    ASSERT_NE(layoutOf(gain).find("com.quorel.Gain"), std::string::npos);

    struct Gap {
        const char* what;
        std::function<void()> set;
        std::function<void()> expect;
    };
    const std::vector<Gap> gaps = {
        {"a parameter",
         [&] {
             host.effect()->setParameter(host.effect(), 0, 0.5f);
             EXPECT_FLOAT_EQ(host.effect()->getParameter(host.effect(), 0), 0.5f);
         },
         [&] {
             EXPECT_FLOAT_EQ(host.effect()->getParameter(host.effect(), 0), 0.5f);
             EXPECT_EQ(display(0), "0.500000");
             EXPECT_NEAR(settled(), halfLevel, 1e-5);
         }},
        {"a state",
         [&] { EXPECT_EQ(host.setChunk(passThrough) ? 1 : 0, 1) << "effSetChunk answers as in process"; },
         [&] {
             EXPECT_EQ(layoutOf(host.getChunk()).find("com.quorel.Gain"), std::string::npos) << "the old patch is back";
             EXPECT_FLOAT_EQ(settled(), 1.0f);
         }},
        {"a state, then a parameter",
         [&] {
             EXPECT_TRUE(host.setChunk(gain));
             host.effect()->setParameter(host.effect(), 0, 0.5f);
         },
         [&] {
             EXPECT_NE(layoutOf(host.getChunk()).find("com.quorel.Gain"), std::string::npos);
             EXPECT_FLOAT_EQ(host.effect()->getParameter(host.effect(), 0), 0.5f);
             EXPECT_NEAR(settled(), halfLevel, 1e-5);
         }},
    };
    for (const Gap& gap : gaps) {
        SCOPED_TRACE(gap.what);
        // A value of the last round does not count.
        host.effect()->setParameter(host.effect(), 0, 1.0f);
        ASSERT_NO_FATAL_FAILURE(endTheChild());
        gap.set();
        ASSERT_NO_FATAL_FAILURE(awaitTheSuccessor());
        gap.expect();
    }
}

// Settings no child has answered yet, made while none runs: each answers as the build answers in
// the host's process (AudioEffectX's dispatcher: only the precision is taken with 1).
TEST_F(Bridge, ASettingNoChildAnsweredYetAnswersAsThePluginWould) {
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ASSERT_TRUE(waitFor([&] { return processState(child) == 0; }, std::chrono::milliseconds(2000))) << "not reaped";
    struct Setting {
        const char* what;
        VstInt32 opcode;
        VstIntPtr value;
        float opt;
        VstIntPtr answer;
    };
    const Setting settings[] = {
        {"effSetSampleRate", effSetSampleRate, 0, 48000.0f, 0},
        {"effSetBlockSize", effSetBlockSize, 256, 0.0f, 0},
        {"effSetProcessPrecision 32", effSetProcessPrecision, kVstProcessPrecision32, 0.0f, 1},
        {"effSetProcessPrecision 64", effSetProcessPrecision, kVstProcessPrecision64, 0.0f, 1},
        {"effMainsChanged", effMainsChanged, 1, 0.0f, 0},
        {"effStartProcess", effStartProcess, 0, 0.0f, 0},
        {"effSetBypass", effSetBypass, 1, 0.0f, 0},
    };
    for (const Setting& setting : settings)
        EXPECT_EQ(host.dispatch(setting.opcode, 0, setting.value, nullptr, setting.opt), setting.answer) << setting.what;
    // The watcher starts a successor 200 ms after the end in a host without idle calls.
    ASSERT_TRUE(bridgeChildren().empty()) << "a successor answered before the test was done";
}

// A stopped child holds no call of the host's main thread (each answers from what the stand-in
// holds), and what the host set meanwhile reaches the child, in the host's order, once it runs.
TEST_F(BridgeHostSettings, AStalledChildHoldsNoHostCallAndGetsWhatTheHostSetOnceItRuns) {
    host.effect()->setParameter(host.effect(), 0, 0.25f);
    const std::string shown = display(0);
    char name[kVstMaxParamStrLen + 1] = {};
    host.dispatch(effGetParamName, 0, 0, name);
    const std::vector<uint8_t> before = host.getChunk();
    const std::vector<uint8_t> passThrough = chunkOf(TestHost::passThroughLayout(2));

    ASSERT_EQ(::kill(child, SIGSTOP), 0);
    ASSERT_TRUE(waitFor([&] { return processState(child) == 'T'; })) << "not stopped";
    struct Call {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Call> calls = {
        {"effIdle", [&] { host.dispatch(effIdle); }},
        {"effEditIdle", [&] { host.dispatch(effEditIdle); }},
        {"effGetChunk", [&] { EXPECT_EQ(host.getChunk(), before); }},
        {"effGetParamDisplay", [&] { EXPECT_EQ(display(0), shown); }},
        {"effGetParamName",
         [&] {
             char again[kVstMaxParamStrLen + 1] = {};
             host.dispatch(effGetParamName, 0, 0, again);
             EXPECT_STREQ(again, name);
         }},
        {"effSetChunk", [&] { EXPECT_TRUE(host.setChunk(passThrough)); }},
        {"setParameter", [&] { host.effect()->setParameter(host.effect(), 0, 0.5f); }},
        {"getParameter", [&] { EXPECT_FLOAT_EQ(host.effect()->getParameter(host.effect(), 0), 0.5f); }},
    };
    for (const Call& call : calls) {
        const auto started = std::chrono::steady_clock::now();
        call.make();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        EXPECT_LT(took.count(), 50.0) << call.what << " waited for the stopped child";
    }
    ::kill(child, SIGCONT);
    ASSERT_TRUE(waitFor([&] { return processState(child) != 'T'; }));
    // Running again, the child has the state, and the value set after it.
    EXPECT_TRUE(waitFor([&] { return layoutOf(host.getChunk()).find("com.quorel.Gain") == std::string::npos; },
                        std::chrono::milliseconds(3000)))
        << "the child keeps the old patch";
    EXPECT_FLOAT_EQ(host.effect()->getParameter(host.effect(), 0), 0.5f);
    EXPECT_EQ(display(0), "0.500000");
    EXPECT_EQ(bridgeChildren(), std::vector<pid_t>{child}) << "the child was replaced";
}

// The stereo effect build bridged, or another build, which decides by itself where it runs, in the
// host's process; empty, or why the test cannot run (a failure to load is the test's failure).
std::string loadBuildWhere(TestHost& host, bool bridged) {
    const char* build = bridged ? "DORVELVSTP2" : "DORVELVSTP216";
    ::setenv("DORVEL_BRIDGE", bridged ? "1" : "0", 1);
    const size_t children = bridgeChildren().size();
    std::string error;
    const bool loaded = host.load(pluginBuildPath(pluginBuild(build)), error);
    ::setenv("DORVEL_BRIDGE", "1", 1);
    if (!loaded) {
        ADD_FAILURE() << error;
        return error;
    }
    if (bridgeChildren().size() != children + (bridged ? 1u : 0u))
        return std::string(build) + " decided earlier in this process where it runs: run the test alone";
    return {};
}

// Host parameter 0 set to 0.5 on the host's audio thread (not the thread that made the plug-in)
// before the block at sample 22016: it acts in that block, offline without idle calls and at the
// audio's pace alike, bridged as in the host's process.
std::vector<float> renderWithAValueBeforeABlock(TestHost& host, bool paced) {
    constexpr int32_t frames = 512, blocks = 47, valueAt = 22016;
    const int32_t channels = std::max(host.effect()->numInputs, host.effect()->numOutputs);
    ChannelBuffers<float> in, out;
    in.resize(channels, frames);
    out.resize(channels, frames);
    std::vector<float> rendered;
    std::thread audio([&] {
        auto due = std::chrono::steady_clock::now();
        for (int32_t b = 0; b < blocks; ++b) {
            for (int32_t c = 0; c < channels; ++c) std::fill(in.channel(c), in.channel(c) + frames, 1.0f);
            if (b * frames == valueAt) host.effect()->setParameter(host.effect(), 0, 0.5f);
            host.processFloat(in.pointers(), out.pointers(), frames);
            rendered.insert(rendered.end(), out.channel(0), out.channel(0) + frames);
            due += std::chrono::microseconds(frames * 1000000LL / 44100);
            if (paced) std::this_thread::sleep_until(due);
        }
    });
    audio.join();
    return rendered;
}

TEST(BridgeParameters, AValueTheHostSetsActsInTheBlockItPrecedes) {
    DORVEL_REQUIRE_BRIDGE();
    struct Pace {
        const char* name;
        int32_t level;
        bool paced;
    };
    for (const Pace& pace : {Pace{"offline", kVstProcessLevelOffline, false}, Pace{"paced", kVstProcessLevelRealtime, true}}) {
        SCOPED_TRACE(pace.name);
        std::vector<float> renders[2];
        for (int bridged = 0; bridged < 2; ++bridged) {
            std::string why;
            const bool measured = renderLosingNoBlock([&] {
                TestHost host;
                if (why = loadBuildWhere(host, bridged != 0); !why.empty()) return;
                std::string error;
                host.processLevel = pace.level;
                host.resume(false);
                ASSERT_TRUE(host.setLayoutText(gainLayout, error)) << error;
                renders[bridged] = renderWithAValueBeforeABlock(host, pace.paced);
            });
            if (!why.empty()) GTEST_SKIP() << why;
            if (!measured) GTEST_SKIP() << everyRenderLostABlock;
            if (HasFatalFailure()) return;
        }
        const std::vector<float>& inProcess = renders[0];
        ASSERT_EQ(inProcess.size(), renders[1].size());
        EXPECT_FLOAT_EQ(inProcess[22015], 1.0f);
        EXPECT_NEAR(inProcess[22272], halfLevel, 1e-5f) << "in the host's process";
        EXPECT_NEAR(renders[1][22272], halfLevel, 1e-5f) << "bridged";
        size_t differ = 0;
        for (size_t i = 0; i < inProcess.size(); ++i)
            if (renders[1][i] != inProcess[i]) ++differ;
        EXPECT_EQ(differ, 0u) << "bridged at 22272: " << renders[1][22272] << ", in process " << inProcess[22272];
    }
}

// Live blocks of 64 samples at the audio's pace (on a thread at SCHED_FIFO 10 where the system
// allows it, as hosts play) with a new value of host parameter 0 before each one, set by the
// host's audio thread itself, or by another thread that the audio thread waits for before the
// block. Each render begins with the Gain settled at 1.0; the blocks after that are the render,
// and `lost` counts the silent blocks of the whole (a bridged block the child answered late).
// With IDLE_CALLS a thread of the host's sends effIdle every 2 ms meanwhile, as GUI threads do.
enum class Setter { audioThread, openingThread, secondThread };

struct ValuedRender {
    std::vector<float> samples;
    int lost = 0;
};

ValuedRender renderWithAValueBeforeEachBlock(TestHost& host, Setter who, bool idleCalls = false) {
    constexpr int32_t settle = 64, blocks = 320;
    const int32_t frames = host.maxBlockSize;
    const int32_t channels = std::max(host.effect()->numInputs, host.effect()->numOutputs);
    ChannelBuffers<float> in, out;
    in.resize(channels, frames);
    out.resize(channels, frames);
    for (int32_t c = 0; c < channels; ++c) std::fill(in.channel(c), in.channel(c) + frames, 1.0f);
    const auto valueBefore = [](int32_t block) { return block < settle ? 1.0f : static_cast<float>(1 + block % 7) / 8.0f; };
    // The block whose value is asked for, and the last one whose value is set (-1: none yet).
    std::atomic<int32_t> asked{-1}, set{-1};
    std::atomic<bool> over{false};
    const auto setValues = [&] {
        for (int32_t done = -1; !over.load();) {
            const int32_t block = asked.load();
            if (block == done) {
                std::this_thread::yield();
                continue;
            }
            host.effect()->setParameter(host.effect(), 0, valueBefore(block));
            set.store(done = block);
        }
    };
    ValuedRender render;
    std::thread audio([&] {
        sched_param wanted{};
        wanted.sched_priority = 10;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &wanted);
        auto due = std::chrono::steady_clock::now();
        for (int32_t b = 0; b < settle + blocks; ++b) {
            if (who == Setter::audioThread) {
                host.effect()->setParameter(host.effect(), 0, valueBefore(b));
            } else {
                asked.store(b);
                while (set.load() != b) std::this_thread::yield();
            }
            host.processFloat(in.pointers(), out.pointers(), frames);
            if (std::all_of(out.channel(0), out.channel(0) + frames, [](float v) { return v == 0.0f; })) ++render.lost;
            if (b >= settle) render.samples.insert(render.samples.end(), out.channel(0), out.channel(0) + frames);
            due += std::chrono::microseconds(frames * 1000000LL / 44100);
            std::this_thread::sleep_until(due);
        }
        over.store(true);
    });
    std::thread idler;
    if (idleCalls)
        idler = std::thread([&] {
            while (!over.load()) {
                host.dispatch(effIdle);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    if (who == Setter::openingThread) setValues();
    if (who == Setter::secondThread) std::thread(setValues).join();
    audio.join();
    if (idler.joinable()) idler.join();
    return render;
}

// However the value reaches the stand-in, bridged every render without a lost block is the one
// the build plays in the host's process: no value acts a block late. (A lost block's successor
// may find the child still late and go unplayed: such a render is not a measure.)
TEST(BridgeParameters, AValueSetBeforeEachLiveBlockActsInThatBlock) {
    DORVEL_REQUIRE_BRIDGE();
    constexpr int32_t frames = 64;
    std::vector<float> inProcess;
    {
        TestHost host;
        if (const std::string why = loadBuildWhere(host, false); !why.empty()) GTEST_SKIP() << why;
        std::string error;
        host.maxBlockSize = frames;
        host.processLevel = kVstProcessLevelRealtime;
        host.resume(false);
        ASSERT_TRUE(host.setLayoutText(gainLayout, error)) << error;
        const ValuedRender reference = renderWithAValueBeforeEachBlock(host, Setter::audioThread);
        ASSERT_EQ(reference.lost, 0) << "in the host's process";
        inProcess = reference.samples;
    }
    TestHost host;
    if (const std::string why = loadBuildWhere(host, true); !why.empty()) GTEST_SKIP() << why;
    host.maxBlockSize = frames;
    host.processLevel = kVstProcessLevelRealtime;
    host.resume(false);
    std::string error;
    ASSERT_TRUE(host.setLayoutText(gainLayout, error)) << error;
    struct Case {
        const char* name;
        Setter who;
    };
    constexpr int renders = 6;
    std::string unmeasured;
    for (const Case& setter : {Case{"the host's audio thread", Setter::audioThread}, Case{"the opening thread", Setter::openingThread},
                               Case{"a second thread", Setter::secondThread}}) {
        int measured = 0, late = 0;
        std::string where;
        for (int r = 0; r < 3 * renders && measured < renders; ++r) {
            const ValuedRender bridged = renderWithAValueBeforeEachBlock(host, setter.who, true);
            ASSERT_EQ(bridged.samples.size(), inProcess.size());
            if (bridged.lost > 0) continue;
            ++measured;
            // The ramp's sums carry the last render's rounding; a value a block late is off by tenths.
            const auto differ = std::mismatch(bridged.samples.begin(), bridged.samples.end(), inProcess.begin(),
                                              [](float a, float b) { return std::fabs(a - b) < 1e-4f; });
            if (differ.first == bridged.samples.end()) continue;
            ++late;
            where += " " + std::to_string(differ.first - bridged.samples.begin());
        }
        if (measured == 0) {
            unmeasured += std::string(" ") + setter.name;
            continue;
        }
        EXPECT_EQ(late, 0) << "set from " << setter.name << ": " << late << " of " << measured
                           << " renders unlike the host's process's, first unlike at sample" << where;
    }
    if (!unmeasured.empty())
        GTEST_SKIP() << "every render lost a block with the value set from" << unmeasured
                     << ": this machine is too loaded to tell a late value from a lost block";
}

// A Logic Gate whose operator host parameter 0 drives: the module takes the operator's symbol
// for its name (on the instance's thread, after the block that carried the value).
constexpr const char* hostDrivenGateLayout =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
    "\t<DorvelGroup id=\"G_testhost\" displayName=\"Renamed\">\n"
    "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
    "\t\t<Dorvel type=\"com.quorel.LogicGate\" id=\"L_gate\" displayName=\"Logic Gate\"/>\n"
    "\t</DorvelGroup>\n"
    "\t<ParameterLink producerId=\"D_testhost\" producerParamId=\"0\" listenerId=\"L_gate\" listenerParamId=\"0\"/>\n"
    "</BoardLayout>\n";

// Offline, as an export renders without idle calls: host parameter 0 set on the audio thread
// before a block, and the host's state taken right after the render. The chunk holds the name the
// value gave the gate, bridged as in the host's process.
TEST(BridgeParameters, AChunkTakenAfterABlockHoldsWhatItsHostValuesDid) {
    DORVEL_REQUIRE_BRIDGE();
    for (int bridged = 0; bridged < 2; ++bridged) {
        SCOPED_TRACE(bridged ? "bridged" : "in the host's process");
        TestHost host;
        if (const std::string why = loadBuildWhere(host, bridged != 0); !why.empty()) GTEST_SKIP() << why;
        std::string error;
        host.processLevel = kVstProcessLevelOffline;
        host.resume(false);
        ASSERT_TRUE(host.setLayoutText(hostDrivenGateLayout, error)) << error;
        ASSERT_NE(TestHost::unwrapLayout(host.getChunk()).find("displayName=\"Logic Gate\""), std::string::npos);
        const int32_t channels = std::max(host.effect()->numInputs, host.effect()->numOutputs);
        ChannelBuffers<float> in, out;
        in.resize(channels, host.maxBlockSize);
        out.resize(channels, host.maxBlockSize);
        std::thread audio([&] {
            host.effect()->setParameter(host.effect(), 0, 1.0f);
            for (int block = 0; block < 4; ++block) host.processFloat(in.pointers(), out.pointers(), host.maxBlockSize);
        });
        audio.join();
        const std::string layout = TestHost::unwrapLayout(host.getChunk());
        EXPECT_NE(layout.find("displayName=\"XNOR\""), std::string::npos) << layout;
    }
}

// A switcher of the type loaded at output index + 1 whose "Active Output" drives the Gain between
// host input 0 and output 0, the Gain saved at 1.0; no cable reaches the switcher.
std::string switcherDrivenGainLayout(const std::string& type, int32_t index) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<DorvelGroup id=\"G_testhost\" displayName=\"Switched\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
           "\t\t<Dorvel type=\"" + type + "\" id=\"M_switch\" displayName=\"Switcher\">\n"
           "\t\t\t<Parameter id=\"0\">" + std::to_string(index) + "</Parameter>\n\t\t</Dorvel>\n"
           "\t\t<Dorvel type=\"com.quorel.Gain\" id=\"G_gain\" displayName=\"Gain\">\n"
           "\t\t\t<Parameter id=\"0\">1.0</Parameter>\n\t\t</Dorvel>\n"
           "\t\t<Link producerId=\"D_testhost\" producerChannel=\"0\" listenerId=\"G_gain\" listenerChannel=\"0\"/>\n"
           "\t\t<Link producerId=\"G_gain\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
           "\t</DorvelGroup>\n"
           "\t<ParameterLink producerId=\"M_switch\" producerParamId=\"0\" listenerId=\"G_gain\" "
           "listenerParamId=\"0\"/>\n"
           "</BoardLayout>\n";
}

// The loaded state of a source goes along its links once, before the first block: offline without
// idle calls as at the audio's pace with them, bridged as in the host's process, the first block
// plays what the last does. The chunk taken right after holds the switcher's mirrors of its output.
TEST(BridgeLoad, ASwitchersLoadedOutputReachesItsLinksBeforeTheFirstBlock) {
    DORVEL_REQUIRE_BRIDGE();
    const struct {
        const char* type;
        int32_t index;
    } switchers[] = {{"com.quorel.MIDISwitcher", 3}, {"com.quorel.AudioSwitcher", 5}};
    for (const auto& switcher : switchers) {
        std::vector<float> firsts;
        for (int bridged = 0; bridged < 2; ++bridged) {
            for (int live = 0; live < 2; ++live) {
                SCOPED_TRACE(std::string(switcher.type) + (bridged ? ", bridged" : ", in the host's process") +
                             (live ? ", live" : ", offline"));
                TestHost host;
                if (const std::string why = loadBuildWhere(host, bridged != 0); !why.empty()) GTEST_SKIP() << why;
                std::string error;
                host.processLevel = live ? kVstProcessLevelRealtime : kVstProcessLevelOffline;
                host.idleEveryBlock = live != 0;
                host.resume(false);
                ASSERT_TRUE(host.setLayoutText(switcherDrivenGainLayout(switcher.type, switcher.index), error))
                    << error;
                const int32_t channels = std::max(host.effect()->numInputs, host.effect()->numOutputs);
                ChannelBuffers<float> in, out;
                in.resize(channels, host.maxBlockSize);
                out.resize(channels, host.maxBlockSize);
                std::fill(in.channel(0), in.channel(0) + host.maxBlockSize, 1.0f);
                // The end of the first block the build plays sound in (before it, its latency's
                // silence; at its start, the fade in).
                float first = 0.0f;
                auto due = std::chrono::steady_clock::now();
                for (int block = 0; block < 12; ++block) {
                    host.processFloat(in.pointers(), out.pointers(), host.maxBlockSize);
                    if (first == 0.0f) first = out.channel(0)[host.maxBlockSize - 1];
                    due += std::chrono::microseconds(host.maxBlockSize * 1000000LL / 44100);
                    if (live) std::this_thread::sleep_until(due);
                }
                EXPECT_GT(first, 0.0f);
                EXPECT_NE(first, 1.0f) << "the Gain plays its own saved value";
                EXPECT_EQ(first, out.channel(0)[host.maxBlockSize - 1]) << "the first block is not the last";
                firsts.push_back(first);
                const std::string layout = TestHost::unwrapLayout(host.getChunk());
                const size_t module = layout.find("id=\"M_switch\"");
                ASSERT_NE(module, std::string::npos) << layout;
                for (int32_t mirror : {1, switcher.index + 1}) {
                    const size_t at = layout.find("<Parameter id=\"" + std::to_string(mirror) + "\"", module);
                    ASSERT_NE(at, std::string::npos) << layout;
                    const size_t value = layout.find('>', at) + 1;
                    EXPECT_EQ(layout.substr(value, layout.find('<', value) - value), mirror == 1 ? "1.0" : "0.0")
                        << "mirror " << mirror;
                }
            }
        }
        for (float first : firsts) EXPECT_EQ(first, firsts.front()) << switcher.type;
    }
}

// A host may make the plug-in on a thread that ends before the plug-in does: its process lives on.
TEST(BridgeThreads, APluginMadeOnAThreadThatEndedKeepsItsProcess) {
    DORVEL_REQUIRE_BRIDGE();
    TestHost host;
    std::string error;
    bool loaded = false;
    std::thread([&] { loaded = host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error); }).join();
    ASSERT_TRUE(loaded) << error;
    host.resume(false);
    ASSERT_TRUE(host.setLayoutText(TestHost::passThroughLayout(2), error)) << error;
    ChannelBuffers<float> in, out;
    in.resize(2, host.maxBlockSize);
    out.resize(2, host.maxBlockSize);
    for (int32_t i = 0; i < host.maxBlockSize; ++i) in.channel(0)[i] = 0.5f;
    for (int block = 0; block < 20; ++block) host.processFloat(in.pointers(), out.pointers(), host.maxBlockSize);
    EXPECT_EQ(out.channel(0)[10], 0.5f);
    EXPECT_EQ(bridgeChildren().size(), 1u);
    EXPECT_EQ(pluginLogText().find("ended: the plug-in is silent"), std::string::npos);
}

// A build installed without its child program runs in the host's process, and says why.
TEST(BridgeInstall, WithoutItsChildProgramTheBuildRunsInTheHostsProcess) {
    DORVEL_REQUIRE_BRIDGE();
    const std::filesystem::path installed = hostHome() + "/installed";
    const std::filesystem::path resources = std::string(DORVEL_PLUGIN_BUILDS) + "/DORVELVSTP2";
    std::filesystem::create_directories(installed / "DORVELVSTP2");
    std::filesystem::create_symlink(pluginBuildPath(pluginBuild("DORVELVSTP2")), installed / "DORVELVSTP2.so");
    for (const auto& entry : std::filesystem::directory_iterator(resources))
        if (entry.path().filename() != "dorvel-bridge")
            std::filesystem::create_symlink(entry.path(), installed / "DORVELVSTP2" / entry.path().filename());
    const std::string home = hostHome() + "/installed-home";
    std::filesystem::create_directories(home + "/.local/share");
    std::string output;
    const int status = runCommand("env HOME='" + home + "' XDG_DATA_HOME='" + home + "/.local/share' '" +
                                      DORVEL_TESTHOST_PROGRAM + "' --plugin '" + (installed / "DORVELVSTP2.so").string() +
                                      "' --output '" + home + "/out.wav' --pass-through --seconds 0.2",
                                  output);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("rendered 8820 frames"), std::string::npos) << output;
    const std::string log = fileText(home + "/.local/share/Quorel/Dorvel/dorvelpluginVSTdorvel-testhost.log");
    EXPECT_NE(log.find("cannot run in a process of its own (the build has no dorvel-bridge program"), std::string::npos)
        << log;
}

// DORVEL_BRIDGE: 1 always, 0 never, anything else is ignored with a line in the log (and the
// plug-in decides by itself: here, without GTK 2 or GTK 4, in the host's process).
TEST(BridgeSetting, OnlyOneAndZeroDecideAndAnyOtherValueIsLogged) {
    DORVEL_REQUIRE_BRIDGE();
    struct Case {
        const char* value;
        bool bridged;
        bool logged;
    };
    const Case cases[] = {{"1", true, false},  {"0", false, false},     {"yes", false, true}, {"true", false, true},
                          {"2", false, true},  {" 1", false, true},     {"", false, true}};
    int run = 0;
    for (const Case& c : cases) {
        const std::string home = hostHome() + "/setting-" + std::to_string(run++);
        std::filesystem::create_directories(home + "/.local/share");
        std::string output;
        const int status = runCommand("env -u DISPLAY HOME='" + home + "' XDG_DATA_HOME='" + home +
                                          "/.local/share' DORVEL_BRIDGE='" + c.value + "' '" + DORVEL_TESTHOST_PROGRAM +
                                          "' --plugin '" + pluginBuildPath(pluginBuild("DORVELVSTP2")) + "' --output '" +
                                          home + "/out.wav' --pass-through --seconds 0.1",
                                      output);
        ASSERT_EQ(status, 0) << output;
        const std::string log = fileText(home + "/.local/share/Quorel/Dorvel/dorvelpluginVSTdorvel-testhost.log");
        const std::string why = std::string("DORVEL_BRIDGE=\"") + c.value + "\"";
        EXPECT_EQ(log.find("runs in a process of its own") != std::string::npos, c.bridged) << why << "\n" << log;
        EXPECT_EQ(log.find(why + " is neither 1 nor 0 and is ignored") != std::string::npos, c.logged) << why << "\n" << log;
    }
}

// The bridged editor's place in a host's window: it shows its lines, follows a resize, and the
// host destroying its window first costs the host nothing (the error is the place's own).
TEST(BridgeEditorPlace, ShowsWhatHappenedAndOutlivesTheHostsWindow) {
    if (const std::string missing = HostDisplay::missing(); !missing.empty()) GTEST_SKIP() << missing;
    HostDisplay screen;
    Window host = 0;
    ASSERT_NO_FATAL_FAILURE(openHostWindow(screen, "place-display", 400, 200, host));
    Display* x = screen.display;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;

    bridge::EditorPlace place;
    const uint32_t own = place.open(static_cast<uint32_t>(host), 400, 200);
    ASSERT_NE(own, 0u);
    EXPECT_EQ(screen.parentOf(own), std::optional<Window>(host));
    place.show({"Dorvel VST: the plug-in's process ended (killed by signal 9 (Killed)).",
                "It starts again by itself with its patch, which is kept."});
    auto lightPixels = [&] {
        const Pixels seen = screen.grab(screen.geometry(host));
        return std::count_if(seen.rgb.begin(), seen.rgb.end(), [](const Rgb& c) { return c.red > 200 && c.green > 200; });
    };
    EXPECT_TRUE(waitFor([&] { return lightPixels() > 200; })) << lightPixels() << " light pixels";
    screen.screenshot(host, "screenshots/bridge-editor-place.png");
    // Covered and shown again: drawn again.
    const Window cover = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 600, 400, 0, 0, 0);
    XChangeWindowAttributes(x, cover, CWOverrideRedirect, &attributes);
    XMapRaised(x, cover);
    XSync(x, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    XDestroyWindow(x, cover);
    XSync(x, False);
    EXPECT_TRUE(waitFor([&] {
        place.serve();
        return lightPixels() > 200;
    })) << "not drawn again after an expose";

    place.resize(300, 120);
    EXPECT_TRUE(waitFor([&] { return screen.geometry(own).width == 300 && screen.geometry(own).height == 120; }));
    XDestroyWindow(x, host);
    XSync(x, False);
    place.show({"after the host's window"});
    place.close();
    EXPECT_EQ(place.window(), 0u);
    EXPECT_EQ(place.open(static_cast<uint32_t>(host), 100, 100), 0u) << "a place in a window that is gone";
    XSync(x, False);
}

// The host opens the editor while the child is stopped, or closes it and opens it again in the
// same window: each call returns at once with the editor's place, and the child's editor opens
// in it once the child runs again (the test host makes no idle calls).
TEST(BridgeEditorPlace, AnEditorOpenedWhileTheChildIsStoppedOpensOnceItRuns) {
    DORVEL_REQUIRE_BRIDGE();
    if (const std::string missing = HostDisplay::missing(); !missing.empty()) GTEST_SKIP() << missing;
    struct Stall {
        const char* name;
        bool openBefore;  // the editor is open, and drawn, before the stop
    };
    // One display and host window for both: the stand-in's connection to the display is the
    // process's.
    HostDisplay screen;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(openHostWindow(screen, "stall-display", 800, 600, window));
    for (const Stall& stall : {Stall{"opened", false}, Stall{"closed-and-opened-again", true}}) {
        SCOPED_TRACE(stall.name);

        std::string why;
        TestHost host;
        ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), why)) << why;
        host.resume(false);
        const std::vector<pid_t> children = bridgeChildren();
        ASSERT_EQ(children.size(), 1u);
        const pid_t child = children[0];
        const auto editorLoaded = [&] {
            return test::readFile("/proc/" + std::to_string(child) + "/maps").find("DorvelGUI") != std::string::npos;
        };
        // The editor's tool bar (light buttons) covers the place's plain dark face.
        const auto lightPixels = [&] {
            const Pixels seen = screen.grab(screen.geometry(window));
            return std::count_if(seen.rgb.begin(), seen.rgb.end(), [](const Rgb& c) { return c.red > 200 && c.green > 200; });
        };
        // A host with an open editor sends its idle calls.
        const auto idleAWhile = [&] {
            for (int idle = 0; idle < 50; ++idle) {
                host.dispatch(effEditIdle);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        };
        const size_t logBefore = pluginLogText().size();
        if (stall.openBefore) {
            EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)), 1);
            idleAWhile();
            ASSERT_GT(lightPixels(), 2000) << "the editor did not show before the stop";
        } else {
            ASSERT_FALSE(editorLoaded());
        }
        ASSERT_EQ(::kill(child, SIGSTOP), 0);
        ASSERT_TRUE(waitFor([&] { return processState(child) == 'T'; })) << "not stopped";
        const auto started = std::chrono::steady_clock::now();
        if (stall.openBefore) host.dispatch(effEditClose);
        EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50)) << "the editor's calls waited";
        ::kill(child, SIGCONT);
        EXPECT_TRUE(waitFor(editorLoaded, std::chrono::milliseconds(15000))) << "the child's editor did not open";
        idleAWhile();
        screen.screenshot(window, std::string("screenshots/bridge-editor-") + stall.name + "-in-a-stall.png");
        EXPECT_GT(lightPixels(), 2000) << "the editor does not show after the child resumed";
        const std::string log = pluginLogText().substr(logBefore);
        EXPECT_EQ(log.find("destroyed its window"), std::string::npos) << "the child's editor lost its window under it:\n" << log;
        EXPECT_EQ(log.find("X error"), std::string::npos) << log;
        host.dispatch(effEditClose);
        host.unload();
    }
    XDestroyWindow(screen.display, window);
    XSync(screen.display, False);
}

// How bench/bridge_live.sh counts lost blocks: the test host compares its render with another one
// block by block. The bridged pass-through render of an input is like the in-process one in every
// block; a render of another input is unlike it in every block.
TEST(BridgeRenders, TheTestHostCountsTheBlocksUnlikeAnotherRender) {
    DORVEL_REQUIRE_BRIDGE();
    const std::string folder = hostHome() + "/reference";
    std::filesystem::create_directories(folder);
    std::string output;
    for (const auto& [name, frequency] : {std::pair<std::string, int>{"a", 441}, {"b", 662}})
        ASSERT_EQ(runCommand("sox -q -n -r 44100 -c 2 -b 32 -e floating-point '" + folder + "/" + name + ".wav' synth 0.2 sine " +
                                 std::to_string(frequency),
                             output),
                  0)
            << output;
    const std::string render = "'" + std::string(DORVEL_TESTHOST_PROGRAM) + "' --plugin '" +
                               pluginBuildPath(pluginBuild("DORVELVSTP2")) + "' --pass-through --seconds 0.2 --block 64 --offline";
    ASSERT_EQ(runCommand("env DORVEL_BRIDGE=0 " + render + " --input '" + folder + "/a.wav' --output '" + folder + "/ref.wav'", output), 0)
        << output;
    // 8,820 frames: 137 full blocks of 64 and a last one of 52. Offline, as a loaded machine would
    // cost a live render back to back a block now and then, which the count would take for unlike.
    for (const auto& [input, counted] : {std::pair<std::string, std::string>{"a", "0 of 138"}, {"b", "138 of 138"}}) {
        ASSERT_EQ(runCommand(render + " --input '" + folder + "/" + input + ".wav' --output '" + folder + "/out.wav' --reference '" +
                                 folder + "/ref.wav'",
                             output),
                  0)
            << output;
        EXPECT_NE(output.find("blocks unlike the reference: " + counted + "\n"), std::string::npos) << input << ": " << output;
    }
}

// How the paced tests tell a block the bridge gave up on from a fault (renderLosingNoBlock): the
// count the stand-in logs at its close. A render whose child is stopped for a live block adds
// that block to it, and is played again; one the child answers throughout adds none and is the
// one measured. Blocks of 4096, whose period no loaded machine keeps a child from its CPU for.
TEST(BridgeRenders, ARenderThatLostABlockIsPlayedAgain) {
    DORVEL_REQUIRE_BRIDGE();
    int renders = 0;
    uint64_t lostInTheFirst = 0;
    const bool measured = renderLosingNoBlock([&] {
        const uint64_t before = blocksTheBridgeGaveUp();
        TestHost host;
        pid_t child = -1;
        ASSERT_NO_FATAL_FAILURE(loadBridgedEffect(host, child));
        host.maxBlockSize = 4096;
        host.processLevel = kVstProcessLevelRealtime;
        host.resume(false);
        ChannelBuffers<float> in, out;
        in.resize(2, host.maxBlockSize);
        out.resize(2, host.maxBlockSize);
        const bool stopped = renders++ == 0;
        for (int32_t b = 0; b < 4; ++b) {
            if (stopped && b == 2) {
                ASSERT_EQ(::kill(child, SIGSTOP), 0);
                ASSERT_TRUE(waitFor([&] { return processState(child) == 'T'; })) << "not stopped";
            }
            host.processFloat(in.pointers(), out.pointers(), host.maxBlockSize);
            if (stopped && b == 2) ::kill(child, SIGCONT);
        }
        host.unload();
        if (stopped) lostInTheFirst = blocksTheBridgeGaveUp() - before;
    });
    EXPECT_GE(lostInTheFirst, 1u) << "the block the stopped child did not answer was not counted";
    EXPECT_TRUE(measured);
    EXPECT_GE(renders, 2) << "the render that lost a block was taken";
}

// The host's process killed outright: its plug-in's process notices and ends too.
TEST(BridgeHostEnd, EndsThePluginsProcessWithTheHosts) {
    DORVEL_REQUIRE_BRIDGE();
    const std::string build = pluginBuildPath(pluginBuild("DORVELVSTP2"));
    const std::string output = hostHome() + "/host-end.wav";
    const pid_t testhost = ::fork();
    ASSERT_GE(testhost, 0);
    if (testhost == 0) {
        ::execl(DORVEL_TESTHOST_PROGRAM, DORVEL_TESTHOST_PROGRAM, "--plugin", build.c_str(), "--output", output.c_str(),
                "--seconds", "60", "--realtime", "--pass-through", static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    std::vector<pid_t> children;
    ASSERT_TRUE(waitFor([&] { return !(children = bridgeChildren(testhost)).empty(); })) << "no bridge child started";
    ASSERT_EQ(::kill(testhost, SIGKILL), 0);
    ASSERT_EQ(::waitpid(testhost, nullptr, 0), testhost);
    EXPECT_TRUE(waitFor([&] { return processGone(children[0]); })) << "the plug-in's process outlived its host";
}

// A free UDP port on loopback, as the kernel picks one.
uint16_t freeUDPPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// A sender's values for the Gain between host input 0 and output 0, over loopback with oscsend:
// beyond the range, held to its end as a file's value is (an infinity too), NaN the default; in
// the build's own process and bridged, with the line that names the module and parameter.
TEST(BridgeOSC, ValuesBeyondTheRangeAreHeldAsAFilesAre) {
    DORVEL_REQUIRE_BRIDGE();
    if (std::system("command -v oscsend >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
    constexpr float plusTenDecibels = 3.1622777f;
    const struct {
        const char* arguments;
        float level;
    } cases[] = {{"f 20", plusTenDecibels}, {"i 1000", plusTenDecibels}, {"f inf", plusTenDecibels},
                 {"f nan", 1.0f}, {"f -6", 0.50118721f}};
    // Bridged first: a child is a process of its own, while a build loaded earlier in this process
    // keeps the server it started with the preferences of then.
    for (int bridged = 1; bridged >= 0; --bridged) {
        SCOPED_TRACE(bridged ? "bridged" : "in the host's process");
        const uint16_t port = freeUDPPort();
        ASSERT_NE(port, 0);
        writeConfigInt("OSC.server", 1);
        writeConfigInt("OSC.serverPortPlugin", port);
        flushConfig();  // the build reads the file
        TestHost host;
        if (const std::string why = loadBuildWhere(host, bridged != 0); !why.empty()) GTEST_SKIP() << why;
        std::string error;
        host.resume(false);
        const std::string uid = bridged ? "O_bridged" : "O_direct";
        const std::string layout =
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
            "\t<DorvelGroup id=\"G_testhost\" displayName=\"Sent\">\n"
            "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
            "\t\t<Dorvel type=\"com.quorel.Gain\" id=\"" + uid + "\" displayName=\"Level\"/>\n"
            "\t\t<Link producerId=\"D_testhost\" producerChannel=\"0\" listenerId=\"" + uid +
            "\" listenerChannel=\"0\"/>\n\t\t<Link producerId=\"" + uid +
            "\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
            "\t</DorvelGroup>\n</BoardLayout>\n";
        ASSERT_TRUE(host.setLayoutText(layout, error)) << error;
        if (!bridged && [&] {
                const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(port);
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
                ::close(fd);
                return free;
            }())
            GTEST_SKIP() << "the build ran earlier in this process with its server off: run the test alone";
        const int32_t channels = std::max(host.effect()->numInputs, host.effect()->numOutputs);
        ChannelBuffers<float> in, out;
        in.resize(channels, host.maxBlockSize);
        out.resize(channels, host.maxBlockSize);
        std::fill(in.channel(0), in.channel(0) + host.maxBlockSize, 1.0f);
        auto level = [&] {
            host.processFloat(in.pointers(), out.pointers(), host.maxBlockSize);
            return out.channel(0)[host.maxBlockSize - 1];
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.arguments);
            // Away from the value first, so that a held value shows; the module's address with or
            // without the patch's group in it.
            for (const char* arguments : {"f -20", c.arguments})
                for (const char* address : {"/Level/Amplitude", "/*/Level/Amplitude"})
                    ASSERT_EQ(std::system(("timeout 10 oscsend 127.0.0.1 " + std::to_string(port) + " '" + address +
                                           "' " + arguments)
                                              .c_str()),
                              0);
            EXPECT_TRUE(waitFor([&] { return std::fabs(level() - c.level) < 1e-5f; }, std::chrono::milliseconds(5000)))
                << "plays " << level();
        }
        const std::string log = pluginLogText();
        EXPECT_NE(log.find("(" + uid + "), parameter \"Amplitude\": value"), std::string::npos) << log;
        host.unload();
    }
}

// The Logic Gate of the layout above exported to a peer on loopback: host parameter 0 sets its
// operator and the gate takes the operator's symbol for its name, so each send of a value goes to
// the name the value gave, bridged as in the host's process. The build in this process keeps the
// OSC client it started with the preferences of then: that half needs the test alone.
TEST(BridgeOSC, ASendForARenamedModuleGoesToItsNewName) {
    DORVEL_REQUIRE_BRIDGE();
    // The OSC client is on only where the user turned it on.
    std::filesystem::create_directories(hostHome() + "/.config/com.quorel.dorvel");
    std::ofstream(hostHome() + "/.config/com.quorel.dorvel/preferences")
        << "dorvel-preferences 1\ninteger\tOSC.client\t1\n";
    for (int bridged = 1; bridged >= 0; --bridged) {
        SCOPED_TRACE(bridged ? "bridged" : "in the host's process");
        LoopbackReceiver peer;
        TestHost host;
        if (const std::string why = loadBuildWhere(host, bridged != 0); !why.empty()) GTEST_SKIP() << why;
        std::string error;
        host.idleEveryBlock = true;
        host.resume(false);
        std::string layout = hostDrivenGateLayout;
        layout.insert(layout.rfind("</BoardLayout>"),
                      "\t<OSCServer name=\"Peer\" ipAddress=\"127.0.0.1\" portNumber=\"" + std::to_string(peer.port) +
                          "\">\n\t\t<OSCExport dorvelID=\"L_gate\"/>\n\t</OSCServer>\n");
        ASSERT_TRUE(host.setLayoutText(layout, error)) << error;
        while (!peer.next(100).empty()) {
        }  // what the load itself sent
        const int32_t channels = std::max(host.effect()->numInputs, host.effect()->numOutputs);
        ChannelBuffers<float> in, out;
        in.resize(channels, host.maxBlockSize);
        out.resize(channels, host.maxBlockSize);
        for (int block = 0; block < 40; ++block) {
            if (block == 5) host.effect()->setParameter(host.effect(), 0, 1.0f);   // XNOR
            if (block == 20) host.effect()->setParameter(host.effect(), 0, 0.5f);  // And
            host.processFloat(in.pointers(), out.pointers(), host.maxBlockSize);
            std::this_thread::sleep_for(std::chrono::microseconds(host.maxBlockSize * 1000000LL / 44100));
        }
        std::vector<std::string> heard;
        for (std::vector<uint8_t> datagram = peer.next(500); !datagram.empty(); datagram = peer.next(500))
            heard.push_back(decodedOSC(datagram));
        if (!bridged && heard.empty())
            GTEST_SKIP() << "the build ran earlier in this process with its OSC client off: run the test alone";
        for (const char* line : {"/XNOR/Operator 11.000000", "/And/Operator 5.500000"})
            EXPECT_NE(std::find(heard.begin(), heard.end(), line), heard.end())
                << line << " in " << testing::PrintToString(heard);
        for (const std::string& line : heard)
            EXPECT_EQ(line.find("/Logic_Gate/Operator"), std::string::npos) << "sent to the old name: " << line;
        host.unload();
    }
}

}  // namespace
