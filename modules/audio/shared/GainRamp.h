#pragma once
// Click-free gain changes: a module that takes gains from a parameter moves every gain linearly
// from where it stands to its new target over routing::gainRampLength samples (256 at 44.1 kHz,
// 279 at 48 kHz). A new module starts from zero gains and so fades in over the first ramp.
//
// Threads: setTargets runs on whichever thread changed the parameter; the audio thread turns
// the targets it sees into per-sample steps at its next block or sample.

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "modules/audio/shared/RoutingRamps.h"
#include "modules/shared/Angles.h"

namespace quorel {

// The constant-power pan law of an angle from 0 (left) to π/2 (right): left cos θ, right sin θ.
// Above π/4 the right gain is taken as cos(π/2 − θ) (the subtraction is exact there), so the
// two gains mirror each other to the last bit and a centred pan gives both sides cos(π/4),
// 0.7071067811865476; sin(π/4) alone would round one bit lower.
inline std::array<double, 2> equalPowerGains(double angle) {
    return {std::cos(angle), angle < math::quarterPi ? std::sin(angle) : std::cos(math::halfPi - angle)};
}

// N gains of one input feeding N outputs, ramped together.
template <size_t N>
class GainRamp {
public:
    // New settings: a ramp under way ends at the next call with the gains set to their targets.
    void setLength(uint32_t samples) {
        length = samples > 0 ? samples : 1;
        remaining = 0;
    }
    void setTargets(const std::array<double, N>& values) {
        for (size_t i = 0; i < N; ++i) targets[i].store(values[i], std::memory_order_relaxed);
        newTarget.store(true, std::memory_order_release);
        ramping.store(true, std::memory_order_release);
    }

    // out[i][j] = x[j] × gain i; the gain used for a sample is the one before its increment.
    void processBlock(const double* x, double* const* out, uint32_t count) {
        if (!rampWanted()) {
            constantGains(x, out, 0, count, current);
            return;
        }
        takeNewTarget();
        const uint32_t h = count < remaining ? count : remaining;
        remaining -= h;
        for (uint32_t j = 0; j < h; ++j)
            for (size_t i = 0; i < N; ++i) {
                out[i][j] = x[j] * current[i];
                current[i] += step[i];
            }
        if (remaining != 0) return;
        endRamp();
        constantGains(x, out, h, count, current);
    }

    void processSample(double x, double* out) {
        if (!rampWanted()) {
            for (size_t i = 0; i < N; ++i) out[i] = x * current[i];
            return;
        }
        takeNewTarget();
        const uint32_t before = remaining;
        remaining -= before < 1 ? before : 1;
        if (before != 0)
            for (size_t i = 0; i < N; ++i) {
                out[i] = x * current[i];
                current[i] += step[i];
            }
        if (before > 1) return;
        endRamp();
        if (before == 0)
            for (size_t i = 0; i < N; ++i) out[i] = x * current[i];
    }

    double currentGain(size_t i) const { return current[i]; }
    double targetGain(size_t i) const { return targets[i].load(std::memory_order_relaxed); }
    uint32_t getLength() const { return length; }
    uint32_t getRemaining() const { return remaining; }
    bool isRamping() const { return ramping.load(std::memory_order_relaxed); }

private:
    // A target that arrived while the audio thread was ending the previous ramp still counts:
    // only the audio thread clears newTarget, so no change is lost.
    bool rampWanted() const {
        return ramping.load(std::memory_order_acquire) || newTarget.load(std::memory_order_acquire);
    }
    void takeNewTarget() {
        if (!newTarget.exchange(false, std::memory_order_acq_rel)) return;
        ramping.store(true, std::memory_order_relaxed);
        remaining = length;
        for (size_t i = 0; i < N; ++i)
            step[i] = (targets[i].load(std::memory_order_relaxed) - current[i]) / static_cast<double>(length);
    }
    // The gains land on their targets exactly, whatever the rounding of the steps.
    void endRamp() {
        ramping.store(false, std::memory_order_relaxed);
        for (size_t i = 0; i < N; ++i) {
            step[i] = 0.0;
            current[i] = targets[i].load(std::memory_order_relaxed);
        }
    }
    static void constantGains(const double* x, double* const* out, uint32_t from, uint32_t to, const double* gains) {
        for (size_t i = 0; i < N; ++i) {
            const double g = gains[i];
            double* o = out[i];
            for (uint32_t j = from; j < to; ++j) o[j] = x[j] * g;
        }
    }

    std::atomic<double> targets[N] = {};
    double current[N] = {};
    double step[N] = {};
    uint32_t length = 1;
    uint32_t remaining = 0;
    std::atomic<bool> ramping{false};
    std::atomic<bool> newTarget{false};
};

}  // namespace quorel
