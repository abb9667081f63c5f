#include "modules/audio/shared/ADSRMachine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/vdsp/BlockKernels.h"
#include "platform/vdsp/LaneSet.h"

namespace quorel::audio {

void ADSRMachine::setParameterIncrements() {
    attackIncrement = 1.0 / attackLength;
    decayIncrement = (sustainLevel - 1.0) / decayLength;
    releaseIncrement = releaseIncrementFromSustain();
}

void ADSRMachine::setInputIncrements(bool keepHeldRelease) {
    attackIncrement = attackLength < 1 ? 1.0 : 1.0 / attackLength;
    decayIncrement = decayLength < 1 ? -(1.0 - sustainLevel) : -((1.0 - sustainLevel) / decayLength);
    if (keepHeldRelease && stage == release && releaseFromValue) return;
    if (sustainLevel > 0.0)
        releaseIncrement = releaseLength < 1 ? -sustainLevel : -(sustainLevel / releaseLength);
    else
        releaseIncrement = 0.0;
}

double ADSRMachine::attackStep(double from) {
    value = from + attackIncrement;
    releaseFromValue = false;
    if (value < 1.0) {
        stage = attack;
        return 1.0;
    }
    value = 1.0;
    if (hasHold) {
        stage = hold;
        target = 0.0;
    } else {
        stage = decay;
        target = sustainLevel;
    }
    return 1.0;
}

// NaN counts as not above 0, so a release from a broken value ends at once.
void ADSRMachine::releaseStep() {
    value += releaseIncrement;
    stage = release;
    if (!(value > 0.0)) {
        value = 0.0;
        stage = idle;
        releaseFromValue = false;
    }
}

double ADSRMachine::retrigger() {
    if (!zeroOnRetrigger) return attackStep(value);
    if (!smoothZero) return attackStep(0.0);
    target = attackIncrement;
    fadeCounter = 0;
    return fadeStep();
}

// Silent (activity 0) up to and including its last sample. A settings record without a fade
// window ends the fade at once.
double ADSRMachine::fadeStep() {
    if (fadeCurve != nullptr && fadeCounter < static_cast<uint32_t>(fadeLength > 0 ? fadeLength : 0)) {
        value *= 1.0 - fadeCurve[fadeCounter];
        ++fadeCounter;
        if (value > target && fadeCounter < static_cast<uint32_t>(fadeLength)) {
            stage = fade;
            return 0.0;
        }
    }
    value = 0.0;
    stage = attack;
    target = 1.0;
    return 0.0;
}

double ADSRMachine::step(double gate, double retriggerInput, bool trackSustain) {
    const bool gateOn = gate == 1.0;
    const bool retrig = retriggerInput == 1.0;
    switch (stage) {
        case idle:
            if (gateOn) return attackStep(value);
            value = 0.0;
            return 0.0;
        case attack:
        case hold:
        case decay:
        case sustain:
            if (!gateOn) {
                target = 0.0;
                if (releaseFromCurrent) {
                    releaseIncrement = -(value / releaseLength);
                    releaseFromValue = true;
                }
                releaseStep();
                return 1.0;
            }
            if (retrig) return retrigger();
            break;
        case release:
            if (gateOn || retrig) return retrigger();
            releaseStep();
            return 1.0;
        case fade:
            return fadeStep();
        default:
            reset();
            return 0.0;
    }
    switch (stage) {
        case attack:
            attackStep(value);
            break;
        case hold:
            target += 1.0;
            if (target >= holdLength) {
                stage = decay;
                target = sustainLevel;
            }
            value = 1.0;
            break;
        case decay:
            value += decayIncrement;
            if (!(value > target)) {
                value = sustainLevel;
                stage = sustain;
            }
            break;
        default:  // sustain
            if (trackSustain) value = sustainLevel;
            break;
    }
    return 1.0;
}

}  // namespace quorel::audio

// ---------------------------------------------------------------------------------------------
// Several machines side by side

