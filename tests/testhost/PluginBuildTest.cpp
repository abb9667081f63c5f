// The real plug-in builds driven through the test host: the effect record and property answers
// of every build, audio through the default layout, state chunks and the log file.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;

// Tests compare layouts as the text unwrapped from a chunk, not as raw chunk bytes, so a chunk the
// plug-in saved and one the host wrapped can be held against the same string.
std::string layoutOf(const std::vector<uint8_t>& chunk) { return TestHost::unwrapLayout(chunk); }

// Runs its tests once for each entry of pluginBuilds. What depends on the build, such as channel
// count, name and instrument flag, has to come from GetParam() and not from a constant.
class EveryBuild : public ::testing::TestWithParam<PluginBuild> {
protected:
    // A fatal assertion here makes GoogleTest skip the test body, so the bodies can use
    // host.effect() and the other calls without checking again that the plug-in loaded.
    void SetUp() override {
        DORVEL_REQUIRE_PLUGIN_BUILDS();
        std::string error;
        ASSERT_TRUE(host.load(pluginBuildPath(GetParam()), error)) << error;
    }
    // GoogleTest constructs a new fixture object for each test, so block size, layout and queued
    // events set in one test do not reach the next through this member.
    TestHost host;
};

// The record is read straight after loading, before any resume(). The initial delay of 0 belongs
// to that moment: with a host maximum of 1000 it becomes 1024 once the host has resumed.
TEST_P(EveryBuild, HandsTheHostItsEffectRecord) {
    const PluginBuild& build = GetParam();
    const AEffect* e = host.effect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->uniqueID, build.uniqueId);
    EXPECT_EQ(e->numPrograms, 0);
    EXPECT_EQ(e->numParams, 512);
    EXPECT_EQ(e->numInputs, build.channels);
    EXPECT_EQ(e->numOutputs, build.channels);
    EXPECT_EQ(e->version, 1);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_FLOAT_EQ(e->ioRatio, 1.0f);
    // Only these three bits are demanded, through the mask, so a build may set further flags. The
    // synth bit is checked apart from them because it differs between effects and instruments.
    const VstInt32 always = effFlagsCanReplacing | effFlagsCanDoubleReplacing | effFlagsProgramChunks;
    EXPECT_EQ(e->flags & always, always);
    EXPECT_EQ((e->flags & effFlagsIsSynth) != 0, build.instrument);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_NE(e->processDoubleReplacing, nullptr);

    EXPECT_EQ(host.effectName(), build.name);
    EXPECT_EQ(host.productOfPlugin(), build.name);
    EXPECT_EQ(host.vendorOfPlugin(), "Quorel");
    EXPECT_EQ(host.dispatch(effGetVendorVersion), 9767);
    // Hosts list the builds by it: instruments as synths, the others as effects, never "unknown".
    EXPECT_EQ(host.dispatch(effGetPlugCategory), build.instrument ? kPlugCategSynth : kPlugCategEffect);
}

