// The audio file modules in a real plug-in build, rendered offline by the test host: a layout
// whose Audio File Player streams a sox file to the host's outputs, sample for sample what sox
// reads of it; one whose Audio File Recorder writes the host's input to a file that sox reads
// back as the input; and one whose Looper loops a file of the layout's media pool with the loop
// record the layout carries, also after its state has gone through a fresh process and back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace quorel::test {

const std::string& hostHome();

namespace {

// The device, MODULE and LINKS in the layout's group; POOL before it, PARAMETERLINKS after it.
std::string layoutWith(const std::string& module, const std::string& links, const std::string& pool = "",
                       const std::string& parameterLinks = "") {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n" + pool +
           "\t<DorvelGroup id=\"G_testhost\" displayName=\"Files\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n" +
           module + links + "\t</DorvelGroup>\n" + parameterLinks + "</BoardLayout>\n";
}

std::string link(const char* from, int fromChannel, const char* to, int toChannel) {
    return "\t\t<Link producerId=\"" + std::string(from) + "\" producerChannel=\"" + std::to_string(fromChannel) +
           "\" listenerId=\"" + to + "\" listenerChannel=\"" + std::to_string(toChannel) + "\"/>\n";
}

// A Looper that loops the pooled file `source` to the host's outputs: two beats at 120 bpm over
// the file's 44100 frames, "Rounding": one frame per sample.
std::string loopingLayout(const std::string& source) {
    const std::string looper =
        "\t\t<Dorvel type=\"com.quorel.AudioFileLooper2\" id=\"D_looper\" displayName=\"Looper\">\n"
        "\t\t\t<Parameter id=\"0\">loop.wav</Parameter>\n"
        "\t\t\t<CustomData name=\"FileLoopInfos\">loop.wav;1;1;4;4;2;120;0;44100;0;0;0;800;\n</CustomData>\n"
        "\t\t</Dorvel>\n";
    const std::string pool = "\t<MediaPool>\n\t\t<MediaEntry filename=\"" + source + "\"/>\n\t</MediaPool>\n";
    return layoutWith(looper, link("D_looper", 0, "D_testhost", 0) + link("D_looper", 1, "D_testhost", 1), pool);
}

class FileModulesRenderTest : public testing::Test {
protected:
    void SetUp() override {
        DORVEL_REQUIRE_PLUGIN_BUILDS();
        std::string text;
        if (runCommand("command -v sox", text) != 0) GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh installs it)";
        folder = hostHome() + "/files";
        ASSERT_EQ(runCommand("rm -rf '" + folder + "' && mkdir -p '" + folder + "'", text), 0);
    }
    // Renders the layout offline; the output file's samples.
    std::vector<float> render(const std::string& layout, const std::string& input, double seconds,
                              const std::string& stateOut = "", const std::string& options = "") {
        const std::string layoutPath = folder + "/layout.dorvel";
        const std::string output = folder + "/render.wav";
        std::ofstream(layoutPath, std::ios::binary) << layout;
        std::string command = std::string("'") + DORVEL_TESTHOST_PROGRAM + "' --plugin '" +
                              pluginBuildPath(pluginBuild("DORVELVSTP2")) + "' --layout '" + layoutPath +
                              "' --output '" + output + "' --rate 44100 --block 512 --offline --seconds " +
                              std::to_string(seconds);
        if (!input.empty()) command += " --input '" + input + "'";
        if (!stateOut.empty()) command += " --state-out '" + stateOut + "'";
        command += options;
        std::string text;
        EXPECT_EQ(runCommand(command, text), 0) << text;
        return soxSamples(output);
    }
    std::string folder;
};

