// A patch with saved data of many kinds (a pooled file looped with its loop record, a hosted
// plug-in whose programs are chunks, a rate adapter, a sequencer and its sync source, a parameter
// link, an OSC export, a box colour) taken by a real plug-in build in one process; the chunk that
// build hands over is given to the same build in a fresh process, which hands over the same chunk
// and renders the same samples. A chunk of about a kilobyte holding 50,000 groups in groups, as
// damaged state has held, is refused by the build without taking the host down.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hosting/vst2/VSTFactory.h"
#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace quorel::test {
namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened yields an empty vector rather than an error, so
// callers must check for emptiness. The stream buffer iterators copy each byte as it is, where
// formatted reading would drop whitespace bytes from a chunk.
std::vector<uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The type id the scan gave the chunk test plug-in, found through caches in the host's home.
std::string scanChunkPlugin() {
#ifdef DORVEL_TEST_VST
    const std::string plugins = hostHome() + "/vst2-roundtrip";
    fs::create_directories(plugins);
    fs::create_directories(hostHome() + "/.local/share/Quorel/Dorvel");
    // create_symlink throws when the name is already taken, so a home that holds the link from an
    // earlier call skips this step.
    if (!fs::exists(plugins + "/Testchunk.so"))
        fs::create_symlink(std::string(DORVEL_TEST_VST) + "/Testchunk.so", plugins + "/Testchunk.so");
    ::setenv("VST_PATH", plugins.c_str(), 1);
    // VST_PATH has to be set before the scan. It is still set when this function returns, and the
    // test removes it only after both renders have run.
    VSTFactory scanner(hostHome() + "/.local/share/Quorel/Dorvel");
    scanner.rescan();
    const auto& entries = scanner.getPalette();
    // The first entry is enough: the folder on VST_PATH receives a single plug-in from this
    // function.
    if (!entries.empty()) return entries.begin()->info.typeId;
#endif
    // Reached when the binary was built without DORVEL_TEST_VST and also when the scan found
    // nothing. The caller skips the test in both cases.
    return {};
}

