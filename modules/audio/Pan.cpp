/*
 * Turns the pan angle into two target gains and spreads one input over two outputs with them.
 * parameterChanged sets the targets, while process and processDiscrete advance the same ramp
 * object, by block or by sample. The ramp length is counted in samples, so a new sample rate sets
 * it again.
 */
#include "modules/audio/Pan.h"

#include <cmath>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "modules/audio/shared/RoutingRamps.h"
#include "modules/shared/Angles.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

Pan::Pan() {
    typeId = "com.quorel.Pan";
    typeName = "Pan";
    NamedObject::setName("Pan");
    numSampleIn = 1;
    numSampleOut = 2;
    flags |= flagValueSignal;
    // The default of π/4 is the centre, where both gains are about 0.707.
    parameters.emplace(idPan, new Parameter(this, idPan, translate("Pan"), controlSlider, true, math::quarterPi, 0.0, math::halfPi,
                                            0.01, "", 3, Parameter::curveLinear, ""));
}

Pan::~Pan() = default;

void Pan::initialize() {
    if (dspInfo != nullptr) gains.setLength(routing::gainRampLength(dspInfo->sampleRate));
}

void Pan::dspInfoChanged() { initialize(); }

void Pan::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // An id of -1 stands for no single parameter and refreshes the targets as well.
    if (id != idPan && id != -1) return;
    double angle = 0.0;
    if (Parameter* pan = getParameter(idPan)) pan->getValue(angle);
    gains.setTargets(equalPowerGains(angle));
}

void Pan::process() {
    if (sampleInputs.empty() || m_sampleOut.size() < 2) return;
    double* const out[2] = {sampleOutput(0), sampleOutput(1)};
    gains.processBlock(sampleInput(0), out, portBlockSize);
}

void Pan::processDiscrete() {
    if (sampleInputValues.empty() || sampleOutputValues.size() < 2) return;
    gains.processSample(sampleInputValues[0], sampleOutputValues.data());
}

// The three marks in words, other angles as a position from -1 to 1.
void Pan::formatValue(Parameter* parameter, std::string& text) {
    if (parameter == nullptr || parameter->getId() != idPan) {
        Dorvel::formatValue(parameter, text);
        return;
    }
    double angle = 0.0;
    parameter->getValue(angle);
    // The exact comparisons pick out the marks. An angle of 3π/8 falls through to the number and
    // reads (0.75 - 0.5) * 2 = 0.5, halfway from the centre to the right.
    if (angle == 0.0)
        text = translate("Left Signal");
    else if (angle == math::quarterPi)
        text = translate("Both Signals");
    else if (angle == math::halfPi)
        text = translate("Right Signal");
    else
        doubleToString(text, true, (angle / math::halfPi - 0.5) * 2);
}

}  // namespace quorel
