// Module parameters linked to the host parameters of the plug-in device, in a real plug-in
// build: the patch is replaced by its own chunk, by the same layout and by another one, and the
// plug-in is closed with the links in place. Under the sanitizer build every teardown order the
// main group takes (a sink before the device, the others by uid on either side of it) is checked
// for reads of deleted modules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;

// Host input 0 through "A_gain" to host output 0, input 1 straight to output 1. Host parameter 0
// drives that gain (deleted before the device, by uid), 1 a gain deleted after it and 2 a sink
// deleted before it; a constant drives host parameter 3, a link the patch keeps as host parameter
// 3's link to the constant.
const char* const linkedLayout =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
    "\t<DorvelGroup id=\"G_testhost\" displayName=\"Linked\">\n"
    "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
    "\t\t<Dorvel type=\"com.quorel.Gain\" id=\"A_gain\" displayName=\"Early\"/>\n"
    "\t\t<Dorvel type=\"com.quorel.Gain\" id=\"Z_gain\" displayName=\"Late\"/>\n"
    "\t\t<Dorvel type=\"com.quorel.AudioMonitor\" id=\"M_monitor\" displayName=\"Sink\"/>\n"
    "\t\t<Dorvel type=\"com.quorel.Constant\" id=\"C_constant\" displayName=\"Driver\"/>\n"
    "\t\t<Link producerId=\"D_testhost\" producerChannel=\"0\" listenerId=\"A_gain\" listenerChannel=\"0\"/>\n"
    "\t\t<Link producerId=\"A_gain\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
    "\t\t<Link producerId=\"D_testhost\" producerChannel=\"1\" listenerId=\"D_testhost\" listenerChannel=\"1\"/>\n"
    "\t\t<Link producerId=\"D_testhost\" producerChannel=\"1\" listenerId=\"M_monitor\" listenerChannel=\"0\"/>\n"
    "\t</DorvelGroup>\n"
    "\t<ParameterLink producerId=\"D_testhost\" producerParamId=\"0\" listenerId=\"A_gain\" listenerParamId=\"0\"/>\n"
    "\t<ParameterLink producerId=\"D_testhost\" producerParamId=\"1\" listenerId=\"Z_gain\" listenerParamId=\"0\"/>\n"
    "\t<ParameterLink producerId=\"D_testhost\" producerParamId=\"2\" listenerId=\"M_monitor\" listenerParamId=\"0\"/>\n"
    "\t<ParameterLink producerId=\"C_constant\" producerParamId=\"1\" listenerId=\"D_testhost\" listenerParamId=\"3\"/>\n"
    "</BoardLayout>\n";

std::string layoutOf(const std::vector<uint8_t>& chunk) { return TestHost::unwrapLayout(chunk); }

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class HostParameterLinks : public ::testing::Test {
protected:
    void SetUp() override {
        DORVEL_REQUIRE_PLUGIN_BUILDS();
        std::string error;
        ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
        host.maxBlockSize = 512;
        host.resume(false);
        in.resize(2, 512);
        out.resize(2, 512);
        for (int32_t c = 0; c < 2; ++c) std::fill(in.channel(c), in.channel(c) + 512, 0.5f);
    }
    // The last sample of host output 0 after a few blocks, once any smoothing has settled.
    float settledOutput() {
        for (int block = 0; block < 8; ++block) host.processFloat(in.pointers(), out.pointers(), 512);
        return out.channel(0)[511];
    }
    // The host silences the gain through its parameter, and brings it back.
    void expectTheHostDrivesTheGain() {
        host.effect()->setParameter(host.effect(), 0, 0.0f);
        EXPECT_FLOAT_EQ(settledOutput(), 0.0f);
        host.effect()->setParameter(host.effect(), 0, 0.8f);
        EXPECT_GT(settledOutput(), 0.0f);
        EXPECT_FLOAT_EQ(out.channel(1)[511], 0.5f);
    }
    TestHost host;
    ChannelBuffers<float> in, out;
};

TEST_F(HostParameterLinks, SurviveTheirOwnChunkAndGoWithTheLayoutOrThePlugIn) {
    std::string error;
    ASSERT_TRUE(host.setLayoutText(linkedLayout, error)) << error;
    expectTheHostDrivesTheGain();
    // The link into a host parameter is saved as that parameter's link to the constant.
    const std::vector<uint8_t> chunk = host.getChunk();
    EXPECT_EQ(countOf(layoutOf(chunk), "<ParameterLink"), 4u);
    EXPECT_EQ(countOf(layoutOf(chunk), "producerId=\"D_testhost\" producerParamId=\"3\" listenerId=\"C_constant\" listenerParamId=\"1\""), 1u);

    // The patch restored over itself from its chunk, then the same layout loaded over it.
    ASSERT_TRUE(host.setChunk(chunk));
    EXPECT_EQ(countOf(layoutOf(host.getChunk()), "<ParameterLink"), 4u);
    expectTheHostDrivesTheGain();
    ASSERT_TRUE(host.setLayoutText(linkedLayout, error)) << error;
    expectTheHostDrivesTheGain();

    // Another layout over the linked patch: no link is left, and host parameters reach nobody.
    ASSERT_TRUE(host.setLayoutText(TestHost::passThroughLayout(2), error)) << error;
    EXPECT_EQ(countOf(layoutOf(host.getChunk()), "<ParameterLink"), 0u);
    for (int32_t index = 0; index < 4; ++index) host.effect()->setParameter(host.effect(), index, 0.25f);
    EXPECT_FLOAT_EQ(settledOutput(), 0.5f);

    // Closed with the links in place.
    ASSERT_TRUE(host.setLayoutText(linkedLayout, error)) << error;
    expectTheHostDrivesTheGain();
    host.unload();
    EXPECT_FALSE(host.loaded());
}

// Two plug-ins with the same patch share one process: the second one's modules take other uids,
// and closing the first leaves the second one's links working.
TEST_F(HostParameterLinks, ClosingOneOfTwoLinkedPlugInsLeavesTheOtherLinked) {
    std::string error;
    ASSERT_TRUE(host.setLayoutText(linkedLayout, error)) << error;
    {
        TestHost first;
        ASSERT_TRUE(first.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
        first.maxBlockSize = 512;
        first.resume(false);
        ASSERT_TRUE(first.setLayoutText(linkedLayout, error)) << error;
        first.unload();
    }
    expectTheHostDrivesTheGain();
    EXPECT_EQ(countOf(layoutOf(host.getChunk()), "<ParameterLink"), 4u);
}

}  // namespace