// A loaded player is stopped: the host switches "Play" on through a host parameter linked to it.
TEST_F(FileModulesRenderTest, ThePlayerStreamsTheFileToTheOutputs) {
    const std::string source = folder + "/source.wav";
    std::string text;
    ASSERT_EQ(runCommand("sox -D -r 44100 -n -b 16 -c 2 '" + source + "' synth 0.5 sine 440 sine 660 vol 0.5", text), 0) << text;
    const std::string player =
        "\t\t<Dorvel type=\"com.quorel.AudioFileInput_2\" id=\"D_player\" displayName=\"Player\">\n"
        "\t\t\t<Parameter id=\"0\">" + source + "</Parameter>\n\t\t</Dorvel>\n";
    std::string layout = layoutWith(player, link("D_player", 0, "D_testhost", 0) + link("D_player", 1, "D_testhost", 1));
    layout.insert(layout.find("</BoardLayout>"),
                  "\t<ParameterLink producerId=\"D_testhost\" producerParamId=\"0\" listenerId=\"D_player\" "
                  "listenerParamId=\"1\"/>\n");
    TestHost host;
    std::string error;
    ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    host.maxBlockSize = 512;
    host.processLevel = kVstProcessLevelOffline;
    host.resume(false);
    ASSERT_TRUE(host.setLayoutText(layout, error)) << error;
    host.effect()->setParameter(host.effect(), 0, 1.0f);
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    std::vector<float> rendered;
    for (int b = 0; b < 60; ++b) {
        host.processFloat(in.pointers(), out.pointers(), 512);
        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c) rendered.push_back(out.channel(c)[i]);
    }
    host.unload();
    const std::vector<float> file = soxSamples(source);
    ASSERT_EQ(file.size(), 44100u);
    // From the first block the file plays once, sample for sample (16-bit samples times 2^-15),
    // up to its last whole group of four frames; then silence.
    for (size_t i = 0; i + 8 < file.size(); ++i)
        ASSERT_EQ(rendered[i], file[i]) << "frame " << i / 2 << " channel " << i % 2;
    for (size_t i = file.size(); i < rendered.size(); ++i) ASSERT_EQ(rendered[i], 0.0f) << i;
}

// The recorder records while "Recording" is on, here through the host parameter it is linked to,
// and only then: the engine's start alone (the host's resume, the layout's load) records nothing.
TEST_F(FileModulesRenderTest, TheRecorderWritesTheHostsInputWhileRecordingIsOn) {
    const std::string input = folder + "/input.wav";
    std::string text;
    ASSERT_EQ(runCommand("sox -D -r 44100 -n -b 32 -e floating-point -c 2 '" + input + "' synth 1 sine 300 sine 500 vol 0.4",
                  text),
              0)
        << text;
    const std::string take = folder + "/take.wav";
    const std::string recorder =
        "\t\t<Dorvel type=\"com.quorel.AudioFileOutput_2\" id=\"D_recorder\" displayName=\"Recorder\">\n"
        "\t\t\t<Parameter id=\"0\">2</Parameter>\n"
        "\t\t\t<Parameter id=\"1\">" + take + "</Parameter>\n\t\t</Dorvel>\n";
    const std::string linked =
        layoutWith(recorder, link("D_testhost", 0, "D_recorder", 0) + link("D_testhost", 1, "D_recorder", 1), "",
                   "\t<ParameterLink producerId=\"D_testhost\" producerParamId=\"0\" listenerId=\"D_recorder\" "
                   "listenerParamId=\"2\"/>\n");
    render(linked, input, 1.0);
    EXPECT_FALSE(std::ifstream(take).good()) << "a recording without \"Recording\" switched on";

    render(linked, input, 1.0, "", " --parameter 0=1");
    const std::vector<float> in = soxSamples(input);
    const std::vector<float> written = soxSamples(take);
    ASSERT_GT(written.size(), 40000u) << "the recording holds most of the render";
    // Whole blocks are recorded: the host's input, then the silence after its end.
    for (size_t i = 0; i < written.size(); ++i) ASSERT_EQ(written[i], i < in.size() ? in[i] : 0.0f) << i;
}