TEST_P(EveryBuild, DescribesItsPinsInPairs) {
    const int32_t n = GetParam().channels;
    for (const bool input : {true, false}) {
        const std::string prefix = input ? "In " : "Out ";
        // The first pair and the last pin stand for the whole range. With 64 channels the last
        // index is 63, labelled "In 64" or "Out 64", and being odd it must not carry the stereo
        // flag; with 2 channels index 1 is simply asked twice.
        for (const int32_t index : {0, 1, n - 1}) {
            VstPinProperties pin{};
            ASSERT_TRUE(host.pinProperties(input, index, pin)) << prefix << index;
            EXPECT_EQ(std::string(pin.label), prefix + std::to_string(index + 1));
            EXPECT_TRUE(pin.flags & kVstPinIsActive);
            // Pins pair as 1-2, 3-4, ...: the first of each pair carries the stereo flag.
            EXPECT_EQ((pin.flags & kVstPinIsStereo) != 0, index % 2 == 0) << prefix << index;
            // A host's record may come uninitialised: the short label and the arrangement are
            // written too.
            VstPinProperties garbage;
            // A non-zero fill makes an unwritten field show: a text field left alone would have no
            // terminator, and the arrangement would hold a number other than the stereo one.
            std::memset(&garbage, 0x7F, sizeof garbage);
            ASSERT_NE(host.dispatch(input ? effGetInputProperties : effGetOutputProperties, index, 0, &garbage), 0);
            // strnlen stops at the end of the field, so a short label that came back without its
            // terminator fails the comparison and is not read past its array.
            EXPECT_EQ(std::string(garbage.shortLabel, strnlen(garbage.shortLabel, sizeof garbage.shortLabel)),
                      prefix + std::to_string(index + 1));
            EXPECT_EQ(garbage.arrangementType, kSpeakerArrStereo) << prefix << index;
            EXPECT_EQ(std::string(garbage.label), std::string(pin.label));
        }
        // Pins count from 0, so index n is the first one past the end.
        VstPinProperties beyond{};
        EXPECT_FALSE(host.pinProperties(input, n, beyond));
    }
}

TEST_P(EveryBuild, RunsABlockAndGivesAStateChunk) {
    host.maxBlockSize = 512;
    host.resume(false);
    ChannelBuffers<float> in, out;
    in.resize(GetParam().channels, 512);
    out.resize(GetParam().channels, 512);
    // The outputs start at 9, a value silence cannot produce, so a plug-in that leaves a buffer
    // untouched is told apart from one that writes zeros.
    for (int32_t c = 0; c < in.channels(); ++c) std::fill(out.channel(c), out.channel(c) + 512, 9.0f);
    host.processFloat(in.pointers(), out.pointers(), 512);
    // Silence in gives silence out on every channel: the outputs were written, not left alone.
    for (int32_t c = 0; c < out.channels(); ++c) EXPECT_EQ(out.channel(c)[0], 0.0f) << "channel " << c;
    EXPECT_FALSE(layoutOf(host.getChunk()).empty());
}

// Makes one instance of each EveryBuild test per plug-in build. buildTestName supplies the suffix
// of the instance's name, which GoogleTest requires to be unique among the builds.
INSTANTIATE_TEST_SUITE_P(Builds, EveryBuild, ::testing::ValuesIn(pluginBuilds), buildTestName);

// Holds the tests that need just one build, the two-channel effect. Their buffers and pass-through
// layouts are made for 2 channels and have to change with it if another build is loaded here.
class EffectBuild : public ::testing::Test {
protected:
    void SetUp() override {
        DORVEL_REQUIRE_PLUGIN_BUILDS();
        std::string error;
        ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    }
    TestHost host;
};

TEST_F(EffectBuild, AnswersWhatItCanDo) {
    struct Case {
        const char* text;
        VstIntPtr answer;
    };
    // In VST 2 an answer of 1 is yes, -1 is no and 0 is "don't know". The refusals must be the
    // definite -1, so a build that merely answers 0 fails.
    const Case cases[] = {{"sendVstMidiEvent", 1}, {"sendVstEvents", 1},  {"receiveVstEvents", 1},
                          {"receiveVstMidiEvent", 1}, {"receiveVstTimeInfo", 1}, {"offline", -1},
                          {"bypass", -1},           {"", -1}};
    for (const Case& c : cases) EXPECT_EQ(host.canDo(c.text), c.answer) << '"' << c.text << '"';
}

TEST_F(EffectBuild, NamesItsFiveHundredTwelveParameters) {
    // Names count from 1 while indices count from 0: index 0 is "Param001" and index 511 is
    // "Param512". The fatal assertion ends the test at the first wrong name, so one fault does not
    // report 512 times.
    for (int32_t i = 0; i < 512; ++i) {
        char expected[16];
        std::snprintf(expected, sizeof(expected), "Param%03d", i + 1);
        ASSERT_EQ(host.parameterName(i), expected);
    }
    EXPECT_EQ(host.parameterName(512), "");
}

