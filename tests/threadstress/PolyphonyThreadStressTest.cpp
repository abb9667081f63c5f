// The polyphonic container rendering chords on one thread while another edits voice 0's
// parameters through it (the copies follow) and changes the polyphony: the outputs stay finite
// and the audio thread never meets a half-changed voice list.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "core/Parameter.h"
#include "tests/groups/PolyTestSupport.h"

namespace quorel::test {
namespace {

TEST(PolyphonyThreadStress, EditsAndPolyphonyChangesWhileTheAudioThreadRenders) {
    PolyRig rig(4);
    // One inner list per block: a four-note chord, a rest, a fifth note, then two of the chord's
    // notes ended by velocity 0, and controller 123 (all notes off).
    std::vector<std::vector<MIDIEvent>> script = {
        {noteOn(0, 60, 90), noteOn(2, 64, 80), noteOn(4, 67, 70), noteOn(6, 71, 60)},
        {},
        {noteOn(3, 74, 100)},
        {noteOn(0, 60, 0), noteOn(1, 64, 0)},
        {{0xB0, 123, 0, 0, 5}},
        {},
    };
    const std::vector<MIDIEvent> none;
    std::atomic<bool> done{false};
    // A plain bool is enough: only the audio thread touches it until the join, which orders its
    // last write before the final check.
    bool finite = true;
    std::thread audio([&] {
        for (int round = 0; round < 60 && finite; ++round) {
            for (const auto& events : script) {
                const double* out = rig.run(events);
                // A null output is skipped. The first non-finite sample ends the rounds early, yet
                // done is still set, so the editing loop stops too.
                for (uint32_t k = 0; out != nullptr && k < 64; ++k) finite = finite && std::isfinite(out[k]);
            }
            for (int i = 0; i < 10; ++i) rig.run(none);
        }
        done.store(true, std::memory_order_release);
    });
    std::vector<Parameter*> parameters;
    rig.poly->collectParameters(parameters);
    const uint64_t polyphonies[] = {5, 2, 3, 6, 4};
    uint32_t round = 0;
    do {
        for (Parameter* parameter : parameters) {
            if (parameter == nullptr || parameter->getId() == Dorvel::idOpenUI) continue;
            // Steps through the whole range in sevenths of a cycle: round 0 gives 0.0, round 3
            // gives 0.5, round 6 gives 1.0.
            const double position = (round % 7) / 6.0;
            double value = 0.0;
            if (parameter->fromNormalized(value, position)) {
                rig.poly->setParameterValue(parameter, value);
                rig.poly->fireParameterUpdate(parameter, true);
            }
        }
        // Only the first five rounds change the polyphony, which keeps the index inside the array;
        // later rounds edit parameters alone.
        if (round < 5) rig.poly->setPolyphony(polyphonies[round]);
        ++round;
    } while (!done.load(std::memory_order_acquire));
    audio.join();
    EXPECT_TRUE(finite);
    EXPECT_GE(round, 1u);
    // The voice list holds one voice more than the polyphony, so a polyphony of 4 means 5 voices.
    EXPECT_EQ(rig.poly->getVoiceCount(), rig.poly->getPolyphony() + 1);
}

}  // namespace
}  // namespace quorel::test
