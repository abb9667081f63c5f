/*
 * Runs the mixer forms on constant or sine inputs and compares bus samples, strip gains, meters
 * and texts with worked values. A typical test makes a mixer on a Bench, edits parameters with
 * change and sends signals through it with runBlocks. An edit takes effect as a ramp, 256 samples
 * at 44100, so exact values are read after its end, for example at index 511. A new mixer ramps up
 * from zero too, so tests of later changes first run 512 samples. RacedMixer and ShownMixer are
 * subclasses that reach protected parts of the mixer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/DSPInfo.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "modules/audio/MixerITUOut.h"
#include "modules/audio/MixerStereoOut.h"
#include "modules/audio/MixerStraightOut.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/modules/audio/DelayHarness.h"

namespace quorel {
namespace {

using namespace test::delays;

// Pan is an angle from 0 (left) to pi/2 (right). At pi/4 sine and cosine both equal centre, so the
// squares of the two gains add up to 1.
constexpr double quarterPi = 0.7853981633974483;
constexpr double halfPi = 1.5707963267948966;
constexpr double centre = 0.7071067811865476;

// Inputs: strip s gets its own constant.
std::vector<Signal> constants(const std::vector<double>& levels, size_t length) {
    std::vector<Signal> inputs;
    for (double v : levels) inputs.emplace_back(length, v);
    return inputs;
}

TEST(MixerTest, FormsNamesAndPorts) {
    Bench bench;
    struct Case { std::unique_ptr<Mixer> mixer; const char* typeId; const char* typeName; const char* name;
                  uint32_t inputs; uint32_t outputs; const char* firstInput; const char* firstOutput; };
    Case cases[] = {
        {std::make_unique<MixerStereoOut>(4, 1), "com.quorel.MonoMixer4", "Mono Mixer 04", "Mono Mixer 4", 4, 2,
         "Channel Strip 1", "Mix Left"},
        {std::make_unique<MixerStereoOut>(16, 2), "com.quorel.StereoMixer16", "Stereo Mixer 16", "Stereo Mixer 16",
         32, 2, "Channel Strip 1 Left", "Mix Left"},
        {std::make_unique<MixerITUOut>(8, 1), "com.quorel.MonoITUMixer8", "Mono ITU Mixer 08", "Mono ITU Mixer 8", 8,
         5, "Channel Strip 1", "Mix Ls"},
        {std::make_unique<MixerStraightOut>(32), "com.quorel.MultiGain32", "Multi Gain 32", "Multi Gain 32", 32, 32,
         "Sample Input Channel 1", "Sample Output Channel 1"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        Mixer& m = *c.mixer;
        EXPECT_EQ(m.getTypeId(), c.typeId);
        EXPECT_EQ(m.getTypeName(), c.typeName);
        EXPECT_EQ(m.getName(), c.name);
        ASSERT_TRUE(m.init(&bench.context, &bench.settings));
        ASSERT_EQ(m.getPorts(0).size(), c.inputs);
        ASSERT_EQ(m.getPorts(1).size(), c.outputs);
        EXPECT_EQ(m.getPorts(0)[0].name, c.firstInput);
        EXPECT_EQ(m.getPorts(1)[0].name, c.firstOutput);
        EXPECT_EQ(m.getRampLength(), 256u);
        EXPECT_EQ(m.getParameter(Mixer::volumeId(0))->getName(), "Volume Channel 1");
        EXPECT_EQ(m.getParameter(m.mainVolumeId())->getName(), "Main Volume");
    }
    Mixer& stereo = *cases[1].mixer;
    EXPECT_EQ(stereo.getPorts(0)[31].name, "Channel Strip 16 Right");
    Mixer& straight = *cases[3].mixer;
    EXPECT_TRUE(straight.hasStripOutputs());
    EXPECT_FALSE(stereo.hasStripOutputs());
    // The multi-gain form offers neither pan, solo nor main volume.
    std::vector<Parameter*> listed;
    straight.collectParameters(listed);
    for (Parameter* p : listed) {
        const int32_t id = p->getId();
        // Strip parameters come in groups of four ids, with pan at remainder 0 and solo at 2. In
        // C++ -4 % 4 is 0 as well, so id >= 0 keeps negative ids out of the rule.
        EXPECT_FALSE(id >= 0 && (id % 4 == 0 || id % 4 == 2)) << id;
    }
    EXPECT_FALSE(straight.getParameter(straight.mainVolumeId())->isHostListed());
    EXPECT_TRUE(stereo.getParameter(Mixer::soloId(3))->isHostListed());
}

TEST(MixerTest, DefaultsFadeInToAnExactlyCentredPan) {
    Bench bench;
    auto m = bench.make<MixerStereoOut>(8, 1);
    const auto out = runBlocks(*m, constants({1.0}, 512), 512, 2);
    EXPECT_EQ(out[0][0], 0.0);
    // Strip gain, pan gain and main gain all ramp from zero: a cubic fade-in.
    EXPECT_NEAR(out[0][128], 0.125 * centre, 1e-15);
    EXPECT_LT(out[0][255], centre);
    // From sample 256 on the three gains must sit exactly on their targets, 1 * centre * 1. A ramp
    // that only came close would fail the equality.
    for (size_t j = 256; j < 512; ++j) {
        ASSERT_EQ(out[0][j], centre) << j;
        ASSERT_EQ(out[1][j], centre) << j;
    }
    // Sine and cosine of pi/4, rounded separately, can differ in the last bit, so left and right
    // are compared without a tolerance.
    EXPECT_EQ(m->getPanTarget(0, 0), m->getPanTarget(1, 0));
}

TEST(MixerTest, PanLawAndDisplay) {
    Bench bench;
    auto m = bench.make<MixerStereoOut>(4, 1);
    change(*m, Mixer::panId(0), 0.0);
    const auto out = runBlocks(*m, constants({1.0}, 512), 512, 2);
    EXPECT_EQ(out[0][511], 1.0);
    EXPECT_EQ(out[1][511], 0.0);
    struct Case { double pan; const char* text; };
    // An angle 5e-7 away from centre or right still shows the named position. Other angles print
    // as plain numbers with six decimals.
    const Case cases[] = {{0.0, "Left"}, {quarterPi, "Center"}, {quarterPi + 5e-7, "Center"}, {halfPi, "Right"},
                          {0.5, "0.500000"}, {halfPi - 5e-7, "Right"}};
    Parameter* pan = m->getParameter(Mixer::panId(1));
    for (const Case& c : cases) {
        m->setParameterValue(pan, c.pan);
        std::string text;
        m->formatValue(pan, text);
        EXPECT_EQ(text, c.text) << c.pan;
    }
    // Standard parameters keep the base's display, even at ids that are multiples of 4.
    std::string text;
    m->formatValue(m->getParameter(Dorvel::idMutate), text);
    EXPECT_NE(text, "Left");
    EXPECT_NE(text, "Center");
}

TEST(MixerTest, StereoStripPanActsAsBalance) {
    Bench bench;
    auto m = bench.make<MixerStereoOut>(8, 2);
    change(*m, Mixer::panId(0), 0.0);
    // Turned fully left, the right channel's 3.0 is dropped and not moved over: the left output is
    // 0.5, where adding both channels would give 3.5.
    const auto out = runBlocks(*m, constants({0.5, 3.0}, 512), 512, 2);
    EXPECT_EQ(out[0][511], 0.5);
    EXPECT_EQ(out[1][511], 0.0);
}

TEST(MixerTest, SoloWinsOverMute) {
    struct Case { std::vector<int32_t> muted, soloed; std::vector<double> gains; };
    const Case cases[] = {
        {{0}, {0, 1}, {1, 1, 0, 0}},  // both soloed strips sound, the mute of the first does not count
        {{0, 2}, {}, {0, 1, 0, 1}},   // no solo: the mute rule
        {{}, {3}, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        Bench bench;
        auto m = bench.make<MixerStereoOut>(4, 1);
        for (int32_t s : c.muted) change(*m, Mixer::muteId(s), 1.0);
        for (int32_t s : c.soloed) change(*m, Mixer::soloId(s), 1.0);
        runBlocks(*m, constants({1, 1, 1, 1}, 512), 512, 2);
        for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(m->getStripGain(s), c.gains[s]) << s;
    }
    // Turning every solo off again brings back the mute rule.
    Bench bench;
    auto m = bench.make<MixerStereoOut>(4, 1);
    change(*m, Mixer::muteId(0), 1.0);
    change(*m, Mixer::soloId(0), 1.0);
    runBlocks(*m, constants({1, 1, 1, 1}, 512), 512, 2);
    EXPECT_EQ(m->getStripGain(0), 1.0);
    change(*m, Mixer::soloId(0), 0.0);
    runBlocks(*m, constants({1, 1, 1, 1}, 512), 512, 2);
    EXPECT_EQ(m->getStripGain(0), 0.0);
    EXPECT_EQ(m->getStripGain(1), 1.0);
}

TEST(MixerTest, VolumeRampIsAStraightLineOfTheRampLength) {
    Bench rate(48000);
    auto m = rate.make<MixerStereoOut>(4, 1);
    // Full left gives a pan gain of 1, so the left output is the strip gain itself and the line
    // can be read from it.
    change(*m, Mixer::panId(0), 0.0);
    runBlocks(*m, constants({1.0}, 512), 512, 2);
    // 256 * 48000 / 44100 is 278.6, taken up to 279, so the 320 samples run below reach past the
    // end of the ramp.
    EXPECT_EQ(m->getRampLength(), 279u);
    change(*m, Mixer::volumeId(0), 0.0);
    const auto out = runBlocks(*m, constants({1.0}, 320), 320, 2);
    // Sample j has j steps behind it: j = 0 is still 1.0, j = 278 is 1/279 and j = 279 is exactly
    // 0.
    for (size_t j = 0; j < 279; ++j) EXPECT_NEAR(out[0][j], 1.0 - j / 279.0, 1e-12) << j;
    EXPECT_EQ(out[0][279], 0.0);
    EXPECT_EQ(m->getStripGain(0), 0.0);
}

TEST(MixerTest, ChangeDuringARampRestartsAFullRamp) {
    Bench bench;
    auto m = bench.make<MixerStereoOut>(4, 1);
    runBlocks(*m, constants({1.0}, 512), 512, 2);
    change(*m, Mixer::volumeId(0), 0.0);
    runBlocks(*m, constants({1.0}, 64), 64, 2);
    // 64 of 256 steps from 1 to 0 leave 0.75. The new ramp goes from there to 2 in a full 256
    // steps, so 64 more give 0.75 + 64 * 1.25 / 256 = 1.0625 with 192 to go.
    const double reached = m->getStripGain(0);
    EXPECT_NEAR(reached, 0.75, 1e-12);
    change(*m, Mixer::volumeId(0), 2.0);
    runBlocks(*m, constants({1.0}, 64), 64, 2);
    EXPECT_EQ(m->getRampRemaining(), 256u - 64u);
    EXPECT_NEAR(m->getStripGain(0), reached + 64 * (2.0f - reached) / 256, 1e-12);
}

// A mixer on which the test replays what two threads can leave behind.
class RacedMixer : public MixerStereoOut {
public:
    using MixerStereoOut::MixerStereoOut;
    // The parameter side stored its change, then the audio thread, ending its ramp, cleared
    // rampActive after the parameter side had set it.
    void changeLostItsRampFlag(int32_t id, double value) {
        // The order matters: the change has to be stored and flagged before the flag is dropped,
        // which leaves a new target that rampActive no longer announces.
        change(*this, id, value);
        rampActive.store(false);
    }
};

TEST(MixerTest, AChangeMeetingTheEndOfARampIsNotLost) {
    Bench bench;
    auto m = bench.make<RacedMixer>(4, 1);
    // The start-up ramp is over after this run, so no ramp is under way that could carry the
    // change along. The final 0.5 then shows that the mixer finds a new target without relying on
    // rampActive alone.
    runBlocks(*m, constants({1.0}, 512), 512, 2);
    m->changeLostItsRampFlag(Mixer::volumeId(0), 0.5);
    runBlocks(*m, constants({1.0}, 512), 512, 2);
    EXPECT_EQ(m->getStripGain(0), 0.5);
}

TEST(MixerTest, NewSettingsDuringARampSnapToTheTargets) {
    Bench bench;
    auto m = bench.make<MixerStereoOut>(4, 1);
    runBlocks(*m, constants({1.0}, 64), 64, 2);
    EXPECT_EQ(m->getRampRemaining(), 192u);
    DSPInfo faster(96000, 64, 512, 2, 0, false);
    // New settings end the ramp at once and do not rescale the 192 samples left. The next block
    // starts at the full product of strip, pan and main gain, and the new ramp length of 558 is
    // for later changes.
    m->setDSPInfo(&faster);
    EXPECT_EQ(m->getRampLength(), 558u);
    EXPECT_EQ(m->getRampRemaining(), 0u);
    const auto out = runBlocks(*m, constants({1.0}, 64), 64, 2);
    EXPECT_EQ(out[0][0], centre);
    EXPECT_EQ(m->getStripGain(0), 1.0);
}

TEST(MixerTest, MainVolumeZeroSilencesAfterOneRamp) {
    Bench bench;
    auto m = bench.make<MixerITUOut>(4, 1);
    change(*m, m->mainVolumeId(), 0.0);
    const auto out = runBlocks(*m, constants({1, 1, 1, 1}, 512), 512, 5);
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(out[k][300], 0.0);
    EXPECT_EQ(m->getMainGain(), 0.0);
}

TEST(MixerTest, SurroundLawAndDisplay) {
    struct Case { double pan; double ls, lf, c, rf, rs; };
    // The gains stand in output order Ls, Lf, C, Rf, Rs. pi/4 is straight ahead, with equal gains
    // left and right; 0.654498 is azimuth 30, where Lf leads; 0 is behind, where Ls and Rs lead.
    // The small negative gains belong to the law.
    const Case cases[] = {
        {quarterPi, -0.04013, 0.20084, 0.93095, 0.20084, -0.04013},
        {0.654498, 0.0095, 0.84485, 0.49525, -0.07651, -0.01168},
        {0.0, 0.67893, -0.11404, -0.07155, -0.11404, 0.67893},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        const auto g = MixerITUOut::surroundGains(c.pan);
        const double want[5] = {c.ls, c.lf, c.c, c.rf, c.rs};
        for (int k = 0; k < 5; ++k) EXPECT_NEAR(g[k], want[k], 5e-6) << k;
    }
    Bench bench;
    auto m = bench.make<MixerITUOut>(4, 1);
    struct Shown { double pan; const char* text; };
    // Azimuth is 180 - 720 * pan / pi: 0.1 gives 180 - 22.918312 = 157.081688. The ends and the
    // centre print with one decimal, other angles with six.
    const Shown shown[] = {{0.0, "180.0"}, {quarterPi, "0.0"}, {halfPi, "-180.0"}, {0.1, "157.081688"}};
    Parameter* pan = m->getParameter(Mixer::panId(2));
    for (const Shown& s : shown) {
        m->setParameterValue(pan, s.pan);
        std::string text;
        m->formatValue(pan, text);
        EXPECT_EQ(text, s.text) << s.pan;
    }
    // One strip at azimuth 0 through the bus.
    const auto out = runBlocks(*m, constants({1.0}, 512), 512, 5);
    const auto g = MixerITUOut::surroundGains(quarterPi);
    for (uint32_t k = 0; k < 5; ++k) EXPECT_NEAR(out[k][511], g[k], 1e-15);
}

TEST(MixerTest, MultiGainMutesOneOutputAndIgnoresTheRest) {
    Bench bench;
    auto m = bench.make<MixerStraightOut>(4);
    // Solo on strip 0, pan on strip 1 and a main volume of 0 are set to show that they do nothing
    // here. If solo counted, outputs 1 and 2 would fall silent; if the main volume counted, all
    // four would.
    change(*m, Mixer::muteId(3), 1.0);
    change(*m, Mixer::soloId(0), 1.0);
    change(*m, Mixer::panId(1), 0.0);
    change(*m, m->mainVolumeId(), 0.0);
    change(*m, Mixer::volumeId(2), 0.5);
    const auto out = runBlocks(*m, constants({1, 2, 3, 4}, 512), 512, 4);
    EXPECT_EQ(out[0][0], 0.0);
    // Only the strip gain ramps in this form, so the fade-in is straight and not cubic: half way
    // it gives 0.5 * 3 * 0.5 = 0.75.
    EXPECT_NEAR(out[2][128], 0.5 * 3 * 128 / 256, 1e-12);
    EXPECT_EQ(out[0][511], 1.0);
    EXPECT_EQ(out[1][511], 2.0);
    EXPECT_EQ(out[2][511], 1.5);
    EXPECT_EQ(out[3][511], 0.0);
}

TEST(MixerTest, VectorAndSamplePathsAgree) {
    std::vector<Signal> inputs;
    for (int s = 0; s < 8; ++s) {
        Signal x(1024);
        // Each strip gets a frequency of its own, so a swapped or skipped strip changes the sum.
        for (size_t j = 0; j < x.size(); ++j) x[j] = std::sin(0.01 * (s + 1) * j);
        inputs.push_back(x);
    }
    auto mix = [&](int32_t block, bool vector) {
        Bench rate(44100, block);
        rate.settings.useVectorOps = vector;
        auto m = rate.make<MixerStereoOut>(8, 1);
        change(*m, Mixer::panId(2), 0.3);
        change(*m, Mixer::volumeId(5), 2.5);
        change(*m, m->mainVolumeId(), 0.8);
        return runBlocks(*m, inputs, 1024, 2);
    };
    const auto vector = mix(64, true);
    // Blocks of 2 and the run with useVectorOps off must give the same mix, ramps included. The
    // tolerance of 1e-13 leaves room for sums rounded in another order.
    for (const auto& other : {mix(2, true), mix(64, false)})
        for (int k = 0; k < 2; ++k)
            for (size_t j = 0; j < 1024; ++j) ASSERT_NEAR(other[k][j], vector[k][j], 1e-13) << k << " " << j;
}

TEST(MixerTest, StripNameCommandTravelsAsEvents) {
    Bench bench;
    auto m = bench.make<MixerStereoOut>(8, 2);
    // The number goes into both number fields, so a float 3 differs from an int 3 in its type
    // alone and is refused for that.
    auto argument = [](int32_t type, int32_t i, const char* text) {
        OSCArgument a;
        a.type = type;
        a.intValue = i;
        a.floatValue = static_cast<float>(i);
        a.stringValue = text;
        return a;
    };
    const OSCArgument three = argument(OSCArgument::typeInt, 3, "");
    const OSCArgument name = argument(OSCArgument::typeString, 0, "Bass");
    // In order: strip 8 is one past the last of eight, the number has the wrong type, there is one
    // argument too many, and the name is missing. None of them may post an event.
    const std::vector<std::vector<OSCArgument>> refused = {
        {argument(OSCArgument::typeInt, 8, ""), name},
        {argument(OSCArgument::typeFloat, 3, ""), name},
        {three, name, name},
        {three},
    };
    for (const auto& arguments : refused) m->executeCommand("/dorvel/mixer/strip_name_set", arguments);
    EXPECT_TRUE(bench.context.events.empty());

    m->executeCommand("/dorvel/mixer/strip_name_set", {three, name});
    ASSERT_EQ(bench.context.count(InstanceEvent::moduleCommand), 2u);
    const InstanceEvent& rename = bench.context.events[0].record;
    EXPECT_EQ(std::string(rename.uid), m->getUID());
    EXPECT_EQ(std::string(rename.payload.texts.text1), "MIXER_setStripName_3");
    EXPECT_EQ(std::string(rename.payload.texts.text2), "Bass");
    EXPECT_EQ(std::string(bench.context.events[1].record.payload.texts.text1),
              "UI_CONTAINED_MIXERGUI_StripNames_Refresh_3");

    // What the instance does with the first event on its own thread.
    EXPECT_TRUE(m->handleCommand(rename.payload.texts.text1, rename.payload.texts.text2));
    // Strip 3 owns ports 6 and 7 of the stereo form. Port 5 is the right channel of strip 2, which
    // the default label, counting from one, calls 3.
    EXPECT_EQ(m->inputs()[6].name, "Bass");
    EXPECT_EQ(m->inputs()[7].name, "Bass");
    EXPECT_EQ(m->inputs()[5].name, "Channel Strip 3 Right");
    std::string text;
    m->getStripName(3, text);
    EXPECT_EQ(text, "Bass");
    m->getStripName(1, text);
    EXPECT_EQ(text, "Strip 2");
    // True is expected even for strip 99 of eight: the result tells that the command was
    // recognised, not that a strip was renamed.
    EXPECT_TRUE(m->handleCommand("MIXER_setStripName_99", "ignored"));

    std::string help;
    EXPECT_TRUE(m->getCommandHelp("strip_name_set", help));
    EXPECT_EQ(help, "Set the name for an input strip:\n strip number: [int] name: [string]");
    std::vector<std::string> commands;
    m->getCommands(commands);
    EXPECT_EQ(commands.back(), "strip_name_set");
}

TEST(MixerTest, MultiGainNamesItsOutputToo) {
    Bench bench;
    auto m = bench.make<MixerStraightOut>(4);
    m->setStripName(2, "Kick");
    EXPECT_EQ(m->inputs()[2].name, "Kick");
    EXPECT_EQ(m->outputs()[2].name, "Kick");
    // Index 4 is one past the last strip, so the call must leave the names alone and port 3 keeps
    // its default.
    m->setStripName(4, "none");
    EXPECT_EQ(m->outputs()[3].name, "Sample Output Channel 4");
}

// A mixer whose window counts as shown.
class ShownMixer : public MixerStereoOut {
public:
    using MixerStereoOut::MixerStereoOut;

protected:
    // Turns metering on without a window, so that the meters can be read in a test.
    bool metersWanted() const override { return true; }
};

TEST(MixerTest, MetersFollowTheOutputs) {
    Bench bench;
    auto m = bench.make<ShownMixer>(4, 1);
    change(*m, Mixer::panId(0), 0.0);
    // Full left puts -2.0 on the left output and 0 on the right, so only the left meter clips. The
    // signed peak keeps the minus sign, while the decaying and held peaks use the magnitude.
    runBlocks(*m, constants({-2.0}, 512), 512, 2);
    const Mixer::OutputMeter& left = m->getMeters()[0];
    EXPECT_EQ(left.clipped.load(), 1);
    EXPECT_EQ(left.signedPeak.load(), -2.0f);
    EXPECT_NEAR(left.decayingPeak, 2.0f, 0.03f);  // a level that is only equalled decays one step
    EXPECT_EQ(left.holdPeak.load(), 2.0f);
    EXPECT_EQ(left.updated.load(), 1);
    EXPECT_EQ(m->getMeters()[1].clipped.load(), 0);
    // Silence: the level halves every tenth of a second.
    const float before = left.decayingPeak;
    runBlocks(*m, constants({0.0}, 4352), 4352, 2);
    // 4352 samples are 0.0987 s, so the level falls by 0.5^0.987 to about 0.505 of its start,
    // while the held peak is still well within its second.
    EXPECT_NEAR(m->getMeters()[0].decayingPeak, before * std::pow(0.5, 10.0 * 4352 / 44100), 1e-5);
    EXPECT_EQ(m->getMeters()[0].holdPeak.load(), 2.0f) << "held for a second";
}

TEST(MixerTest, FactoryAndLayoutRoundTripWithStripNames) {
    for (const char* typeId : {"com.quorel.MonoMixer8", "com.quorel.StereoMixer4", "com.quorel.MonoITUMixer16",
                               "com.quorel.MultiGain24"}) {
        SCOPED_TRACE(typeId);
        test::harness::RoundTrip trip;
        // prepareSave comes last in the callback, after the edits that are to be saved, and
        // completeLoad runs on the loaded module before its names are read.
        Dorvel* loaded = trip.run(typeId, [](Dorvel& module) {
            auto& mixer = static_cast<Mixer&>(module);
            mixer.setStripName(1, "Vocals");
            change(module, Mixer::volumeId(2), 0.25);
            change(module, Mixer::muteId(0), 1.0);
            module.prepareSave();  // what the document does before it writes
        });
        ASSERT_NE(loaded, nullptr);
        loaded->completeLoad();  // and after it has read
        auto& mixer = static_cast<Mixer&>(*loaded);
        std::string text;
        mixer.getStripName(1, text);
        EXPECT_EQ(text, "Vocals");
        mixer.getStripName(0, text);
        EXPECT_EQ(text, "Strip 1");
        // Strip 1 begins at port 1 in the mono forms and at port 2 in the stereo form.
        EXPECT_EQ(mixer.getPorts(0)[mixer.getChannelsPerStrip()].name, "Vocals");
        EXPECT_EQ(test::delays::valueOf(mixer, Mixer::volumeId(2)), 0.25);
        EXPECT_EQ(test::delays::valueOf(mixer, Mixer::muteId(0)), 1.0);
    }
}

}  // namespace
}  // namespace quorel
