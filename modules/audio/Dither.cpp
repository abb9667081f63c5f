/*
 * Requantises a signal to a coarser grid, either by plain truncation or with dither and error
 * feedback. The constructor tabulates the grid steps, parameterChanged publishes the choices
 * through atomics, and both processing forms take a snapshot of them before calling requantise.
 * That method carries the last random draw and two past errors from sample to sample, so it must
 * run once per sample and in order.
 */
#include "modules/audio/Dither.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/audio/shared/ModuleParameters.h"
#include "base/SharedRandom.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

namespace {

const char* const depthLabels[Dither::depthCount] = {"1 bit",   "2 bits",  "4 bits",  "6 bits",  "8 bits",
                                                     "10 bits", "12 bits", "14 bits", "16 bits", "18 bits",
                                                     "20 bits", "22 bits", "24 bits"};

// A uniform value in [0, 1], rounded to single precision.
double drawUniform() { return static_cast<float>(sharedRandom() / 2147483647.0); }

}  // namespace

Dither::Dither() {
    typeId = "com.quorel.Dither";
    typeName = "Dither";
    NamedObject::setName("Dither");
    numSampleIn = 1;
    numSampleOut = 1;
    flags |= flagValueSignal;

    steps[0] = 1.0;
    // For b bits the step is 2 to the power -(b - 1), as the range -1 to 1 is two units wide:
    // index 8, 16 bits, gives 1/32768. Index 0 is set apart because the formula would give 2
    // there.
    for (int32_t k = 1; k < depthCount; ++k) steps[k] = 1.0 / std::ldexp(1.0, 2 * k - 1);
    // The first requantise call needs an earlier draw to subtract.
    random = drawUniform();

    auto* depth = new Parameter(this, idFinalBitDepth, translate("Final Bit Depth"), controlChoice, true, 12.0, 0.0,
                                12.0, 1.0, "", 0, Parameter::curveLinear, "");
    depth->setChoices(std::vector<std::string>(std::begin(depthLabels), std::end(depthLabels)));
    parameters.emplace(idFinalBitDepth, depth);
    parameters.emplace(idNoiseShaping, new Parameter(this, idNoiseShaping, translate("Noise Shaping"), controlSlider,
                                                     true, 0.5, 0.0, 1.0, 0.01, "", 3, Parameter::curveLinear, ""));
    parameters.emplace(idTruncateOnly, makeCheckBox(this, idTruncateOnly, "No Dither (truncate only)", false));
}

Dither::~Dither() = default;

void Dither::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idFinalBitDepth || id == -1) {
        int32_t k = intOf(getParameter(idFinalBitDepth), depthCount - 1);
        // The index picks a table entry: a damaged layout's value must stay inside it.
        if (k < 0) k = 0;
        // An index past the end would read outside steps.
        if (k >= depthCount) k = depthCount - 1;
        depthIndex.store(k, std::memory_order_relaxed);
    }
    if (id == idNoiseShaping || id == -1) {
        double amount = doubleOf(getParameter(idNoiseShaping), shaping.load(std::memory_order_relaxed));
        shaping.store(amount, std::memory_order_relaxed);
    }
    if (id == idTruncateOnly || id == -1) {
        bool on = boolOf(getParameter(idTruncateOnly), truncateOnly.load(std::memory_order_relaxed));
        truncateOnly.store(on, std::memory_order_relaxed);
    }
}

Dither::Settings Dither::takeSettings() const {
    Settings s;
    // The step is loaded once and its reciprocal derived from it, so the two agree even if the bit
    // depth changes during the block.
    s.step = steps[depthIndex.load(std::memory_order_relaxed)];
    s.perUnit = 1.0 / s.step;
    s.shaping = shaping.load(std::memory_order_relaxed);
    s.truncateOnly = truncateOnly.load(std::memory_order_relaxed);
    return s;
}

// The grid index stays a double: an integer conversion would overflow far beyond full scale.
double Dither::requantise(const Settings& s, double x) {
    const double step = s.step;
    // Floor goes towards minus infinity: with a step of 0.5, 0.3 becomes 0 and -0.3 becomes -0.5.
    // This path neither limits the output nor touches the random and error histories.
    if (s.truncateOnly) return std::floor(s.perUnit * x) * step;

    previousRandom = random;
    random = drawUniform();
    // At full shaping the error reaches the output filtered by (1 - z^-1)², which moves the noise
    // towards high frequencies; at 0 there is no feedback.
    const double v = x + s.shaping * (2.0 * error1 - error2);
    // The difference of successive draws lies in -1 to 1 with a triangular spread, and the added
    // 0.5 turns floor into rounding. With equal draws, a step of 0.5 and v = 0.3, the index is
    // floor(1.1) = 1, the grid value 0.5 and the error -0.2.
    const double q = std::floor(((random - previousRandom + 0.5) * step + v) * s.perUnit);
    const double grid = q * step;
    // The older error must be saved before error1 is overwritten. The new one is measured against
    // the unlimited grid value, so limiting the output does not feed back.
    error2 = error1;
    error1 = v - grid;
    // One infinite or not-a-number input must not poison the feedback for good.
    if (!std::isfinite(error1)) error1 = 0.0;
    // Limits to -1..1 without a branch: 1.5 gives (2.5 - 0.5) / 2 = 1, and 0.25 gives (1.25 -
    // 0.75) / 2 = 0.25.
    return (std::fabs(grid + 1.0) - std::fabs(grid - 1.0)) / 2.0;
}

void Dither::process() {
    if (sampleInputs.empty() || m_sampleOut.empty()) return;
    const double* in = sampleInput(0);
    double* out = sampleOutput(0);
    const Settings settings = takeSettings();
    for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = requantise(settings, in[i]);
}

void Dither::processDiscrete() {
    if (sampleInputValues.empty() || sampleOutputValues.empty()) return;
    sampleOutputValues[0] = requantise(takeSettings(), sampleInputValues[0]);
}

}  // namespace quorel