// Asked past its parameters or its pins, the build writes nothing: the host's buffer stays as the
// host had it, in process and bridged alike.
TEST_F(EffectBuild, LeavesTheHostsBufferAlonePastItsParametersAndPins) {
    struct Case {
        VstInt32 opcode;
        VstInt32 index;
    };
    // 512 and 2 are the first indices past the parameters and past this build's pins; the larger
    // ones catch a check that only compares against the exact limit.
    const Case cases[] = {{effGetParamName, 512},     {effGetParamName, 600},      {effGetParamName, 5000},
                          {effGetInputProperties, 2}, {effGetOutputProperties, 2}, {effGetOutputProperties, 64}};
    for (const Case& c : cases) {
        // The buffer is 64 bytes longer than the largest record asked for, so a write that
        // overruns the record is counted too. Every byte must still be 'k' afterwards.
        std::vector<char> buffer(sizeof(VstPinProperties) + 64, 'k');
        host.dispatch(c.opcode, c.index, 0, buffer.data());
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 'k'), static_cast<long>(buffer.size()))
            << "opcode " << c.opcode << ", index " << c.index;
    }
    // Within them, it does.
    std::vector<char> name(64, 'k');
    // Shows that the same dispatch route does write for a valid index; otherwise the untouched
    // buffers above could just mean that nothing reaches the plug-in.
    host.dispatch(effGetParamName, 511, 0, name.data());
    EXPECT_STREQ(name.data(), "Param512");
}

TEST_F(EffectBuild, PassesAudioThroughInBothPrecisions) {
    host.maxBlockSize = 512;
    // The float round has to come first: it alone sets the layout, and the double round then
    // relies on that patch still being there after suspend() and a new resume().
    for (const bool doublePrecision : {false, true}) {
        SCOPED_TRACE(doublePrecision ? "double" : "float");
        host.resume(doublePrecision);
        if (!doublePrecision) {
            // The patch outlives suspend and resume.
            std::string error;
            ASSERT_TRUE(host.setLayoutText(TestHost::passThroughLayout(2), error)) << error;
        }
        ChannelBuffers<float> in, out;
        ChannelBuffers<double> inD, outD;
        in.resize(2, 512);
        out.resize(2, 512);
        inD.resize(2, 512);
        outD.resize(2, 512);
        // The left channel is a ramp and the right a constant, so swapped or mixed channels show.
        // Steps of 1/512 are exact in float, so the double input carries the very same values.
        for (int32_t i = 0; i < 512; ++i) {
            in.channel(0)[i] = static_cast<float>(i) / 512.0f;
            in.channel(1)[i] = -0.25f;
            inD.channel(0)[i] = in.channel(0)[i];
            inD.channel(1)[i] = -0.25;
        }
        // The host's blocks equal its maximum, a power of two: the plug-in runs directly, without latency.
        for (int block = 0; block < 3; ++block) {
            if (doublePrecision)
                host.processDouble(inD.pointers(), outD.pointers(), 512);
            else
                host.processFloat(in.pointers(), out.pointers(), 512);
        }
        for (int32_t i = 0; i < 512; i += 37) {
            if (doublePrecision) {
                EXPECT_DOUBLE_EQ(outD.channel(0)[i], inD.channel(0)[i]) << i;
                EXPECT_DOUBLE_EQ(outD.channel(1)[i], -0.25) << i;
            } else {
                EXPECT_FLOAT_EQ(out.channel(0)[i], in.channel(0)[i]) << i;
                EXPECT_FLOAT_EQ(out.channel(1)[i], -0.25f) << i;
            }
        }
        // Suspending ends the round, so that the next resume() can start the plug-in in the other
        // precision.
        host.suspend();
    }
}

