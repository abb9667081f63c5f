// The rules a hosted Audio Unit module applies by the unit's company name, manufacturer code and
// subtype: each name or code the rule names gets it, one that is only close does not.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/hosting/AUTestSupport.h"
#include "tests/hosting/PluginWatchSupport.h"

namespace quorel::test {
namespace {

// Checks the special treatment that some makers' units get, using tables that put matching units
// next to near misses. addUnits registers the units of a table and has the factory probe them;
// typeOf then builds the matching type id, and a module is made from it. The effect is read from
// log lines, ports, buses or the unit's value. addUnits has to run before the first module of a
// table, and unit names must differ across the whole file because registration goes by name for
// the life of the process.
struct Unit {
    const char* manufacturer;
    const char* subtype;
    const char* name;  // "Company: Unit"
};

// The id covers the channel counts as well as the codes, so ins and outs have to be a pair that
// the unit's channelTable offers; otherwise the id names no type the factory knows.
std::string typeOf(const Unit& unit, int32_t ins, int32_t outs) {
    AUInfo info;
    info.manufacturer = auTestCode(unit.manufacturer);
    info.type = auCode("aufx");
    info.subtype = auTestCode(unit.subtype);
    info.ins = ins;
    info.outs = outs;
    return AUFactory::typeIdOf(info);
}

// A unit of a table and whether the rule applies to it.
struct Case {
    Unit unit;
    bool applies;
};

// Registers the units of the table (once per process: tests may repeat) and has the factory probe them.
void addUnits(AUScanned& scan, const std::vector<Case>& cases, void (*setUp)(AUTestUnit&), uint32_t inputBuses = 1) {
    // insert reports true only for a name not seen before. When a test is repeated in one process,
    // its units are already registered, and the setUp given the first time stays in force.
    static std::set<std::string> registered;
    for (const Case& c : cases)
        if (registered.insert(c.unit.name).second)
            registerAUTestUnit({auCode("aufx"), auTestCode(c.unit.subtype), auTestCode(c.unit.manufacturer), 0, 0},
                               c.unit.name, setUp, inputBuses, 1);
    // Runs even when nothing new was registered, because each test has a factory of its own.
    scan.factory->internalUpdate();
}

class AUVendorRules : public testing::Test {
protected:
    AUScanned scan;
};

TEST_F(AUVendorRules, TheNamedCompanyOrManufacturerLoadsWithTheEventLoop) {
    // The first row matches by code alone and the second by company alone, so either is enough.
    // The others differ by a longer company name, by letter case or by one letter of the code,
    // which shows that the comparison is exact.
    const std::vector<Case> cases = {
        {{"-QU-", "Dev1", "Elsewhere: Loop By Code"}, true},
        {{"Dtst", "Dev2", "Quorel: Loop By Company"}, true},
        {{"Dtst", "Dev3", "Quorel Audio: Longer Company"}, false},
        {{"Dtst", "Dev4", "quorel: Lower Case Company"}, false},
        {{"-QV-", "Dev5", "Elsewhere: Close Code"}, false},
        {{"-qu-", "Dev6", "Elsewhere: Lower Case Code"}, false},
    };
    addUnits(scan, cases, [](AUTestUnit& u) { u.channelTable = {{2, 2}}; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit.name);
        // Cuts the company away: the + 2 steps over the colon and the space, so "Elsewhere: Loop
        // By Code" becomes "Loop By Code", the form used in the log line.
        const std::string displayName = std::string(c.unit.name).substr(std::string(c.unit.name).find(": ") + 2);
        AUModule m(*scan.factory, typeOf(c.unit, 2, 2));
        ASSERT_TRUE(m.opened);
        EXPECT_EQ(linesWith(scan.log, displayName + " will use load with eventloop"), c.applies ? 1u : 0u);
    }
}

TEST_F(AUVendorRules, ThirtyTwoOutputsOfTheNamedManufacturerBecomeSixteenStereoBuses) {
    // The third row has a company name that another rule accepts. Here the manufacturer code alone
    // counts, so the row stays with one bus.
    const std::vector<Case> cases = {
        {{"-QU-", "Dob1", "Elsewhere: Thirty Two By Code"}, true},
        {{"-QV-", "Dob2", "Elsewhere: Thirty Two Close Code"}, false},
        {{"Dtst", "Dob3", "Quorel: Thirty Two By Company"}, false},
    };
    // An instrument-like layout with no inputs and 32 outputs. The number of output buses is made
    // writable so that the module can ask for 16 of them.
    addUnits(scan, cases, [](AUTestUnit& u) {
        u.channelTable = {{0, 32}};
        u.outputCountWritable = true;
    }, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit.name);
        // This log line does not name the unit, so each row is judged by the increase in the
        // count, not by the total.
        const size_t before = linesWith(scan.log, "looks like 32outs only work with 16 stereo buses...");
        AUModule m(*scan.factory, typeOf(c.unit, 0, 32));
        ASSERT_TRUE(m.opened);
        EXPECT_EQ(m.module->getPortCount(portOutput, portSample), 32u);
        const auto& buses = m.module->getOutputBuses();
        // The port count is 32 either way; only the grouping changes. Sixteen buses of two
        // channels put the first channel of the last bus at 15 * 2 = 30, while an unaffected unit
        // has one bus starting at 0 with all 32.
        ASSERT_EQ(buses.size(), c.applies ? 16u : 1u);
        EXPECT_EQ(buses.rbegin()->second.first, c.applies ? 30u : 0u);
        EXPECT_EQ(buses.rbegin()->second.count, c.applies ? 2u : 32u);
        EXPECT_EQ(linesWith(scan.log, "looks like 32outs only work with 16 stereo buses...") - before,
                  c.applies ? 1u : 0u);
    }
}

TEST_F(AUVendorRules, MIDIOutputsOfTheNamedSubtypesAreNamedByNumber) {
    // Code and subtype have to match together: a listed subtype under another code, or the right
    // code with another subtype, keeps the unit's own names.
    const std::vector<Case> cases = {
        {{"-QU-", "Qu$H", "Elsewhere: First Subtype"}, true},
        {{"-QU-", "QuR6", "Elsewhere: Second Subtype"}, true},
        {{"-QU-", "QuR7", "Elsewhere: Other Subtype"}, false},
        {{"-QU-", "qu$h", "Elsewhere: Lower Case Subtype"}, false},
        {{"Dtst", "Qu$H", "Quorel: Subtype Of Another Code"}, false},
        {{"-QV-", "QuR6", "Elsewhere: Subtype Of A Close Code"}, false},
    };
    addUnits(scan, cases, [](AUTestUnit& u) {
        u.channelTable = {{2, 2}};
        u.publishesMIDIOutputs = true;
        u.midiOutputNames = {"Notes Out", "Clock Out"};
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit.name);
        AUModule m(*scan.factory, typeOf(c.unit, 2, 2));
        ASSERT_TRUE(m.opened);
        // Both outputs exist in every row, so the rule replaces names and never ports.
        EXPECT_EQ(m.module->getPortCount(portOutput, portMIDI), 2u);
        EXPECT_EQ(m.module->getMIDIOutputNames(),
                  c.applies ? (std::vector<std::string>{"MIDI Out 0", "MIDI Out 1"})
                            : (std::vector<std::string>{"Notes Out", "Clock Out"}));
    }
}

TEST_F(AUVendorRules, TheNamedCompanyOrManufacturerTakesItsStateBeforeItsViewWhileALayoutOpens) {
    const std::vector<Case> cases = {
        {{"-EW-", "Dew1", "Elsewhere: State By Code"}, true},
        {{"Dtst", "Dew2", "East West: State By Company"}, true},
        {{"-EV-", "Dew3", "Elsewhere: State Close Code"}, false},
        {{"Dtst", "Dew4", "East Westward: State Longer Company"}, false},
    };
    auto value = [](AUModule& m) { return m.unit()->findParameter(2, kAudioUnitScope_Global, 0)->value.load(); };
    const std::string forcing = "AU: Forcing load of data prior to showing UI";
    addUnits(scan, cases, [](AUTestUnit& u) {
        u.channelTable = {{2, 2}};
        u.addParameter(2, "Delay", 0.0f, 1000.0f, 10.0f);
    });
    for (const Case& c : cases) {
        // The rule needs a matching maker and an opening layout at once. Of the eight
        // combinations, two force the early load.
        for (const bool opening : {true, false}) {
            SCOPED_TRACE(std::string(c.unit.name) + (opening ? ", layout opening" : ", no layout opening"));
            AUModule saved(*scan.factory, typeOf(c.unit, 2, 2));
            ASSERT_TRUE(saved.opened);
            saved.unit()->setParameter(2, kAudioUnitScope_Global, 0, 321.0f);
            saved.module->preSave();
            // The layout reader has handed the module its state, and the window opens before its
            // restore.
            AUModule loaded(*scan.factory, typeOf(c.unit, 2, 2));
            ASSERT_TRUE(loaded.opened);
            for (const char* name : {"ClassInfo", "ClassInfoSize", "ClassInfoSum"})
                loaded.module->setAttribute(name, saved.module->getAttribute(name));
            // The attributes are set but postLoad has not run, so the state is still waiting when
            // the window opens.
            loaded.context.layoutOpening = opening;
            const float untouched = value(loaded);
            const size_t before = linesWith(scan.log, forcing);
            loaded.module->openUI(nullptr);
            const bool forced = c.applies && opening;
            EXPECT_EQ(linesWith(scan.log, forcing) - before, forced ? 1u : 0u);
            // A forced load uses the attributes up. In the other cases they must remain, since the
            // regular restore still needs them.
            EXPECT_EQ(loaded.module->hasAttribute("ClassInfo"), !forced);
            EXPECT_FLOAT_EQ(value(loaded), forced ? 321.0f : untouched);
        }
    }
}

}  // namespace
}  // namespace quorel::test
