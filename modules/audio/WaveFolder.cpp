/*
 * Folds each sample with thresholds that may differ from one sample to the next. process and
 * processDiscrete load the rescale option and hand everything to the static fold, which keeps no
 * state, so no sample depends on an earlier one.
 */
#include "modules/audio/WaveFolder.h"

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/audio/shared/ModuleParameters.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

namespace {

// Enough for any sensible signal; what is still outside after the last pass settles by sign.
constexpr int foldPasses = 8;

}  // namespace

WaveFolder::WaveFolder() {
    typeId = "com.quorel.WaveFolder";
    typeName = "Wave Folder";
    NamedObject::setName("WaveFolder");
    numSampleIn = 3;
    numSampleOut = 1;
    flags = (flags & ~flagRandomizeParameters) | flagValueSignal;
    parameters.emplace(idRescale, makeCheckBox(this, idRescale, "Rescale output", true));
}

WaveFolder::~WaveFolder() = default;

void WaveFolder::nameChannels() {
    if (inputPorts.size() < 3) return;
    inputPorts[0].name = translate("Sample Input");
    inputPorts[1].name = translate("Folding Threshold Minimum");
    inputPorts[2].name = translate("Folding Threshold Maximum");
}

// With thresholds -1 and 1, an x of 3.5 reflects at the top to -1.5 and in the next pass at the
// bottom to -0.5, which is in range and ends the loop.
double WaveFolder::fold(double x, double lo, double hi, bool rescale) {
    if (lo == 0.0 && hi == 0.0) return 0.0;
    double c = x;
    for (int pass = 1; pass <= foldPasses; ++pass) {
        if (!(c >= lo)) c = 2.0 * lo - c;
        if (c > hi) c = 2.0 * hi - c;
        // The pass limit bounds the work for huge input. An x that is not a number fails the range
        // test every time, so it ends up here and becomes lo, while 0 stays 0.
        if (pass == foldPasses) {
            if (c > 0.0)
                c = hi;
            else if (c != 0.0)  // negative or not a number
                c = lo;
            break;
        }
        if (lo <= c && c <= hi) break;
    }
    if (rescale) {
        // Each side has its own factor, so uneven thresholds still map to -1 and +1: with lo =
        // -0.5, a c of -0.25 becomes -0.5. A threshold of 0 is skipped, as it would divide by
        // zero.
        if (lo != 0.0 && c < 0.0) c = (-1.0 / lo) * c;
        if (hi != 0.0 && c > 0.0) c = (1.0 / hi) * c;
    }
    return c;
}

void WaveFolder::process() {
    if (sampleInputs.size() < 3 || m_sampleOut.empty()) return;
    const double* x = sampleInput(0);
    const double* lo = sampleInput(1);
    const double* hi = sampleInput(2);
    double* out = sampleOutput(0);
    const bool scaled = rescale.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = fold(x[i], lo[i], hi[i], scaled);
}

void WaveFolder::processDiscrete() {
    if (sampleInputValues.size() < 3 || sampleOutputValues.empty()) return;
    sampleOutputValues[0] = fold(sampleInputValues[0], sampleInputValues[1], sampleInputValues[2],
                                 rescale.load(std::memory_order_relaxed));
}

void WaveFolder::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != idRescale && id != -1) return;
    bool on = boolOf(getParameter(idRescale), rescale.load(std::memory_order_relaxed));
    rescale.store(on, std::memory_order_relaxed);
}

}  // namespace quorel
