/*
 * Moves one step on at the start of each gate and passes that gate if the step is switched on.
 * parameterChanged keeps a flag per step and the start and end points, both zero-based, in
 * atomics. The audio side reads the points once per block or discrete sample and runs step for
 * each sample, which carries the current step, the arming and the held output onwards.
 */
#include "modules/audio/GateTriggerSequencer.h"

#include <cstdio>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/audio/shared/GateEdge.h"
#include "modules/audio/shared/ModuleParameters.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

GateTriggerSequencer::GateTriggerSequencer(int steps) {
    // The count is held within 1..maxSteps, so there is at least one flag and stepCount - 1 is a
    // valid index.
    stepCount = steps < 1 ? 1 : (steps > maxSteps ? maxSteps : steps);
    points.store(pack({0, stepCount - 1}), std::memory_order_relaxed);
    stepFlags = std::make_unique<std::atomic<uint8_t>[]>(static_cast<size_t>(stepCount));

    char text[64];
    // The step count is part of the type id, so 16 steps give a name ending in _16 and each size
    // is a type of its own.
    std::snprintf(text, sizeof text, "com.quorel.GateTriggerSequencer_%d", stepCount);
    typeId = text;
    typeName = "Gate/Trigger Sequencer";
    NamedObject::setName("Gate/Trigger Sequencer");
    numSampleIn = 2;
    numSampleOut = 1;
    flags |= flagValueSignal;

    // A step's parameter id is also its index in stepFlags. The labels count from 0 but the points
    // from 1, so Start Point 1 means "Step Active  0".
    for (int32_t i = 0; i < stepCount; ++i) {
        std::snprintf(text, sizeof text, "Step Active %2d", i);
        parameters.emplace(i, new Parameter(this, i, text, false, controlCheckBox, true, Parameter::curveLinear));
    }
    parameters.emplace(idStartPoint(), new Parameter(this, idStartPoint(), translate("Start Point"), 1, controlSlider,
                                                     true, "", 1, stepCount, Parameter::curveIntegerSteps));
    parameters.emplace(idEndPoint(), new Parameter(this, idEndPoint(), translate("End Point"), stepCount,
                                                   controlSlider, true, "", 1, stepCount, Parameter::curveIntegerSteps));
}

GateTriggerSequencer::~GateTriggerSequencer() = default;

void GateTriggerSequencer::nameChannels() {
    if (inputPorts.size() < 2 || outputPorts.empty()) return;
    inputPorts[0].name = translate("Gate/Trigger Input");
    inputPorts[1].name = translate("Sequence Reset Trigger Input");
    outputPorts[0].name = translate("Gate/Trigger Output");
}

// A point is an index into the steps: values from a damaged layout or an automation outside
// 1..N are held at the nearest end.
int32_t GateTriggerSequencer::pointFromParameter(int32_t id, int32_t fallback) {
    // The fallback is zero-based like the result, hence the + 1 here and the - 1 at the end. With
    // 16 steps a value of 20 becomes 16 and gives index 15; a value of 0 becomes 1 and gives index
    // 0.
    int32_t value = intOf(getParameter(id), fallback + 1);
    if (value < 1) value = 1;
    if (value > stepCount) value = stepCount;
    return value - 1;
}

void GateTriggerSequencer::takeStepFlag(int32_t index) {
    int32_t value = intOf(getParameter(index));
    // Only the value 1 switches a step on; any other number counts as off.
    stepFlags[static_cast<size_t>(index)].store(value == 1 ? 1 : 0, std::memory_order_relaxed);
}

void GateTriggerSequencer::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id >= 0 && id < stepCount) {
        takeStepFlag(id);
        return;
    }
    if (id == -1)
        for (int32_t i = 0; i < stepCount; ++i) takeStepFlag(i);
    if (id != -1 && id != idStartPoint() && id != idEndPoint()) return;
    // The word is written whole: the point that did not change is read back from its parameter.
    const Points now{pointFromParameter(idStartPoint(), 0), pointFromParameter(idEndPoint(), stepCount - 1)};
    // The current step is not moved here; the next gate carries on from it under the new points.
    points.store(pack(now), std::memory_order_relaxed);
}

double GateTriggerSequencer::step(const Points& p, double gate, double reset) {
    int32_t current = currentStep.load(std::memory_order_relaxed);
    const bool high = gate::isHigh(gate);
    // A reset during a high gate plays the start step at once and disarms, so the same gate does
    // not also move the sequence on.
    if (gate::isReset(reset)) {
        current = p.start;
        heldValue = stepOn(p.start) ? gate : 0.0;
        armed = !high;
    }
    if (!high) {
        armed = true;
        heldValue = 0.0;
    } else if (armed) {
        // Start 2 and end 5 play 2, 3, 4, 5, 2; start 5 and end 2 play 5, 4, 3, 2, 5. The
        // comparisons are not plain equality, so a step left beyond a moved end returns to the
        // start instead of running on past the steps.
        if (p.forward())
            current = current >= p.end ? p.start : current + 1;
        else
            current = current <= p.end ? p.start : current - 1;
        // The flag and the gate's value are taken once, at its start; a flag changed during the
        // gate counts the next time the step is reached.
        heldValue = stepOn(current) ? gate : 0.0;
        armed = false;
    }
    currentStep.store(current, std::memory_order_relaxed);
    return heldValue;
}

void GateTriggerSequencer::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.empty()) return;
    const double* g = sampleInput(0);
    const double* r = sampleInput(1);
    double* out = sampleOutput(0);
    // One copy serves the whole block, so start and end belong together and do not change between
    // its samples.
    const Points p = currentPoints();
    for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = step(p, g[i], r[i]);
}

void GateTriggerSequencer::processDiscrete() {
    if (sampleInputValues.size() < 2 || sampleOutputValues.empty()) return;
    sampleOutputValues[0] = step(currentPoints(), sampleInputValues[0], sampleInputValues[1]);
}

}  // namespace quorel
