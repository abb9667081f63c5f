// The plug-in is a guest in the host's process: the C library's random sequence stays the host's
// (and every other plug-in's) through the plug-in's start-up, its first blocks and its end.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace quorel::test {
namespace {

TEST(GuestInTheHostsProcess, TheCLibrarysRandomSequenceIsLeftAlone) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    std::srand(4711);
    std::vector<int> expected(8);
    for (int& value : expected) value = std::rand();

    std::srand(4711);
    std::vector<int> drawn;
    drawn.push_back(std::rand());
    TestHost host;
    std::string error;
    ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    host.maxBlockSize = 512;
    host.resume(false);
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    for (int block = 0; block < 8; ++block) host.processFloat(in.pointers(), out.pointers(), 512);
    drawn.push_back(std::rand());
    host.unload();
    while (drawn.size() < expected.size()) drawn.push_back(std::rand());
    EXPECT_EQ(drawn, expected) << "the plug-in reseeded or drew from the host's generator";
}

}  // namespace
}  // namespace quorel::test
