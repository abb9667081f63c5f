/*
 * Turns GUI ticks into physics steps and physics events into note requests. tick() asks the clock
 * for a step length; when one is due, step() rereads the parameters, launches new particles into a
 * ring of slots, then takes the slots in use through motion, ball, floor and rest checks, in that
 * order. State stays in the particles array between steps, without a lock.
 */
#include "modules/midi/ParticleSimulation.h"

#include <algorithm>
#include <cmath>

#include "core/Parameter.h"
#include "modules/midi/MIDIParticleArpegiator.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// A time before the last one counts as no time passed. A call adds at most one period to a
// remainder shorter than one, so a step lasts at least 1/24 s and less than 2/24 s. Calls 30 ms
// apart give 0, then 0.060: the whole sum is returned and nothing carries over.
double ParticleClock::advance(double t) {
    now = std::max(t, last);
    elapsed = std::min(now - last, period);
    last = now;
    const double gathered = elapsed + accumulated;
    if (gathered < period) {
        accumulated = gathered;
        return 0.0;
    }
    accumulated = 0.0;
    return gathered;
}

ParticleSimulation::ParticleSimulation(MIDIParticleArpegiator& owner, double now) : module(owner) {
    for (int32_t i = 0; i < particleSlots; ++i) particles[i].note = i;
    clock.last = now;
    random = [this] { return static_cast<double>(generator() - generator.min()) / (generator.max() - generator.min()); };
    readParameters();
}

ParticleSimulation::~ParticleSimulation() { module.clearRequests(); }

void ParticleSimulation::readParameters() {
    using M = MIDIParticleArpegiator;
    particleCount = std::clamp(intOf(module.getParameter(M::idNumParticles), 0), 0, particleSlots - 1);
    flow = doubleOf(module.getParameter(M::idFlow), 0.0);
    gravity = doubleOf(module.getParameter(M::idGravity), 0.0);
    showBalls = boolOf(module.getParameter(M::idShowBalls));
    spectrumColours = boolOf(module.getParameter(M::idSpectrumColours));
    launchMode = boolOf(module.getParameter(M::idFountain)) ? 1 : 0;
    pointSize = intOf(module.getParameter(M::idPointSize), 5);
}

bool ParticleSimulation::tick(double now) {
    const double dt = clock.advance(now);
    if (dt <= 0.0) return false;
    step(dt);
    return true;
}

void ParticleSimulation::launch(Particle& p, double dt) {
    const auto r = [this] { return static_cast<float>(random()); };
    if (launchMode == 0) {
        p.vx = -2.0f * r();
        p.vy = 0.0f;
        p.vz = 0.5f * r();
        p.x = p.prevX = 0.0f;
        p.y = p.prevY = 2.0f;
        p.z = p.prevZ = 0.0f;
        p.bounce = 0.45f * r();
    } else {
        p.vx = 2.0f * r() - 1.0f;
        p.vy = 5.0f;
        p.vz = 2.0f * r() - 1.0f;
        p.x = p.prevX = -0.1f;
        p.y = p.prevY = 0.9f;
        p.z = p.prevZ = 0.0f;
        p.bounce = 0.35f * r();
    }
    p.alive = 1;
    // A random part of the step spreads the particles launched together.
    const float d = r() * 2.0f * static_cast<float>(dt);
    p.vy += d * static_cast<float>(gravity);
    p.prevX = p.x, p.prevY = p.y, p.prevZ = p.z;
    p.x += d * p.vx;
    p.y += d * p.vy;
    p.z += d * p.vz;
}

void ParticleSimulation::step(double dt) {
    readParameters();
    const auto launches = static_cast<int32_t>(dt * flow);
    for (int32_t k = 0; k < launches; ++k) {
        // Slots are reused in turn, even if the particle there is still moving. With particleCount
        // 3 the index runs 0, 1, 2, 0; with 0 it returns to 0, which is still a valid slot.
        launch(particles[ringIndex], dt);
        ringIndex = ringIndex + 1 < particleCount ? ringIndex + 1 : 0;
    }
    const auto fdt = static_cast<float>(dt);
    for (int32_t i = 0; i < particleCount; ++i) {
        Particle& p = particles[i];
        if (p.alive != 0) {
            p.vy = static_cast<float>(p.vy + dt * gravity);
            p.prevX = p.x, p.prevY = p.y, p.prevZ = p.z;
            p.x += fdt * p.vx;
            p.y += fdt * p.vy;
            p.z += fdt * p.vz;
            if (showBalls)
                for (const Ball& ball : balls) {
                    const float dx = p.x - ball.x, dy = p.y - ball.y, dz = p.z - ball.z;
                    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
                    // A particle exactly at the centre has no direction to leave in, and d = 0
                    // would divide by zero. The others land on the surface and move off along its
                    // normal at speed 1, whatever their speed was.
                    if (d < ball.radius && d > 0.0f) {
                        const float ux = dx / d, uy = dy / d, uz = dz / d;
                        p.x = ball.x + ux * ball.radius;
                        p.y = ball.y + uy * ball.radius;
                        p.z = ball.z + uz * ball.radius;
                        p.prevX = p.x, p.prevY = p.y, p.prevZ = p.z;
                        p.vx = ux, p.vy = uy, p.vz = uz;
                    }
                }
            // The step is split at the impact. With prevY 0.1, vy -4, fdt 0.05 and bounce 0.4,
            // 0.025 s pass above the floor and 0.025 s after it, so y becomes 0.04 and vy 1.6.
            if (p.y <= 0.0f) {
                // The part of the step spent above the floor (none for a particle lying on it).
                const float above = p.vy != 0.0f ? -p.prevY / p.vy : 0.0f;
                const float rest = fdt - above;
                const float e = p.bounce;
                const float s = e * rest + above;
                p.x = s * p.vx + p.prevX;
                p.y = -(p.vy * rest * e);
                p.z = s * p.vz + p.prevZ;
                p.vx = e * p.vx;
                p.vy = -(p.vy * e);
                p.vz = e * p.vz;
                module.requestNote(p.note, 127);
            }
        }
        // Tested outside the alive check, so a slot still at its initial zeros also asks for
        // silence at each step. Coming after the floor test, it lets silence be the last request
        // when a particle bounces and settles in one step.
        if (static_cast<double>(p.y) < 0.1 && p.vy > -0.1 && p.vy < 0.1) {
            p.alive = 0;
            module.requestNote(i, 0);
        }
    }
}

}  // namespace quorel
