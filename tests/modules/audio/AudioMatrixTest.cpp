/*
 * Checks the audio matrices block by block and sample by sample: which inputs reach which outputs,
 * how a crosspoint fades, and how user names for inputs and outputs travel. A test feeds constant
 * signals once, switches crosspoints through parameters and then processes, so a change is heard
 * in the block that follows it. Levels are compared exactly, because the inputs are simple values
 * and the expected fades are read from the same curve the module gets. The later tests leave the
 * audio aside and follow names through commands, presets, a new sample rate and a saved patch.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/audio/AudioMatrix.h"
#include "modules/audio/AudioMatrix2.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

// The helpers are templates because the tests drive two matrix classes, one of fixed size and one
// built with a size and a stereo flag.
class AudioMatrixTest : public ::testing::Test {
protected:
    Bench bench;
    const double* w = bench.settings.fadeCurve;  // L = 264 at 44100 Hz

    template <class M>
    void crosspoint(M& m, uint32_t in, uint32_t out, bool on) {
        // Crosspoints are numbered row by row with the inputs as rows: at size 8, input 1 to
        // output 2 is 1 * 8 + 2 = 10. Both indices start at 0 and, in a stereo matrix, count pairs
        // instead of ports.
        change(m, static_cast<int32_t>(in * m.getSize() + out), on ? 1.0 : 0.0);
    }
    template <class M>
    void feedAll(M& m, double v) {
        for (uint32_t i = 0; i < m.getPortCount(portInput, portSample); ++i) m.feed(i, constant(v));
    }
    // The given output over `blocks` blocks of a constant input of 1.0 on every input.
    template <class M>
    std::vector<double> run(M& m, uint32_t output, int blocks) {
        std::vector<double> all;
        for (int b = 0; b < blocks; ++b) {
            m.process();
            // The block is copied out before the next process call writes it again, so sample k of
            // block b ends up at index b * blockLength + k.
            for (uint32_t k = 0; k < blockLength; ++k) all.push_back(m.outBlock(output)[k]);
        }
        return all;
    }
};

TEST_F(AudioMatrixTest, IdentityPortsAndParameters) {
    const struct {
        int n;
        bool stereo;
        const char* typeId;
        // Ports per direction. A stereo matrix has two for each input or output, so size 8 gives
        // 16, as many as a mono matrix of size 16.
        uint32_t ports;
    } cases[] = {{8, true, "com.quorel.AudioMatrix2S_8", 16}, {16, false, "com.quorel.AudioMatrix2_16", 16},
                 {64, true, "com.quorel.AudioMatrix2S_64", 128}, {32, false, "com.quorel.AudioMatrix2_32", 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeId);
        auto m = bench.make<AudioMatrix2>(c.n, c.stereo);
        EXPECT_EQ(m->getTypeId(), c.typeId);
        EXPECT_EQ(m->getName(), "Audio Matrix");
        EXPECT_EQ(m->getPortCount(portInput, portSample), c.ports);
        EXPECT_EQ(m->getPortCount(portOutput, portSample), c.ports);
        // The crosspoints take the identifiers 0 to n * n - 1, so the fade switch follows at n *
        // n, which is 64 for size 8. Identifier n + 2 is the third cell of the second row, hence
        // input 2 and output 3 in its one-based name.
        EXPECT_EQ(m->getParameter(c.n * c.n)->getName(), "Use fade windows");
        EXPECT_EQ(m->getParameter(c.n + 2)->getName(), " In 2 Out 3");
        EXPECT_TRUE(m->hasFlags(Dorvel::flagValueSignal));
    }
    auto fixed = bench.make<AudioMatrix>();
    EXPECT_EQ(fixed->getTypeId(), "com.quorel.AudioMatrix");
    EXPECT_EQ(fixed->getParameter(64)->getName(), "Use fade windows");
    EXPECT_EQ(fixed->inputs()[0].name, "Input 1");
    EXPECT_EQ(fixed->outputs()[7].name, "Output 8");
    auto stereo = bench.make<AudioMatrix2>(8, true);
    // Stereo ports alternate left and right: port 3 is 1 * 2 + 1, the right side of the second
    // input, and port 4 is 2 * 2, the left side of the third output.
    EXPECT_EQ(stereo->inputs()[3].name, "Input 2 Right");
    EXPECT_EQ(stereo->outputs()[4].name, "Output 3 Left");
}

TEST_F(AudioMatrixTest, SumsWithoutScalingAndSwitchesAtTheBlockBoundary) {
    auto m = bench.make<AudioMatrix>();
    m->feed(0, constant(0.25));
    m->feed(1, constant(0.5));
    crosspoint(*m, 0, 2, true);
    crosspoint(*m, 1, 2, true);
    m->process();
    for (uint32_t k = 0; k < blockLength; ++k) {
        // 0.25 + 0.5 is exact in binary floating point, so no tolerance is needed. Dividing by the
        // two active inputs would give 0.375 instead.
        EXPECT_EQ(m->outBlock(2)[k], 0.75);
        EXPECT_EQ(m->outBlock(0)[k], 0.0);
    }
    crosspoint(*m, 0, 2, false);
    m->process();
    // The very first sample already lacks the 0.25 of input 0: with fades off, switching leaves no
    // ramp.
    EXPECT_EQ(m->outBlock(2)[0], 0.5);
}

TEST_F(AudioMatrixTest, StereoCrosspointJoinsPairs) {
    auto m = bench.make<AudioMatrix2>(8, true);
    // Port i carries i + 1, so swapped or mixed channels show. Input pair 1 is ports 2 and 3 with
    // the levels 3.0 and 4.0, which must arrive at ports 4 and 5, the pair of output 2.
    for (uint32_t i = 0; i < 16; ++i) m->feed(i, constant(i + 1.0));
    crosspoint(*m, 1, 2, true);  // input 2, output 3
    m->process();
    for (uint32_t port = 0; port < 16; ++port) {
        const double expected = port == 4 ? 3.0 : port == 5 ? 4.0 : 0.0;
        EXPECT_EQ(m->outBlock(port)[10], expected) << port;
    }
}

TEST_F(AudioMatrixTest, FadeInTakesTheWindowWhateverTheBlocks) {
    // The sample counts below hold only for a fade length of 264, so another length stops the test
    // here instead of failing later on a single sample.
    ASSERT_EQ(bench.settings.fadeLength, 264);
    auto m = bench.make<AudioMatrix2>(16, false);
    feedAll(*m, 1.0);
    // The option goes on before the crosspoint does, so that switching the crosspoint starts a
    // fade.
    change(*m, m->useFadesId(), 1.0);
    crosspoint(*m, 3, 5, true);
    // Six blocks of 64 make 384 samples, enough to cross the end of the window at 263, inside the
    // fifth block.
    const std::vector<double> out = run(*m, 5, 6);
    // Four blocks at positions 0..255, then 7 more windowed samples and unity from 263 on.
    for (uint32_t k = 0; k < 263; ++k) ASSERT_EQ(out[k], w[k]) << k;
    for (uint32_t k = 263; k < out.size(); ++k) ASSERT_EQ(out[k], 1.0) << k;

    // One sample at a time: the same L - 1 windowed samples.
    auto d = bench.make<AudioMatrix2>(16, false);
    change(*d, d->useFadesId(), 1.0);
    crosspoint(*d, 3, 5, true);
    for (uint32_t k = 0; k < 300; ++k) {
        d->inValue(3) = 1.0;
        // Each call moves the fade on by one sample, so call k must match sample k of the block
        // run; 300 calls go past the end at 263.
        d->processDiscrete();
        ASSERT_EQ(d->outValue(5), k < 263 ? w[k] : 1.0) << k;
    }
}

TEST_F(AudioMatrixTest, FadeOutSwitchedBackOnStartsFromSilence) {
    auto m = bench.make<AudioMatrix>();
    feedAll(*m, 1.0);
    crosspoint(*m, 0, 0, true);
    change(*m, m->useFadesId(), 1.0);
    // The crosspoint went on while fades were off, so this block plays it at full level and the
    // fade-out below starts from 1.0.
    run(*m, 0, 1);
    crosspoint(*m, 0, 0, false);
    const std::vector<double> fading = run(*m, 0, 1);
    for (uint32_t k = 0; k < blockLength; ++k) ASSERT_EQ(fading[k], 1.0 - w[k]) << k;
    crosspoint(*m, 0, 0, true);
    const std::vector<double> again = run(*m, 0, 1);
    // The fade-out had come down to 1 - w[63], but the fade-in does not continue from that level:
    // it begins again at w[0].
    for (uint32_t k = 0; k < blockLength; ++k) ASSERT_EQ(again[k], w[k]) << k;
}

TEST_F(AudioMatrixTest, TurningFadesOffEndsRunningFades) {
    auto m = bench.make<AudioMatrix>();
    feedAll(*m, 1.0);
    crosspoint(*m, 0, 1, true);
    change(*m, m->useFadesId(), 1.0);
    crosspoint(*m, 0, 0, true);   // fading in
    crosspoint(*m, 0, 1, false);  // fading out
    run(*m, 0, 1);
    // Both fades are 64 samples into the window here. Switching the option off has to finish them
    // at once, so the next block starts at the final levels, 1.0 for the crosspoint fading in and
    // 0.0 for the one fading out.
    change(*m, m->useFadesId(), 0.0);
    m->process();
    EXPECT_EQ(m->outBlock(0)[0], 1.0);
    EXPECT_EQ(m->outBlock(1)[0], 0.0);
}

TEST_F(AudioMatrixTest, CreationWithFadesOnFadesEveryActiveCrosspointIn) {
    for (bool fades : {true, false}) {
        // Built by hand, since both parameters must hold their values before init runs. No
        // parameter update is fired either, so the starting state has to be read from the
        // parameters themselves.
        auto m = std::make_unique<Opened<AudioMatrix>>();
        m->setParameterValue(m->getParameter(m->useFadesId()), fades);
        m->setParameterValue(m->getParameter(9), true);  // input 2, output 2
        ASSERT_TRUE(m->init(&bench.context, &bench.settings));
        feedAll(*m, 1.0);
        m->process();
        EXPECT_EQ(m->outBlock(1)[1], fades ? w[1] : 1.0);
    }
}

// Mute and bypass write the outputs themselves; back in processing none of that may remain,
// also on ports the matrix did not write in its last block.
TEST_F(AudioMatrixTest, NoStaleAudioAfterLeavingBypass) {
    auto m = bench.make<AudioMatrix2>(16, false);
    feedAll(*m, 1.0);
    crosspoint(*m, 0, 0, true);
    m->process();
    for (uint32_t mode : {Dorvel::modeBypass, Dorvel::modeMute}) {
        m->setMode(mode, false);
        for (uint32_t port = 0; port < 16; ++port)
            for (uint32_t k = 0; k < blockLength; ++k) m->outBlock(port)[k] = 7.0;  // what the base left
        m->setMode(Dorvel::modeProcessing, false);
        m->process();
        // The second block shows that the outputs also stay right once the first block after the
        // mode change is over.
        m->process();
        for (uint32_t port = 0; port < 16; ++port)
            EXPECT_EQ(m->outBlock(port)[3], port == 0 ? 1.0 : 0.0) << port;
    }
    // The single-sample step likewise.
    m->setMode(Dorvel::modeBypass, false);
    for (uint32_t port = 0; port < 16; ++port) m->outValueRef(port) = 7.0;
    m->setMode(Dorvel::modeProcessing, false);
    m->inValue(0) = 1.0;
    m->processDiscrete();
    for (uint32_t port = 0; port < 16; ++port) EXPECT_EQ(m->outValue(port), port == 0 ? 1.0 : 0.0) << port;
}

TEST_F(AudioMatrixTest, UserNamesLabelPortsAndSurviveTheLayout) {
    auto m = bench.make<AudioMatrix2>(8, true);
    // The number is the zero-based index of an input, not of a port: 1 names the pair on ports 2
    // and 3, and the side is added to each label.
    EXPECT_TRUE(m->handleCommand("MATRIX_setInputName_1", "Drums"));
    EXPECT_TRUE(m->handleCommand("MATRIX_setOutputName_8", "Too far"));  // taken, but out of range
    EXPECT_EQ(m->outputs()[0].name, "Output 1 Left");
    // The result tells whether the command is known, not whether a name changed, so index 8 above
    // gives true and this gives false.
    EXPECT_FALSE(m->handleCommand("MATRIX_other_1", "Unknown"));
    EXPECT_EQ(m->inputs()[2].name, "Drums Left");
    EXPECT_EQ(m->inputs()[3].name, "Drums Right");
    DSPInfo other(48000, 64, 512, 2, 0, false);
    ASSERT_TRUE(m->setDSPInfo(&other));
    EXPECT_EQ(m->inputs()[3].name, "Drums Right");
    m->setInputName(1, "");
    EXPECT_EQ(m->inputs()[3].name, "Input 2 Right");

    test::harness::RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.AudioMatrix", [](Dorvel& module) {
        static_cast<AudioMatrix&>(module).setOutputName(4, "Bus");
        module.prepareSave();  // what the document does before it writes
    });
    ASSERT_NE(loaded, nullptr);
    // The name is checked twice after loading: as the attribute that carried it through the saved
    // patch, and as the label on the port.
    loaded->completeLoad();
    EXPECT_EQ(loaded->getAttribute("OutputIOName4"), "Bus");
    EXPECT_EQ(loaded->getPorts(portOutput)[4].name, "Bus");
}

TEST_F(AudioMatrixTest, PresetsKeepTheUserNames) {
    auto m = bench.make<AudioMatrix>();
    m->setInputName(0, "Kick");
    m->addPreset(false, true);  // the first preset takes the module's names
    m->recallPreset(0);
    EXPECT_EQ(m->inputs()[0].name, "Kick");
    // Preset 0 is still active here, so the new name belongs to it although it has not been stored
    // yet.
    m->setInputName(0, "Snare");
    m->addPreset(false, false);
    m->recallPreset(1);  // stores "Snare" into the active preset first
    // Preset 1 was added without the module's names, so it shows the default label even though
    // Snare was in use when it was added.
    EXPECT_EQ(m->inputs()[0].name, "Input 1");
    m->recallPreset(0);
    EXPECT_EQ(m->inputs()[0].name, "Snare");
}

TEST_F(AudioMatrixTest, NameCommandsGoThroughTheInstanceThenRefreshThePanel) {
    // One message and the command it should lead to. The address works with or without the module
    // prefix, and the arguments must be exactly one integer from 0 to 7 followed by one string.
    struct Case {
        std::string address;
        std::vector<OSCArgument> arguments;
        std::string command;  // empty: nothing posted
    };
    const Case cases[] = {
        {"/dorvel/m/input_name_set", {intArgument(2), stringArgument("Bass")}, "MATRIX_setInputName_2"},
        {"/output_name_set", {intArgument(7), stringArgument("Last")}, "MATRIX_setOutputName_7"},
        {"/input_name_set", {intArgument(8), stringArgument("Out of range")}, ""},
        {"/input_name_set", {intArgument(-1), stringArgument("Negative")}, ""},
        {"/input_name_set", {intArgument(2)}, ""},
        {"/input_name_set", {stringArgument("2"), stringArgument("Swapped")}, ""},
        {"/input_name_set", {intArgument(2), stringArgument("Bass"), intArgument(0)}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + " " + c.command);
        test::FakeContext context;
        auto m = std::make_unique<Opened<AudioMatrix>>();
        m->setContext(&context);
        ASSERT_TRUE(m->init(&context, &bench.settings));
        // Whatever init posted is dropped, so that the count below covers the command alone.
        context.events.clear();
        m->executeCommand(c.address, c.arguments);
        if (c.command.empty()) {
            EXPECT_TRUE(context.events.empty());
            continue;
        }
        // The rename has to be posted before the refresh, or the panel would be refreshed while
        // the old name still stands.
        ASSERT_EQ(context.events.size(), 2u);
        EXPECT_EQ(context.events[0].kind, InstanceEvent::moduleCommand);
        EXPECT_STREQ(context.events[0].record.uid, m->getUID().c_str());
        EXPECT_EQ(std::string(context.events[0].record.payload.texts.text1), c.command);
        EXPECT_EQ(std::string(context.events[0].record.payload.texts.text2), c.arguments[1].stringValue);
        EXPECT_EQ(std::string(context.events[1].record.payload.texts.text1), "UI_CONTAINED_MATRIXGUI_IONames_Refresh");
        // What the instance does with the first event on its own thread.
        EXPECT_TRUE(m->handleCommand(context.events[0].record.payload.texts.text1,
                                     context.events[0].record.payload.texts.text2));
        std::string name;
        // The second argument is true for an input, which is read off the command text here.
        EXPECT_TRUE(m->getIOName(c.arguments[0].intValue, c.command.find("Input") != std::string::npos, name));
        EXPECT_EQ(name, c.arguments[1].stringValue);
    }

    auto m = bench.make<AudioMatrix>();
    std::vector<std::string> names;
    m->getCommands(names);
    EXPECT_NE(std::find(names.begin(), names.end(), "input_name_set"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "output_name_set"), names.end());
    std::string help;
    ASSERT_TRUE(m->getCommandHelp("output_name_set", help));
    EXPECT_EQ(help, "Set the name for an output:\n output number: [int] name: [string]");
    // A command without digits names index 0.
    EXPECT_TRUE(m->handleCommand("MATRIX_setInputName_", "First"));
    EXPECT_EQ(m->inputs()[0].name, "First");

    // A preset recall refreshes the panel.
    const size_t before = bench.context.count(InstanceEvent::moduleCommand);
    m->addPreset(false, true);
    m->recallPreset(0);
    EXPECT_EQ(bench.context.count(InstanceEvent::moduleCommand), before + 1);
}

TEST_F(AudioMatrixTest, FactoryAndLayoutRoundTrip) {
    for (const char* typeId : {"com.quorel.AudioMatrix", "com.quorel.AudioMatrix2S_8", "com.quorel.AudioMatrix2_16",
                               "com.quorel.AudioMatrix2S_16", "com.quorel.AudioMatrix2_32",
                               "com.quorel.AudioMatrix2S_32", "com.quorel.AudioMatrix2_64",
                               "com.quorel.AudioMatrix2S_64"}) {
        SCOPED_TRACE(typeId);
        test::harness::RoundTrip trip;
        Dorvel* loaded = roundTrip(trip, typeId, {{3, 1.0}});
        if (loaded != nullptr) {
            // Identifier 3 is row 0, column 3 at every size, because the row index 0 cancels the
            // size. One value therefore suits all the types in the list.
            EXPECT_EQ(static_cast<Matrix2*>(loaded)->gridAt(0, 3), 1);
        }
    }
}

}  // namespace
}  // namespace quorel
