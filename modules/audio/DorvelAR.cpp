/*
 * Produces an attack-release envelope sample by sample with a state machine of idle, attack,
 * sustain and release. process() and processDiscrete() first take over pending settings through
 * adoptSettings(), then call step(), which picks the source of gate and level, runs one stage and
 * fills the four outputs. attackStep() and releaseStep() move a phase along the chosen curve and
 * scale its height by the level. parameterChanged() touches none of that state: it posts the
 * settings in one atomic word, with marks of what changed.
 */
#include "modules/audio/DorvelAR.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/audio/shared/ModuleParameters.h"

namespace quorel {

namespace {

constexpr double e = 2.718281828459045;
constexpr double eMinusOne = 1.718281828459045;
constexpr double inverseEMinusOne = 0.5819767068693265;
constexpr double endThreshold = 0.0001;

// Maps a phase to a height from 0 to 1. The linear and exponential curves run over phases 0 to 1,
// the logarithmic one over 1 to e, because log(1) is 0 and log(e) is 1. attackStart(),
// releaseStart() and perSample() must keep to the same ranges.
double curveValue(int32_t curve, double x) {
    switch (curve) {
        case DorvelAR::curveLogarithmic:
            return std::log(x);
        case DorvelAR::curveExponential:
            return inverseEMinusOne * (std::exp(x) - 1.0);
        default:
            return x;
    }
}

double attackStart(int32_t curve) { return curve == DorvelAR::curveLogarithmic ? 1.0 : 0.0; }

// A release walks its curve backwards, so it starts at the phase whose height is 1. An unknown
// curve code starts at 0; with a positive level the first release step then falls below
// endThreshold and ends the release.
double releaseStart(int32_t curve) {
    switch (curve) {
        case DorvelAR::curveLinear:
        case DorvelAR::curveExponential:
            return 1.0;
        case DorvelAR::curveLogarithmic:
            return e;
        default:
            return 0.0;
    }
}

// A time below one sample (or no number) counts as one sample.
double perSample(double time, int32_t curve) {
    const double samples = time >= 1.0 ? time : 1.0;
    // The logarithmic phase has e - 1 to cover instead of 1: over 100 samples it moves about
    // 0.01718 per sample, the other curves 0.01.
    return (curve == DorvelAR::curveLogarithmic ? eMinusOne : 1.0) / samples;
}

const char* const curveTexts[] = {"Linear", "Logarithmic", "Exponential"};

}  // namespace

DorvelAR::DorvelAR() {
    typeId = "com.quorel.DorvelAR";
    typeName = "Attack Release";
    NamedObject::setName(typeName);
    numSampleIn = 4;
    numSampleOut = 4;
    flags |= flagValueSignal;
    parameters.emplace(idAttackCurve, makeChoice(this, idAttackCurve, "Attack Curve Type", curveTexts));
    parameters.emplace(idReleaseCurve, makeChoice(this, idReleaseCurve, "Release Curve Type", curveTexts));
    parameters.emplace(idCycleMode, makeCheckBox(this, idCycleMode, "Cycle Mode", false));
}

void DorvelAR::nameChannels() {
    const char* const inputs[] = {"Attack time in samples", "Release time in samples", "Gate", "Trigger Input"};
    const char* const outputs[] = {"Envelope Output", "Activity Gate", "End Of Attack Trigger",
                                   "End Of Release Trigger"};
    for (size_t i = 0; i < inputPorts.size() && i < 4; ++i) inputPorts[i].name = translate(inputs[i]);
    for (size_t i = 0; i < outputPorts.size() && i < 4; ++i) outputPorts[i].name = translate(outputs[i]);
}

// Any thread: the settings reach the audio thread at its next block or sample, with the marks
// of what changed, so a curve never meets a phase meant for another and the audio thread's own
// stage and phase are only ever written by it.
void DorvelAR::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1) {
        // Id -1 stands for all parameters at once, so each is read afresh and the whole word is
        // replaced.
        post(~0u, field(intOf(getParameter(idAttackCurve)), attackShift) |
                      field(intOf(getParameter(idReleaseCurve)), releaseShift) |
                      (boolOf(getParameter(idCycleMode)) ? cycleBit : 0u) | takeAllMark);
    } else if (id == idAttackCurve) {
        post(fieldMask << attackShift, field(intOf(parameter), attackShift) | attackMark);
    } else if (id == idReleaseCurve) {
        post(fieldMask << releaseShift, field(intOf(parameter), releaseShift) | releaseMark);
    } else if (id == idCycleMode) {
        post(cycleBit, (boolOf(parameter) ? cycleBit : 0u) | cycleMark);
    }
}

