#include "modules/control/SampleStack.h"

#include "core/Parameter.h"

namespace quorel {

// Inputs:  "Value Input", "Pop Trigger Input", "Push Trigger Input"
// Outputs: "Value Output", "Empty Stack Trigger Output"
// 0 "Stack Type"  choice "FIFO" / "LIFO"
//
// A trigger is a sample of exactly 1.0 (a level: held at 1.0 it triggers every sample); a NaN
// is no trigger.

SampleStack::SampleStack() : stack("com.quorel.SampleStack") {
    typeId = "com.quorel.SampleStack";
    typeName = "Stack";
    NamedObject::setName("Stack");
    numSampleIn = 3;
    numSampleOut = 2;
    flags |= flagValueSignal;
    parameters.emplace(stacks::idStackType, stacks::makeStackTypeParameter(this));
}

SampleStack::~SampleStack() = default;

bool SampleStack::init(DorvelContext* instance, DSPInfo* settings) {
    const bool ok = Dorvel::init(instance, settings);
    stack.listen(getContext());
    return ok;
}

void SampleStack::nameChannels() {
    stacks::namePorts(inputPorts, portSample, {"Value Input", "Pop Trigger Input", "Push Trigger Input"});
    stacks::namePorts(outputPorts, portSample, {"Value Output", "Empty Stack Trigger Output"});
}

// The pop comes before the push, so the empty-stack output tells how the pop left the stack.
void SampleStack::step(double value, double pop, double push, double& out, double& emptied) {
    out = 0.0;
    emptied = 0.0;
    if (pop == 1.0 && !stack.empty()) {
        out = stack.popFront();
        if (stack.empty()) emptied = 1.0;
    }
    if (push == 1.0) stack.push(value, isLIFO());
}

void SampleStack::process() {
    if (sampleInputs.size() < 3 || m_sampleOut.size() < 2) return;
    const double* value = sampleInput(0);
    const double* pop = sampleInput(1);
    const double* push = sampleInput(2);
    double* out = sampleOutput(0);
    double* emptied = sampleOutput(1);
    const uint32_t n = portBlockSize;
    for (uint32_t i = 0; i < n; ++i) step(value[i], pop[i], push[i], out[i], emptied[i]);
}

void SampleStack::processDiscrete() {
    if (sampleInputValues.size() < 3 || sampleOutputValues.size() < 2) return;
    step(sampleInputValues[0], sampleInputValues[1], sampleInputValues[2], sampleOutputValues[0],
         sampleOutputValues[1]);
}

// A new type keeps the stored items in their order; later pushes go to the new side.
void SampleStack::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    stacks::followStackType(id, *this, lifo);
}

}  // namespace quorel
