#include "modules/control/XY.h"

#include <algorithm>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

XY::XY() {
    typeId = "com.quorel.XY";
    typeName = "XY";
    NamedObject::setName("XY");
    numSampleOut = 2;
    flags = (flags & ~flagPresets) | flagValueSignal;

    for (int32_t id : {idX, idY})
        parameters.emplace(id, new Parameter(this, id, id == idX ? "X" : "Y", controlSlider, true, 0.5, 0.0, 1.0, 0.01,
                                             "", 3, Parameter::curveLinear, ""));
    parameters.emplace(idOriginBottomLeft, makeCheckBox(this, idOriginBottomLeft, "Origin at bottom left", false));
}

XY::~XY() = default;

void XY::nameChannels() {
    if (outputPorts.size() < 2) return;
    outputPorts[0].name = "X [0,1]";
    outputPorts[1].name = "Y [0,1]";
}

double XY::valueOf(int32_t id) {
    double v = 0.0;
    if (Parameter* p = getParameter(id)) p->getValue(v);
    return v;
}

// "Y" already holds the coordinate measured from the chosen origin (the pad writes it so), so
// the output is that value whatever the flag: output, stored value and pad always agree, and a
// reload puts out what was saved.
void XY::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idX || id == -1) x.store(valueOf(idX), std::memory_order_relaxed);
    if (id == idY || id == idOriginBottomLeft || id == -1) y.store(valueOf(idY), std::memory_order_relaxed);
}

void XY::process() {
    if (m_sampleOut.size() < 2) return;
    std::fill(m_sampleOut[0], m_sampleOut[0] + portBlockSize, x.load(std::memory_order_relaxed));
    std::fill(m_sampleOut[1], m_sampleOut[1] + portBlockSize, y.load(std::memory_order_relaxed));
}

void XY::processDiscrete() {
    if (sampleOutputValues.size() < 2) return;
    sampleOutputValues[0] = x.load(std::memory_order_relaxed);
    sampleOutputValues[1] = y.load(std::memory_order_relaxed);
}

}  // namespace quorel
