/*
 * Mixes each output from both inputs with two gains derived from the width. parameterChanged()
 * stores the width in an atomic; process() reads it once per block and processDiscrete() once per
 * sample. Until a width is stored both gains are zero and the outputs are silent.
 */
#include "modules/control/StereoSqueezer.h"

#include "base/Translation.h"
#include "core/Parameter.h"

namespace quorel {

StereoSqueezer::StereoSqueezer() {
    typeId = "com.quorel.StereoSqueezer";
    typeName = "Stereo Squeezer";
    NamedObject::setName("Stereo Squeezer");
    numSampleIn = 2;
    numSampleOut = 2;
    flags |= flagValueSignal;
    parameters.emplace(idWidth, new Parameter(this, idWidth, translate("Width"), 1, true, 1.0, 0.0, 1.0, 0.01, "", 3,
                                              Parameter::curveLinear, ""));
}

StereoSqueezer::~StereoSqueezer() = default;

void StereoSqueezer::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.size() < 2) return;
    const double* left = sampleInput(0);
    const double* right = sampleInput(1);
    double* leftOut = sampleOutput(0);
    double* rightOut = sampleOutput(1);
    const double w = width.load(std::memory_order_relaxed);
    const double own = ownGainOf(w);
    const double opposite = oppositeGainOf(w);
    const uint32_t n = portBlockSize;
    // At width 0.5 the gains are 0.75 and 0.25, so left 1 and right 0 come out as 0.75 and 0.25.
    // The gains add up to 1, so a signal equal on both sides keeps its level at any width.
    for (uint32_t i = 0; i < n; ++i) {
        leftOut[i] = right[i] * opposite + left[i] * own;
        rightOut[i] = right[i] * own + left[i] * opposite;
    }
}

void StereoSqueezer::processDiscrete() {
    if (sampleInputValues.size() < 2 || sampleOutputValues.size() < 2) return;
    const double left = sampleInputValues[0];
    const double right = sampleInputValues[1];
    const double w = width.load(std::memory_order_relaxed);
    const double own = ownGainOf(w);
    const double opposite = oppositeGainOf(w);
    sampleOutputValues[0] = right * opposite + left * own;
    sampleOutputValues[1] = right * own + left * opposite;
}

void StereoSqueezer::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // An id of -1 also refreshes the width, which is why the value is fetched by its own id and
    // not from the argument.
    if (id != idWidth && id != -1) return;
    Parameter* widthParameter = getParameter(idWidth);
    if (widthParameter == nullptr) return;
    double value = 0.0;
    widthParameter->getValue(value);
    width.store(value, std::memory_order_relaxed);
}

}  // namespace quorel
