// What every bridged plug-in's process would make alike, made once: two bridged instances play a
// band-limited saw, the first one's process makes the cache file of the wave tables and the
// second's maps the same file without making or writing it again. Each holds only the pages of
// the set it plays. (Runs as Bridged.*: ctest sets DORVEL_BRIDGE=1 for the process.)

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;

// A saw of 441 Hz at half amplitude, band-limited, to host output 0.
const char* const sawLayout =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
    "\t<DorvelGroup id=\"G_testhost\" displayName=\"Saw\">\n"
    "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
    "\t\t<Dorvel type=\"com.quorel.Constant\" id=\"C_f\" displayName=\"Frequency\">\n"
    "\t\t\t<Parameter id=\"1\">441</Parameter>\n\t\t</Dorvel>\n"
    "\t\t<Dorvel type=\"com.quorel.Constant\" id=\"C_a\" displayName=\"Amplitude\">\n"
    "\t\t\t<Parameter id=\"1\">0.5</Parameter>\n\t\t</Dorvel>\n"
    "\t\t<Dorvel type=\"com.quorel.Oscillator\" id=\"O_saw\" displayName=\"Saw\">\n"
    "\t\t\t<Parameter id=\"0\">2</Parameter>\n\t\t</Dorvel>\n"
    "\t\t<Link producerId=\"C_f\" producerChannel=\"0\" listenerId=\"O_saw\" listenerChannel=\"0\"/>\n"
    "\t\t<Link producerId=\"C_a\" producerChannel=\"0\" listenerId=\"O_saw\" listenerChannel=\"1\"/>\n"
    "\t\t<Link producerId=\"O_saw\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
    "\t</DorvelGroup>\n</BoardLayout>\n";

// Resident kilobytes of the mapping of `path` in each process that maps it.
std::vector<long> residentMappings(const std::string& path) {
    std::vector<long> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        if (entry.path().filename().string().find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream smaps(entry.path() / "smaps");
        bool inside = false;
        for (std::string line; std::getline(smaps, line);) {
            const bool header = line.find('-') < line.find(' ') && line.find(':') > line.find(' ');
            if (header)
                inside = line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0;
            else if (inside && line.rfind("Rss:", 0) == 0) found.push_back(std::strtol(line.c_str() + 4, nullptr, 10));
        }
    }
    return found;
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(BridgeSharedTables, ChildrenMapTheOneFileTheFirstMade) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    const char* forced = std::getenv("DORVEL_BRIDGE");
    if (forced == nullptr || std::strcmp(forced, "1") != 0)
        GTEST_SKIP() << "runs with DORVEL_BRIDGE=1 set (ctest runs it as Bridged.*)";
    const std::string file = hostHome() + "/.cache/Quorel/Dorvel/bandlimited_x64.cache";
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    const std::string made = "Band-limited wave tables made and kept in " + file;
    const size_t madeBefore = countOf(pluginLogText(), made);

    TestHost hosts[2];
    struct stat first {};
    ChannelBuffers<float> in, out;
    for (TestHost& host : hosts) {
        std::string error;
        host.maxBlockSize = 256;
        ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
        host.resume(false);
        ASSERT_TRUE(host.setLayoutText(sawLayout, error)) << error;
        struct stat now {};
        ASSERT_EQ(::stat(file.c_str(), &now), 0) << "no cache file after the first instance's patch";
        if (&host == &hosts[0]) first = now;
        EXPECT_EQ(now.st_ino, first.st_ino) << "the second instance's process wrote the file again";

        in.resize(2, host.maxBlockSize);
        out.resize(2, host.maxBlockSize);
        float peak = 0.0f;
        for (int block = 0; block < 20; ++block) {
            host.processFloat(in.pointers(), out.pointers(), host.maxBlockSize);
            for (int32_t i = 0; i < host.maxBlockSize; ++i) peak = std::max(peak, std::abs(out.channel(0)[i]));
        }
        EXPECT_NEAR(peak, 0.5f, 0.05f) << "the saw did not play";
    }
    EXPECT_EQ(countOf(pluginLogText(), made) - madeBefore, 1u);

    // One set is 400 tables of 4096 doubles, 12,800 KiB; the saw's is the only one a process reads.
    const std::vector<long> resident = residentMappings(file);
    ASSERT_EQ(resident.size(), 2u) << "the two children do not both map the file";
    for (long kib : resident) {
        EXPECT_GE(kib, 12800);
        EXPECT_LT(kib, 2 * 12800);
    }
}

}  // namespace
