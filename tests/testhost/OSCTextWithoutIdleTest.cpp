// A file named over OSC to an Audio File Player in a real build, in the host's process, while the
// host makes no idle calls: the plug-in's own beat opens it, so that "Play" then plays it sample
// for sample. The host plays live blocks on its audio thread while the peer switches "Play" off and
// on until the player sounds.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "osc/OSCPacket.h"
#include "tests/support/OSCTestSupport.h"
#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace quorel::test {

const std::string& hostHome();

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t block = 512;

std::string playerLayout() {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<DorvelGroup id=\"G_testhost\" displayName=\"Files\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
           "\t\t<Dorvel type=\"com.quorel.AudioFileInput_2\" id=\"D_player\" displayName=\"Player\"/>\n"
           "\t\t<Link producerId=\"D_player\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
           "\t\t<Link producerId=\"D_player\" producerChannel=\"1\" listenerId=\"D_testhost\" listenerChannel=\"1\"/>\n"
           "\t</DorvelGroup>\n</BoardLayout>\n";
}

void send(int32_t port, const std::string& address, const OSCOutArgument& argument) {
    OSCPacketBuffer packet;
    packet.writeMessage(address.c_str(), {argument});
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, packet.data(), packet.getPacketSize(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
}

// What went wrong, or empty when the file played sample for sample.
std::string namedFilePlays() {
    const std::string folder = hostHome() + "/.local/share/Quorel/Dorvel";
    const std::string source = folder + "/named.wav";
    std::string text;
    fs::create_directories(folder);
    // A square wave: its first frame is not silence, so the start of playback shows.
    if (runCommand("sox -D -r 44100 -n -b 16 -c 2 '" + source + "' synth 0.5 square 441 square 882 vol 0.5", text) != 0)
        return "sox: " + text;
    const std::vector<float> file = soxSamples(source);
    if (file.size() != 44100u) return "the file holds " + std::to_string(file.size()) + " samples";

    const int32_t port = freeLoopbackPort();
    fs::create_directories(hostHome() + "/.config/com.quorel.dorvel");
    std::ofstream(hostHome() + "/.config/com.quorel.dorvel/preferences")
        << "dorvel-preferences 1\ninteger\tOSC.server\t1\ninteger\tOSC.serverPortPlugin\t" << port << "\n";
    TestHost host;
    std::string error;
    if (!host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) return "load: " + error;
    host.maxBlockSize = block;
    host.resume(false);
    if (!host.setLayoutText(playerLayout(), error)) return "layout: " + error;
    send(port, "/Player/audiofile_set", OSCOutArgument::ofText(source.c_str()));

    ChannelBuffers<float> in, out;
    in.resize(2, block);
    out.resize(2, block);
    std::vector<float> played;
    bool sounding = false;
    std::thread audio([&] {
        auto due = Clock::now();
        const auto period = std::chrono::microseconds(block * 1000000LL / 44100);
        // Live blocks until the player sounds (a loaded machine gets a wide margin), then the file's length.
        for (int32_t b = 0; b < 900 && played.size() < file.size() + 2 * block; ++b) {
            std::this_thread::sleep_until(due += period);
            if (!sounding && b % 4 == 0) send(port, "/Player/Play", OSCOutArgument::ofInt(b % 8 == 0 ? 0 : 1));
            host.processFloat(in.pointers(), out.pointers(), block);
            for (int32_t i = 0; i < block; ++i) {
                sounding = sounding || out.channel(0)[i] != 0.0f || out.channel(1)[i] != 0.0f;
                if (!sounding) continue;
                for (int32_t c = 0; c < 2; ++c) played.push_back(out.channel(c)[i]);
            }
        }
    });
    audio.join();
    host.unload();
    if (!sounding) return "the player never sounded";
    // From its first frame the file plays once, up to its last whole group of four frames.
    for (size_t i = 0; i + 8 < file.size(); ++i)
        if (played[i] != file[i])
            return "frame " + std::to_string(i / 2) + " channel " + std::to_string(i % 2) + " plays " +
                   std::to_string(played[i]) + " for " + std::to_string(file[i]);
    return {};
}

TEST(OSCTextWithoutIdleCalls, AFileNamedOverOSCPlays) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    if (!haveProgram("sox")) GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh installs it)";
    // A build reads its preferences once per process: the render runs in a fresh process of this
    // program, where the OSC server's preferences are read as this test writes them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string problem = namedFilePlays();
            std::fputs(problem.c_str(), stderr);
            std::error_code ignored;
            fs::remove_all(hostHome(), ignored);
            std::_Exit(problem.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quorel::test