TEST_F(FileModulesRenderTest, TheLooperLoopsAPooledFileAtItsOwnTempo) {
    const std::string source = folder + "/loop.wav";
    std::string text;
    ASSERT_EQ(runCommand("sox -D -r 44100 -n -b 16 -c 2 '" + source + "' synth 1 sine 440 sine 660 vol 0.5", text), 0) << text;
    const std::vector<float> out = render(loopingLayout(source), "", 2.5);
    const std::vector<float> file = soxSamples(source);
    ASSERT_EQ(file.size(), 88200u);
    ASSERT_GE(out.size(), 2 * file.size() + 2000);
    // After the first fade-in and the gain ramp, each pass is the file again; the loop restarts
    // (fading in from silence) every 44100 samples.
    for (size_t pass = 0; pass < 2; ++pass)
        for (size_t i = 2 * 1024; i < file.size() - 2 * 1024; ++i)
            ASSERT_EQ(out[pass * file.size() + i], file[i]) << "pass " << pass << " frame " << i / 2;
    EXPECT_LT(std::fabs(out[file.size() + 2]), 0.01f) << "the second pass fades in";
}

// The state a host saves holds the media pool: reopened in a fresh process, the looper plays
// its file as before, and saving again writes the same layout.
TEST_F(FileModulesRenderTest, APooledFileOutlivesTheStateChunkInAFreshProcess) {
    const std::string source = folder + "/loop.wav";
    std::string text;
    ASSERT_EQ(runCommand("sox -D -r 44100 -n -b 16 -c 2 '" + source + "' synth 1 sine 440 sine 660 vol 0.5", text), 0)
        << text;
    const std::string first = folder + "/first.dorvel", second = folder + "/second.dorvel";
    const std::vector<float> played = render(loopingLayout(source), "", 1.5, first);
    const std::string saved = fileText(first);
    EXPECT_NE(saved.find("\t\t<MediaEntry filename =\"" + source + "\" />\n"), std::string::npos) << saved;
    const std::vector<float> replayed = render(saved, "", 1.5, second);
    EXPECT_EQ(fileText(second), saved);
    EXPECT_EQ(saved.find(">None<"), std::string::npos) << saved;
    ASSERT_EQ(replayed.size(), played.size());
    float peak = 0.0f;
    for (size_t i = 0; i < played.size(); ++i) {
        ASSERT_EQ(replayed[i], played[i]) << "frame " << i / 2;
        peak = std::max(peak, std::fabs(played[i]));
    }
    EXPECT_GT(peak, 0.4f) << "the looper played its file";
}

// The project's folder of files away (a drive not mounted) when a fresh process opens it: the
// state it saves still names the file, and once the folder is back the looper plays again.
TEST_F(FileModulesRenderTest, APooledFileThatIsAwayAtLoadIsSavedAndPlaysOnceItIsBack) {
    const std::string away = folder + "/drive";
    const std::string source = away + "/loop.wav";
    std::string text;
    ASSERT_EQ(runCommand("mkdir -p '" + away + "' && sox -D -r 44100 -n -b 16 -c 2 '" + source +
                             "' synth 1 sine 440 sine 660 vol 0.5",
                         text),
              0)
        << text;
    const std::string first = folder + "/first.dorvel", second = folder + "/second.dorvel";
    auto peakOf = [](const std::vector<float>& samples) {
        float peak = 0.0f;
        for (float sample : samples) peak = std::max(peak, std::fabs(sample));
        return peak;
    };
    EXPECT_GT(peakOf(render(loopingLayout(source), "", 1.0, first)), 0.4f);
    const std::string saved = fileText(first);
    ASSERT_EQ(runCommand("mv '" + away + "' '" + away + ".unmounted'", text), 0) << text;
    EXPECT_EQ(peakOf(render(saved, "", 1.0, second)), 0.0f) << "nothing to play while the file is away";
    const std::string savedAway = fileText(second);
    for (const std::string& naming : {"\t\t<MediaEntry filename =\"" + source + "\" />\n", std::string(">loop.wav</Parameter>")}) {
        EXPECT_NE(saved.find(naming), std::string::npos) << saved;
        EXPECT_NE(savedAway.find(naming), std::string::npos) << savedAway;
    }
    ASSERT_EQ(runCommand("mv '" + away + ".unmounted' '" + away + "'", text), 0) << text;
    EXPECT_GT(peakOf(render(savedAway, "", 1.0)), 0.4f) << "the looper plays its file again";
}

}  // namespace
}  // namespace quorel::test
