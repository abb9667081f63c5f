/*
 * Runs each sample twice through four tanh stages and outputs the mean of both results. process
 * and processDiscrete both go through step, so block and single-sample runs continue the same
 * state. The order inside step matters: the second pass takes the first pass's results as its
 * states and overwrites s1 to s4, which the next sample starts from.
 */
#include "modules/audio/LadderFilter.h"

#include <cmath>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "modules/shared/Angles.h"
#include "modules/shared/Ports.h"

namespace quorel {

namespace {

const char* const cutoffInputName = "Cutoff Frequency Input (Hz)";
const char* const resonanceInputName = "Resonance [0, 1.0]";

constexpr double highestResonance = 0.994;
constexpr double scale = 2.5e-5;  // of every tanh: the stages saturate far above unit level

// tune is 40000 * (1 - e) and 40000 * scale is 1, so a small signal moves the state by (1 - e) of
// its distance to the input; tanh compresses larger ones.
double stage(double in, double state, double tune) { return (std::tanh(scale * in) - std::tanh(scale * state)) * tune + state; }

}  // namespace

LadderFilter::LadderFilter() {
    typeId = "com.quorel.LadderFilter";
    typeName = "Ladder Filter";
    NamedObject::setName("Ladder Filter");
    numSampleIn = 3;
    numSampleOut = 1;
    uiKind = uiNone;
    flags &= ~flagPresets;
    flags |= flagValueSignal;
}

LadderFilter::~LadderFilter() = default;

void LadderFilter::nameChannels() {
    if (inputPorts.size() < 3) return;
    inputPorts[1].name = frequencyPortName(cutoffInputName, dspInfo);
    inputPorts[2].name = translate(resonanceInputName);
}

double LadderFilter::step(double x, double cutoff, double resonance) {
    // Negated so that NaN becomes 0 as well; with resonance < 0.0 it would pass both limits and
    // reach the state.
    if (!(resonance >= 0.0)) resonance = 0.0;
    if (resonance > highestResonance) resonance = highestResonance;
    const double top = static_cast<double>(dspInfo->nyquistFloat);
    if (!(cutoff >= 0.0)) cutoff = 0.0;
    if (cutoff > top) cutoff = top;
    const double c = cutoff * dspInfo->samplePeriod;
    const double c2 = c * c;
    const double e = std::exp(-math::pi * c * (1.873 * c2 * c + 0.4955 * c2 - 0.649 * c + 0.9988));
    const double tune = 40000.0 * (1.0 - e);
    const double acr = 0.9968 + 1.8409 * c - 3.9364 * c2;
    const double R = 4.0 * resonance * acr;

    const double a1 = stage(x - R * y, s1, tune);
    const double a2 = stage(a1, s2, tune);
    const double a3 = stage(a2, s3, tune);
    const double a4 = stage(a3, s4, tune);

    // The feedback is the mean of this sample's a4 and z, the s4 of the sample before, so z may
    // only be replaced after this line.
    s1 = stage(x - R * (a4 + z) / 2.0, a1, tune);
    s2 = stage(s1, a2, tune);
    s3 = stage(s2, a3, tune);
    s4 = stage(s3, a4, tune);

    y = (a4 + s4) / 2.0;
    z = s4;
    return y;
}

void LadderFilter::process() {
    if (sampleInputs.size() < 3 || m_sampleOut.empty() || dspInfo == nullptr) return;
    const double* in = sampleInput(0);
    const double* cutoff = sampleInput(1);
    const double* resonance = sampleInput(2);
    double* out = sampleOutput(0);
    for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = step(in[i], cutoff[i], resonance[i]);
}

void LadderFilter::processDiscrete() {
    if (sampleInputValues.size() < 3 || sampleOutputValues.empty() || dspInfo == nullptr) return;
    sampleOutputValues[0] = step(sampleInputValues[0], sampleInputValues[1], sampleInputValues[2]);
}

}  // namespace quorel
