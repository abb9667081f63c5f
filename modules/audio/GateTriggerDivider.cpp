/*
 * Counts the starts of gates and lets one through each time the count reaches the divisor.
 * parameterChanged publishes the divisor; process and processDiscrete fetch it through takeDivisor
 * and feed step one sample at a time, which carries count, armed and heldValue from sample to
 * sample.
 */
#include "modules/audio/GateTriggerDivider.h"

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/audio/shared/GateEdge.h"
#include "modules/audio/shared/ModuleParameters.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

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
    int32_t by = intOf(getParameter(idDivideBy), divisor.latest());
    divisor.publish(by);
}

int32_t GateTriggerDivider::takeDivisor() {
    bool changed = false;
    const int32_t by = divisor.take(changed);
    // Only the count restarts; armed and heldValue stay, so a gate that is high across the change
    // keeps its output.
    if (changed) count.store(0, std::memory_order_relaxed);
    return by;
}

double GateTriggerDivider::step(int32_t by, double gate, double reset) {
    int32_t n = count.load(std::memory_order_relaxed);
    // The reset is handled before the gate, so a gate that starts on the same sample is already
    // counted from 0.
    if (gate::isReset(reset)) {
        n = 0;
        armed = true;
    }
    if (!gate::isHigh(gate)) {
        armed = true;
        heldValue = 0.0;
    } else if (armed) {
        // With a divisor of 3 the count goes to 1, then 2, and the third gate passes as 2 + 1 >=
        // 3. A divisor of 1 passes every gate. A suppressed gate writes nothing here: after a low
        // sample heldValue is already 0.
        if (n + 1 >= by) {
            n = 0;
            heldValue = gate;
        } else {
            ++n;
        }
        // Disarmed until the input goes low, so the remaining samples of this gate are not counted
        // as new ones.
        armed = false;
    }
    // Stored once when the sample is done, so getCount does not see a value from the middle of a
    // step.
    count.store(n, std::memory_order_relaxed);
    return heldValue;
}

void GateTriggerDivider::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.empty()) return;
    const double* g = sampleInput(0);
    const double* r = sampleInput(1);
    double* out = sampleOutput(0);
    const int32_t by = takeDivisor();
    for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = step(by, g[i], r[i]);
}

void GateTriggerDivider::processDiscrete() {
    if (sampleInputValues.size() < 2 || sampleOutputValues.empty()) return;
    sampleOutputValues[0] = step(takeDivisor(), sampleInputValues[0], sampleInputValues[1]);
}

}  // namespace quorel