// The mask keeps an odd value out of the neighbouring fields: -1 becomes 255, which curveValue()
// treats as linear.
uint32_t DorvelAR::field(int32_t value, uint32_t shift) {
    return (static_cast<uint32_t>(value) & fieldMask) << shift;
}

void DorvelAR::post(uint32_t replaced, uint32_t bits) {
    // Marks the audio thread has not yet taken must survive a later post, even one that passes
    // ~0u, or an earlier change would go unnoticed.
    replaced &= ~changeMarks;
    uint32_t old = settings.load(std::memory_order_relaxed);
    // A failed exchange reloads old, so the word is rebuilt from what another thread has just
    // written. The release order pairs with the acquire in adoptSettings().
    while (!settings.compare_exchange_weak(old, (old & ~replaced) | bits, std::memory_order_release,
                                           std::memory_order_relaxed)) {
    }
}

void DorvelAR::adoptSettings() {
    // This cheap load spares an atomic write per call when nothing has changed.
    if ((settings.load(std::memory_order_relaxed) & changeMarks) == 0) return;
    // Reading the word and clearing its marks is one operation, so a post that lands just after it
    // sets its mark again and is taken at the next call.
    const uint32_t word = settings.fetch_and(~changeMarks, std::memory_order_acquire);
    attackCurve = static_cast<int32_t>((word >> attackShift) & fieldMask);
    releaseCurve = static_cast<int32_t>((word >> releaseShift) & fieldMask);
    const bool cycle = (word & cycleBit) != 0;
    if ((word & takeAllMark) != 0) {
        cycleMode = cycle;
        cycleFlag = cycleMode;
    }
    // A phase only makes sense on its own curve: a linear 0.5 would give log(0.5), a negative
    // height, on the logarithmic one. The running segment therefore starts over.
    if ((word & attackMark) != 0 && stage == attack) phase = attackStart(attackCurve);
    if ((word & releaseMark) != 0 && stage == release) phase = releaseStart(releaseCurve);
    // A change of cycle mode drops whatever was playing. With the mode now on, cycleFlag is set
    // and the next step() begins an attack.
    if ((word & cycleMark) != 0) {
        cycleMode = cycle;
        cycleFlag = cycleMode;
        stage = idle;
        phase = 0.0;
    }
}

void DorvelAR::attackStep(double levelInput) {
    level = levelInput;
    phase += attackIncrement;
    output = level * curveValue(attackCurve, phase);
}

void DorvelAR::releaseStep(Outputs& out) {
    phase -= releaseDecrement;
    output = level * curveValue(releaseCurve, phase);
    // Written as a negation so that a NaN also ends the release. At level 0 the first step already
    // ends it.
    if (!(output > endThreshold)) {
        stage = idle;
        out.endOfRelease = 1.0;
        if (cycleMode) cycleFlag = true;
    }
}

// Takes the first release step within the current sample, so with a release time of 1 both end
// triggers can be 1 in the same sample.
void DorvelAR::startRelease(Outputs& out) {
    stage = release;
    phase = releaseStart(releaseCurve);
    releaseStep(out);
}

