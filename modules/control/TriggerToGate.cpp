#include "modules/control/TriggerToGate.h"

#include <cmath>

#include "base/Translation.h"

namespace quorel {

namespace {

// Toward zero into 32 bits; saturating, NaN counts 0.
int32_t gateLength(double samples) {
    if (std::isnan(samples)) return 0;
    if (samples >= 2147483647.0) return INT32_MAX;
    if (samples <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(samples);
}

}  // namespace

// Ports: "Trigger Input", "Gate Time In Samples" -> "Gate Output".
TriggerToGate::TriggerToGate() {
    typeId = "com.quorel.TriggerToGate";
    typeName = "Trigger To Gate";
    NamedObject::setName("Trigger To Gate");
    numSampleIn = 2;
    numSampleOut = 1;
    uiKind = uiNone;
    flags |= flagValueSignal;
}

TriggerToGate::~TriggerToGate() = default;

void TriggerToGate::nameChannels() {
    if (inputPorts.size() >= 2) {
        inputPorts[0].name = translate("Trigger Input");
        inputPorts[1].name = translate("Gate Time In Samples");
    }
    if (!outputPorts.empty()) outputPorts[0].name = translate("Gate Output");
}

// The gate time is read at every sample: lowering it below the samples already elapsed closes
// the gate at once, and a time of 0 or less ignores triggers.
double TriggerToGate::step(double trigger, double gateTime) {
    const int32_t n = gateLength(gateTime);
    if (gateOpen) {
        const int32_t c = gateCounter;
        if (c >= n) {
            gateOpen = false;
            gateCounter = 0;
            return 0.0;
        }
        gateCounter = trigger == 1.0 ? 1 : c + 1;
        return 1.0;
    }
    if (trigger == 1.0 && n > 0) {
        gateOpen = true;
        gateCounter = 1;
        return 1.0;
    }
    gateCounter = 0;
    return 0.0;
}

void TriggerToGate::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.empty()) return;
    const double* trigger = sampleInputs[0];
    const double* gateTime = sampleInputs[1];
    double* out = m_sampleOut[0];
    for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = step(trigger[i], gateTime[i]);
}

void TriggerToGate::processDiscrete() {
    if (sampleInputValues.size() < 2 || sampleOutputValues.empty()) return;
    sampleOutputValues[0] = step(sampleInputValues[0], sampleInputValues[1]);
}

}  // namespace quorel
