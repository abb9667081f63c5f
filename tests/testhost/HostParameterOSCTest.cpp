// A host value set off the thread that opened the plug-in reaches the patch's OSC peers on the
// plug-in's own beat, in a real build with no idle calls: a live render's audio thread moves host
// parameter 0 (which drives an exported Gain) a number of times, a beat or more apart, and a UDP
// socket on loopback, standing for the peer, hears every move soon after it was made. The same for
// a Gain that host MIDI moves (a controller through CC To Params), with the host's idle calls every
// block or every few. A host that calls effIdle from its audio thread after each block gets the
// sends as soon, while it plays.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/OSCTestSupport.h"
#include "tests/testhost/PluginBuilds.h"
#include "tests/testhost/TestLayouts.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t block = 512;
constexpr int32_t moves = 8;
constexpr int32_t blocksBetweenMoves = 9;  // about 104 ms at 44.1 kHz: several beats
constexpr int32_t blocksAfterLastMove = 40;  // the render goes on for half a second after
// A beat is 20 ms; a loaded machine (or the sanitizer build) gets a wide margin, still far
// below the time the render goes on after the last move.
constexpr auto heardWithin = std::chrono::milliseconds(200);

// The layout with the Gain exported to the peer on port.
std::string exportedGainLayout(int32_t port) {
    std::string layout = hostDrivenGainLayout;
    const std::string peer = "\t<OSCServer name=\"Beat peer " + std::to_string(port) +
                             "\" ipAddress=\"127.0.0.1\" portNumber=\"" + std::to_string(port) +
                             "\">\n\t\t<OSCExport dorvelID=\"D_testhost\"/>\n\t</OSCServer>\n";
    layout.insert(layout.rfind("</BoardLayout>"), peer);
    return layout;
}

std::string valueText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, " %f", static_cast<double>(value));
    return text;
}

struct Heard {
    std::string line;
    Clock::time_point at;
};

// What went wrong, one line each; empty when every move was heard in time. The host calls effIdle
// after each block on its audio thread, or never.
std::string movesReachThePeer(bool idleOnTheAudioThread) {
    // The OSC client is on only where the user turned it on.
    fs::create_directories(hostHome() + "/.config/com.quorel.dorvel");
    std::ofstream(hostHome() + "/.config/com.quorel.dorvel/preferences")
        << "dorvel-preferences 1\ninteger\tOSC.client\t1\n";

    LoopbackReceiver peer;
    TestHost host;
    std::string error;
    if (!host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) return "load: " + error;
    host.maxBlockSize = block;
    host.resume(false);
    if (!host.setLayoutText(exportedGainLayout(peer.port), error)) return "layout: " + error;
    ChannelBuffers<float> in, out;
    in.resize(2, block);
    out.resize(2, block);
    while (!peer.next(100).empty()) {
    }  // what the load itself sent

    std::mutex heardLock;
    std::vector<Heard> heard;
    std::atomic<bool> listening{true};
    std::thread listener([&] {
        while (listening) {
            const std::vector<uint8_t> datagram = peer.next(20);
            if (datagram.empty()) continue;
            const std::lock_guard<std::mutex> guard(heardLock);
            heard.push_back({decodedOSC(datagram), Clock::now()});
        }
    });

    // The host's audio thread, paced as a live render, sets each move before a block.
    std::vector<Clock::time_point> setAt(moves);
    std::thread audio([&] {
        AEffect* effect = host.effect();
        auto due = Clock::now();
        const auto period = std::chrono::microseconds(block * 1000000LL / 44100);
        for (int32_t b = 0; b < moves * blocksBetweenMoves + blocksAfterLastMove; ++b) {
            std::this_thread::sleep_until(due += period);
            if (b % blocksBetweenMoves == 0 && b / blocksBetweenMoves < moves) {
                const int32_t move = b / blocksBetweenMoves;
                setAt[static_cast<size_t>(move)] = Clock::now();
                effect->setParameter(effect, 0, 0.1f * static_cast<float>(move + 1));
            }
            host.processFloat(in.pointers(), out.pointers(), block);
            if (idleOnTheAudioThread) host.dispatch(effIdle);
        }
    });
    audio.join();
    listening = false;
    listener.join();

    const std::lock_guard<std::mutex> guard(heardLock);
    std::string all, problems;
    for (const Heard& each : heard) all += each.line + "\n";
    for (int32_t move = 0; move < moves; ++move) {
        const std::string value = valueText(0.1f * static_cast<float>(move + 1));
        const Heard* first = nullptr;
        for (const Heard& each : heard)
            if (each.line.size() >= value.size() &&
                each.line.compare(each.line.size() - value.size(), value.size(), value) == 0) {
                first = &each;
                break;
            }
        const std::string name = "move " + std::to_string(move + 1) + " (" + value.substr(1) + ")";
        if (first == nullptr) {
            problems += name + " never reached the peer\n";
            continue;
        }
        const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(first->at - setAt[size_t(move)]);
        if (late >= heardWithin) problems += name + " reached the peer " + std::to_string(late.count()) + " ms late\n";
    }
    return problems.empty() ? problems : problems + "the peer heard:\n" + all;
}