// No layout is set here, so the audio has to pass through the patch the plug-in starts with. The
// two channels carry different shapes, a sawtooth of 13 samples and a slow ramp, so crossed links
// would show.
TEST_F(EffectBuild, PassesAudioThroughTheDefaultLayout) {
    host.maxBlockSize = 512;
    host.resume(false);
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    for (int32_t i = 0; i < 512; ++i) {
        in.channel(0)[i] = 0.5f - static_cast<float>(i % 13) / 13.0f;
        in.channel(1)[i] = static_cast<float>(i) / 1024.0f;
    }
    for (int block = 0; block < 2; ++block) host.processFloat(in.pointers(), out.pointers(), 512);
    for (int32_t i = 0; i < 512; i += 29) {
        EXPECT_FLOAT_EQ(out.channel(0)[i], in.channel(0)[i]) << i;
        EXPECT_FLOAT_EQ(out.channel(1)[i], in.channel(1)[i]) << i;
    }
}

TEST_F(EffectBuild, ReturnsHostMidiThroughACabledPatch) {
    // The device's third pin on each side is its MIDI port in the 2-channel build.
    std::string layout = TestHost::passThroughLayout(2);
    // The link goes in just before the group's closing tag, inside the group with the device it
    // names. The layout text must contain that tag with its tab: if find() came back with npos,
    // insert() would throw. Channel 2 counts from 0 and so is the third pin.
    layout.insert(layout.find("\t</DorvelGroup>"),
                  "\t\t<Link producerId=\"D_testhost\" producerChannel=\"2\" listenerId=\"D_testhost\" "
                  "listenerChannel=\"2\"/>\n");
    host.resume(false);
    std::string error;
    ASSERT_TRUE(host.setLayoutText(layout, error)) << error;
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    host.queueMidi({0x90, 64, 99, 17});
    // The event is queued once but three blocks run, so the count of exactly one below also
    // catches an event that is sent back again in a later block.
    for (int block = 0; block < 3; ++block) host.processFloat(in.pointers(), out.pointers(), 512);
    ASSERT_EQ(host.midiFromPlugin.size(), 1u);
    EXPECT_EQ(host.midiFromPlugin[0].status, 0x90);
    EXPECT_EQ(host.midiFromPlugin[0].data1, 64);
    EXPECT_EQ(host.midiFromPlugin[0].data2, 99);
    EXPECT_EQ(host.midiFromPlugin[0].deltaFrames, 17);
}

TEST_F(EffectBuild, AddsToTheOutputsInTheAccumulatingCall) {
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    // Before the lazy start the call is harmless.
    host.processAccumulating(in.pointers(), out.pointers(), 512);
    host.resume(false);
    std::string error;
    ASSERT_TRUE(host.setLayoutText(TestHost::passThroughLayout(2), error)) << error;
    for (int32_t i = 0; i < 512; ++i) in.channel(0)[i] = 0.25f;
    // The outputs are preset to 1 to tell adding from replacing: 1 + 0.25 gives 1.25, while a
    // replacing call would leave 0.25. The first and last samples are checked so that the whole
    // block is covered end to end.
    std::fill(out.channel(0), out.channel(0) + 512, 1.0f);
    host.processAccumulating(in.pointers(), out.pointers(), 512);
    EXPECT_FLOAT_EQ(out.channel(0)[0], 1.25f);
    EXPECT_FLOAT_EQ(out.channel(0)[511], 1.25f);
}

