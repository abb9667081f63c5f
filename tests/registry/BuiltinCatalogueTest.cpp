#include "registry/BuiltinCatalogue.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "registry/BasicDorvelsFactory.h"

namespace quorel {
namespace {

std::string categoryOf(const std::string& menuPath) { return menuPath.substr(0, menuPath.rfind('\t') + 1); }

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::vector<const CatalogueRow*> rowsIn(const std::string& category) {
    std::vector<const CatalogueRow*> found;
    for (const CatalogueRow& row : builtinCatalogue())
        if (categoryOf(row.menuPath) == category) found.push_back(&row);
    return found;
}

struct Expected {
    std::string typeId, displayName, moduleClass, argumentTypes;
    std::vector<int32_t> arguments;
};

// Checks one family: the rows of the category, from the given row on, against what the
// family's naming gives for each of its calls, in order.
void expectFamily(const std::string& category, size_t first, const std::vector<Expected>& expected) {
    auto rows = rowsIn(category);
    ASSERT_GE(rows.size(), first + expected.size()) << category;
    for (size_t i = 0; i < expected.size(); ++i) {
        const CatalogueRow& row = *rows[first + i];
        const Expected& e = expected[i];
        EXPECT_EQ(row.typeId, e.typeId) << category << " #" << i;
        EXPECT_EQ(row.displayName, e.displayName) << e.typeId;
        EXPECT_EQ(row.menuPath, category + e.displayName) << e.typeId;
        EXPECT_EQ(row.moduleClass, e.moduleClass) << e.typeId;
        EXPECT_EQ(row.argumentTypes, e.argumentTypes) << e.typeId;
        for (size_t k = 0; k < e.arguments.size(); ++k) EXPECT_EQ(row.arguments[k], e.arguments[k]) << e.typeId;
    }
}

TEST(BuiltinCatalogueTest, Has583UniqueTypesAllBuiltInIds) {
    auto rows = builtinCatalogue();
    ASSERT_EQ(rows.size(), 583u);
    std::set<std::string> ids;
    for (const CatalogueRow& row : rows) {
        EXPECT_TRUE(ids.insert(row.typeId).second) << "twice: " << row.typeId;
        EXPECT_TRUE(startsWith(row.typeId, "com.quorel.")) << row.typeId;
    }
}

TEST(BuiltinCatalogueTest, BuildingBlocksComeFirstThenTheCategoriesInTheirOrder) {
    auto rows = builtinCatalogue();
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(startsWith(rows[i].menuPath, "Building Blocks\t"), i < 213) << rows[i].typeId;
    EXPECT_STREQ(rows[213].typeId, "com.quorel.MidiStepSequencer");
    EXPECT_STREQ(rows[582].typeId, "com.quorel.MagnitudeVariable");

    // Each palette path with its number of entries, in registration order.
    const std::vector<std::pair<std::string, size_t>> groups = {
        {"Building Blocks\t", 18}, {"Building Blocks\tAudio File\t", 1},
        {"Building Blocks\tAudio File\tAudio File Player\t", 8}, {"Building Blocks\tAudio File\tBasic Audio Buffer 2\t", 6},
        {"Building Blocks\tAudio File\tBasic Audio Buffer 2\tComplex\t", 6}, {"Building Blocks\tOscillators\t", 6},
        {"Building Blocks\tMath\t", 22}, {"Building Blocks\tMixing\t", 2}, {"Building Blocks\tDiscrete\t", 8},
        {"Building Blocks\tDiscrete\tMath\t", 15}, {"Building Blocks\tDiscrete\tMIDI\t", 21},
        {"Building Blocks\tDiscrete\tOSC\t", 4}, {"Building Blocks\tEnvelopes\t", 11}, {"Building Blocks\tFilters\t", 11},
        {"Building Blocks\tOSC\t", 29}, {"Building Blocks\tMIDI\t", 35}, {"Building Blocks\tMIDI\tTranspose\t", 4},
        {"Building Blocks\tMonitoring\tWaveViewer\t", 6}, {"MIDI\t", 21}, {"MIDI\tModulation\t", 9},
        {"MIDI\tModulation\tPassthrough\t", 9}, {"MIDI\tTransposers\t", 4}, {"MIDI File\t", 5}, {"MIDI\tRemappers\t", 17},
        {"MIDI\tFilters\t", 16}, {"Audio File\t", 4}, {"Audio File\tRecorder\t", 38}, {"Audio File\tPlayer\t", 38},
        {"Effects\t", 5}, {"Instruments\t", 1}, {"Misc\tVariables Multi\t", 10}, {"Misc\tAudio Dummy\t", 6},
        {"Misc\tAudio Dummy\tTerminal\t", 6}, {"Misc\t", 17}, {"Mixing\t", 16}, {"Mixing\tMulti Gain\t", 5},
        {"Mixing\tSurround\t", 6}, {"Modulation\t", 6}, {"Modulation\tDiscrete\t", 4}, {"Monitoring\t", 15},
        {"Monitoring\tSpectral\t", 8}, {"Monitoring\tWaveViewer\t", 6}, {"Routing\tAudio Switchers\t", 8},
        {"Routing\tAudio Matrices\t", 8}, {"Routing\tMatrix Mixers\t", 6}, {"Routing\tMIDI Switchers\t", 5},
        {"Routing\tMIDI Matrices\t", 4}, {"Routing\tDiscrete Matrices\t", 4}, {"Routing\tAudio Input Selectors\t", 8},
        {"Routing\tAudio Output Selectors\t", 8}, {"Routing\tMIDI Input Selectors\t", 5},
        {"Routing\tMIDI Output Selectors\t", 5}, {"Spectral\t", 16}, {"Spectral\tGraph Analyzer\t", 3},
        {"Spectral\tFrequency\t", 9}, {"Spectral\tMagnitude\t", 9},
    };
    size_t index = 0;
    for (const auto& [category, count] : groups) {
        for (size_t i = 0; i < count; ++i, ++index) {
            ASSERT_LT(index, rows.size());
            EXPECT_EQ(categoryOf(rows[index].menuPath), category) << rows[index].typeId;
        }
    }
    EXPECT_EQ(index, rows.size());
}

TEST(BuiltinCatalogueTest, MenuPathsAreTheCategoryAndTheDisplayNameButUnderModulation) {
    for (const CatalogueRow& row : builtinCatalogue()) {
        const std::string category = categoryOf(row.menuPath);
        const std::string leaf = std::string(row.menuPath).substr(category.size());
        ASSERT_FALSE(category.empty()) << row.typeId;
        if (category == "Modulation\t") {
            EXPECT_EQ("Parameter Modulator " + leaf, row.displayName) << row.typeId;
        } else {
            EXPECT_EQ(leaf, row.displayName) << row.typeId;
        }
    }
}

TEST(BuiltinCatalogueTest, SectionsPutTheirPrefixOrBaseInFront) {
    // Prefixes of plain sections; the rows named after them reach other ids through their short ids.
    const std::vector<std::tuple<std::string, std::string, std::set<std::string>>> prefixes = {
        {"Building Blocks\tDiscrete\t", "com.quorel.discrete.", {"com.quorel.DiscreteBasicDelay", "com.quorel.DiscreteStack"}},
        {"Building Blocks\tDiscrete\tMath\t", "com.quorel.discrete.", {}},
        {"Building Blocks\tDiscrete\tMIDI\t", "com.quorel.discrete.MIDI", {}},
        {"Building Blocks\tDiscrete\tOSC\t", "com.quorel.discrete.OSC", {}},
        {"Building Blocks\tMIDI\t", "com.quorel.MIDI", {"com.quorel.Arpeggiator.basic", "com.quorel.Arpeggiator.trigger"}},
        {"MIDI\tModulation\t", "com.quorel.MIDI", {}},
        {"MIDI\tModulation\tPassthrough\t", "com.quorel.MIDI", {}},
        {"MIDI\tRemappers\t", "com.quorel.MIDI", {"com.quorel.MidiChannelRemapper"}},
        {"MIDI\tFilters\t", "com.quorel.MIDI", {"com.quorel.MidiNoteFilter", "com.quorel.MidiChannelFilter"}},
        {"MIDI File\t", "com.quorel.MIDIFile", {}},
        {"Audio File\t", "com.quorel.Audio", {}},
        {"Spectral\t", "com.quorel.Spectral", {"com.quorel.FFT", "com.quorel.iFFT", "com.quorel.PitchScaler"}},
        {"Spectral\tFrequency\t", "com.quorel.Frequency", {}},
        {"Spectral\tMagnitude\t", "com.quorel.Magnitude", {"com.quorel.MagBinaryOperator"}},
        // Variant sections: base ids.
        {"Modulation\t", "com.quorel.ParameterModulator", {}},
        {"Modulation\tDiscrete\t", "com.quorel.discrete.ParameterModulator", {}},
        {"Routing\tAudio Switchers\t", "com.quorel.AudioSwitcher", {}},
        {"Routing\tAudio Matrices\t", "com.quorel.AudioMatrix", {}},
        {"Routing\tMatrix Mixers\t", "com.quorel.MatrixMixer", {}},
        {"Routing\tMIDI Switchers\t", "com.quorel.MIDISwitcher", {}},
        {"Routing\tMIDI Matrices\t", "com.quorel.MIDIMatrix", {}},
        {"Routing\tDiscrete Matrices\t", "com.quorel.DiscreteMatrix_", {}},
        {"Routing\tAudio Input Selectors\t", "com.quorel.InputSelector", {}},
        {"Routing\tAudio Output Selectors\t", "com.quorel.OutputSelector", {}},
        {"Routing\tMIDI Input Selectors\t", "com.quorel.MIDIInputSelector_", {}},
        {"Routing\tMIDI Output Selectors\t", "com.quorel.MIDIOutputSelector_", {}},
    };
    for (const auto& [category, prefix, exceptions] : prefixes) {
        auto rows = rowsIn(category);
        ASSERT_FALSE(rows.empty()) << category;
        for (const CatalogueRow* row : rows)
            EXPECT_EQ(startsWith(row->typeId, prefix), exceptions.count(row->typeId) == 0) << row->typeId;
    }
    // No other section reaches a discrete id except through the rows that name it.
    for (const CatalogueRow& row : builtinCatalogue()) {
        const std::string category = categoryOf(row.menuPath);
        if (startsWith(row.typeId, "com.quorel.discrete.")) {
            EXPECT_TRUE(startsWith(category, "Building Blocks\tDiscrete\t") || category == "Modulation\tDiscrete\t" ||
                        category == "Monitoring\t")
                << row.typeId;
        }
    }
    // Variant sections: display names begin with the base name.
    const std::map<std::string, std::string> baseNames = {
        {"Modulation\t", "Parameter Modulator "}, {"Modulation\tDiscrete\t", "Parameter Modulator "},
        {"Routing\tAudio Switchers\t", "Audio Switcher"}, {"Routing\tAudio Matrices\t", "Audio Matrix"},
        {"Routing\tMatrix Mixers\t", "Matrix Mixer"}, {"Routing\tMIDI Switchers\t", "MIDI Switcher"},
        {"Routing\tMIDI Matrices\t", "MIDI Matrix"}, {"Routing\tDiscrete Matrices\t", "Discrete Matrix "},
        {"Routing\tAudio Input Selectors\t", "Input Selector"}, {"Routing\tAudio Output Selectors\t", "Output Selector"},
        {"Routing\tMIDI Input Selectors\t", "MIDI Input Selector"},
        {"Routing\tMIDI Output Selectors\t", "MIDI Output Selector"},
    };
    for (const auto& [category, baseName] : baseNames)
        for (const CatalogueRow* row : rowsIn(category)) EXPECT_TRUE(startsWith(row->displayName, baseName)) << row->typeId;
}

TEST(BuiltinCatalogueTest, FamiliesFollowTheirNaming) {
    {
        std::vector<Expected> e;
        for (int variant : {0, 1})
            for (int channels : {2, 4, 6, 8})
                e.push_back({"com.quorel.BasicAudioFilePlayer" + std::string(variant == 1 ? "2" : "") +
                                 (channels > 2 ? "_" + std::to_string(channels) : ""),
                             "Basic Audio File Player" + std::string(variant == 1 ? " 2" : "") +
                                 (channels != 2 ? " " + std::to_string(channels) + " channels" : ""),
                             "BasicAudioFilePlayer", "iu", {variant, channels}});
        expectFamily("Building Blocks\tAudio File\tAudio File Player\t", 0, e);
    }
    {
        std::vector<Expected> plain, complex, basicViewers, viewers;
        for (int n : {1, 2, 4, 6, 8, 10}) {
            plain.push_back({"com.quorel.BasicAudioBuffer2_" + std::to_string(n), "Basic Audio Buffer 2 " + two(n),
                             "BasicAudioBuffer2", "u", {n}});
            complex.push_back({"com.quorel.BasicAudioBuffer2Ex_" + std::to_string(n),
                               "Basic Audio Buffer 2 Ex " + two(n), "BasicAudioBuffer2", "ub", {n, 1}});
            basicViewers.push_back({"com.quorel.BasicWaveViewer_" + std::to_string(n), "WaveViewer " + two(n),
                                    "WaveViewer", "ub", {n, 1}});
            viewers.push_back({"com.quorel.WaveViewer_" + std::to_string(n), "WaveViewer " + two(n), "WaveViewer", "u", {n}});
        }
        expectFamily("Building Blocks\tAudio File\tBasic Audio Buffer 2\t", 0, plain);
        expectFamily("Building Blocks\tAudio File\tBasic Audio Buffer 2\tComplex\t", 0, complex);
        expectFamily("Building Blocks\tMonitoring\tWaveViewer\t", 0, basicViewers);
        expectFamily("Monitoring\tWaveViewer\t", 0, viewers);
    }
    {
        struct Kind {
            const char* id;
            const char* name;
            const char* moduleClass;
            std::vector<int> counts;
        };
        const std::vector<int> eight = {1, 2, 4, 8, 16, 32, 64, 128}, six = {1, 2, 4, 8, 16, 32};
        const Kind kinds[] = {{"OSCCreator", "OSC Creator", "OSCCreator", eight},
                              {"OSCCreator2", "OSC Creator 2", "OSCCreator2", six},
                              {"OSCExtractor", "OSC Extractor", "OSCExtractor", eight},
                              {"OSCExtractor2", "OSC Extractor 2", "OSCExtractor2", six}};
        std::vector<Expected> e;
        for (const Kind& kind : kinds)
            for (int n : kind.counts) {
                std::string name = kind.name;
                if (n != 8) name += " (" + (n < 100 ? two(n) : std::to_string(n)) + (n == 1 ? " channel)" : " channels)");
                e.push_back({std::string("com.quorel.") + kind.id + (n == 8 ? "" : "_" + std::to_string(n)), name,
                             kind.moduleClass, "ui", {n, 0}});
            }
        expectFamily("Building Blocks\tOSC\t", 0, e);
    }
    {
        std::vector<Expected> recorders, players;
        std::vector<int> counts;
        for (int n = 1; n <= 32; ++n) counts.push_back(n);
        for (int n : {36, 40, 44, 48, 49, 64}) counts.push_back(n);
        for (int n : counts) {
            const std::string name = (n <= 9 ? " " : "") + std::to_string(n) + (n == 1 ? " channel" : " channels");
            recorders.push_back({"com.quorel.AudioFileOutput_" + std::to_string(n), name, "AudioFileOutput", "u", {n}});
            players.push_back({"com.quorel.AudioFileInput_" + std::to_string(n), name, "AudioFileStreamer", "u", {n}});
        }
        expectFamily("Audio File\tRecorder\t", 0, recorders);
        expectFamily("Audio File\tPlayer\t", 0, players);
    }
    {
        std::vector<Expected> e;
        for (int indexed : {0, 1})
            for (int n : {8, 16, 32, 64, 96})
                e.push_back({std::string("com.quorel.VariablesMulti") + (indexed ? "2_" : "_") + std::to_string(n),
                             (indexed ? "Indexed VariablesMulti " : "VariablesMulti ") + two(n), "VariablesMulti", "ub",
                             {n, indexed}});
        expectFamily("Misc\tVariables Multi\t", 0, e);
    }
    {
        std::vector<Expected> dummies, terminals;
        const std::pair<const char*, int> calls[] = {{"002 channels", 2},  {"008 channels", 8},  {"016 channels", 16},
                                                     {"032 channels", 32}, {"064 channels", 64}, {"128 channels", 128}};
        for (const auto& [name, n] : calls) {
            const std::string suffix = n == 2 ? "" : "_" + std::to_string(n);
            dummies.push_back({"com.quorel.Dummy" + suffix, name, "AudioDummy", "u", {n}});
            terminals.push_back({"com.quorel.DummyTerminal" + suffix, name, "AudioDummy", "ub", {n, 1}});
        }
        expectFamily("Misc\tAudio Dummy\t", 0, dummies);
        expectFamily("Misc\tAudio Dummy\tTerminal\t", 0, terminals);
    }
    {
        std::vector<Expected> mixers, gains, itu;
        for (int kind : {1, 2})
            for (int n : {4, 8, 16, 24, 32})
                mixers.push_back({(kind == 1 ? "com.quorel.MonoMixer" : "com.quorel.StereoMixer") + std::to_string(n),
                                  (kind == 1 ? "Mono Mixer " : "Stereo Mixer ") + two(n), "MixerStereoOut", "ss", {n, kind}});
        for (int n : {4, 8, 16, 24, 32}) {
            gains.push_back({"com.quorel.MultiGain" + std::to_string(n), "Multi Gain " + two(n), "MixerStraightOut", "s", {n}});
            itu.push_back({"com.quorel.MonoITUMixer" + std::to_string(n), "Mono ITU Mixer " + two(n), "MixerITUOut", "ss", {n, 1}});
        }
        expectFamily("Mixing\t", 6, mixers);  // after the six plain entries
        expectFamily("Mixing\tMulti Gain\t", 0, gains);
        expectFamily("Mixing\tSurround\t", 1, itu);  // after the surround panner
    }
}

TEST(BuiltinCatalogueTest, CreatorClassesAreThoseOfTheCatalogue) {
    std::set<std::string> classes;
    std::set<std::pair<std::string, std::string>> creators;
    for (const CatalogueRow& row : builtinCatalogue()) {
        classes.insert(row.moduleClass);
        creators.insert({row.moduleClass, row.argumentTypes});
        const std::string types = row.argumentTypes;
        for (size_t k = types.size(); k < 3; ++k) EXPECT_EQ(row.arguments[k], 0) << row.typeId;
        for (size_t k = 0; k < types.size(); ++k)
            if (types[k] == 'b') {
                EXPECT_TRUE(row.arguments[k] == 0 || row.arguments[k] == 1) << row.typeId;
            }
    }
    EXPECT_EQ(classes.size(), 274u);
    EXPECT_EQ(creators.size(), 342u);
    size_t byArity[4] = {};
    for (const auto& [moduleClass, types] : creators) ++byArity[types.size()];
    EXPECT_EQ(byArity[0], 235u);
    EXPECT_EQ(byArity[1], 84u);
    EXPECT_EQ(byArity[2], 21u);
    EXPECT_EQ(byArity[3], 2u);
}

TEST(BuiltinCatalogueTest, RowsThatAreEasyToGetWrong) {
    struct Case {
        const char* typeId;
        const char* displayName;
        const char* menuPath;
        const char* moduleClass;
        const char* argumentTypes;
        std::vector<int32_t> arguments;
    };
    const Case cases[] = {
        {"com.quorel.OSCCreator", "OSC Creator", "Building Blocks\tOSC\tOSC Creator", "OSCCreator", "ui", {8, 0}},
        {"com.quorel.OSCCreator2_1", "OSC Creator 2 (01 channel)", "Building Blocks\tOSC\tOSC Creator 2 (01 channel)",
         "OSCCreator2", "ui", {1, 0}},
        {"com.quorel.OSCExtractor_128", "OSC Extractor (128 channels)", "Building Blocks\tOSC\tOSC Extractor (128 channels)",
         "OSCExtractor", "ui", {128, 0}},
        {"com.quorel.discrete.MIDICCCreator", "CC Creator", "Building Blocks\tDiscrete\tMIDI\tCC Creator", "MIDICCCreator",
         "i", {1}},
        {"com.quorel.discrete.OSCCreator", "OSC Creator", "Building Blocks\tDiscrete\tOSC\tOSC Creator", "OSCCreator", "ui",
         {8, 1}},
        {"com.quorel.Trigger", "Trigger", "Building Blocks\tTrigger", "Trigger", "", {}},
        {"com.quorel.discrete.Trigger", "Trigger", "Building Blocks\tDiscrete\tTrigger", "Trigger", "i", {1}},
        {"com.quorel.VariableInt", "Variable (Int)", "Building Blocks\tMath\tVariable (Int)", "Variable", "bi", {1, 0}},
        {"com.quorel.discrete.VariableInt", "Variable  (Int)", "Building Blocks\tDiscrete\tMath\tVariable  (Int)",
         "Variable", "bi", {1, 1}},
        {"com.quorel.basic.GraphicalEnvelope_4", "Graphical (basic)", "Building Blocks\tEnvelopes\tGraphical (basic)",
         "Envelope", "i", {1}},
        {"com.quorel.Arpeggiator", "Arpeggiator ", "MIDI\tArpeggiator ", "DorvelArpeggiator", "", {}},
        {"com.quorel.Arpeggiator.basic", "Arpeggiator", "Building Blocks\tMIDI\tArpeggiator", "DorvelArpeggiator", "i", {1}},
        {"com.quorel.MIDINoteOnToNoteOff", "Note On To Note Off", "MIDI\tRemappers\tNote On To Note Off",
         "MIDINoteOffToNoteOn", "i", {1}},
        {"com.quorel.MIDINoteOffToNoteOn", "Note Off To Note On", "MIDI\tRemappers\tNote Off To Note On",
         "MIDINoteOffToNoteOn", "", {}},
        {"com.quorel.MIDIFileLooper_1", "MIDI file looper (merged)", "MIDI File\tMIDI file looper (merged)",
         "MIDIFileLooper", "i", {1}},
        {"com.quorel.ParameterModulator", "Parameter Modulator (Absolute)", "Modulation\t(Absolute)",
         "ParameterModulator", "ub", {0, 0}},
        {"com.quorel.discrete.ParameterModulator", "Parameter Modulator (Absolute)",
         "Modulation\tDiscrete\tParameter Modulator (Absolute)", "ParameterModulator", "ubi", {0, 0, 1}},
        {"com.quorel.ParameterModulatorRelative1", "Parameter Modulator Passthrough (Relative)",
         "Modulation\tPassthrough (Relative)", "ParameterModulatorRelative", "ui", {1, 0}},
        {"com.quorel.MatrixSequencer_4", "Matrix Sequencer (4x4)", "Misc\tMatrix Sequencer (4x4)", "MatrixSequencer", "", {}},
        {"com.quorel.MIDIMatrixSequencer_8", "MIDI Matrix Sequencer (8x8)", "Misc\tMIDI Matrix Sequencer (8x8)",
         "MatrixSequencer", "uuu", {8, 8, 1}},
        {"com.quorel.MIDISwitcher2", "MIDI Switcher 2 ports", "Routing\tMIDI Switchers\tMIDI Switcher 2 ports",
         "MIDISwitcher2", "", {}},
        {"com.quorel.MIDIInputSelector_8", "MIDI Input Selector", "Routing\tMIDI Input Selectors\tMIDI Input Selector",
         "MIDIInputSelector", "u", {8}},
        {"com.quorel.DiscreteMatrix_8", "Discrete Matrix (8)", "Routing\tDiscrete Matrices\tDiscrete Matrix (8)",
         "DiscreteMatrix", "i", {8}},
        {"com.quorel.AudioSwitcher2_32", "Audio Switcher (32 outs)", "Routing\tAudio Switchers\tAudio Switcher (32 outs)",
         "AudioSwitcher2", "i", {32}},
        {"com.quorel.MIDIMonitor.Passthrough", "MIDI Monitor (Passthrough)", "Monitoring\tMIDI Monitor (Passthrough)",
         "MIDIMonitor", "i", {0}},
        {"com.quorel.SpectralBinDelay", "Bin Delay (wrong)", "Spectral\tBin Delay (wrong)", "SpectralBinDelay", "b", {0}},
        {"com.quorel.SpectralToMidi", "Spectral To MIDI", "Spectral\tSpectral To MIDI", "SpectralToMIDI", "", {}},
        {"com.quorel.GateTriggerSequencer_32", "Gate/Trigger Sequencer", "Building Blocks\tGate/Trigger Sequencer",
         "GateTriggerSequencer", "i", {32}},
    };
    std::map<std::string, const CatalogueRow*> byId;
    for (const CatalogueRow& row : builtinCatalogue()) byId[row.typeId] = &row;
    for (const Case& c : cases) {
        auto found = byId.find(c.typeId);
        ASSERT_NE(found, byId.end()) << c.typeId;
        const CatalogueRow& row = *found->second;
        EXPECT_STREQ(row.displayName, c.displayName) << c.typeId;
        EXPECT_STREQ(row.menuPath, c.menuPath) << c.typeId;
        EXPECT_STREQ(row.moduleClass, c.moduleClass) << c.typeId;
        EXPECT_STREQ(row.argumentTypes, c.argumentTypes) << c.typeId;
        for (size_t k = 0; k < c.arguments.size(); ++k) EXPECT_EQ(row.arguments[k], c.arguments[k]) << c.typeId;
    }
    for (const char* absent : {"com.quorel.Mixer", "com.quorel.OSCCreator_8", "com.quorel.Dummy_2",
                               "com.quorel.DummyTerminal_2", "com.quorel.AudioFileOutput_33", "com.quorel.AudioFileInput_50"})
        EXPECT_EQ(byId.count(absent), 0u) << absent;
}

TEST(BuiltinCatalogueTest, EveryOfferedRowMakesAModuleOfItsOwnTypeId) {
    for (const CatalogueRow& row : builtinCatalogue())
        EXPECT_NE(row.makeCreator, nullptr) << "no class makes " << row.typeId;

    BasicDorvelsFactory factory;
    std::vector<ModuleInfo> offered;
    factory.getModuleInfos(offered);
    EXPECT_EQ(offered.size(), offeredCatalogueTypeCount());
    for (const ModuleInfo& info : offered) {
        std::unique_ptr<Dorvel> module(factory.newInstance(nullptr, info.typeId));
        ASSERT_NE(module, nullptr) << info.typeId;
        EXPECT_EQ(module->getTypeId(), info.typeId) << "a saved module would not load again as this type";
        EXPECT_EQ(module->getTypeName(), info.displayName);
    }
    std::cout << "Offered built-in types: " << offeredCatalogueTypeCount() << " of " << builtinCatalogue().size() << "\n";
    RecordProperty("offeredBuiltInTypes", static_cast<int>(offeredCatalogueTypeCount()));
}

}  // namespace
}  // namespace quorel
