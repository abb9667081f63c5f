/*
 * Turns the fader position and curve into a pair of target gains and moves the gains in use there
 * in equal steps. parameterChanged works out the pair; runBlock and runSample then call
 * takeChange, startRamp and endRamp in that order. Apart from the reset in initialize, only these
 * calls from the audio side move the gains.
 */
#include "modules/audio/FaderModule.h"

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "modules/audio/shared/CrossfadeCurves.h"
#include "modules/audio/shared/ModuleParameters.h"
#include "modules/audio/shared/RoutingRamps.h"
#include "modules/shared/Angles.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

FaderModule::FaderModule() {
    flags |= flagValueSignal;
    parameters.emplace(idFader, new Parameter(this, idFader, translate("Fader"), controlSlider, true,
                                              math::quarterPi, 0.0, math::halfPi, 0.01, "", 3,
                                              Parameter::curveLinear, ""));
    parameters.emplace(idCurve, crossfade::makeCurveParameter(this, idCurve));
}

FaderModule::~FaderModule() = default;

// A new or loaded module fades in from silence over one ramp.
void FaderModule::initialize() {
    currentLeft = currentRight = targetLeft = targetRight = 0.0;
    rampLength = routing::gainRampLength(dspInfo->sampleRate);
    samplesLeft = 0;
}

// A ramp under way ends at the next block, where the gains take their targets.
void FaderModule::dspInfoChanged() {
    rampLength = routing::gainRampLength(dspInfo->sampleRate);
    samplesLeft = 0;
}

void FaderModule::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // Both gains depend on position and curve together, so either id, or -1, recomputes the pair.
    if (id != -1 && id != idFader && id != idCurve) return;
    const int32_t curve = intOf(getParameter(idCurve));
    const double angle = doubleOf(getParameter(idFader), 0.0);
    double left = 0.0;
    double right = 0.0;
    crossfade::gains(curve, crossfade::fromAngle(angle), left, right);
    sharedTargetLeft.store(left, std::memory_order_relaxed);
    sharedTargetRight.store(right, std::memory_order_relaxed);
    // This release comes last and pairs with the acquire in takeChange: a thread that sees the new
    // count also sees targets at least this new.
    changeCount.fetch_add(1, std::memory_order_release);
}

void FaderModule::takeChange() {
    const uint32_t count = changeCount.load(std::memory_order_acquire);
    // Several changes between two blocks end in one ramp to the latest pair; an unchanged count
    // leaves a ramp under way alone.
    if (count == seenChanges) return;
    seenChanges = count;
    targetLeft = sharedTargetLeft.load(std::memory_order_relaxed);
    targetRight = sharedTargetRight.load(std::memory_order_relaxed);
    rampPending = true;
    restart = true;
}

void FaderModule::startRamp() {
    samplesLeft = rampLength;
    // The steps start from the gain in use, so a change in mid-ramp bends the glide without a
    // jump: 0.2 to 1.0 over 400 samples gives 0.002 a sample.
    stepLeft = (targetLeft - currentLeft) / rampLength;
    stepRight = (targetRight - currentRight) / rampLength;
    restart = false;
}

void FaderModule::endRamp() {
    rampPending = false;
    stepLeft = stepRight = 0.0;
    // Repeated adding leaves a rounding error, so the gains are set to the exact targets.
    currentLeft = targetLeft;
    currentRight = targetRight;
}

void FaderModule::formatValue(Parameter* parameter, std::string& text) {
    if (parameter == nullptr || parameter->getId() != idFader) {
        Dorvel::formatValue(parameter, text);
        return;
    }
    double v = 0.0;
    parameter->getValue(v);
    // Only the exact positions get words; pi/8, for example, reads (0.25 - 0.5) * 2 = -0.5.
    if (v == 0.0)
        text = translate("Left Signal");
    else if (v == math::quarterPi)
        text = translate("Both Signals");
    else if (v == math::halfPi)
        text = translate("Right Signal");
    else
        doubleToString(text, false, (v / math::halfPi - 0.5) * 2.0);
}

}  // namespace quorel
