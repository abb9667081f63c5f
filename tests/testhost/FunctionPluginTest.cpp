// The function module inside a real plug-in build: the build finds the formula library beside
// itself and computes the formula on the host's audio.

#include <gtest/gtest.h>

#include <string>

#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;

TEST(FunctionPluginTest, BuildComputesAFormulaOnTheHostAudio) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    TestHost host;
    std::string error;
    ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    // The block size is set ahead of the resume and matches the 512 frames of the buffers and of
    // each call below.
    host.maxBlockSize = 512;
    host.resume(false);
    // Host input 0 -> x, the result -> host output 0.
    const std::string layout =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
        "\t<DorvelGroup id=\"G_testhost\" displayName=\"Function\">\n"
        "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
        "\t\t<Dorvel type=\"com.quorel.Function\" id=\"D_function\" displayName=\"F\">\n"
        "\t\t\t<Parameter id=\"0\">x*2-0.25</Parameter>\n"
        "\t\t</Dorvel>\n"
        "\t\t<Link producerId=\"D_testhost\" producerChannel=\"0\" listenerId=\"D_function\" listenerChannel=\"0\"/>\n"
        "\t\t<Link producerId=\"D_function\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
        "\t</DorvelGroup>\n</BoardLayout>\n";
    ASSERT_TRUE(host.setLayoutText(layout, error)) << error;
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    // A ramp gives each frame its own value, so a result one frame late would be off by 1/256.
    // Input 1 is left alone because the layout links nothing to it.
    for (int32_t i = 0; i < 512; ++i) in.channel(0)[i] = static_cast<float>(i) / 512.0f;
    // The same ramp goes in three times and only what the last call leaves in the output is
    // compared.
    for (int block = 0; block < 3; ++block) host.processFloat(in.pointers(), out.pointers(), 512);
    // Doubling i/512 gives i/256: frame 37 expects 0.14453125 - 0.25 = -0.10546875. The last frame
    // compared, 481, expects 1.62890625, so a result clipped at 1 would fail.
    for (int32_t i = 0; i < 512; i += 37)
        EXPECT_FLOAT_EQ(out.channel(0)[i], static_cast<float>(i) / 256.0f - 0.25f) << i;
}

}  // namespace