TEST_F(EffectBuild, ReblocksAnOddHostBlockWithOneEngineBlockOfLatency) {
    // A host maximum of 1000 runs the engine at 1024 through the adapter: the output is the input
    // 1024 samples later, continuous across host blocks.
    host.maxBlockSize = 1000;
    host.resume(false);
    // The delay is read after resume(), when the plug-in has been given the block size. 1024 is
    // the next power of two above 1000.
    EXPECT_EQ(host.effect()->initialDelay, 1024);
    std::string error;
    ASSERT_TRUE(host.setLayoutText(TestHost::passThroughLayout(2), error)) << error;
    ChannelBuffers<float> in, out;
    in.resize(2, 1000);
    out.resize(2, 1000);
    // Gives the input as a function of absolute time, so the expected output is the same function
    // 1024 samples earlier. Negative times are the silence before the first input arrives.
    // Multiples of 1/4096 are exact in float, which lets the loop compare with != and no
    // tolerance.
    auto signal = [](int64_t t) { return t < 0 ? 0.0f : static_cast<float>(t % 4096) / 4096.0f; };
    int64_t t = 0;
    int mismatches = 0;
    // The first block must be wholly silent. In the second, t is 1000, so sample 24 is expected to
    // be signal(0) and sample 25 is signal(1), the first that is not zero. Counting mismatches
    // gives one failure, not thousands.
    for (int block = 0; block < 8; ++block, t += 1000) {
        for (int32_t i = 0; i < 1000; ++i) in.channel(1)[i] = signal(t + i);
        host.processFloat(in.pointers(), out.pointers(), 1000);
        for (int32_t i = 0; i < 1000; ++i)
            if (out.channel(1)[i] != signal(t + i - 1024)) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(EffectBuild, ReadsTheHostTimeInfoOnlyWhenTheHostOffersIt) {
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    host.resume(false);
    std::string error;
    ASSERT_TRUE(host.setLayoutText(TestHost::passThroughLayout(2), error)) << error;
    host.transport.playing = true;
    for (int block = 0; block < 4; ++block) host.processFloat(in.pointers(), out.pointers(), 512);
    // At least one request per block is required; more are allowed.
    EXPECT_GE(host.timeInfoRequests, 4);

    // The answer to canHostDo("sendVstTimeInfo") is read again at the next lazy start.
    host.suspend();
    // The capability goes while the plug-in is suspended, and the counter is cleared before
    // resume(), so a request made during the restart would be counted as well.
    host.hostCapabilities.erase("sendVstTimeInfo");
    host.timeInfoRequests = 0;
    host.resume(false);
    for (int block = 0; block < 4; ++block) host.processFloat(in.pointers(), out.pointers(), 512);
    EXPECT_EQ(host.timeInfoRequests, 0);
}

TEST_F(EffectBuild, LeavesTheOutputsAloneForABadBlockLength) {
    host.maxBlockSize = 256;
    host.resume(false);
    std::string error;
    ASSERT_TRUE(host.setLayoutText(TestHost::passThroughLayout(2), error)) << error;
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    // With a maximum of 256, these are an empty block, one frame too many and twice the maximum.
    // The buffers hold 512 frames, so even the longest length stays inside the host's memory.
    for (const int32_t frames : {0, 257, 512}) {
        for (int32_t c = 0; c < 2; ++c) std::fill(out.channel(c), out.channel(c) + 512, 9.0f);
        host.processFloat(in.pointers(), out.pointers(), frames);
        EXPECT_EQ(out.channel(0)[0], 9.0f) << frames;
        EXPECT_EQ(out.channel(1)[255], 9.0f) << frames;
    }
    // A good block afterwards is written.
    host.processFloat(in.pointers(), out.pointers(), 256);
    // Silent input turns the 9 left from the last round into 0, which shows that the refused
    // lengths did not stop the plug-in from processing.
    EXPECT_EQ(out.channel(1)[255], 0.0f);
}

TEST_F(EffectBuild, TakesALayoutFileAsItsStateAndPlaysIt) {
    const std::string path = hostHome() + "/pass-through.dorvel";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before setLayoutFile() is given its path.
    std::ofstream(path) << TestHost::passThroughLayout(2);
    host.maxBlockSize = 256;
    host.resume(false);
    std::string error;
    ASSERT_TRUE(host.setLayoutFile(path, error)) << error;
    EXPECT_NE(layoutOf(host.getChunk()).find("PluginDuplex_0"), std::string::npos);
    ChannelBuffers<float> in, out;
    in.resize(2, 256);
    out.resize(2, 256);
    for (int32_t i = 0; i < 256; ++i) in.channel(1)[i] = static_cast<float>(i % 7) * 0.125f;
    for (int block = 0; block < 3; ++block) host.processFloat(in.pointers(), out.pointers(), 256);
    for (int32_t i = 0; i < 256; i += 11) EXPECT_FLOAT_EQ(out.channel(1)[i], in.channel(1)[i]) << i;
}

TEST_F(EffectBuild, TakesBackItsOwnChunk) {
    host.resume(false);
    const std::vector<uint8_t> chunk = host.getChunk();
    // The chunk must be longer than its 8-byte header, the length of the "header without data"
    // that the plug-in refuses in the next test. The check also guards the read of the first four
    // bytes below.
    ASSERT_GT(chunk.size(), 8u);
    // "DorC" as the writer's (little-endian) word.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.data()), 4), "CroD");
    const std::string layout = layoutOf(chunk);
    ASSERT_FALSE(layout.empty());
    EXPECT_NE(layout.find("<BoardLayout"), std::string::npos);

    EXPECT_TRUE(host.setChunk(chunk));
    // Taking a chunk and saving again must give the identical text, so that repeated saves and
    // loads by a host do not change the layout.
    EXPECT_EQ(layoutOf(host.getChunk()), layout);
    // The same layout wrapped by the host is taken just as well.
    std::vector<uint8_t> wrapped;
    ASSERT_TRUE(TestHost::wrapLayout(layout, wrapped));
    EXPECT_TRUE(host.setChunk(wrapped));
    EXPECT_EQ(layoutOf(host.getChunk()), layout);
}

TEST_F(EffectBuild, RefusesABadChunkAndKeepsThePatch) {
    host.resume(false);
    std::string error;
    ASSERT_TRUE(host.setLayoutText(TestHost::passThroughLayout(2), error)) << error;
    const std::string before = layoutOf(host.getChunk());
    ASSERT_FALSE(before.empty());
    const std::vector<std::vector<uint8_t>> bad = {
        {},                                          // nothing
        {'C', 'r', 'o', 'D', 4, 0, 0, 0},            // a header without data
        {'N', 'O', 'P', 'E', 9, 0, 0, 0, 1, 2, 3},   // wrong magic
    };
    // The layout is compared after each chunk, not once at the end, so a failure names the chunk
    // that disturbed the patch.
    for (const auto& chunk : bad) {
        EXPECT_FALSE(host.setChunk(chunk)) << chunk.size() << " bytes";
        EXPECT_EQ(layoutOf(host.getChunk()), before);
    }
    // The empty one is named for what it most likely is.
    const std::string log = pluginLogText();
    EXPECT_NE(log.find("size of 0, most likely a bad save"), std::string::npos);
    EXPECT_EQ(log.find("setChunk empty chunk"), std::string::npos);
    // The pass-through patch still plays.
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    in.channel(0)[7] = 0.5f;
    host.processFloat(in.pointers(), out.pointers(), 512);
    EXPECT_FLOAT_EQ(out.channel(0)[7], 0.5f);
}

TEST_F(EffectBuild, WritesItsLogFile) {
    host.resume(false);
    const std::string text = pluginLogText();
    ASSERT_FALSE(text.empty()) << "no log file in " << hostHome();
    EXPECT_NE(text.find("Dorvel VST log file"), std::string::npos);
    EXPECT_NE(text.find("I:"), std::string::npos);
}

// The log of the builds in this process (the folder also holds the test host program's).
std::string ownLogText() {
    // The log's name contains the process name, which Linux keeps in this file, cut to 15
    // characters. Reading it here, and not taking it from the program's path, gives the shortened
    // form too.
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return fileText(hostHome() + "/.local/share/Quorel/Dorvel/dorvelpluginVST" + name + ".log");
}

TEST(PluginBuildsSideBySide, TwoBuildsRunInOneProcess) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    TestHost effect, instrument;
    std::string error;
    ASSERT_TRUE(effect.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    effect.resume(false);
    ASSERT_TRUE(effect.setLayoutText(TestHost::passThroughLayout(2), error)) << error;
    // The second build's start-up writes on after the first's lines, its layout's among them.
    const std::string firstBuildsLines = ownLogText();
    ASSERT_NE(firstBuildsLines.find("Dorvel VST log file"), std::string::npos) << firstBuildsLines;
    ASSERT_TRUE(instrument.load(pluginBuildPath(pluginBuild("DORVELVSTIP264")), error)) << error;
    instrument.resume(false);
    ASSERT_TRUE(instrument.setLayoutText(TestHost::passThroughLayout(64), error)) << error;
    const std::string bothBuildsLines = ownLogText();
    // rfind with position 0 can match only at the start, so this asks whether the log still begins
    // with everything it held before the second build loaded.
    EXPECT_EQ(bothBuildsLines.rfind(firstBuildsLines, 0), 0u) << bothBuildsLines;
    // The search begins after the first build's lines, so only a heading written since then can
    // match.
    EXPECT_NE(bothBuildsLines.find("Dorvel VSTi 64 log file", firstBuildsLines.size()), std::string::npos);
    ChannelBuffers<float> in, out, in64, out64;
    in.resize(2, 512);
    out.resize(2, 512);
    in64.resize(64, 512);
    out64.resize(64, 512);
    // Each build gets one marked sample, at a different channel, frame and value, so audio that
    // ended up in the other build would be noticed.
    in.channel(1)[3] = 0.75f;
    in64.channel(63)[5] = -0.5f;
    effect.processFloat(in.pointers(), out.pointers(), 512);
    instrument.processFloat(in64.pointers(), out64.pointers(), 512);
    EXPECT_FLOAT_EQ(out.channel(1)[3], 0.75f);
    EXPECT_FLOAT_EQ(out64.channel(63)[5], -0.5f);
    // Deleting one leaves the other working.
    instrument.unload();
    effect.processFloat(in.pointers(), out.pointers(), 512);
    EXPECT_FLOAT_EQ(out.channel(1)[3], 0.75f);
}

// Test host processes of one name share the log: one that starts while another runs writes on
// after the other's lines, which keep coming; one that starts alone begins the file afresh.
TEST(TestHostProgram, ProcessesOfOneHostKeepEachOthersLogLines) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    // These processes get a home folder of their own, so the counts below see only lines written
    // by the programs started here.
    const std::string home = hostHome() + "/processes-home";
    std::filesystem::create_directories(home + "/.local/share");
    const std::string log = home + "/.local/share/Quorel/Dorvel/dorvelpluginVSTdorvel-testhost.log";
    auto render = [&](const std::string& options) {
        return "env HOME='" + home + "' XDG_DATA_HOME='" + home + "/.local/share' '" + DORVEL_TESTHOST_PROGRAM +
               "' --plugin '" + pluginBuildPath(pluginBuild("DORVELVSTP2")) + "' --output '" + home +
               "/out.wav' --pass-through " + options;
    };
    auto count = [&](const std::string& text) {
        const std::string lines = fileText(log);
        size_t found = 0;
        for (size_t at = lines.find(text); at != std::string::npos; at = lines.find(text, at + 1)) ++found;
        return found;
    };
    std::string output;
    ASSERT_EQ(runCommand(render("--seconds 0.1"), output), 0) << output;
    ASSERT_EQ(runCommand(render("--seconds 0.1"), output), 0) << output;
    // Two runs, one after the other, leave a single exit line: the second began the file afresh
    // because no other process was using it.
    EXPECT_EQ(count("Dorvelplugin successful exit"), 1u) << fileText(log);

    // Without this, the wait below would find the text in the log of the earlier run and go on
    // before the new process had started.
    std::filesystem::remove(log);
    FILE* running = ::popen((render("--seconds 3 --realtime") + " 2>&1").c_str(), "r");
    ASSERT_NE(running, nullptr);
    // Waits up to 100 times 50 ms, 5 seconds, until the background process has begun its log.
    // Started sooner, the second process might be the first to open the file, and the test would
    // no longer cover joining a running one.
    for (int i = 0; i < 100 && count("Now enumerating Plugin Devices...") == 0; ++i) ::usleep(50000);
    ASSERT_EQ(runCommand(render("--seconds 0.1"), output), 0) << output;
    char chunk[256];
    // Reading to the end of the pipe keeps the background process from blocking on a full one and
    // waits for it to finish its output. Only after pclose() has collected it can its exit line be
    // expected in the log.
    while (std::fread(chunk, 1, sizeof chunk, running) > 0) {
    }
    ::pclose(running);
    const std::string lines = fileText(log);
    EXPECT_EQ(count("Quorel Dorvel 0.9767 ( built: "), 2u) << lines;
    // The short process ends while the long one still renders, so the second exit line shows that
    // the long one could go on writing after the other had come and gone.
    EXPECT_EQ(count("Dorvelplugin successful exit"), 2u) << lines;
}

TEST(TestHostProgram, RendersThroughARealBuild) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    const std::string output = hostHome() + "/render.wav";
    const std::string command = std::string("'") + DORVEL_TESTHOST_PROGRAM + "' --plugin '" +
                                pluginBuildPath(pluginBuild("DORVELVSTP2")) + "' --output '" + output +
                                "' --seconds 0.5 --rate 48000 --block 256";
    std::string text;
    ASSERT_EQ(runCommand(command, text), 0) << text;
    // Half a second at 48000 Hz is 24000 frames, or 93.75 blocks of 256, so the length must not be
    // rounded up to whole blocks.
    EXPECT_NE(text.find("rendered 24000 frames of 2 channels at 48000 Hz"), std::string::npos) << text;
    // A WAV header and 24000 frames of two 32-bit channels.
    EXPECT_GE(std::filesystem::file_size(output), 24000u * 2u * 4u);
}

