/*
 * Creates modules by their registry type id, changes them, sends them through a saved layout and
 * inspects what was loaded. The work is driven by a table: a row names the type, an optional
 * parameter with its value as text, a check on the loaded module and the expected numbers of
 * sample ports. One test walks the table, with a new RoundTrip for each row, so a new module type
 * needs only a new row.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/Parameter.h"
#include "modules/audio/BLITGenerator.h"
#include "modules/audio/Deconcrisseur.h"
#include "modules/audio/Dither.h"
#include "modules/audio/DorvelRandom.h"
#include "modules/audio/GateTriggerDivider.h"
#include "modules/audio/GateTriggerSequencer.h"
#include "modules/audio/NoiseGenerator.h"
#include "modules/audio/OutputSelector.h"
#include "modules/audio/PulseGenerator.h"
#include "modules/audio/SampleAndHold.h"
#include "modules/audio/Sanitizer.h"
#include "modules/audio/WaveFolder.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

// Gives null when the module is of another class, and also when it is null itself. The checks
// therefore test the result before calling a getter on it.
template <class M>
const M* as(const Dorvel* module) {
    return dynamic_cast<const M*>(module);
}

// The check receives the loaded module, not the one that was edited, so it passes only if the
// value went into the layout and came back.
struct TripCase {
    const char* typeId;
    int32_t parameterId;  // -100: nothing to set
    const char* valueText;
    std::function<bool(const Dorvel*)> check;  // the loaded module is of its class and took the value
    uint32_t sampleIns, sampleOuts;
};

// A value should differ from the default, or the check would pass even if the layout lost it;
// WaveFolder rescales by default, so its row sets 0. The port counts tell apart variants that
// share a class: OutputSelector_16 has 2 inputs and 16 outputs, while OutputSelectorS_16 has 3
// inputs and 32 outputs.
const TripCase tripCases[] = {
    {"com.quorel.WaveFolder", 0, "0", [](const Dorvel* m) { return as<WaveFolder>(m) && !as<WaveFolder>(m)->rescales(); }, 3, 1},
    {"com.quorel.Deconcrisseur", 0, "0.25",
     [](const Dorvel* m) { return as<Deconcrisseur>(m) && as<Deconcrisseur>(m)->getHoldCount() == 75; }, 2, 2},
    {"com.quorel.Dither", 0, "8", [](const Dorvel* m) { return as<Dither>(m) && as<Dither>(m)->getWordLength() == 16; }, 1, 1},
    {"com.quorel.Sanitizer", -100, "", [](const Dorvel* m) { return as<Sanitizer>(m) != nullptr; }, 1, 1},
    {"com.quorel.BLIT", -100, "", [](const Dorvel* m) { return as<BLITGenerator>(m) != nullptr; }, 3, 2},
    {"com.quorel.Pulse", -100, "", [](const Dorvel* m) { return as<PulseGenerator>(m) != nullptr; }, 3, 1},
    {"com.quorel.Random", 0, "1", [](const Dorvel* m) { return as<DorvelRandom>(m) && as<DorvelRandom>(m)->interpolates(); }, 2, 1},
    {"com.quorel.Noise", 0, "1",
     [](const Dorvel* m) {
         // Both noise type ids load the same class, so the cast alone can't tell them apart;
         // isTriggerForm can.
         return as<NoiseGenerator>(m) && as<NoiseGenerator>(m)->getNoiseType() == 1 && !as<NoiseGenerator>(m)->isTriggerForm();
     }, 0, 1},
    {"com.quorel.Noise.trigger", 0, "2",
     [](const Dorvel* m) {
         return as<NoiseGenerator>(m) && as<NoiseGenerator>(m)->getNoiseType() == 2 && as<NoiseGenerator>(m)->isTriggerForm();
     }, 1, 1},
    {"com.quorel.SampleAndHold", 0, "2",
     [](const Dorvel* m) { return as<SampleAndHold>(m) && as<SampleAndHold>(m)->getTriggerType() == 2; }, 2, 1},
    {"com.quorel.GateTriggerDivider", 0, "5",
     [](const Dorvel* m) { return as<GateTriggerDivider>(m) && as<GateTriggerDivider>(m)->getDivisor() == 5; }, 2, 1},
    {"com.quorel.GateTriggerSequencer_32", 33, "3",  // end 3 after start 1: forward
     [](const Dorvel* m) {
         const auto* s = as<GateTriggerSequencer>(m);
         // The parameter text counts steps from 1 and getEnd counts from 0, so the text "3" reads
         // back as 2.
         return s && s->getStepCount() == 32 && s->getEnd() == 2 && s->isForward();
     }, 2, 1},
    {"com.quorel.OutputSelector", 0, "1",
     [](const Dorvel* m) { return as<OutputSelector>(m) && as<OutputSelector>(m)->getInterpolation() == 1; }, 2, 8},
    {"com.quorel.OutputSelector_16", -100, "", [](const Dorvel* m) { return as<OutputSelector>(m) != nullptr; }, 2, 16},
    {"com.quorel.OutputSelector_32", -100, "", [](const Dorvel* m) { return as<OutputSelector>(m) != nullptr; }, 2, 32},
    {"com.quorel.OutputSelector_64", -100, "", [](const Dorvel* m) { return as<OutputSelector>(m) != nullptr; }, 2, 64},
    {"com.quorel.OutputSelectorS_8", -100, "", [](const Dorvel* m) { return as<OutputSelector>(m) != nullptr; }, 3, 16},
    {"com.quorel.OutputSelectorS_16", -100, "", [](const Dorvel* m) { return as<OutputSelector>(m) != nullptr; }, 3, 32},
    {"com.quorel.OutputSelectorS_32", -100, "", [](const Dorvel* m) { return as<OutputSelector>(m) != nullptr; }, 3, 64},
    {"com.quorel.OutputSelectorS_64", -100, "", [](const Dorvel* m) { return as<OutputSelector>(m) != nullptr; }, 3, 128},
};

TEST(AudioModuleRegistryTest, EveryTypeComesFromTheRegistryAndSurvivesALayoutRoundTrip) {
    for (const TripCase& c : tripCases) {
        SCOPED_TRACE(c.typeId);
        test::harness::RoundTrip trip;
        // The callback edits the module before it is saved. The returned pointer is used only
        // while trip is in scope.
        Dorvel* loaded = trip.run(c.typeId, [&](Dorvel& module) {
            if (c.parameterId != -100) {
                EXPECT_TRUE(module.setParameter(c.parameterId, c.valueText));
            }
            // Applied to every row, so types without a parameter to set still have something that
            // must survive.
            module.applyName("Mine");
        });
        // A fatal assertion, because the lines below dereference the pointer. It ends the whole
        // test, so the rows after a type that fails to load are not tried.
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(c.check(loaded));
        EXPECT_EQ(loaded->getName(), "Mine");
        EXPECT_EQ(loaded->getPortCount(portInput, portSample), c.sampleIns);
        EXPECT_EQ(loaded->getPortCount(portOutput, portSample), c.sampleOuts);
    }
}

}  // namespace
}  // namespace quorel
