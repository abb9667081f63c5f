// A state chunk whose layout names a Gain amplitude beyond its range, or no number, given to the
// real build in process: the build plays at the range's end (the default for NaN, the value it
// had for no number) and its log names the module and the parameter once.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/HeldValueCases.h"
#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace quorel::test {
namespace {

// Host input 0 through the Gain to output 0; the Gain's amplitude named twice.
std::string chunkLayout(const HeldValueCase& c, const std::string& uid) {
    return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
                       "\t<DorvelGroup id=\"G_testhost\" displayName=\"Held\">\n"
                       "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
                       "\t\t<Dorvel type=\"") +
           c.type + "\" id=\"" + uid + "\" displayName=\"Gain\">\n\t\t\t<Parameter id=\"0\">" + c.text +
           "</Parameter>\n\t\t\t<Parameter id=\"0\">" + c.text +
           "</Parameter>\n\t\t</Dorvel>\n"
           "\t\t<Link producerId=\"D_testhost\" producerChannel=\"0\" listenerId=\"" +
           uid + "\" listenerChannel=\"0\"/>\n\t\t<Link producerId=\"" + uid +
           "\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
           "\t</DorvelGroup>\n</BoardLayout>\n";
}

class HeldValuesRender : public testing::TestWithParam<HeldValueCase> {};

TEST_P(HeldValuesRender, TheChunksGainPlaysHeldAndIsToldOnce) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    const HeldValueCase& c = GetParam();
    // The build's log is the process's: each case names a module of its own.
    const std::string uid = "H_" + heldValueCaseName(testing::TestParamInfo<HeldValueCase>(c, 0));
    TestHost host;
    std::string error;
    ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    host.maxBlockSize = 512;
    host.resume(false);
    ASSERT_TRUE(host.setLayoutText(chunkLayout(c, uid), error)) << error;
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    std::fill(in.channel(0), in.channel(0) + 512, 1.0f);
    for (int block = 0; block < 4; ++block) host.processFloat(in.pointers(), out.pointers(), 512);
    EXPECT_EQ(out.channel(0)[511], static_cast<float>(c.expected)) << c.text;

    std::istringstream text(pluginLogText());
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    EXPECT_EQ(heldLinesNaming(lines, uid), c.held ? 1u : 0u) << pluginLogText();
}

INSTANTIATE_TEST_SUITE_P(Amplitudes, HeldValuesRender, testing::ValuesIn(heldAmplitudeCases()),
                         heldValueCaseName);

}  // namespace
}  // namespace quorel::test