namespace quorel::audio {

namespace {

// How a machine's block goes through runLanes.
enum class LaneForm : uint8_t { own, sustained, silent, held, released };

// Only 1.0 itself compares equal to 1.0, so the gate and the retrigger are compared as bit
// patterns. A retrigger without a cable reads the shared block of zeros: it holds none.
bool retriggers(const ADSRLane& lane, uint32_t n) {
    return !lane.silentRetrigger && vdsp::anySampleIs(lane.retrigger, n, 1.0);
}

// The gate on (exactly 1.0) throughout, or never (in a block of some samples), and no retrigger.
bool gateHeld(const ADSRLane& lane, uint32_t n) { return vdsp::everySampleIs(lane.gate, n, 1.0) && !retriggers(lane, n); }
bool gateClosed(const ADSRLane& lane, uint32_t n) {
    return n != 0 && !vdsp::anySampleIs(lane.gate, n, 1.0) && !retriggers(lane, n);
}

// A NaN among the increments and levels could meet a NaN value in one sum, where the payload that
// wins depends on the operands' order: such a machine runs alone.
LaneForm formOf(const ADSRLane& lane, uint32_t n) {
    const ADSRMachine& m = *lane.machine;
    switch (m.stage) {
        case ADSRMachine::attack:
        case ADSRMachine::hold:
        case ADSRMachine::decay:
        case ADSRMachine::sustain:
            if (!gateHeld(lane, n)) return LaneForm::own;
            if (m.stage == ADSRMachine::sustain) return LaneForm::sustained;
            if (std::isnan(m.attackIncrement) || std::isnan(m.decayIncrement) || std::isnan(m.sustainLevel))
                return LaneForm::own;
            return LaneForm::held;
        case ADSRMachine::release:
        case ADSRMachine::idle:
            if (!gateClosed(lane, n)) return LaneForm::own;
            if (m.stage == ADSRMachine::idle) return LaneForm::silent;
            return std::isnan(m.releaseIncrement) ? LaneForm::own : LaneForm::released;
        default:
            return LaneForm::own;
    }
}

// A sustain under a held gate keeps its value (or takes the sustain level at every sample); idle
// under a closed gate is silence.
void holdSteady(const ADSRLane& lane, uint32_t from, uint32_t n, double activity) {
    ADSRMachine& m = *lane.machine;
    if (from >= n) return;
    const double v = activity == 0.0 ? 0.0 : lane.trackSustain ? m.sustainLevel : m.value;
    std::fill(lane.valueOut + from, lane.valueOut + n, v);
    std::fill(lane.activityOut + from, lane.activityOut + n, activity);
    m.value = v;
}

// A whole block of sustain or silence; outputs that hold it already (their last block was one,
// whole, and they start and end on this one's values) stay as they are.
void holdWhole(const ADSRLane& lane, uint32_t n, double activity) {
    ADSRMachine& m = *lane.machine;
    const double v = activity == 0.0 ? 0.0 : lane.trackSustain ? m.sustainLevel : m.value;
    if (lane.keeps && SteadyBlocks<2>::endsOn(lane.valueOut, n, v) && SteadyBlocks<2>::endsOn(lane.activityOut, n, activity))
        m.value = v;
    else
        holdSteady(lane, 0, n, activity);
    if (lane.steady != nullptr) lane.steady->markWhole();
}

// A lane's state back into its machine, then the rest of the block from sample `from` on, where
// the lanes stopped once all of them held steady.
void settle(const ADSRLane& lane, double value, int64_t stage, bool fromValue, uint32_t from, uint32_t n,
            double activity) {
    ADSRMachine& m = *lane.machine;
    m.value = value;
    m.stage = static_cast<int32_t>(stage);
    m.releaseFromValue = fromValue;
    holdSteady(lane, from, n, activity);
}

// Samples the lanes work out before they are written to each machine's blocks.
constexpr uint32_t laneSpan = 16;

// Whether any lane of a mask is set.
template <size_t width, class Mask>
[[gnu::always_inline]] inline bool anyLane(const Mask& mask) {
    alignas(64) int64_t lanes[width];
    std::memcpy(lanes, &mask, sizeof lanes);
    int64_t any = 0;
    for (size_t l = 0; l < width; ++l) any |= lanes[l];
    return any != 0;
}

// A span of samples from the tile (sample-major, width lanes a sample) into each machine's value
// block from sample `from` on.
template <size_t width>
[[gnu::always_inline]] inline void writeSpan(const ADSRLane* const* group, size_t active, const double* tile,
                                             uint32_t from, uint32_t length) {
    for (size_t l = 0; l < active; ++l) {
        double* const out = group[l]->valueOut + from;
        for (uint32_t j = 0; j < length; ++j) out[j] = tile[j * width + l];
    }
}

// Machines in attack, hold or decay under a held gate, one per lane (lanes past active repeat
// the first one and are not written back): each sample as step takes it, every stage worked out
// and the machine's own picked. Once every lane sustains, the rest of the block holds. State
// and samples pass between the machines and the registers through small arrays, written and
// read one lane at a time, each moved into or out of its register whole.
template <size_t width>
[[gnu::always_inline]] inline void heldLanes(const ADSRLane* const* group, size_t active, uint32_t n) {
    using Real = typename vdsp::Lanes<width>::Samples;
    using Mask = typename vdsp::Lanes<width>::Mask;
    alignas(64) double values[width], targets[width], attacks[width], decays[width], levels[width], holds[width];
    alignas(64) int64_t stages[width], withHolds[width], tracks[width], fromValues[width];
    for (size_t l = 0; l < width; ++l) {
        const ADSRLane& lane = *group[l < active ? l : 0];
        const ADSRMachine& m = *lane.machine;
        values[l] = m.value;
        targets[l] = m.target;
        attacks[l] = m.attackIncrement;
        decays[l] = m.decayIncrement;
        levels[l] = m.sustainLevel;
        holds[l] = m.holdLength;
        stages[l] = m.stage;
        withHolds[l] = m.hasHold ? -1 : 0;
        tracks[l] = lane.trackSustain ? -1 : 0;
        fromValues[l] = m.releaseFromValue ? -1 : 0;
    }
    Real value, target, attack, decay, level, holdLength;
    Mask stage, withHold, track, fromValue;
    std::memcpy(&value, values, sizeof value);
    std::memcpy(&target, targets, sizeof target);
    std::memcpy(&attack, attacks, sizeof attack);
    std::memcpy(&decay, decays, sizeof decay);
    std::memcpy(&level, levels, sizeof level);
    std::memcpy(&holdLength, holds, sizeof holdLength);
    std::memcpy(&stage, stages, sizeof stage);
    std::memcpy(&withHold, withHolds, sizeof withHold);
    std::memcpy(&track, tracks, sizeof track);
    std::memcpy(&fromValue, fromValues, sizeof fromValue);
    const Real one = Real{} + 1.0;
    const Real zero = Real{};
    const Mask none = Mask{};
    const Mask inAttackStage = Mask{} + int64_t{ADSRMachine::attack};
    const Mask inHoldStage = Mask{} + int64_t{ADSRMachine::hold};
    const Mask inDecayStage = Mask{} + int64_t{ADSRMachine::decay};
    const Mask inSustainStage = Mask{} + int64_t{ADSRMachine::sustain};
    const Real topped = withHold ? zero : level;
    const Mask afterAttack = withHold ? inHoldStage : inDecayStage;
    alignas(64) double tile[laneSpan * width];
    uint32_t i = 0;
    bool settled = false;
    while (i < n && !settled) {
        const uint32_t length = std::min(laneSpan, n - i);
        // Mostly every lane rises or falls through its whole span: one sum and one bound a lane
        // and sample. Where one reaches its bound, or holds or sustains, the span goes through
        // every stage's step instead, from where it began.
        const Mask inAttack = stage == inAttackStage;
        const Mask inDecay = stage == inDecayStage;
        if (!anyLane<width>(~(inAttack | inDecay))) {
            const Real increment = inAttack ? attack : decay;
            Real moved = value;
            Mask ends = none;
            for (uint32_t j = 0; j < length; ++j) {
                moved = moved + increment;
                ends |= (inAttack & ~(moved < one)) | (inDecay & ~(moved > target));
                std::memcpy(tile + j * width, &moved, sizeof moved);
            }
            if (!anyLane<width>(ends)) {
                value = moved;
                fromValue = inAttack ? none : fromValue;
                writeSpan<width>(group, active, tile, i, length);
                i += length;
                continue;
            }
        }
        for (uint32_t j = 0; j < length; ++j) {
            const Mask inAttack = stage == inAttackStage;
            const Mask inHold = stage == inHoldStage;
            const Mask inDecay = stage == inDecayStage;
            const Real rising = value + attack;
            const Mask rises = rising < one;
            const Real counted = target + one;
            const Mask holdEnds = counted >= holdLength;
            const Real falling = value + decay;
            const Mask decayEnds = ~(falling > target);
            const Real sustained = track ? level : value;
            value = inAttack ? (rises ? rising : one)
                    : inHold ? one
                    : inDecay ? (decayEnds ? level : falling)
                              : sustained;
            target = inAttack ? (rises ? target : topped) : inHold ? (holdEnds ? level : counted) : target;
            stage = inAttack ? (rises ? inAttackStage : afterAttack)
                    : inHold ? (holdEnds ? inDecayStage : inHoldStage)
                    : inDecay ? (decayEnds ? inSustainStage : inDecayStage)
                              : stage;
            fromValue = inAttack ? none : fromValue;
            std::memcpy(tile + j * width, &value, sizeof value);
        }
        writeSpan<width>(group, active, tile, i, length);
        settled = !anyLane<width>(stage != inSustainStage);
        i += length;
    }
    std::memcpy(values, &value, sizeof value);
    std::memcpy(targets, &target, sizeof target);
    std::memcpy(stages, &stage, sizeof stage);
    std::memcpy(fromValues, &fromValue, sizeof fromValue);
    for (size_t l = 0; l < active; ++l) {
        const ADSRLane& lane = *group[l];
        lane.machine->target = targets[l];
        std::fill(lane.activityOut, lane.activityOut + i, 1.0);
        settle(lane, values[l], stages[l], fromValues[l] != 0, i, n, 1.0);
    }
}

// Machines in release or idle under a closed gate, one per lane as above. Once every lane is
// idle, the rest of the block is silence.
template <size_t width>
[[gnu::always_inline]] inline void releasedLanes(const ADSRLane* const* group, size_t active, uint32_t n) {
    using Real = typename vdsp::Lanes<width>::Samples;
    using Mask = typename vdsp::Lanes<width>::Mask;
    alignas(64) double values[width], steps[width];
    alignas(64) int64_t stages[width], fromValues[width];
    for (size_t l = 0; l < width; ++l) {
        const ADSRMachine& m = *group[l < active ? l : 0]->machine;
        values[l] = m.value;
        steps[l] = m.releaseIncrement;
        stages[l] = m.stage;
        fromValues[l] = m.releaseFromValue ? -1 : 0;
    }
    Real value, step;
    Mask stage, fromValue;
    std::memcpy(&value, values, sizeof value);
    std::memcpy(&step, steps, sizeof step);
    std::memcpy(&stage, stages, sizeof stage);
    std::memcpy(&fromValue, fromValues, sizeof fromValue);
    const Real zero = Real{};
    const Real one = Real{} + 1.0;
    const Mask none = Mask{};
    const Mask inReleaseStage = Mask{} + int64_t{ADSRMachine::release};
    const Mask inIdleStage = Mask{} + int64_t{ADSRMachine::idle};
    alignas(64) double tile[laneSpan * width];
    alignas(64) double activities[laneSpan * width];
    uint32_t i = 0;
    bool settled = false;
    while (i < n && !settled) {
        const uint32_t length = std::min(laneSpan, n - i);
        // Mostly every lane falls through its whole span still above zero.
        if (!anyLane<width>(stage != inReleaseStage)) {
            Real moved = value;
            Mask ends = none;
            for (uint32_t j = 0; j < length; ++j) {
                moved = moved + step;
                ends |= ~(moved > zero);
                std::memcpy(tile + j * width, &moved, sizeof moved);
            }
            if (!anyLane<width>(ends)) {
                value = moved;
                writeSpan<width>(group, active, tile, i, length);
                for (size_t l = 0; l < active; ++l) std::fill(group[l]->activityOut + i, group[l]->activityOut + i + length, 1.0);
                i += length;
                continue;
            }
        }
        for (uint32_t j = 0; j < length; ++j) {
            const Mask releasing = stage == inReleaseStage;
            const Real next = value + step;
            const Mask ends = ~(next > zero);
            value = releasing ? (ends ? zero : next) : zero;
            fromValue = (releasing & ends) ? none : fromValue;
            stage = releasing ? (ends ? inIdleStage : inReleaseStage) : inIdleStage;
            const Real activity = releasing ? one : zero;
            std::memcpy(tile + j * width, &value, sizeof value);
            std::memcpy(activities + j * width, &activity, sizeof activity);
        }
        writeSpan<width>(group, active, tile, i, length);
        for (size_t l = 0; l < active; ++l) {
            double* const activity = group[l]->activityOut + i;
            for (uint32_t j = 0; j < length; ++j) activity[j] = activities[j * width + l];
        }
        settled = !anyLane<width>(stage != inIdleStage);
        i += length;
    }
    std::memcpy(values, &value, sizeof value);
    std::memcpy(stages, &stage, sizeof stage);
    std::memcpy(fromValues, &fromValue, sizeof fromValue);
    for (size_t l = 0; l < active; ++l) settle(*group[l], values[l], stages[l], fromValues[l] != 0, i, n, 0.0);
}

template <size_t width>
[[gnu::always_inline]] inline void runGroups(const ADSRLane* const* held, size_t heldCount,
                                             const ADSRLane* const* released, size_t releasedCount, uint32_t n) {
    for (size_t k = 0; k < heldCount; k += width) heldLanes<width>(held + k, std::min(width, heldCount - k), n);
    for (size_t k = 0; k < releasedCount; k += width)
        releasedLanes<width>(released + k, std::min(width, releasedCount - k), n);
}

void lanesBaseline(const ADSRLane* const* held, size_t heldCount, const ADSRLane* const* released,
                   size_t releasedCount, uint32_t n) {
    runGroups<2>(held, heldCount, released, releasedCount, n);
}

// A ThreadSanitizer binary keeps the baseline, as the block kernels do.
#if !defined(__SANITIZE_THREAD__)
[[gnu::target("avx2")]] void lanesAVX2(const ADSRLane* const* held, size_t heldCount, const ADSRLane* const* released,
                                       size_t releasedCount, uint32_t n) {
    runGroups<4>(held, heldCount, released, releasedCount, n);
}

[[gnu::target("avx512f")]] void lanesAVX512(const ADSRLane* const* held, size_t heldCount,
                                            const ADSRLane* const* released, size_t releasedCount, uint32_t n) {
    runGroups<8>(held, heldCount, released, releasedCount, n);
}
#endif

}  // namespace

void ADSRMachine::runLanes(const ADSRLane* lanes, size_t count, uint32_t n) {
    // 256-bit lanes where the processor has more: on a Xeon with AVX-512 the 512-bit ones ran the
    // envelopes slower (bench_envelope_modules, BM_ADSRLanes), the clock dropping with them.
    const vdsp::LaneSet set = vdsp::laneSetUpTo(vdsp::LaneSet::avx2);
    constexpr size_t chunk = 64;
    for (size_t start = 0; start < count; start += chunk) {
        const size_t end = std::min(count, start + chunk);
        const ADSRLane* held[chunk];
        const ADSRLane* released[chunk];
        size_t heldCount = 0;
        size_t releasedCount = 0;
        for (size_t k = start; k < end; ++k) {
            const ADSRLane& lane = lanes[k];
            switch (formOf(lane, n)) {
                case LaneForm::sustained: holdWhole(lane, n, 1.0); break;
                case LaneForm::silent: holdWhole(lane, n, 0.0); break;
                case LaneForm::held: held[heldCount++] = &lane; break;
                case LaneForm::released: released[releasedCount++] = &lane; break;
                default:
                    lane.machine->run(lane.gate, lane.retrigger, lane.valueOut, lane.activityOut, n,
                                      lane.trackSustain);
                    break;
            }
        }
        switch (set) {
#if !defined(__SANITIZE_THREAD__)
            case vdsp::LaneSet::avx512: lanesAVX512(held, heldCount, released, releasedCount, n); break;
            case vdsp::LaneSet::avx2: lanesAVX2(held, heldCount, released, releasedCount, n); break;
#endif
            default: lanesBaseline(held, heldCount, released, releasedCount, n); break;
        }
    }
}

}  // namespace quorel::audio
