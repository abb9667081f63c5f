/*
 * Tests six modules that each rewrite one field of MIDI events through a table: note, aftertouch
 * note, controller, program, channel pressure or channel. The table entries are parameters
 * numbered from 0, and a new table maps each value to itself. A parameter change updates the
 * lookup that events pass through, so the tests read both the parameters and the events sent. The
 * note and aftertouch members also have an octave link at id 128, which moves the same note in the
 * other octaves along with a changed entry.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/midi/MIDIMultiRemappers.h"
#include "modules/midi/shared/ControllerNames.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDIMultiRemappersTest : public ::testing::Test {
protected:
    Bench bench;

    // Runs f on a new member, by its place in the table of names below.
    template <class F>
    void withMember(int which, F f) {
        // The case is chosen at run time, so f is compiled for all six types; a generic lambda has
        // to be passed, and its body must suit each of them. The tables in the tests keep their
        // rows in the order of these numbers.
        switch (which) {
            case 0: return f(*bench.make<MIDINoteRemapperMulti>());
            case 1: return f(*bench.make<MIDIAftertouchRemapperMulti>());
            case 2: return f(*bench.make<MIDICCRemapperMulti>());
            case 3: return f(*bench.make<MIDIPCRemapperMulti>());
            case 4: return f(*bench.make<MIDIChannelPressureRemapperMulti>());
            default: return f(*bench.make<MIDIChannelRemapperMulti>());
        }
    }
};

template <class M>
std::vector<Msg> through(M& m, const std::vector<MIDIEvent>& in) {
    runBlock(m, {in});
    return msgs(m.midiOut(0));
}

std::vector<int32_t> tableOf(MIDIMultiRemapper& m) {
    std::vector<int32_t> out;
    for (uint32_t k = 0; k < m.getEntryCount(); ++k)
        out.push_back(static_cast<int32_t>(valueOf(m, static_cast<int32_t>(k))));
    return out;
}

// Every event kind once.
const std::vector<MIDIEvent> everyKind = {
    ev(0x80, 60, 0, 0), ev(0x91, 61, 100, 1), ev(0x92, 62, 0, 2),  ev(0xA3, 63, 9, 3),
    ev(0xB4, 7, 64, 4), ev(0xC5, 10, 0, 5),   ev(0xD6, 5, 0, 6),   ev(0xD6, 100, 0, 7),
    ev(0xE7, 0, 64, 8), ev(0xF8, 0, 0, 9)};

TEST_F(MIDIMultiRemappersTest, NamesChoicesAndCacheKeys) {
    struct Row {
        const char* typeId;
        const char* name;
        uint32_t entries;
        int32_t k;
        std::string entryName;
        uint32_t v;
        std::string choice;
        const char* key;
        bool link;
    };
    const Row rows[] = {
        {"com.quorel.MIDINoteRemapperMulti", "Multi Note Remapper", 128, 61, "C#5 Note: 61", 127, "G10 Note:127",
         "MIDINotes", true},
        {"com.quorel.MIDIAftertouchRemapperMulti", "Multi Aftertouch Remapper", 128, 0, "C0 Aftertouch:   0", 60,
         "C5 Aftertouch:  60", "MIDIAftertouchs", true},
        {"com.quorel.MIDICCRemapperMulti", "Multi CC Remapper", 128, 7, " CC#  7", 7,
         std::string(" CC#  7 : ") + controllerNames[7], "MIDICCs", false},
        {"com.quorel.MIDIPCRemapperMulti", "Multi PC Remapper", 128, 5, " Program Change #   5", 5,
         " Program Change #  5", "MIDIPCs", false},
        {"com.quorel.MIDIChannelPressureRemapperMulti", "Multi Channel Pressure Remapper", 16, 0,
         "Channel Pressure: 1", 15, "Channel Pressure:16", "MIDIChannelPressures", false},
        {"com.quorel.MIDIChannelRemapperMulti", "Multi Channel Remapper", 16, 9, "Channel:10", 15, "Channel:16",
         "MIDIChannels", false},
    };
    for (int i = 0; i < 6; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.typeId);
        withMember(i, [&](auto& module) {
        auto* m = &module;
        EXPECT_EQ(m->getTypeId(), row.typeId);
        EXPECT_EQ(m->getName(), row.name);
        EXPECT_EQ(m->getEntryCount(), row.entries);
        EXPECT_EQ(m->getPortCount(portInput, portMIDI), 1u);
        EXPECT_EQ(m->getPortCount(portOutput, portMIDI), 1u);
        // k is the entry whose name is checked and v the choice looked at in it; each entry offers
        // as many choices as the table has entries, 128 or 16.
        Parameter* entry = m->getParameter(row.k);
        ASSERT_NE(entry, nullptr);
        if (entry == nullptr) return;
        EXPECT_EQ(entry->getName(), row.entryName);
        ASSERT_EQ(entry->getChoices().size(), row.entries);
        EXPECT_EQ(entry->getChoices()[row.v], row.choice);
        std::string attribute;
        EXPECT_TRUE(entry->getAttribute("useCachedChoice", attribute));
        EXPECT_EQ(attribute, "1");
        EXPECT_TRUE(entry->getAttribute("cachedChoiceName", attribute));
        EXPECT_EQ(attribute, row.key);
        EXPECT_EQ(valueOf(*m, row.k), row.k) << "a new module maps every value to itself";
        // The id after the last entry is 128 or 16; only the members with an octave link have a
        // parameter there.
        EXPECT_EQ(m->getParameter(static_cast<int32_t>(row.entries)) != nullptr, row.link);
        if (row.link) {
            EXPECT_EQ(m->getParameter(128)->getName(), "Relative Octave Link");
        }
        EXPECT_EQ(through(*m, everyKind), msgs(everyKind)) << "identity passes every event as it came";
        });
    }
}

TEST_F(MIDIMultiRemappersTest, EachMemberRewritesItsOwnField) {
    // Each member with entry 5 (and the channel members entry 5) sent to 9, against every kind.
    const std::vector<MIDIEvent> in = {ev(0x80, 5, 0, 0),  ev(0x95, 5, 100, 1), ev(0x90, 5, 0, 2),
                                       ev(0xA5, 5, 9, 3),  ev(0xB5, 5, 64, 4),  ev(0xC5, 5, 0, 5),
                                       ev(0xD5, 5, 0, 6),  ev(0xD5, 100, 0, 7), ev(0xE5, 5, 64, 8),
                                       ev(0xF5, 5, 0, 9),  ev(0x90, 133, 1, 10)};
    using V = std::vector<Msg>;
    // The note member reads 133 by its low seven bits, 133 - 128 = 5; in the other rows it passes
    // as 133. Entry 5 of the channel member stands for the low four bits of the status, so 95
    // becomes 99, which is channel 6 to channel 10 when counted from 1.
    const V expected[] = {
        // note: note-offs, note-ons with and without velocity, and 133 read as 5
        {{0x80, 9, 0, 0}, {0x95, 9, 100, 1}, {0x90, 9, 0, 2}, {0xA5, 5, 9, 3}, {0xB5, 5, 64, 4}, {0xC5, 5, 0, 5},
         {0xD5, 5, 0, 6}, {0xD5, 100, 0, 7}, {0xE5, 5, 64, 8}, {0xF5, 5, 0, 9}, {0x90, 9, 1, 10}},
        {{0x80, 5, 0, 0}, {0x95, 5, 100, 1}, {0x90, 5, 0, 2}, {0xA5, 9, 9, 3}, {0xB5, 5, 64, 4}, {0xC5, 5, 0, 5},
         {0xD5, 5, 0, 6}, {0xD5, 100, 0, 7}, {0xE5, 5, 64, 8}, {0xF5, 5, 0, 9}, {0x90, 133, 1, 10}},
        {{0x80, 5, 0, 0}, {0x95, 5, 100, 1}, {0x90, 5, 0, 2}, {0xA5, 5, 9, 3}, {0xB5, 9, 64, 4}, {0xC5, 5, 0, 5},
         {0xD5, 5, 0, 6}, {0xD5, 100, 0, 7}, {0xE5, 5, 64, 8}, {0xF5, 5, 0, 9}, {0x90, 133, 1, 10}},
        {{0x80, 5, 0, 0}, {0x95, 5, 100, 1}, {0x90, 5, 0, 2}, {0xA5, 5, 9, 3}, {0xB5, 5, 64, 4}, {0xC5, 9, 0, 5},
         {0xD5, 5, 0, 6}, {0xD5, 100, 0, 7}, {0xE5, 5, 64, 8}, {0xF5, 5, 0, 9}, {0x90, 133, 1, 10}},
        // channel pressure: 100 has no entry and passes
        {{0x80, 5, 0, 0}, {0x95, 5, 100, 1}, {0x90, 5, 0, 2}, {0xA5, 5, 9, 3}, {0xB5, 5, 64, 4}, {0xC5, 5, 0, 5},
         {0xD5, 9, 0, 6}, {0xD5, 100, 0, 7}, {0xE5, 5, 64, 8}, {0xF5, 5, 0, 9}, {0x90, 133, 1, 10}},
        // channel: every status with channel 5, a system message's included; channel 0 stays
        {{0x80, 5, 0, 0}, {0x99, 5, 100, 1}, {0x90, 5, 0, 2}, {0xA9, 5, 9, 3}, {0xB9, 5, 64, 4}, {0xC9, 5, 0, 5},
         {0xD9, 5, 0, 6}, {0xD9, 100, 0, 7}, {0xE9, 5, 64, 8}, {0xF9, 5, 0, 9}, {0x90, 133, 1, 10}},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        withMember(i, [&](auto& m) {
            change(m, 5, 9.0);
            // Three blocks with the same result show that nothing carries over from one block to
            // the next.
            for (int round = 0; round < 3; ++round) EXPECT_EQ(through(m, in), expected[i]);
        });
    }
}

TEST_F(MIDIMultiRemappersTest, OctaveLinkKeepsTheIntervalInEveryOctave) {
    for (int which : {0, 1}) {
        SCOPED_TRACE(which);
        withMember(which, [&](auto& module) {
        auto* m = &module;
        change(*m, 50, 40.0);
        std::vector<int32_t> expected = tableOf(*m);
        change(*m, 128, 1.0);
        EXPECT_EQ(tableOf(*m), expected) << "switching the link on moves nothing";

        // The interval is 69 - 62 = 7, and the other entries of the pitch class take their own
        // number plus 7, whatever they held: entry 50 goes from 40 to 57. 110 + 7 = 117 still
        // fits, 122 + 7 = 129 does not.
        change(*m, 62, 69.0);
        for (int j : {2, 14, 26, 38, 50, 62, 74, 86, 98, 110}) expected[j] = j + 7;
        EXPECT_EQ(tableOf(*m), expected) << "entry 122 would need 129 and keeps its value";

        // 60 back to 60 while other octaves hold other values: the whole class back to identity.
        change(*m, 36, 0.0);
        // Setting 36 to 0 has moved the octaves above it by -36 too, 48 to 12 for one, while 0, 12
        // and 24 stayed because their targets lie below 0. An interval of 0 now brings all of them
        // back.
        change(*m, 60, 60.0);
        for (int j = 0; j < 128; j += 12) expected[j] = j;
        EXPECT_EQ(tableOf(*m), expected);

        // An interval of 127 fits entry 0 alone, since 12 + 127 = 139; the -127 further down fits
        // entry 127 alone, since 115 - 127 = -12.
        change(*m, 0, 127.0);
        expected[0] = 127;
        EXPECT_EQ(tableOf(*m), expected) << "every moved target above 127";
        change(*m, 127, 0.0);
        expected[127] = 0;
        EXPECT_EQ(tableOf(*m), expected) << "every moved target below 0";

        // "Reset all" sets entries one by one; with the link on each one moves its octaves.
        resetRemapTable(*m);
        // Each restored entry has interval 0 and so puts its whole class back, which leaves the
        // later entries of that class right already.
        for (int j = 0; j < 128; ++j) expected[j] = j;
        EXPECT_EQ(tableOf(*m), expected);
        const MIDIEvent note = ev(0x90, 62, 100, 0);
        EXPECT_EQ(through(*m, {note}), msgs({note}));
        });
    }
}

TEST_F(MIDIMultiRemappersTest, LinkDoesNotRunAtInitialisationButThroughPresetRecall) {
    auto m = bench.make<MIDINoteRemapperMulti>();
    // A preset in which only the highest entry of pitch class 2 differs, the link off.
    changeAs(*m, 122, 125.0);
    m->addPreset(true, true);
    resetRemapTable(*m);
    change(*m, 128, 1.0);
    m->recallPreset(0);
    std::vector<int32_t> expected(128);
    for (int j = 0; j < 128; ++j) expected[j] = j;
    // Entries are restored from low ids to high. 122 comes last in its class with 125 - 122 = 3,
    // and the link spreads that 3 to entries 2 to 110, though the preset held them at identity.
    for (int j = 2; j <= 122; j += 12) expected[j] = j + 3;
    EXPECT_EQ(tableOf(*m), expected) << "the highest id of the class is restored last and decides";
    EXPECT_EQ(valueOf(*m, 128), 0.0) << "the link's own state comes after the entries";
    EXPECT_EQ(through(*m, {ev(0x90, 14, 1, 0)}), (std::vector<Msg>{{0x90, 17, 1, 0}}));

    // Id -1 reads the table as it stands, link or not.
    Parameter* link = m->getParameter(128);
    m->setParameterValue(link, 1.0);
    // With the link acting, an interval of 0 - 2 = -2 would take entry 14 to 12. It stays at 17,
    // so the call with -1 takes over the values without spreading them.
    m->setParameterValue(m->getParameter(2), 0.0);
    m->parameterChanged(-1, nullptr);
    expected[2] = 0;
    EXPECT_EQ(tableOf(*m), expected);
    EXPECT_EQ(through(*m, {ev(0x90, 2, 1, 0), ev(0x90, 14, 1, 0)}),
              (std::vector<Msg>{{0x90, 0, 1, 0}, {0x90, 17, 1, 0}}));
}

// Counts the updates that reach the module.
class CountingNoteRemapper : public MIDINoteRemapperMulti {
public:
    void parameterChanged(int32_t id, Parameter* parameter) override {
        // The id is noted before the base class acts, so updates that one change sets off would
        // follow it in the list. The call has to be passed on, or the lookup would not follow the
        // parameters.
        changed.push_back(id);
        MIDINoteRemapperMulti::parameterChanged(id, parameter);
    }
    std::vector<int32_t> changed;
};

TEST_F(MIDIMultiRemappersTest, ResetAllAnnouncesOnlyTheEntriesItChanges) {
    auto m = bench.make<CountingNoteRemapper>();
    m->changed.clear();  // the start's own reading of the table
    resetRemapTable(*m);
    EXPECT_TRUE(m->changed.empty()) << "an identity table stays unannounced";
    edit(*m, 5, 9.0);
    edit(*m, 100, 0.0);
    m->changed.clear();
    resetRemapTable(*m);
    // The ids come in rising order, and the 126 untouched entries announce nothing.
    EXPECT_EQ(m->changed, (std::vector<int32_t>{5, 100}));
    EXPECT_EQ(through(*m, {ev(0x90, 5, 1, 0), ev(0x90, 100, 1, 0)}),
              (std::vector<Msg>{{0x90, 5, 1, 0}, {0x90, 100, 1, 0}}));
}

TEST_F(MIDIMultiRemappersTest, OutOfRangeEntriesAreHeldToTheirRange) {
    auto notes = bench.make<MIDINoteRemapperMulti>();
    // The limit shows in the events: 300 sends note 127 and -20 sends note 0. For channels the top
    // is 15, so 40 turns 91 into 9F.
    edit(*notes, 3, 300.0);
    edit(*notes, 4, -20.0);
    EXPECT_EQ(through(*notes, {ev(0x90, 3, 1, 0), ev(0x90, 4, 1, 0)}),
              (std::vector<Msg>{{0x90, 127, 1, 0}, {0x90, 0, 1, 0}}));
    auto channels = bench.make<MIDIChannelRemapperMulti>();
    edit(*channels, 1, 40.0);
    EXPECT_EQ(through(*channels, {ev(0x91, 3, 1, 0)}), (std::vector<Msg>{{0x9F, 3, 1, 0}}));
}

TEST_F(MIDIMultiRemappersTest, FactoryAndLayoutRoundTrip) {
    for (const char* typeId : {"com.quorel.MIDINoteRemapperMulti", "com.quorel.MIDIAftertouchRemapperMulti",
                               "com.quorel.MIDICCRemapperMulti", "com.quorel.MIDIPCRemapperMulti",
                               "com.quorel.MIDIChannelPressureRemapperMulti", "com.quorel.MIDIChannelRemapperMulti"}) {
        SCOPED_TRACE(typeId);
        RoundTrip trip;
        // Ids 3 and 15 exist in the 16-entry tables too, 15 being their last, so the same edits
        // serve all six.
        roundTrip(trip, typeId, {{3, 11.0}, {15, 2.0}});
    }
}

}  // namespace
}  // namespace quorel