TEST(TestHostProgram, LinesTheOutputUpWithTheInputInEveryBlockPattern) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    const std::string input = hostHome() + "/ramp.wav";
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<float> ramp(2 * 20000);
    // Values run from 1/1024 to 997/1024, exact in float and never zero, so silence put in for a
    // missing or late frame cannot pass as signal. The period is odd, so the left and right
    // samples of a frame also differ.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i % 997 + 1) / 1024.0f;
    SNDFILE* file = sf_open(input.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    // The count is in frames: 20000 frames of 2 channels use up the 40000 values.
    sf_writef_float(file, ramp.data(), 20000);
    sf_close(file);

    // The modes vary block size, block pattern and transport, yet must yield the same file. A
    // block of 100 is no power of two, like the 1000 that brings latency above, so any delay has
    // to be taken out of the rendered file.
    for (const char* mode : {"--block 1024 --pattern shorter", "--block 4096 --pattern loop --play", "--block 100 --idle",
                             "--block 512 --pattern locate --play --product Ardour"}) {
        SCOPED_TRACE(mode);
        const std::string output = hostHome() + "/lined-up.wav";
        const std::string command = std::string("'") + DORVEL_TESTHOST_PROGRAM + "' --plugin '" +
                                    pluginBuildPath(pluginBuild("DORVELVSTP2")) + "' --pass-through --input '" + input +
                                    "' --output '" + output + "' " + mode;
        std::string text;
        ASSERT_EQ(runCommand(command, text), 0) << text;
        SF_INFO readInfo{};
        SNDFILE* rendered = sf_open(output.c_str(), SFM_READ, &readInfo);
        ASSERT_NE(rendered, nullptr) << text;
        std::vector<float> heard(ramp.size());
        EXPECT_EQ(sf_readf_float(rendered, heard.data(), 20000), 20000);
        sf_close(rendered);
        // Compares exactly, with no tolerance: a shift of one frame or one altered sample fails.
        // If fewer frames were read, the rest of heard stays zero and cannot equal the ramp.
        EXPECT_EQ(heard, ramp) << text;
    }
}

}  // namespace
