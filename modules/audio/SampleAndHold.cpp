/*
 * Watches a trigger signal sample by sample and copies the value input into a held value when the
 * trigger fires. process and processDiscrete both fetch the type through takeTriggerType and then
 * run step, which carries heldValue, armed and side over from one call to the next. An edge that
 * falls between two blocks is therefore still seen.
 */
#include "modules/audio/SampleAndHold.h"

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/audio/shared/ModuleParameters.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

SampleAndHold::SampleAndHold() {
    typeId = "com.quorel.SampleAndHold";
    typeName = "Sample and Hold";
    NamedObject::setName("Sample and Hold");
    numSampleIn = 2;
    numSampleOut = 1;
    flags |= flagValueSignal;
    auto* type = new Parameter(this, idTriggerType, translate("Trigger Type"), controlChoice, true, 0.0, 0.0, 2.0,
                               1.0, "", 0, Parameter::curveLinear, "");
    type->setChoices({"Rising edge", "Falling edge", "Either edge"});
    parameters.emplace(idTriggerType, type);
}

SampleAndHold::~SampleAndHold() = default;

void SampleAndHold::nameChannels() {
    if (inputPorts.size() > 1) inputPorts[1].name = translate("Trigger Input");
}

void SampleAndHold::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != idTriggerType && id != -1) return;
    int32_t type = intOf(getParameter(idTriggerType), triggerType.latest());
    triggerType.publish(type);
}

int32_t SampleAndHold::takeTriggerType() {
    bool changed = false;
    const int32_t type = triggerType.take(changed);
    // Only side goes back to +1; armed and heldValue survive a change of type. In either-edge mode
    // a trigger that is already negative therefore samples once more after the setting.
    if (changed) side = 1;
    return type;
}

double SampleAndHold::step(int32_t type, double x, double t) {
    switch (type) {
        case risingEdge:
            // armed starts out true, so a trigger that begins above 0 samples at once. With
            // triggers -1, 0.5, 0.7, 0 the first arms, 0.5 samples, 0.7 finds armed false and 0
            // arms again.
            if (t > 0.0) {
                if (armed) {
                    heldValue = x;
                    armed = false;
                    side = 1;
                }
            } else if (t <= 0.0) {
                armed = true;
                side = -1;
            }
            break;
        case fallingEdge:
            // Zero belongs to the arming side here too, so only a value strictly below 0 samples.
            // Not-a-number matches neither comparison and changes nothing.
            if (t >= 0.0) {
                armed = true;
                side = 1;
            } else if (t < 0.0) {
                if (armed) {
                    heldValue = x;
                    armed = false;
                    side = -1;
                }
            }
            break;
        // Zero leaves side as it was. From the initial state, triggers 1, 0, 1 sample only at the
        // first 1, through armed, while 1, 0, -1 sample at both ends.
        case eitherEdge:
            // Nothing re-arms here: after the first sampling only changes of side sample.
            if (t < 0.0 && side == 1) {
                side = -1;
                heldValue = x;
                armed = false;
            } else if (t > 0.0 && side == -1) {
                side = 1;
                heldValue = x;
                armed = false;
            } else if (armed) {
                heldValue = x;
                armed = false;
            }
            break;
        default:
            break;
    }
    return heldValue;
}

void SampleAndHold::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.empty()) return;
    const double* x = sampleInput(0);
    const double* t = sampleInput(1);
    double* out = sampleOutput(0);
    const int32_t type = takeTriggerType();
    for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = step(type, x[i], t[i]);
}

void SampleAndHold::processDiscrete() {
    if (sampleInputValues.size() < 2 || sampleOutputValues.empty()) return;
    sampleOutputValues[0] = step(takeTriggerType(), sampleInputValues[0], sampleInputValues[1]);
}

}  // namespace quorel
