// The particle arpeggiator: requests to MIDI, and the simulation that makes the requests.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "modules/midi/MIDIParticleArpegiator.h"
#include "modules/midi/ParticleSimulation.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel::test {
namespace {

using harness::Bench;
using midi::Msg;
using midi::msgs;
using P = MIDIParticleArpegiator;

TEST(MIDIParticleArpegiator, ChangedRequestsBecomeNotesInNoteOrder) {
    Bench bench;
    auto m = bench.make<P>();
    m->requestNote(60, 127);
    midi::runBlock(*m, {});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x90, 60, 127, 0}}));
    midi::runBlock(*m, {});
    EXPECT_TRUE(m->midiOut(0).empty());
    m->requestNote(70, 127);
    m->requestNote(60, 0);
    m->requestNote(10, 127);
    midi::runBlock(*m, {});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x90, 10, 127, 0}, {0x80, 60, 0, 0}, {0x90, 70, 127, 0}}));
    m->requestNote(70, 90);  // a new velocity strikes again without a note-off
    midi::runBlock(*m, {});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x90, 70, 90, 0}}));
    m->initialize();  // clears both tables silently
    midi::runBlock(*m, {});
    EXPECT_TRUE(m->midiOut(0).empty());
}

TEST(ParticleSimulation, LaunchesFollowFlowAndTheClock) {
    Bench bench;
    auto m = bench.make<P>();
    ParticleSimulation sim(*m, 10.0);
    sim.setRandom([] { return 0.5; });
    sim.step(0.05);  // Flow 50: 2.5 launches, truncated
    EXPECT_EQ(sim.ringIndex, 2);
    EXPECT_EQ(sim.particles[0].alive, 1);
    EXPECT_EQ(sim.particles[2].alive, 0);
    harness::edit(*m, P::idFlow, 12.0);
    for (int k = 0; k < 10; ++k) sim.step(0.083);  // a step stays below 1/12 s: never a whole launch
    EXPECT_EQ(sim.ringIndex, 2);

    // The clock: nothing before a 24th of a second has gathered; a long pause counts as one period.
    EXPECT_FALSE(sim.tick(10.02));
    EXPECT_TRUE(sim.tick(10.05));
    EXPECT_FALSE(sim.tick(9.0));  // time never runs back
    EXPECT_TRUE(sim.tick(20.0));
    EXPECT_EQ(sim.clock.elapsed, sim.clock.period);
    EXPECT_FALSE(sim.tick(20.01));
}

TEST(ParticleSimulation, BouncesRequestTheNoteAndRestSilencesIt) {
    Bench bench;
    auto m = bench.make<P>();
    harness::edit(*m, P::idShowBalls, 0.0);
    harness::edit(*m, P::idFlow, 0.0);
    ParticleSimulation sim(*m, 0.0);
    Particle& p = sim.particles[5];
    p.alive = 1;
    p.y = 0.05f;
    p.vy = -2.0f;
    p.bounce = 0.5f;
    sim.step(0.05);
    EXPECT_EQ(m->requestedVelocity(5), 127);
    EXPECT_GT(p.y, 0.0f);
    EXPECT_GT(p.vy, 0.0f);
    for (int k = 0; k < 400 && p.alive != 0; ++k) sim.step(0.05);
    EXPECT_EQ(p.alive, 0);
    EXPECT_EQ(m->requestedVelocity(5), 0);

    // The ball pushes a particle inside it to its surface, leaving along the normal at speed 1.
    harness::edit(*m, P::idShowBalls, 1.0);
    Particle& q = sim.particles[6];
    q.alive = 1;
    q.x = -0.1f, q.y = 0.7f, q.z = 0.0f;
    q.vx = q.vy = q.vz = 0.0f;
    harness::edit(*m, P::idGravity, 0.0);
    sim.step(0.05);
    EXPECT_NEAR(q.y, 1.0f, 1e-5);
    EXPECT_NEAR(q.vy, 1.0f, 1e-5);
}

TEST(ParticleSimulation, GoingAwayEndsEveryRequestedNote) {
    Bench bench;
    auto m = bench.make<P>();
    {
        ParticleSimulation sim(*m, 0.0);
        m->requestNote(3, 127);
        m->requestNote(90, 127);
        midi::runBlock(*m, {});
        EXPECT_EQ(m->midiOut(0).size(), 2u);
    }
    midi::runBlock(*m, {});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x80, 3, 0, 0}, {0x80, 90, 0, 0}}));
}

}  // namespace
}  // namespace quorel::test
