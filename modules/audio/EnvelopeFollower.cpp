/*
 * Tracks the level of a signal by smoothing its magnitude with a one-pole filter that has one
 * coefficient for rising and one for falling input. Parameter changes and rate changes turn the
 * two times into coefficients held in atomics. The block path and the one-sample path load the
 * pair once and pass it to the same step, so both continue from the single state envelope.
 */
#include "modules/audio/EnvelopeFollower.h"

#include <cmath>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/audio/shared/OnePole.h"

namespace quorel {

namespace {

constexpr double activityThreshold = 0.0001;

double coefficientFor(Parameter* time, double samplesPerMs) {
    return audio::onePercentCoefficient(samplesPerMs * rangedDoubleOf(time, 500.0));
}

}  // namespace

EnvelopeFollower::EnvelopeFollower() {
    typeId = "com.quorel.EnvelopeFollower";
    typeName = "Envelope Follower";
    NamedObject::setName(typeName);
    numSampleIn = 1;
    numSampleOut = 2;
    flags |= flagValueSignal;
    parameters.emplace(idAttack, audio::makeSlider(this, idAttack, "Attack", 500.0, 1.0, 60000.0, "ms"));
    parameters.emplace(idRelease, audio::makeSlider(this, idRelease, "Release", 500.0, 1.0, 60000.0, "ms"));
}

void EnvelopeFollower::nameChannels() {
    if (outputPorts.size() < 2) return;
    outputPorts[0].name = translate("Envelope Output");
    outputPorts[1].name = translate("Activity gate");
}

// Without dspInfo there is no rate to convert with, so the previous coefficient stays. The initial
// 0.0 makes step copy the magnitude unsmoothed.
void EnvelopeFollower::takeAttack() {
    if (dspInfo != nullptr) attackCoefficient.store(coefficientFor(getParameter(idAttack), dspInfo->samplesPerMs), std::memory_order_relaxed);
}

void EnvelopeFollower::takeRelease() {
    if (dspInfo != nullptr) releaseCoefficient.store(coefficientFor(getParameter(idRelease), dspInfo->samplesPerMs), std::memory_order_relaxed);
}

void EnvelopeFollower::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idAttack || id == -1) takeAttack();
    if (id == idRelease || id == -1) takeRelease();
}

// The coefficients depend on the samples per millisecond, so both are computed again and the
// envelope starts over from zero.
void EnvelopeFollower::dspInfoChanged() {
    envelope = 0.0;
    takeAttack();
    takeRelease();
}

void EnvelopeFollower::stop() {
    Dorvel::stop();
    envelope = 0.0;
}

EnvelopeFollower::Coefficients EnvelopeFollower::coefficients() const {
    return {attackCoefficient.load(std::memory_order_relaxed), releaseCoefficient.load(std::memory_order_relaxed)};
}

double EnvelopeFollower::step(double x, double& activity, const Coefficients& coefficient) {
    const double a = std::fabs(x);
    const double k = envelope < a ? coefficient.attack : coefficient.release;
    envelope = a + k * (envelope - a);
    activity = envelope > activityThreshold ? 1.0 : 0.0;
    return envelope;
}

void EnvelopeFollower::process() {
    if (sampleInputs.empty() || m_sampleOut.size() < 2) return;
    const double* in = sampleInput(0);
    double* out = sampleOutput(0);
    double* activity = sampleOutput(1);
    const Coefficients k = coefficients();
    for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = step(in[i], activity[i], k);
    audio::settle(envelope);
}

void EnvelopeFollower::processDiscrete() {
    if (sampleInputValues.empty() || sampleOutputValues.size() < 2) return;
    sampleOutputValues[0] = step(sampleInputValues[0], sampleOutputValues[1], coefficients());
    audio::settle(envelope);
}

}  // namespace quorel
