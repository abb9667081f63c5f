/*
 * Filters one signal sample by sample, in two forms. The parameter form gets cutoff and resonance
 * through parameterChanged, which publishes them in atomics, and adoptParameters derives the
 * coefficients from them at the next block. The basic form has no parameters and derives the
 * coefficients anew for each sample from inputs 1 and 2. Both pass the signal through step;
 * initialize and stop clear the stage values.
 */
#include "modules/audio/MoogVCF.h"

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/shared/Ports.h"

namespace quorel {

namespace {

const char* const cutoffInputName = "Cutoff Frequency Input (Hz)";
const char* const resonanceInputName = "Resonance [0, 1.0]";
const char* const cutoffName = "Cutoff Frequency";
const char* const resonanceName = "Resonance";

constexpr double lowestF = 0.05;
constexpr double nyquistF = 1.16;  // the normalised cutoff at the Nyquist frequency

}  // namespace

MoogVCF::MoogVCF(bool basicForm) : basic(basicForm) {
    typeId = "com.quorel.MoogVCF";
    typeName = "Moog VCF";
    NamedObject::setName("Moog VCF");
    flags |= flagValueSignal;
    if (!basic) {
        numSampleIn = 1;
        numSampleOut = 1;
        parameters.emplace(idCutoff, new Parameter(this, idCutoff, translate(cutoffName), 1, true, 0.58, 0.0, 1.16,
                                                   0.01, "", 3, Parameter::curveLinear, ""));
        parameters.emplace(idResonance, new Parameter(this, idResonance, translate(resonanceName), 1, true, 2.0, 0.0,
                                                      4.0, 0.01, "", 3, Parameter::curveLinear, ""));
    } else {
        typeId = "com.quorel.BasicMoogVCF";
        numSampleIn = 3;
        numSampleOut = 1;
        uiKind = uiNone;
        flags &= ~flagPresets;
    }
}

MoogVCF::~MoogVCF() = default;

void MoogVCF::nameChannels() {
    if (!basic || inputPorts.size() < 3) return;
    inputPorts[1].name = frequencyPortName(cutoffInputName, dspInfo);
    inputPorts[2].name = translate(resonanceInputName);
}

void MoogVCF::clearStages() { in1 = in2 = in3 = in4 = out1 = out2 = out3 = out4 = 0.0; }

void MoogVCF::initialize() {
    clearStages();
    coefficients = Coefficients{};
}

void MoogVCF::stop() {
    Dorvel::stop();
    clearStages();
}

// The negated comparison raises NaN to the floor as well. For f 0.58 and q 2 the square is 0.3364,
// giving a scaled resonance of 1.899 and a last factor of 0.0396.
MoogVCF::Coefficients MoogVCF::derive(double f, double q) {
    if (!(f >= lowestF)) f = lowestF;
    const double f2 = f * f;
    return Coefficients{f, q, (1.0 - 0.15 * f2) * q, 0.35013 * (f2 * f2)};
}

void MoogVCF::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // Id -1 refreshes both values, as does either single id.
    if (basic || (id != -1 && id != idCutoff && id != idResonance)) return;
    double value = 0.0;
    if (Parameter* p = getParameter(idCutoff); p != nullptr && p->getValue(value))
        cutoffValue.store(value, std::memory_order_relaxed);
    if (Parameter* p = getParameter(idResonance); p != nullptr && p->getValue(value))
        resonanceValue.store(value, std::memory_order_relaxed);
    // The version goes up after both values are stored. This release pairs with the acquire in
    // adoptParameters, so a reader who sees the new version also sees values at least that recent.
    parameterVersion.fetch_add(1, std::memory_order_release);
}

void MoogVCF::adoptParameters() {
    const uint32_t version = parameterVersion.load(std::memory_order_acquire);
    if (version == versionSeen) return;
    versionSeen = version;
    coefficients = derive(cutoffValue.load(std::memory_order_relaxed), resonanceValue.load(std::memory_order_relaxed));
}

// Negated comparisons send NaN to 0 along with negatives. Cutoff is scaled so that Nyquist gives
// 1.16, and resonance 0 to 1 becomes 0 to 4: half of Nyquist with 0.5 gives 0.58 and 2, the
// defaults of the parameter form. dspInfo must not be null, which both callers check first.
void MoogVCF::followInputs(double cutoff, double resonance) {
    const double top = static_cast<double>(dspInfo->nyquistFloat);
    if (!(cutoff >= 0.0)) cutoff = 0.0;
    if (cutoff > top) cutoff = top;
    if (!(resonance >= 0.0)) resonance = 0.0;
    if (resonance > 1.0) resonance = 1.0;
    coefficients = derive(cutoff / dspInfo->nyquist * nyquistF, 4.0 * resonance);
}

void MoogVCF::process() {
    if (sampleInputs.size() < numSampleIn || m_sampleOut.empty() || dspInfo == nullptr) return;
    const double* in = sampleInput(0);
    double* out = sampleOutput(0);
    const uint32_t n = portBlockSize;
    if (!basic) {
        adoptParameters();
        for (uint32_t i = 0; i < n; ++i) out[i] = step(in[i]);
        return;
    }
    const double* cutoff = sampleInput(1);
    const double* resonance = sampleInput(2);
    for (uint32_t i = 0; i < n; ++i) {
        followInputs(cutoff[i], resonance[i]);
        out[i] = step(in[i]);
    }
}

// Handles a single value per call, with the same coefficients and step as process.
void MoogVCF::processDiscrete() {
    if (sampleInputValues.size() < numSampleIn || sampleOutputValues.empty() || dspInfo == nullptr) return;
    if (basic)
        followInputs(sampleInputValues[1], sampleInputValues[2]);
    else
        adoptParameters();
    sampleOutputValues[0] = step(sampleInputValues[0]);
}

}  // namespace quorel
