/*
 * Checks the table of built-in module types that the factory registers. The first tests look at
 * the table as text: unique ids, the order of the folders, menu paths, and the names and values of
 * whole families, which are worked out again here by rule and compared with the rows. Single rows
 * that break a pattern are then compared one by one. The last tests go on to real objects and make
 * a module from each row, first through the row's own creator and then through the factory.
 */
#include "registry/BuiltinCatalogue.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "registry/BasicDorvelsFactory.h"

namespace quorel {
namespace {

// Cuts after the last tab and keeps the tab, so Misc\tAudio Dummy\t002 channels gives Misc\tAudio
// Dummy\t. Without any tab, rfind gives npos, adding 1 wraps it to 0, and the result is empty; the
// menu path test relies on that to catch a row outside any folder.
std::string categoryOf(const std::string& menuPath) { return menuPath.substr(0, menuPath.rfind('\t') + 1); }

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Pads to at least two digits: 4 gives 04, 16 stays 16 and 128 stays 128.
std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Takes the rows that lie directly in the category, in table order; those of its subfolders are
// left out, as Misc\t is not equal to Misc\tAudio Dummy\t. The pointers refer to the catalogue's
// own rows, which must stay in place while they are used.
std::vector<const CatalogueRow*> rowsIn(const std::string& category) {
    std::vector<const CatalogueRow*> found;
    for (const CatalogueRow& row : builtinCatalogue())
        if (categoryOf(row.menuPath) == category) found.push_back(&row);
    return found;
}

// What one row should hold. The arguments may be fewer than the row's three, and only those given
// are compared; that the rest are 0 is checked for all rows in RowValuesFitTheirStoredTypes.
struct Expected {
    std::string typeId, displayName, moduleClass, argumentTypes;
    std::vector<int32_t> arguments;
};

// Checks one family: the rows of the category from the family's first one on, in order, against
// what the family's naming gives for each of its calls.
void expectFamily(const std::string& category, const std::vector<Expected>& expected) {
    auto rows = rowsIn(category);
    // The first entry is read just below to find the family, so an empty list must stop here. A
    // failed ASSERT returns from this helper only, and the caller goes on with its next family.
    ASSERT_FALSE(expected.empty());
    // A category may hold other rows before and after the family, so the comparison starts at the
    // family's first id and not at the first row of the folder.
    auto first = std::find_if(rows.begin(), rows.end(),
                              [&](const CatalogueRow* row) { return row->typeId == expected[0].typeId; });
    ASSERT_NE(first, rows.end()) << expected[0].typeId << " is not in " << category;
    // Keeps first + i inside the rows in the loop below. A family cut short at the end of its
    // folder stops here.
    ASSERT_GE(static_cast<size_t>(rows.end() - first), expected.size()) << category;
    // Compares position by position, so a row missing or added in the middle is reported for the
    // rows after it as well; the first message names the real place.
    for (size_t i = 0; i < expected.size(); ++i) {
        const CatalogueRow& row = **(first + static_cast<ptrdiff_t>(i));
        const Expected& e = expected[i];
        EXPECT_EQ(row.typeId, e.typeId) << category << " #" << i;
        EXPECT_EQ(row.displayName, e.displayName) << e.typeId;
        EXPECT_EQ(row.menuPath, category + e.displayName) << e.typeId;
        EXPECT_EQ(row.moduleClass, e.moduleClass) << e.typeId;
        EXPECT_EQ(row.argumentTypes, e.argumentTypes) << e.typeId;
        for (size_t k = 0; k < e.arguments.size(); ++k) EXPECT_EQ(row.arguments[k], e.arguments[k]) << e.typeId;
    }
}

TEST(BuiltinCatalogueTest, TypeIdsAreUniqueAndBuiltIn) {
    std::set<std::string> ids;
    for (const CatalogueRow& row : builtinCatalogue()) {
        // insert reports false in second when the id is already there, so the message names the
        // later of two equal rows.
        EXPECT_TRUE(ids.insert(row.typeId).second) << "twice: " << row.typeId;
        EXPECT_TRUE(startsWith(row.typeId, "com.quorel.")) << row.typeId;
    }
}

// Registration order: each palette path is one run of rows, the paths in this order, the Building
// Blocks first. A row in a folder that has no rows yet needs its path here, in its place.
TEST(BuiltinCatalogueTest, BuildingBlocksComeFirstThenTheCategoriesInTheirOrder) {
    const std::vector<std::string> paths = {
        "Building Blocks\t", "Building Blocks\tAudio File\t", "Building Blocks\tAudio File\tAudio File Player\t",
        "Building Blocks\tAudio File\tBasic Audio Buffer 2\t",
        "Building Blocks\tAudio File\tBasic Audio Buffer 2\tComplex\t",
        "Building Blocks\tOscillators\t", "Building Blocks\tMath\t", "Building Blocks\tMixing\t",
        "Building Blocks\tDiscrete\t", "Building Blocks\tDiscrete\tMath\t", "Building Blocks\tDiscrete\tMIDI\t",
        "Building Blocks\tDiscrete\tOSC\t", "Building Blocks\tEnvelopes\t", "Building Blocks\tFilters\t",
        "Building Blocks\tOSC\t", "Building Blocks\tMIDI\t", "Building Blocks\tMIDI\tTranspose\t",
        "Building Blocks\tMonitoring\tWaveViewer\t", "MIDI\t", "MIDI\tModulation\t", "MIDI\tModulation\tPassthrough\t",
        "MIDI\tTransposers\t", "MIDI File\t", "MIDI\tRemappers\t", "MIDI\tFilters\t", "Audio File\t",
        "Audio File\tRecorder\t", "Audio File\tPlayer\t", "Effects\t", "Instruments\t", "Misc\tVariables Multi\t",
        "Misc\tAudio Dummy\t", "Misc\tAudio Dummy\tTerminal\t", "Misc\t", "Mixing\t", "Mixing\tMulti Gain\t",
        "Mixing\tSurround\t", "Modulation\t", "Modulation\tDiscrete\t", "Monitoring\t", "Monitoring\tSpectral\t",
        "Monitoring\tWaveViewer\t", "Routing\tAudio Switchers\t", "Routing\tAudio Matrices\t",
        "Routing\tMatrix Mixers\t", "Routing\tMIDI Switchers\t", "Routing\tMIDI Matrices\t",
        "Routing\tDiscrete Matrices\t", "Routing\tAudio Input Selectors\t", "Routing\tAudio Output Selectors\t",
        "Routing\tMIDI Input Selectors\t", "Routing\tMIDI Output Selectors\t", "Spectral\t",
        "Spectral\tGraph Analyzer\t", "Spectral\tFrequency\t", "Spectral\tMagnitude\t",
    };
    // Starts at -1 so that the step to the first folder, index 0, follows the same rule of current
    // + 1 as the later steps.
    ptrdiff_t current = -1;  // the path of the rows so far
    for (const CatalogueRow& row : builtinCatalogue()) {
        const std::string path = categoryOf(row.menuPath);
        // A path that is not in the list gives paths.size(), which is greater than any valid
        // index. That is why it must be ruled out before the order is compared.
        const ptrdiff_t at = std::find(paths.begin(), paths.end(), path) - paths.begin();
        if (at == current) continue;
        ASSERT_LT(at, static_cast<ptrdiff_t>(paths.size()))
            << row.typeId << " is in a folder the order lacks: " << path;
        // An index can only grow. If rows of Oscillators, index 5, were followed by one of Audio
        // File, index 1, that folder's run would have been split, and the test stops.
        ASSERT_GT(at, current) << row.typeId << ": the rows of " << path << " came earlier; they belong together";
        // A jump means a listed folder has no rows: going from Oscillators, 5, to Mixing, 7, skips
        // Math, 6. The walk goes on after such a failure, since the order itself still holds.
        EXPECT_EQ(at, current + 1) << row.typeId << ": no rows in the folders listed before " << path;
        current = at;
    }
    // A folder without rows at the end of the list is followed by no later step that would show
    // the gap, so the last index reached is compared with the end.
    EXPECT_EQ(current + 1, static_cast<ptrdiff_t>(paths.size())) << "no rows in the folders listed last";
}

TEST(BuiltinCatalogueTest, MenuPathsAreTheCategoryAndTheDisplayNameButUnderModulation) {
    for (const CatalogueRow& row : builtinCatalogue()) {
        const std::string path = row.menuPath;
        const std::string category = categoryOf(path);
        const std::string leaf = path.substr(category.size());
        // A non-empty category means the path holds a tab, so the call to front() below has a
        // character to read.
        ASSERT_FALSE(category.empty()) << row.typeId;
        EXPECT_FALSE(leaf.empty()) << row.typeId;
        EXPECT_EQ(path.find("\t\t"), std::string::npos) << row.typeId << ": an unnamed folder";
        EXPECT_NE(path.front(), '\t') << row.typeId << ": an unnamed folder";
        EXPECT_EQ(path.find_first_of("\n\r"), std::string::npos) << row.typeId;
        // Only rows directly in Modulation drop the common words: the leaf (Absolute) belongs to
        // the display name Parameter Modulator (Absolute). The rows in Modulation\tDiscrete\t
        // carry the full name in the path and take the other branch.
        if (category == "Modulation\t") {
            EXPECT_EQ("Parameter Modulator " + leaf, row.displayName) << row.typeId;
        } else {
            EXPECT_EQ(leaf, row.displayName) << row.typeId;
        }
    }
}

// Each row of a variant section is one variant of the section's type: its id and its display name
// begin with the base's.
TEST(BuiltinCatalogueTest, VariantSectionsPutTheirBaseInFront) {
    struct Section {
        const char* path;
        const char* baseId;
        const char* baseName;
    };
    // A base that ends in an underscore or a blank demands that the variant part follows. One
    // without it also admits a numbered type of the same section, as AudioSwitcher does for
    // AudioSwitcher2_32.
    const Section sections[] = {
        {"Modulation\t", "com.quorel.ParameterModulator", "Parameter Modulator "},
        {"Modulation\tDiscrete\t", "com.quorel.discrete.ParameterModulator", "Parameter Modulator "},
        {"Routing\tAudio Switchers\t", "com.quorel.AudioSwitcher", "Audio Switcher"},
        {"Routing\tAudio Matrices\t", "com.quorel.AudioMatrix", "Audio Matrix"},
        {"Routing\tMatrix Mixers\t", "com.quorel.MatrixMixer", "Matrix Mixer"},
        {"Routing\tMIDI Switchers\t", "com.quorel.MIDISwitcher", "MIDI Switcher"},
        {"Routing\tMIDI Matrices\t", "com.quorel.MIDIMatrix", "MIDI Matrix"},
        {"Routing\tDiscrete Matrices\t", "com.quorel.DiscreteMatrix_", "Discrete Matrix "},
        {"Routing\tAudio Input Selectors\t", "com.quorel.InputSelector", "Input Selector"},
        {"Routing\tAudio Output Selectors\t", "com.quorel.OutputSelector", "Output Selector"},
        {"Routing\tMIDI Input Selectors\t", "com.quorel.MIDIInputSelector_", "MIDI Input Selector"},
        {"Routing\tMIDI Output Selectors\t", "com.quorel.MIDIOutputSelector_", "MIDI Output Selector"},
    };
    for (const Section& section : sections) {
        auto rows = rowsIn(section.path);
        // With no rows the loop below would check nothing and pass, so a misspelt or emptied
        // folder has to fail here.
        ASSERT_FALSE(rows.empty()) << section.path;
        for (const CatalogueRow* row : rows) {
            EXPECT_TRUE(startsWith(row->typeId, section.baseId)) << row->typeId;
            EXPECT_TRUE(startsWith(row->displayName, section.baseName)) << row->typeId;
        }
    }
}

// Each block rebuilds one or more families from their naming rule. The order of the loops is part
// of the check, because expectFamily compares in table order: the outer loop must be the part that
// changes slowest in the catalogue.
TEST(BuiltinCatalogueTest, FamiliesFollowTheirNaming) {
    {
        // The first variant with 2 channels has the bare id and name. Variant 1 with 4 channels
        // gives the id BasicAudioFilePlayer2_4, the name Basic Audio File Player 2 4 channels and
        // the values 1 and 4.
        std::vector<Expected> e;
        for (int variant : {0, 1})
            for (int channels : {2, 4, 6, 8})
                e.push_back({"com.quorel.BasicAudioFilePlayer" + std::string(variant == 1 ? "2" : "") +
                                 (channels > 2 ? "_" + std::to_string(channels) : ""),
                             "Basic Audio File Player" + std::string(variant == 1 ? " 2" : "") +
                                 (channels != 2 ? " " + std::to_string(channels) + " channels" : ""),
                             "BasicAudioFilePlayer", "iu", {variant, channels}});
        expectFamily("Building Blocks\tAudio File\tAudio File Player\t", e);
    }
    {
        // Four families run over the same counts. Ids carry the plain number and names the padded
        // one, so 4 gives BasicAudioBuffer2_4 and Basic Audio Buffer 2 04. The two viewer families
        // share class and display names and differ in id, folder and the second value of 1.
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
        expectFamily("Building Blocks\tAudio File\tBasic Audio Buffer 2\t", plain);
        expectFamily("Building Blocks\tAudio File\tBasic Audio Buffer 2\tComplex\t", complex);
        expectFamily("Building Blocks\tMonitoring\tWaveViewer\t", basicViewers);
        expectFamily("Monitoring\tWaveViewer\t", viewers);
    }
    {
        struct Kind {
            const char* id;
            const char* name;
            const char* moduleClass;
            std::vector<int> counts;
        };
        // The two kinds whose names end in 2 stop at 32 channels, the other two go on to 128.
        const std::vector<int> eight = {1, 2, 4, 8, 16, 32, 64, 128}, six = {1, 2, 4, 8, 16, 32};
        const Kind kinds[] = {{"OSCCreator", "OSC Creator", "OSCCreator", eight},
                              {"OSCCreator2", "OSC Creator 2", "OSCCreator2", six},
                              {"OSCExtractor", "OSC Extractor", "OSCExtractor", eight},
                              {"OSCExtractor2", "OSC Extractor 2", "OSCExtractor2", six}};
        std::vector<Expected> e;
        for (const Kind& kind : kinds)
            for (int n : kind.counts) {
                std::string name = kind.name;
                // Eight channels is the default and has neither a suffix in the id nor a count in
                // the name. One channel of OSCCreator2 gives OSCCreator2_1 and OSC Creator 2 (01
                // channel), with the singular.
                if (n != 8) name += " (" + (n < 100 ? two(n) : std::to_string(n)) + (n == 1 ? " channel)" : " channels)");
                e.push_back({std::string("com.quorel.") + kind.id + (n == 8 ? "" : "_" + std::to_string(n)), name,
                             kind.moduleClass, "ui", {n, 0}});
            }
        // All four kinds go in as one list, so the order of the kinds is checked along with the
        // order inside each.
        expectFamily("Building Blocks\tOSC\t", e);
    }
    {
        std::vector<Expected> recorders, players;
        // Every count from 1 to 32 is offered, then only the few larger ones listed, 38 in all.
        std::vector<int> counts;
        for (int n = 1; n <= 32; ++n) counts.push_back(n);
        for (int n : {36, 40, 44, 48, 49, 64}) counts.push_back(n);
        for (int n : counts) {
            // Here one digit is padded with a blank and not with a zero, so 1 gives a leading
            // blank and 1 channel, while 10 gives 10 channels. The players' ids say
            // AudioFileInput, but the class that serves them is AudioFileStreamer.
            const std::string name = (n <= 9 ? " " : "") + std::to_string(n) + (n == 1 ? " channel" : " channels");
            recorders.push_back({"com.quorel.AudioFileOutput_" + std::to_string(n), name, "AudioFileOutput", "u", {n}});
            players.push_back({"com.quorel.AudioFileInput_" + std::to_string(n), name, "AudioFileStreamer", "u", {n}});
        }
        expectFamily("Audio File\tRecorder\t", recorders);
        expectFamily("Audio File\tPlayer\t", players);
    }
    {
        std::vector<Expected> e;
        // The indexed types follow all the plain ones. For 8 they have the id VariablesMulti2_8,
        // the name Indexed VariablesMulti 08 and the second value 1.
        for (int indexed : {0, 1})
            for (int n : {8, 16, 32, 64, 96})
                e.push_back({std::string("com.quorel.VariablesMulti") + (indexed ? "2_" : "_") + std::to_string(n),
                             (indexed ? "Indexed VariablesMulti " : "VariablesMulti ") + two(n), "VariablesMulti", "ub",
                             {n, indexed}});
        expectFamily("Misc\tVariables Multi\t", e);
    }
    {
        std::vector<Expected> dummies, terminals;
        // The names are written out because they have three digits, which two() would not pad.
        const std::pair<const char*, int> calls[] = {{"002 channels", 2},  {"008 channels", 8},  {"016 channels", 16},
                                                     {"032 channels", 32}, {"064 channels", 64}, {"128 channels", 128}};
        for (const auto& [name, n] : calls) {
            // Two channels is the default and leaves the id bare, so the first rows are
            // com.quorel.Dummy and com.quorel.DummyTerminal.
            const std::string suffix = n == 2 ? "" : "_" + std::to_string(n);
            dummies.push_back({"com.quorel.Dummy" + suffix, name, "AudioDummy", "u", {n}});
            terminals.push_back({"com.quorel.DummyTerminal" + suffix, name, "AudioDummy", "ub", {n, 1}});
        }
        expectFamily("Misc\tAudio Dummy\t", dummies);
        expectFamily("Misc\tAudio Dummy\tTerminal\t", terminals);
    }
    {
        // The mono and stereo mixers share one class and are told apart by its second value, 1 or
        // 2: MonoMixer8 passes 8 and 1, StereoMixer8 passes 8 and 2. The mono ones come first for
        // every size.
        std::vector<Expected> mixers, gains, itu;
        for (int kind : {1, 2})
            for (int n : {4, 8, 16, 24, 32})
                mixers.push_back({(kind == 1 ? "com.quorel.MonoMixer" : "com.quorel.StereoMixer") + std::to_string(n),
                                  (kind == 1 ? "Mono Mixer " : "Stereo Mixer ") + two(n), "MixerStereoOut", "ss", {n, kind}});
        for (int n : {4, 8, 16, 24, 32}) {
            gains.push_back({"com.quorel.MultiGain" + std::to_string(n), "Multi Gain " + two(n), "MixerStraightOut", "s", {n}});
            itu.push_back({"com.quorel.MonoITUMixer" + std::to_string(n), "Mono ITU Mixer " + two(n), "MixerITUOut", "ss", {n, 1}});
        }
        expectFamily("Mixing\t", mixers);
        expectFamily("Mixing\tMulti Gain\t", gains);
        expectFamily("Mixing\tSurround\t", itu);
    }
}

// The creator converts each value to its stored type: a value the type cannot hold would reach
// the constructor as another one.
TEST(BuiltinCatalogueTest, RowValuesFitTheirStoredTypes) {
    for (const CatalogueRow& row : builtinCatalogue()) {
        const std::string types = row.argumentTypes;
        // A row has room for three values, so a longer type string would make the second loop read
        // past them.
        ASSERT_LE(types.size(), 3u) << row.typeId;
        // A value without a type letter would never reach the constructor; requiring 0 shows up a
        // row whose type string is too short for its values.
        for (size_t k = types.size(); k < 3; ++k) EXPECT_EQ(row.arguments[k], 0) << row.typeId << ": an unused value";
        for (size_t k = 0; k < types.size(); ++k) {
            // Values are held as 32-bit signed numbers, so the letter i needs no check of its own.
            // An s must fit 16 bits without a sign: 65536 would arrive as 0.
            const int32_t value = row.arguments[k];
            if (types[k] == 'b') {
                EXPECT_TRUE(value == 0 || value == 1) << row.typeId;
            }
            if (types[k] == 'u') {
                EXPECT_GE(value, 0) << row.typeId;
            }
            if (types[k] == 's') {
                EXPECT_TRUE(value >= 0 && value <= 0xFFFF) << row.typeId;
            }
        }
    }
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
    // These rows do not follow from a family's rule, so each is written out in full. Blanks count:
    // one Arpeggiator ends in one, and the discrete Variable has two before (Int). Letter case
    // counts as well, as in the id SpectralToMidi and its class SpectralToMIDI. Some ids share a
    // class and differ only by a value, such as the note on and note off remappers.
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
    // A repeated id would leave only its last row here; TypeIdsAreUniqueAndBuiltIn is what rules
    // that out.
    for (const CatalogueRow& row : builtinCatalogue()) byId[row.typeId] = &row;
    for (const Case& c : cases) {
        auto found = byId.find(c.typeId);
        ASSERT_NE(found, byId.end()) << c.typeId;
        const CatalogueRow& row = *found->second;
        // The row and the case both hold C strings, so the text must be compared and not the
        // pointers.
        EXPECT_STREQ(row.displayName, c.displayName) << c.typeId;
        EXPECT_STREQ(row.menuPath, c.menuPath) << c.typeId;
        EXPECT_STREQ(row.moduleClass, c.moduleClass) << c.typeId;
        EXPECT_STREQ(row.argumentTypes, c.argumentTypes) << c.typeId;
        for (size_t k = 0; k < c.arguments.size(); ++k) EXPECT_EQ(row.arguments[k], c.arguments[k]) << c.typeId;
    }
    // Ids that naming by rule could easily produce: 8 for the OSC creator and 2 for the dummies
    // are the bare ids, and 33 and 50 are not among the recorder and player counts.
    // com.quorel.Mixer is an old id that the factory maps to MonoMixer8, so it must not be a row
    // itself.
    for (const char* absent : {"com.quorel.Mixer", "com.quorel.OSCCreator_8", "com.quorel.Dummy_2",
                               "com.quorel.DummyTerminal_2", "com.quorel.AudioFileOutput_33", "com.quorel.AudioFileInput_50"})
        EXPECT_EQ(byId.count(absent), 0u) << absent;
}

// Gives the readable name of the module's actual class, for example quorel::Variable. typeid looks
// through the base reference because Dorvel has virtual methods.
std::string className(const Dorvel& module) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(module).name(), nullptr, nullptr, &status);
    // The text is copied before the buffer is freed. If the name cannot be demangled the raw one
    // is used, and the comparison that follows then fails with it in the message.
    std::string text = status == 0 && name != nullptr ? name : typeid(module).name();
    // __cxa_demangle allocates the buffer with malloc, so it is released with free, which also
    // accepts null.
    std::free(name);
    return text;
}

