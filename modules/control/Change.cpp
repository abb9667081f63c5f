/*
 * Compares each value with the one before it and reports the direction as 1, -1 or 0. The audio
 * form writes a result for every sample, while the discrete form emits an event only when the
 * value moved. Both go through step, which keeps the previous value in the object, so the
 * comparison carries on across block borders.
 */
#include "modules/control/Change.h"

#include <cmath>
#include <vector>

#include "base/Translation.h"
#include "core/DiscreteEvent.h"

namespace quorel {

namespace {

const char* const valueInputName = "Value Input";
const char* const changeOutputName = "Change Output";

}  // namespace

Change::Change(int discrete) : discreteFlag(discrete) {
    if (discreteFlag == 0) {
        typeId = "com.quorel.Change";
        numSampleIn = 1;
        numSampleOut = 1;
        flags |= flagValueSignal;
    } else {
        typeId = "com.quorel.discrete.Change";
        numDiscreteIn = 1;
        numDiscreteOut = 1;
    }
    typeName = "Change";
    NamedObject::setName("Change");
    uiKind = uiNone;
    flags &= ~(flagRandomizeParameters | flagPresets);
}

Change::~Change() = default;

void Change::nameChannels() {
    if (!inputPorts.empty()) inputPorts[0].name = translate(valueInputName);
    if (!outputPorts.empty()) outputPorts[0].name = translate(changeOutputName);
}

// A NaN has no direction: it reports no change and is not remembered, so the value after it is
// compared with the last ordered value (a NaN previous value would hide the next move).
double Change::step(double value) {
    if (std::isnan(value)) return 0.0;
    // Starting from a previous value of 0, the inputs 0.2, 0.5, 0.5, 0.1 give 1, 1, 0, -1.
    const double direction = value > previousValue ? 1.0 : (value < previousValue ? -1.0 : 0.0);
    previousValue = value;
    return direction;
}

void Change::process() {
    if (discreteFlag != 0) {
        processEvents();
        return;
    }
    if (sampleInputs.empty() || m_sampleOut.empty()) return;
    const double* in = sampleInput(0);
    double* out = sampleOutput(0);
    const uint32_t n = portBlockSize;
    // Samples must run in order, since each step stores the value the next one is compared with.
    for (uint32_t i = 0; i < n; ++i) out[i] = step(in[i]);
}

void Change::processDiscrete() {
    if (sampleInputValues.empty() || sampleOutputValues.empty()) return;
    sampleOutputValues[0] = step(sampleInputValues[0]);
}

void Change::processEvents() {
    if (discreteInputs.empty() || discreteOutputs.empty()) return;
    std::vector<DiscreteEvent>& out = discreteOutputs[0];
    for (const DiscreteEvent& event : discreteInputs[0]) {
        // NaN is dropped before the priming below; stored as the first value it would make both
        // comparisons in the next step false.
        if (event.kind != DiscreteEvent::valueKind || std::isnan(event.value)) continue;
        // The first value has nothing to be compared with. The events 5, 7, 7, 6 therefore emit 1
        // at the first 7 and -1 at the 6.
        if (firstValuePending) {
            previousValue = event.value;
            firstValuePending = false;
            continue;
        }
        const double direction = step(event.value);
        if (direction != 0.0) out.push_back(DiscreteEvent::makeValue(event.sampleOffset, direction));
    }
}

}  // namespace quorel