// Both arguments go into XML attributes unescaped, so neither may hold a quote, an ampersand or a
// less-than sign. The looper's parameter and loop record name the file as loop.wav, so the pooled
// path must end in that name.
std::string seedLayout(const std::string& pooled, const std::string& pluginType) {
    const std::string link = "\t\t<Link producerId=\"";
    auto cable = [&](const char* from, int out, const char* to, int in) {
        return link + from + "\" producerChannel=\"" + std::to_string(out) + "\" listenerId=\"" + to +
               "\" listenerChannel=\"" + std::to_string(in) + "\"/>\n";
    };
    // Host output 0 carries the looper only by way of the hosted plug-in, while output 1 takes the
    // looper's second channel directly and the adapter's tone as well. A difference in any of
    // these paths can therefore show in the rendered file.
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<MediaPool>\n\t\t<MediaEntry filename=\"" + pooled + "\"/>\n\t</MediaPool>\n"
           "\t<DorvelGroup id=\"G_round\" displayName=\"Round trip\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_host\" displayName=\"Dorvel Plugin\"/>\n"
           "\t\t<Dorvel type=\"com.quorel.AudioFileLooper2\" id=\"D_looper\" displayName=\"Looper\">\n"
           "\t\t\t<Parameter id=\"0\">loop.wav</Parameter>\n"
           "\t\t\t<CustomData name=\"FileLoopInfos\">loop.wav;1;1;4;4;2;120;0;44100;0;0;0;800;\n</CustomData>\n"
           "\t\t\t<CustomData name=\"CustomBodyColour\">0.25;0.5;0.75;1</CustomData>\n"
           "\t\t</Dorvel>\n"
           "\t\t<Dorvel type=\"" + pluginType + "\" id=\"D_chunk\" displayName=\"Chunks\">\n"
           "\t\t\t<Parameter id=\"0\">0.625</Parameter>\n\t\t</Dorvel>\n"
           "\t\t<Dorvel type=\"com.quorel.SyncCreator\" id=\"D_sync\" displayName=\"Sync\"/>\n"
           "\t\t<Dorvel type=\"com.quorel.MidiStepSequencer\" id=\"D_steps\" displayName=\"Steps\">\n"
           "\t\t\t<CustomData name=\"defaultBPM\">133.0</CustomData>\n\t\t</Dorvel>\n"
           "\t\t<Dorvel type=\"com.quorel.Constant\" id=\"D_constant\" displayName=\"Tempo\"/>\n"
           "\t\t<DSPAdapter id=\"A_double\" displayName=\"Twice\" sampleRateMultiplier=\"2\">\n"
           "\t\t\t<DorvelGroup id=\"G_twice\" displayName=\"Twice\">\n"
           "\t\t\t\t<Channel name=\"Out\" direction=\"output\" type=\"samples\"/>\n"
           "\t\t\t\t<Dorvel type=\"com.quorel.Oscillator\" id=\"D_tone\" displayName=\"Tone\"/>\n"
           "\t\t\t\t<Link producerId=\"D_tone\" producerChannel=\"0\" listenerId=\"G_twice\" listenerChannel=\"0\"/>\n"
           "\t\t\t</DorvelGroup>\n\t\t</DSPAdapter>\n" +
           cable("D_looper", 0, "D_chunk", 0) + cable("D_chunk", 0, "D_host", 0) + cable("D_looper", 1, "D_host", 1) +
           cable("A_double", 0, "D_host", 1) +
           "\t</DorvelGroup>\n"
           "\t<ParameterLink producerId=\"D_constant\" producerParamId=\"1\" listenerId=\"D_steps\" listenerParamId=\"0\"/>\n"
           "\t<SyncLink source=\"D_sync\" destination=\"D_steps\"/>\n"
           "\t<OSCServer name=\"Round trip peer\" ipAddress=\"127.0.0.1\" portNumber=\"9\">\n"
           "\t\t<OSCExport dorvelID=\"D_looper\"/>\n\t</OSCServer>\n"
           "</BoardLayout>\n";
}