DorvelAR::Outputs DorvelAR::step(double attackTime, double releaseTime, double gate, double trigger) {
    bool gateOn;
    double levelInput;
    // Cycle mode ignores the gate input. cycleFlag stands in for it: lowered when the attack
    // completes, raised again by releaseStep() at the end of the release.
    if (cycleMode) {
        gateOn = cycleFlag;
        levelInput = cycleFlag ? 1.0 : 0.0;
    } else {
        // The latch stretches a one-sample trigger into a gate at level 1 that lasts until the
        // attack is complete.
        gateOn = gate > 0.0 || triggerLatch;
        levelInput = triggerLatch ? 1.0 : gate;
    }
    attackIncrement = perSample(attackTime, attackCurve);
    releaseDecrement = perSample(releaseTime, releaseCurve);
    const bool triggered = trigger == 1.0;

    Outputs out{0.0, 0.0, 0.0, 0.0};
    switch (stage) {
        case idle:
            if (triggered || gateOn) {
                stage = attack;
                phase = attackStart(attackCurve);
                if (triggered) triggerLatch = true;
                attackStep(levelInput);
            } else {
                output = 0.0;
                phase = 0.0;
            }
            break;
        case attack:
            if (!gateOn) {
                out.endOfAttack = 1.0;
                startRelease(out);
            } else if (levelInput - previousOutput > endThreshold) {
                // With a linear curve, a gate of 1 and a time of 4, the outputs are 0.25, 0.5,
                // 0.75 and 1; the fifth sample finds no distance left and ends the attack.
                attackStep(levelInput);
            } else {
                out.endOfAttack = 1.0;
                if (cycleMode) {
                    cycleFlag = false;
                    startRelease(out);
                } else if (triggerLatch) {
                    triggerLatch = false;
                    startRelease(out);
                } else {
                    stage = sustain;
                    level = levelInput;
                    output = levelInput;
                }
            }
            break;
        case sustain:
            if (gateOn) {
                level = levelInput;
                output = levelInput;
            } else {
                startRelease(out);
            }
            break;
        default:  // release
            if (gateOn || triggered) {
                stage = attack;
                if (triggered) {
                    triggerLatch = true;
                    levelInput = 1.0;
                }
                // Continue the new attack from where the release is, without a jump.
                if (!(level > 0.0)) {
                    // Without a positive level there is nothing to divide by, so the attack starts
                    // from the beginning.
                    phase = attackStart(attackCurve);
                } else if (attackCurve == curveLogarithmic) {
                    phase = std::exp(previousOutput / level);
                } else if (attackCurve == curveExponential) {
                    // Each branch inverts curveValue(). For an output of 0.5 at level 1 this gives
                    // log(1.859), about 0.62, whose exponential height is 0.5 again.
                    phase = std::log(1.0 + eMinusOne * previousOutput / level);
                } else {
                    phase = previousOutput / level;
                }
                attackStep(levelInput);
            } else {
                releaseStep(out);
            }
            break;
    }
    previousOutput = output;
    out.value = output;
    out.activity = output > endThreshold ? 1.0 : 0.0;
    return out;
}

void DorvelAR::process() {
    adoptSettings();
    if (sampleInputs.size() < 4 || m_sampleOut.size() < 4) return;
    const double* attackTime = sampleInput(0);
    const double* releaseTime = sampleInput(1);
    const double* gate = sampleInput(2);
    const double* trigger = sampleInput(3);
    double* outs[4] = {sampleOutput(0), sampleOutput(1), sampleOutput(2), sampleOutput(3)};
    for (uint32_t i = 0; i < portBlockSize; ++i) {
        const Outputs o = step(attackTime[i], releaseTime[i], gate[i], trigger[i]);
        outs[0][i] = o.value;
        outs[1][i] = o.activity;
        outs[2][i] = o.endOfAttack;
        outs[3][i] = o.endOfRelease;
    }
}

// Here settings can take effect between two samples, while process() keeps one set for the whole
// block.
void DorvelAR::processDiscrete() {
    adoptSettings();
    if (sampleInputValues.size() < 4 || sampleOutputValues.size() < 4) return;
    const double* in = sampleInputValues.data();
    const Outputs o = step(in[0], in[1], in[2], in[3]);
    sampleOutputValues[0] = o.value;
    sampleOutputValues[1] = o.activity;
    sampleOutputValues[2] = o.endOfAttack;
    sampleOutputValues[3] = o.endOfRelease;
}

}  // namespace quorel
