// What modules save besides their parameter values, changed as their windows change it: a change
// raises a modified mark (an edit the host hears of), the same change again none.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "core/DSPInfo.h"
#include "core/InstanceEvent.h"
#include "modules/audio/Matrix2.h"
#include "modules/audio/Mixer.h"
#include "modules/control/MapModule.h"
#include "modules/midi/MIDIStepSequencer.h"
#include "modules/midi/PlayListTable.h"
#include "registry/Factory.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

class SettingsContext : public test::FakeContext {
public:
    DSPInfo* getDSPInfo() override { return &settings; }

private:
    DSPInfo settings{44100, 64, 512, 2, 0, false};
};

// One kind of change on one type of module. The name labels a failure and, stripped to letters and
// digits, ends the test's name; the type is the id the factory is asked for.
struct MarkCase {
    const char* name;
    const char* type;
    // Makes the change; the case runs it twice, the second time on what the first left.
    std::function<void(Dorvel&, const std::string& folder)> change;
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const MarkCase& c, std::ostream* out) { *out << c.name; }

const MarkCase markCases[] = {
    {"a mixer strip named", "com.quorel.MonoMixer4",
     [](Dorvel& module, const std::string&) { dynamic_cast<Mixer&>(module).setStripName(1, "Kick"); }},
    {"a matrix input named", "com.quorel.AudioMatrix2_16",
     [](Dorvel& module, const std::string&) { dynamic_cast<Matrix2&>(module).setIOName(2, true, "Pad"); }},
    {"a matrix output named", "com.quorel.AudioMatrix2_16",
     [](Dorvel& module, const std::string&) { dynamic_cast<Matrix2&>(module).setIOName(0, false, "Bus"); }},
    {"a map loaded from a file", "com.quorel.SampleMap",
     [](Dorvel& module, const std::string& folder) {
         const std::string path = folder + "/map.txt";
         // The unnamed stream closes at the end of this statement, so the text is written out
         // before the load. The second run writes the same bytes to the same path and so loads an
         // equal map.
         std::ofstream(path, std::ios::binary) << "1;2;3;4;";
         EXPECT_TRUE(dynamic_cast<MapModule&>(module).loadFromFile(path).ok);
     }},
    {"a playlist cell", "com.quorel.MidiStepSequencer",
     [](Dorvel& module, const std::string&) {
         // The table is built anew in each run, so the second call can recognise an equal value
         // only by what the sequencer holds.
         PlayListTable table(dynamic_cast<MIDIStepSequencer&>(module));
         EXPECT_TRUE(table.setValue(0, 1, "3"));
     }},
    {"the playlist's tempo", "com.quorel.MidiStepSequencer",
     [](Dorvel& module, const std::string&) {
         PlayListTable table(dynamic_cast<MIDIStepSequencer&>(module));
         EXPECT_TRUE(table.applyBPM("133"));
     }},
    {"the playlist's length", "com.quorel.MidiStepSequencer",
     [](Dorvel& module, const std::string&) {
         PlayListTable table(dynamic_cast<MIDIStepSequencer&>(module));
         int32_t columns = 0;
         EXPECT_TRUE(table.applyLength("20", columns));
     }},
    {"a sequence file loaded", "com.quorel.MidiStepSequencer",
     [](Dorvel& module, const std::string& folder) {
         auto& sequencer = dynamic_cast<MIDIStepSequencer&>(module);
         const std::string path = folder + "/notes.dmsd";
         std::string error;
         // True in the first run only, on a new sequencer. In the second the cell holds the note
         // just loaded, so the grid is left alone and the load brings nothing new.
         if (sequencer.cell(0, 3, 60) == 0) {
             // A file with a note the grid then lacks.
             sequencer.setCell(0, 3, 60, 100);
             // A failed assertion returns from this lambda only: the load is skipped, but the test
             // goes on to compare the marks.
             ASSERT_TRUE(sequencer.saveSequenceFile(path, error)) << error;
             sequencer.setCell(0, 3, 60, 0);
         }
         EXPECT_TRUE(sequencer.loadSequenceFile(path, error)) << error;
     }},
};

class SavedStateMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(SavedStateMarks, AChangeIsAnEditAndTheSameAgainIsNone) {
    const MarkCase& c = GetParam();
    test::TempFolder folder;
    SettingsContext context;
    std::unique_ptr<Dorvel> module(Factory::instance()->newInstance(&context, c.type, ""));
    ASSERT_NE(module, nullptr) << c.type;
    // Comes before the first count, so that marks raised while the module is made and initialised
    // are left out.
    ASSERT_TRUE(module->init(&context, context.getDSPInfo()));
    const auto marks = [&] { return context.count(InstanceEvent::modifiedMark); };
    size_t before = marks();
    c.change(*module, folder.str());
    EXPECT_GT(marks(), before) << "the change";
    // Counted afresh: the first change may raise several marks, the repeat must add none to them.
    before = marks();
    c.change(*module, folder.str());
    EXPECT_EQ(marks(), before) << "the same again";
}

INSTANTIATE_TEST_SUITE_P(Editors, SavedStateMarks, ::testing::ValuesIn(markCases),
                         [](const ::testing::TestParamInfo<MarkCase>& info) {
                             // GoogleTest takes only letters, digits and underscores here, so
                             // spaces and apostrophes go: "a playlist cell" becomes aplaylistcell.
                             // The names must still differ after that.
                             std::string name;
                             for (const char* p = info.param.name; *p != 0; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

}  // namespace
}  // namespace quorel
