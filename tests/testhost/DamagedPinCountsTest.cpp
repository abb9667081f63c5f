// Saved pin counts of the plug-in device that no state of this build can have, in a layout a
// real build reads from its chunk: the host's inputs still reach the same outputs, and the log
// names the value it set aside.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;

// Host input c cabled to host output c, with the device's saved data given.
std::string passThroughWith(const std::string& customData) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<DorvelGroup id=\"G_testhost\" displayName=\"Pass-through\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\">\n" +
           customData +
           "\t\t</Dorvel>\n"
           "\t\t<Link producerId=\"D_testhost\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
           "\t\t<Link producerId=\"D_testhost\" producerChannel=\"1\" listenerId=\"D_testhost\" listenerChannel=\"1\"/>\n"
           "\t</DorvelGroup>\n</BoardLayout>\n";
}

std::string customData(const std::string& name, const std::string& value) {
    return "\t\t\t<CustomData name=\"" + name + "\">" + value + "</CustomData>\n";
}

struct DamagedCase {
    const char* what;
    std::string data;                  // the device's CustomData lines
    std::vector<std::string> named;    // log lines the load must write
};

// The 2-channel effect: 2 audio pins and 1 MIDI pin each way.
std::vector<DamagedCase> damagedCases() {
    const std::string audio = customData("numAudioInsToUse", "2") + customData("numAudioOutsToUse", "2");
    return {
        {"numOutputs not a number", customData("numOutputs", "nan"), {"numOutputs \"nan\" is not this build's (3): using 3"}},
        {"numOutputs negative", customData("numOutputs", "-7"), {"numOutputs \"-7\" is not this build's (3): using 3"}},
        {"numInputs beyond every build", customData("numInputs", "99999999999"),
         {"numInputs \"99999999999\" is not this build's (3): using 3"}},
        {"both counts, audio counts saved", audio + customData("numInputs", "99999999999") + customData("numOutputs", "nan"),
         {"numInputs \"99999999999\" is not this build's", "numOutputs \"nan\" is not this build's"}},
        // With an audio count past the current one the old reading moved input 1 onto output 0.
        {"several together", customData("numAudioOutsToUse", "3") + customData("numOutputs", "-7") +
                                 customData("numInputs", "4x"),
         {"numOutputs \"-7\" is not this build's", "numInputs \"4x\" is not this build's"}},
    };
}

class DamagedPinCounts : public ::testing::Test {
protected:
    void SetUp() override {
        DORVEL_REQUIRE_PLUGIN_BUILDS();
        std::string error;
        ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
        host.maxBlockSize = 256;
        host.resume(false);
        in.resize(2, 256);
        out.resize(2, 256);
        std::fill(in.channel(0), in.channel(0) + 256, 0.25f);
        std::fill(in.channel(1), in.channel(1) + 256, 0.5f);
    }
    TestHost host;
    ChannelBuffers<float> in, out;
};

TEST_F(DamagedPinCounts, TheAudioPassesAsWithTheBuildsCountsAndTheLogNamesTheValue) {
    for (const DamagedCase& c : damagedCases()) {
        const size_t logBefore = pluginLogText().size();
        std::string error;
        ASSERT_TRUE(host.setLayoutText(passThroughWith(c.data), error)) << c.what << ": " << error;
        for (int block = 0; block < 4; ++block) host.processFloat(in.pointers(), out.pointers(), 256);
        EXPECT_FLOAT_EQ(out.channel(0)[255], 0.25f) << c.what;
        EXPECT_FLOAT_EQ(out.channel(1)[255], 0.5f) << c.what;
        const std::string log = pluginLogText().substr(logBefore);
        for (const std::string& line : c.named) EXPECT_NE(log.find(line), std::string::npos) << c.what << "\n" << log;
        EXPECT_EQ(log.find("invalid channel index"), std::string::npos) << c.what << "\n" << log;
    }
}

// A layout saved by a wider build holds counts this build's device cannot have but another build's
// can: they are no damage, and its cables move from that build's pins as before.
TEST_F(DamagedPinCounts, AWiderBuildsCountsAreTakenAsSaved) {
    const size_t logBefore = pluginLogText().size();
    std::string error;
    ASSERT_TRUE(host.setLayoutText(passThroughWith(customData("numAudioInsToUse", "16") +
                                                   customData("numAudioOutsToUse", "16") +
                                                   customData("numInputs", "17") + customData("numOutputs", "17")),
                                   error))
        << error;
    for (int block = 0; block < 4; ++block) host.processFloat(in.pointers(), out.pointers(), 256);
    EXPECT_FLOAT_EQ(out.channel(0)[255], 0.25f);
    EXPECT_FLOAT_EQ(out.channel(1)[255], 0.5f);
    const std::string log = pluginLogText().substr(logBefore);
    EXPECT_EQ(log.find("is not this build's"), std::string::npos) << log;
}

// A host's stored state with the damage, given to the test host's command line in a fresh process.
TEST(DamagedPinCountsChunk, ADamagedStateRendersLikeTheHealthyOne) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    const std::string folder = hostHome() + "/damaged-pin-counts";
    std::filesystem::create_directories(folder);
    ASSERT_FALSE(writeStereoSine(folder + "/in.wav", 22050, 44100, 0.5).empty());
    auto render = [&](const std::string& name, const std::string& data) {
        std::vector<uint8_t> chunk;
        EXPECT_TRUE(TestHost::wrapLayout(passThroughWith(data), chunk));
        std::ofstream(folder + "/" + name + ".chunk", std::ios::binary)
            .write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        const std::string command = std::string("'") + DORVEL_TESTHOST_PROGRAM + "' --plugin '" +
                                    pluginBuildPath(pluginBuild("DORVELVSTP2")) + "' --chunk '" + folder + "/" + name +
                                    ".chunk' --input '" + folder + "/in.wav' --output '" + folder + "/" + name +
                                    ".wav' --rate 44100 --block 512 --offline --seconds 0.5";
        std::string text;
        EXPECT_EQ(runCommand(command, text), 0) << text;
        return readStereoFrames(folder + "/" + name + ".wav", 22050);
    };
    const std::vector<float> healthy = render("healthy", customData("numInputs", "3") + customData("numOutputs", "3"));
    const std::vector<float> damaged =
        render("damaged", customData("numInputs", "99999999999") + customData("numOutputs", "nan"));
    ASSERT_EQ(healthy.size(), 2u * 22050);
    double energy = 0.0;
    for (float sample : healthy) energy += static_cast<double>(sample) * sample;
    EXPECT_GT(energy, 100.0) << "the healthy state passes the input";
    EXPECT_EQ(damaged, healthy);
}

}  // namespace
