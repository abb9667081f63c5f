#include "modules/audio/Gain.h"

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/audio/shared/RoutingRamps.h"
#include "modules/shared/ControlKinds.h"
#include "platform/vdsp/BlockKernels.h"

namespace quorel {

namespace {

constexpr double plusTenDecibels = 3.1622776601683795;
constexpr double plusFifteenDecibels = 5.623413251903491;
constexpr double plusHundredDecibels = 100000.0;

}  // namespace

Gain::Gain(bool unlimited) {
    typeId = unlimited ? "com.quorel.GainUnlimited" : "com.quorel.Gain";
    typeName = unlimited ? "Gain (unlimited)" : "Gain";
    NamedObject::setName(unlimited ? "Gain Unltd" : "Gain");
    numSampleIn = 2;
    numSampleOut = 2;
    flags |= flagValueSignal;
    outputsRewritten = true;
    // The factor (audio thread only), the flag whichever thread changed the parameter sets and
    // the ramp flag (audio thread only) are the base's scale fields.
    scalesWhenSteady = true;
    // Scaling is bound by memory, not by a chain of operations: lanes gain nothing over the
    // modules one after another, but voices holding a Gain may still run side by side.
    laneKernel = &Dorvel::processEach;

    auto* amplitude = new Parameter(this, idAmplitude, translate("Amplitude"), controlSlider, true, 1.0, 0.0,
                                    unlimited ? plusHundredDecibels : plusTenDecibels, 0.01, "dB", 3,
                                    unlimited ? Parameter::curveDecibel : Parameter::curveCubicGain, "");
    if (unlimited) {
        // The slider and presets stop at +15 dB; automation and typed values reach the hard range.
        amplitude->setUserMax(plusFifteenDecibels);
        amplitude->setPresetRange(0.0, plusFifteenDecibels);
    }
    parameters.emplace(idAmplitude, amplitude);
}

Gain::~Gain() = default;

void Gain::initialize() {
    rampLength = routing::gainRampLength(dspInfo->sampleRate);
    rampLeft = 0;
}

// A ramp under way ends at the next block; one still pending starts with the new length.
void Gain::dspInfoChanged() {
    rampLength = routing::gainRampLength(dspInfo->sampleRate);
    rampLeft = 0;
}

void Gain::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != idAmplitude && id != -1) return;
    Parameter* amplitude = getParameter(idAmplitude);
    if (amplitude == nullptr) return;
    double value = 0.0;
    amplitude->getValue(value);
    requestedGain.store(value, std::memory_order_relaxed);
    requestNewFactor();
}

void Gain::takeRequestNow() {
    if (!takeNewFactorRequest()) return;
    targetGain = requestedGain.load(std::memory_order_relaxed);
    scaleRamping = true;
    rampPending = true;
}

void Gain::startPendingRamp() {
    if (!rampPending) return;
    rampLeft = rampLength;
    gainStep = (targetGain - scaleFactor) / rampLength;
    rampPending = false;
}

void Gain::endRamp() {
    scaleRamping = false;
    gainStep = 0.0;
    scaleFactor = targetGain;
}

// Ramps through the block or to the ramp's end; answers the samples done.
uint32_t Gain::rampSamples() {
    startPendingRamp();
    const uint32_t h = portBlockSize;
    const bool ends = rampLeft <= h;
    const uint32_t m = ends ? rampLeft : h;
    rampLeft -= m;
    const double* in[2] = {sampleInput(0), sampleInput(1)};
    double* out[2] = {sampleOutput(0), sampleOutput(1)};
    double g = scaleFactor;
    for (uint32_t s = 0; s < m; ++s) {
        out[0][s] = g * in[0][s];
        out[1][s] = g * in[1][s];
        g += gainStep;
    }
    scaleFactor = g;
    if (ends) endRamp();
    return m;
}

void Gain::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.size() < 2) return;
    takeRequest();
    uint32_t s = 0;
    if (scaleRamping) {
        s = rampSamples();
        if (scaleRamping) return;
    }
    // The steady gain, nearly every block.
    const uint32_t n = portBlockSize - s;
    for (uint32_t c = 0; c < 2; ++c)
        if (!sampleOutputUnread(c)) vdsp::scaleSamples(sampleInput(c) + s, sampleOutput(c) + s, scaleFactor, n);
}

void Gain::processDiscrete() {
    if (sampleInputValues.size() < 2 || sampleOutputValues.size() < 2) return;
    takeRequest();
    if (scaleRamping) {
        startPendingRamp();
        if (rampLeft == 0) endRamp();
    }
    sampleOutputValues[0] = scaleFactor * sampleInputValues[0];
    sampleOutputValues[1] = scaleFactor * sampleInputValues[1];
    if (!scaleRamping) return;
    scaleFactor += gainStep;
    if (--rampLeft == 0) endRamp();
}

}  // namespace quorel
