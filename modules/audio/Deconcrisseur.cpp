/*
 * Holds and quantises a stereo signal. parameterChanged turns the two amounts into a hold count
 * and a level count, and process loads both once per block, captures a pair of samples whenever
 * the hold runs out, and repeats the quantised pair in between. The hold phase lives in the
 * object, so a hold can span several blocks.
 */
#include "modules/audio/Deconcrisseur.h"

#include <cmath>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

namespace {

// Parameters read from a damaged layout may lie outside 0..1; the amounts stay in their range.
double amountOf(Parameter* p) {
    // A missing parameter counts as the full amount, 1, while NaN fails the comparison below and
    // becomes 0.
    double value = 1.0;
    if (p != nullptr) p->getValue(value);
    if (!(value >= 0.0)) return 0.0;
    return value > 1.0 ? 1.0 : value;
}

}  // namespace

Deconcrisseur::Deconcrisseur() {
    typeId = "com.quorel.Deconcrisseur";
    typeName = "Deconcrisseur";
    NamedObject::setName("Deconcrisseur");
    numSampleIn = 2;
    numSampleOut = 2;
    parameters.emplace(idSampleRate, new Parameter(this, idSampleRate, translate("Sample Rate"), controlSlider, true,
                                                   1.0, 0.0, 1.0, 0.01, "", 3, Parameter::curveLinear, ""));
    parameters.emplace(idBitDepth, new Parameter(this, idBitDepth, translate("Bit Depth"), controlSlider, true, 1.0,
                                                 0.0, 1.0, 0.01, "", 3, Parameter::curveLinear, ""));
}

Deconcrisseur::~Deconcrisseur() = default;

void Deconcrisseur::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // An amount of 1 gives 0, so every sample is captured; 0.75 gives 25, so each capture is heard
    // for 26 samples, its own and 25 more.
    if (id == idSampleRate || id == -1)
        holdCount.store(static_cast<int32_t>((1.0 - amountOf(getParameter(idSampleRate))) * 100.0),
                        std::memory_order_relaxed);
    if (id == idBitDepth || id == -1) {
        // The exponent is cut to a whole number from 0 to 10, giving 1 to 1024 levels: an amount
        // of 0.5 gives 32, and 0.35 gives 8.
        const int32_t exponent = static_cast<int32_t>(amountOf(getParameter(idBitDepth)) * 10.0);
        int32_t m = static_cast<int32_t>(std::pow(2.0, exponent));
        if (m == 0) m = 1;
        levels.store(m, std::memory_order_relaxed);
    }
}

// The rounding is done in double: the integer conversion of the grid index would overflow for
// samples far beyond full scale, and gives the same values inside it.
void Deconcrisseur::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.size() < 2) return;
    const double* inLeft = sampleInput(0);
    const double* inRight = sampleInput(1);
    double* outLeft = sampleOutput(0);
    double* outRight = sampleOutput(1);
    const int32_t hold = holdCount.load(std::memory_order_relaxed);
    const int32_t count = levels.load(std::memory_order_relaxed);
    const double m = count;
    // The level count is 0 until parameterChanged has run; a step of 0 then yields silence instead
    // of a division by zero.
    const double step = count == 0 ? 0.0 : static_cast<float>(1.0 / count);  // single precision
    for (uint32_t i = 0; i < portBlockSize; ++i) {
        if (holdPhase < hold) {
            ++holdPhase;
        } else {
            capturedLeft = inLeft[i];
            capturedRight = inRight[i];
            heldLeft = std::trunc(m * capturedLeft + 0.5) * step;
            heldRight = std::trunc(m * capturedRight + 0.5) * step;
            holdPhase = 0;
        }
        outLeft[i] = heldLeft;
        outRight[i] = heldRight;
    }
}

}  // namespace quorel
