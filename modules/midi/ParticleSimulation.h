#pragma once
// The particle arpeggiator's simulation: up to 127 particles launched as a waterfall or a
// fountain, falling under gravity, deflected by a ball and bouncing on the floor (y = 0).
// Particle i stands for MIDI note i: a bounce requests the note at velocity 127 from the module,
// coming to rest requests silence. Stepped on the GUI thread by the view with the monotonic time;
// the view draws what it holds. Going away, it clears the module's requests, so that no note
// keeps sounding once the panel is closed.

#include <array>
#include <cstdint>
#include <functional>
#include <random>

namespace quorel {

class MIDIParticleArpegiator;

struct Particle {
    int32_t note = 0;
    float x = 0, y = 0, z = 0;
    float prevX = 0, prevY = 0, prevZ = 0;
    float vx = 0, vy = 0, vz = 0;
    float bounce = 0;
    int32_t alive = 0;
};

// Steps at most 24 times a second; a step covers the time gathered since the previous one,
// capped, so a slow GUI slows the motion instead of making it jump.
struct ParticleClock {
    double period = 1.0 / 24.0;
    double last = 0.0;
    double accumulated = 0.0;
    double elapsed = 0.0;
    double now = 0.0;
    // The step's length in seconds when one is due at time t (seconds), else 0.
    double advance(double t);
};

struct Ball {
    float x, y, z, radius;
};

class ParticleSimulation {
public:
    static constexpr int32_t particleSlots = 128;

    ParticleSimulation(MIDIParticleArpegiator& module, double now);
    ~ParticleSimulation();
    ParticleSimulation(const ParticleSimulation&) = delete;
    ParticleSimulation& operator=(const ParticleSimulation&) = delete;

    // One step when the clock says it is due; true when it ran.
    bool tick(double now);
    // One step of dt seconds (parameters read first).
    void step(double dt);
    void readParameters();

    // Uniform in [0, 1]; tests give their own draws.
    void setRandom(std::function<double()> draw) { random = std::move(draw); }

    std::array<Particle, particleSlots> particles{};
    ParticleClock clock;
    int32_t ringIndex = 0;
    int32_t particleCount = 0;
    double flow = 0.0;
    double gravity = 0.0;
    bool showBalls = true;
    bool spectrumColours = true;
    int32_t launchMode = 0;  // 0 waterfall, 1 fountain
    int32_t pointSize = 5;
    std::array<Ball, 1> balls{{{-0.1f, 0.6f, 0.0f, 0.4f}}};

private:
    void launch(Particle& particle, double dt);

    MIDIParticleArpegiator& module;
    std::minstd_rand generator;
    std::function<double()> random;
};

}  // namespace quorel