// Every row makes a module, of the type id and the class the row names: a saved module of the
// type loads again as that type, and a row whose values fit none of its class's constructors is
// caught here rather than left out of the palette.
TEST(BuiltinCatalogueTest, EveryRowMakesAModuleOfItsTypeIdAndClass) {
    for (const CatalogueRow& row : builtinCatalogue()) {
        // A null creator is how a row says that no constructor takes its values; the factory would
        // leave such a row out, so it has to be tested before create() is called.
        std::unique_ptr<Generator> creator = row.creator();
        ASSERT_NE(creator, nullptr) << row.typeId << ": " << row.moduleClass << " has no constructor taking ("
                                    << row.argumentTypes << ")";
        std::unique_ptr<Dorvel> module(creator->create());
        ASSERT_NE(module, nullptr) << row.typeId;
        // Where several ids share a class, the module picks its id from the value it was given, so
        // a wrong value shows here even though the class is right. MIDINoteOffToNoteOn, for one,
        // also makes the note on to note off type when given 1.
        EXPECT_EQ(module->getTypeId(), row.typeId) << "made by the row of " << row.typeId;
        // The row names its class without the namespace, which the demangled name includes.
        EXPECT_EQ(className(*module), std::string("quorel::") + row.moduleClass) << row.typeId;
    }
}

TEST(BuiltinCatalogueTest, TheFactoryOffersEveryRowInItsOrder) {
    BasicDorvelsFactory factory;
    std::vector<ModuleInfo> offered;
    factory.getModuleInfos(offered);
    std::vector<std::string> offeredIds, rowIds;
    for (const ModuleInfo& info : offered) offeredIds.push_back(info.typeId);
    for (const CatalogueRow& row : builtinCatalogue()) rowIds.push_back(row.typeId);
    // Comparing the two lists catches a row the factory left out as well as one it moved.
    EXPECT_EQ(offeredIds, rowIds);
    for (const ModuleInfo& info : offered) {
        // Made without an instance, so the factory itself gives the name; the caller owns the
        // module, which the unique_ptr frees at the end of each pass.
        std::unique_ptr<Dorvel> module(factory.newInstance(nullptr, info.typeId));
        ASSERT_NE(module, nullptr) << info.typeId;
        // The module must carry the row's display name as its type name, whatever its constructor
        // set.
        EXPECT_EQ(module->getTypeName(), info.displayName) << info.typeId;
    }
    std::cout << "Built-in types: " << offered.size() << "\n";
}

}  // namespace
}  // namespace quorel