// Host MIDI's controller 7 on channel 1 through CC To Params into a Gain, which is exported to the
// peer on port.
std::string midiDrivenGainLayout(int32_t port) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<DorvelGroup id=\"G_testhost\" displayName=\"Controlled\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
           "\t\t<Dorvel type=\"com.quorel.MIDICCToParams\" id=\"M_cc\" displayName=\"Controllers\"/>\n"
           "\t\t<Dorvel type=\"com.quorel.Gain\" id=\"A_gain\" displayName=\"Gain\"/>\n"
           "\t\t<Link producerId=\"D_testhost\" producerChannel=\"2\" listenerId=\"M_cc\" listenerChannel=\"0\"/>\n"
           "\t\t<Link producerId=\"D_testhost\" producerChannel=\"0\" listenerId=\"A_gain\" listenerChannel=\"0\"/>\n"
           "\t\t<Link producerId=\"A_gain\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
           "\t</DorvelGroup>\n"
           "\t<ParameterLink producerId=\"M_cc\" producerParamId=\"7\" listenerId=\"A_gain\" listenerParamId=\"0\"/>\n"
           "\t<OSCServer name=\"Beat peer " + std::to_string(port) + "\" ipAddress=\"127.0.0.1\" portNumber=\"" +
           std::to_string(port) + "\">\n\t\t<OSCExport dorvelID=\"A_gain\"/>\n\t</OSCServer>\n</BoardLayout>\n";
}

// What went wrong with controller moves, one line; empty when the peer heard a value for each.
std::string controllerMovesReachThePeer(int32_t idleEvery) {
    fs::create_directories(hostHome() + "/.config/com.quorel.dorvel");
    std::ofstream(hostHome() + "/.config/com.quorel.dorvel/preferences")
        << "dorvel-preferences 1\ninteger\tOSC.client\t1\n";
    constexpr int32_t controllerMoves = 30;
    LoopbackReceiver peer;
    TestHost host;
    std::string error;
    if (!host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) return "load: " + error;
    host.maxBlockSize = block;
    host.resume(false);
    if (!host.setLayoutText(midiDrivenGainLayout(peer.port), error)) return "layout: " + error;
    ChannelBuffers<float> in, out;
    in.resize(2, block);
    out.resize(2, block);
    while (!peer.next(100).empty()) {
    }

    std::mutex heardLock;
    std::vector<std::string> heard;
    std::atomic<bool> listening{true};
    std::thread listener([&] {
        while (listening) {
            const std::vector<uint8_t> datagram = peer.next(20);
            if (datagram.empty()) continue;
            const std::lock_guard<std::mutex> guard(heardLock);
            heard.push_back(decodedOSC(datagram));
        }
    });
    // The host's audio thread plays paced blocks with a controller move every blocksBetweenMoves;
    // its GUI thread calls effIdle after every idleEvery blocks.
    std::atomic<int32_t> played{0};
    const int32_t blocks = controllerMoves * blocksBetweenMoves + blocksAfterLastMove;
    std::thread audio([&] {
        auto due = Clock::now();
        const auto period = std::chrono::microseconds(block * 1000000LL / 44100);
        for (int32_t b = 0; b < blocks; ++b) {
            std::this_thread::sleep_until(due += period);
            if (b % blocksBetweenMoves == 0 && b / blocksBetweenMoves < controllerMoves)
                host.queueMidi({0xB0, 7, static_cast<uint8_t>(4 * (b / blocksBetweenMoves + 1)), 0});
            host.processFloat(in.pointers(), out.pointers(), block);
            played.store(b + 1);
        }
    });
    for (int32_t idled = 0; idled < blocks / idleEvery;) {
        if (played.load() >= (idled + 1) * idleEvery) {
            ++host.tick;
            host.dispatch(effIdle);
            ++idled;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    audio.join();
    listening = false;
    listener.join();

    const std::lock_guard<std::mutex> guard(heardLock);
    std::vector<std::string> values;
    for (const std::string& line : heard)
        if (line.find("Gain") != std::string::npos && (values.empty() || values.back() != line)) values.push_back(line);
    if (static_cast<int32_t>(values.size()) >= controllerMoves) return {};
    std::string all;
    for (const std::string& line : values) all += line + "\n";
    return std::to_string(controllerMoves - static_cast<int32_t>(values.size())) + " of " +
           std::to_string(controllerMoves) + " controller moves never reached the peer; it heard:\n" + all;
}

TEST(HostParameterOSC, ControllerMovesReachThePeerWhateverTheHostsIdleCalls) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int32_t idleEvery : {1, 4, 8}) {
        SCOPED_TRACE("effIdle every " + std::to_string(idleEvery) + " blocks");
        EXPECT_EXIT(
            {
                const std::string problems = controllerMovesReachThePeer(idleEvery);
                std::fputs(problems.c_str(), stderr);
                std::error_code ignored;
                fs::remove_all(hostHome(), ignored);
                std::_Exit(problems.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST(HostParameterOSC, MovesSetOnTheAudioThreadReachThePeerOnTheBeat) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    // A build reads its preferences once per process: the render runs in a fresh process of this
    // program, where the OSC client's preference is read as this test writes it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool idleOnTheAudioThread : {false, true}) {
        SCOPED_TRACE(idleOnTheAudioThread ? "effIdle on the audio thread" : "no idle calls");
        EXPECT_EXIT(
            {
                const std::string problems = movesReachThePeer(idleOnTheAudioThread);
                std::fputs(problems.c_str(), stderr);
                // The fresh process's own home: its exit skips the test program's tear-down.
                std::error_code ignored;
                fs::remove_all(hostHome(), ignored);
                std::_Exit(problems.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
