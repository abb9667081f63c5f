#include "modules/audio/GateTriggerDivider.h"

#include "core/Parameter.h"
#include "modules/audio/shared/GateEdge.h"
#include "plugin/Translation.h"

namespace quorel {

namespace {

constexpr int32_t controlSlider = 1;

}  // namespace

GateTriggerDivider::GateTriggerDivider() {
    typeId = "com.quorel.GateTriggerDivider";
    typeName = "Gate/Trigger Divider";
    NamedObject::setName("Gate/Trigger Divider");
    numSampleIn = 2;
    numSampleOut = 1;
    flags |= flagValueSignal;
    parameters.emplace(idDivideBy, new Parameter(this, idDivideBy, translate("Divide by"), 1, controlSlider, true, "",
                                                 1, 128, Parameter::curveIntegerSteps));
}

GateTriggerDivider::~GateTriggerDivider() = default;

void GateTriggerDivider::nameChannels() {
    if (inputPorts.size() < 2 || outputPorts.empty()) return;
    inputPorts[0].name = translate("Gate/Trigger Input");
    inputPorts[1].name = translate("Counter Reset Trigger Input");
    outputPorts[0].name = translate("Divided Output");
}

void GateTriggerDivider::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != idDivideBy && id != -1) return;
    if (Parameter* p = getParameter(idDivideBy)) p->getValue(divisor);
    count = 0;
}

double GateTriggerDivider::step(double gate, double reset) {
    if (gate::isReset(reset)) {
        count = 0;
        armed = true;
    }
    if (!gate::isHigh(gate)) {
        armed = true;
        heldValue = 0.0;
    } else if (armed) {
        if (count + 1 >= divisor) {
            count = 0;
            heldValue = gate;
        } else {
            ++count;
        }
        armed = false;
    }
    return heldValue;
}

void GateTriggerDivider::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.empty()) return;
    const double* g = sampleInput(0);
    const double* r = sampleInput(1);
    double* out = sampleOutput(0);
    for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = step(g[i], r[i]);
}

void GateTriggerDivider::processDiscrete() {
    if (sampleInputValues.size() < 2 || sampleOutputValues.empty()) return;
    sampleOutputValues[0] = step(sampleInputValues[0], sampleInputValues[1]);
}

}  // namespace quorel