// The reference is what the first process saved, not the seed: saving may add to or rewrite the
// hand-written layout, and only a change between the first save and the second counts as a
// failure.
TEST(StateRoundTripRender, AChunkGivenToAFreshProcessComesBackTheSameAndRendersTheSame) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    const std::string pluginType = scanChunkPlugin();
    if (pluginType.empty()) GTEST_SKIP() << "this binary knows no test plug-ins (DORVEL_TEST_VST undefined)";
    const std::string folder = hostHome() + "/state-round-trip";
    fs::create_directories(folder);
    const std::string pooled = folder + "/loop.wav";
    ASSERT_FALSE(writeStereoSine(pooled, 44100, 44100, 0.5).empty());
    // The temporary stream closes at the end of this statement, so the seed is complete on disk
    // before a child process reads it.
    std::ofstream(folder + "/seed.dorvel", std::ios::binary) << seedLayout(pooled, pluginType);

    // `state` is the option that supplies the patch, already quoted, and `name` keeps the two
    // runs' chunk and sound files apart.
    auto render = [&](const std::string& state, const std::string& name) {
        const std::string command = std::string("'") + DORVEL_TESTHOST_PROGRAM + "' --plugin '" +
                                    pluginBuildPath(pluginBuild("DORVELVSTP2")) + "' " + state + " --chunk-out '" +
                                    folder + "/" + name + ".chunk' --output '" + folder + "/" + name +
                                    ".wav' --rate 44100 --block 512 --offline --seconds 1";
        std::string text;
        // An ASSERT cannot be used in a lambda that returns a value. After a failed run the test
        // goes on, and the returned text explains the later failures.
        EXPECT_EQ(runCommand(command, text), 0) << text;
        return text;
    };
    const std::string firstRun = render("--layout '" + folder + "/seed.dorvel'", "first");
    // This run reads the chunk the first one wrote, so the order of the two is fixed.
    const std::string secondRun = render("--chunk '" + folder + "/first.chunk'", "second");
    ::unsetenv("VST_PATH");

    const std::vector<uint8_t> first = bytesOf(folder + "/first.chunk");
    const std::string layout = TestHost::unwrapLayout(first);
    ASSERT_FALSE(layout.empty()) << firstRun;
    std::string missing;
    // The seed holds neither VSTChunk nor sequences: the build itself must add them when it saves.
    // Names that are not found are gathered, so one failure lists them all.
    for (const char* saved : {"<MediaEntry filename", "name=\"FileLoopInfos\"", "name=\"VSTChunk\"",
                              "name=\"CustomBodyColour\"", "<DSPAdapter ", "<SyncLink ", "<ParameterLink ",
                              "<OSCExport ", "name=\"sequences\""})
        if (layout.find(saved) == std::string::npos) missing += std::string(" ") + saved;
    EXPECT_TRUE(missing.empty()) << "the saved state lacks" << missing << "\n" << layout;
    // The layout text is compared first because its difference can be read; the byte comparison
    // after it also covers the wrapping around the text.
    EXPECT_EQ(TestHost::unwrapLayout(bytesOf(folder + "/second.chunk")), layout) << secondRun;
    EXPECT_EQ(bytesOf(folder + "/second.chunk"), first);

    const std::vector<float> heard = readStereoFrames(folder + "/first.wav", 44100);
    // Two channels of one second at 44,100 Hz make 88,200 samples. Without this check two empty
    // files would compare as equal below.
    ASSERT_EQ(heard.size(), 2u * 44100) << firstRun;
    double energy = 0.0;
    for (float sample : heard) energy += static_cast<double>(sample) * sample;
    // Over 88,200 samples a sum of 100 is an RMS level of about 0.034, so this tells sound from
    // silence and does not fix a level.
    EXPECT_GT(energy, 100.0) << "the pooled loop plays through the hosted plug-in";
    // The samples must match exactly, with no tolerance.
    EXPECT_EQ(readStereoFrames(folder + "/second.wav", 44100), heard) << secondRun;
}

TEST(StateRoundTripRender, AChunkNestedFiftyThousandDeepIsRefusedAndTheHostLives) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    const std::string folder = hostHome() + "/deep-chunk";
    fs::create_directories(folder);
    std::string layout = "<BoardLayout>";
    // No group is closed, so the text is 13 + 50,000 x 13 = 650,013 characters of opening tags.
    for (int level = 0; level < 50000; ++level) layout += "<DorvelGroup>";
    std::vector<uint8_t> chunk;
    ASSERT_TRUE(TestHost::wrapLayout(layout, chunk));
    // The wrapped form is over 300 times smaller than the text, so the size of a chunk gives no
    // hint of how deep its layout goes.
    EXPECT_LT(chunk.size(), 2000u);
    std::ofstream(folder + "/deep.chunk", std::ios::binary)
        .write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    const std::string command = std::string("'") + DORVEL_TESTHOST_PROGRAM + "' --plugin '" +
                                pluginBuildPath(pluginBuild("DORVELVSTP2")) + "' --chunk '" + folder +
                                "/deep.chunk' --output '" + folder + "/out.wav' --rate 44100 --block 512 --seconds 0.1";
    std::string text;
    // A crash would be no exit at all: the host says the plug-in did not take the chunk.
    EXPECT_EQ(runCommand(command, text), 1) << text;
    // The exit status alone would not tell this refusal from another failure that also ends with
    // 1, so the message is checked too.
    EXPECT_NE(text.find("the plug-in did not take the chunk"), std::string::npos) << text;
}

}  // namespace
}  // namespace quorel::test
