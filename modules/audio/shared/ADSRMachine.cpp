#include "modules/audio/shared/ADSRMachine.h"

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
