#include "modules/control/DiscreteStack.h"

#include <algorithm>
#include <vector>

#include "core/DSPInfo.h"
#include "core/Parameter.h"

namespace quorel {

// Inputs:  "Event Input", "Pop Trigger Input", "Push Trigger Input"
// Outputs: "Event Output", "Empty Stack Trigger Output"
// 0 "Stack Type"  choice "FIFO" / "LIFO"
//
// A trigger is an event of value exactly 1.0 on the pop or push input.

namespace {

constexpr uint32_t eventInput = 0;
constexpr uint32_t popInput = 1;
constexpr uint32_t pushInput = 2;
constexpr size_t leastRoom = 256;

bool triggers(const std::vector<DiscreteEvent>& list, int32_t position) {
    return position >= 0 && static_cast<size_t>(position) < list.size() &&
           list[static_cast<size_t>(position)].value == 1.0;
}

}  // namespace

DiscreteStack::DiscreteStack() : stack("com.quorel.DiscreteStack") {
    typeId = "com.quorel.DiscreteStack";
    typeName = "Stack";
    NamedObject::setName("Discrete Stack");
    numDiscreteIn = 3;
    numDiscreteOut = 2;
    parameters.emplace(stacks::idStackType, stacks::makeStackTypeParameter(this));
}

DiscreteStack::~DiscreteStack() = default;

bool DiscreteStack::init(DorvelContext* instance, DSPInfo* settings) {
    const bool ok = Dorvel::init(instance, settings);
    reserveEvents();
    stack.listen(getContext());
    return ok;
}

// The outputs never grow on the audio thread: a pop waits on the stack while they are full.
void DiscreteStack::reserveEvents() {
    const size_t room = std::max<size_t>(leastRoom, getDSPInfo() != nullptr ? getDSPInfo()->blockSize : 0);
    for (auto& list : discreteOutputs) list.reserve(room);
}

void DiscreteStack::dspInfoChanged() { reserveEvents(); }

void DiscreteStack::nameChannels() {
    stacks::namePorts(inputPorts, portDiscrete, {"Event Input", "Pop Trigger Input", "Push Trigger Input"});
    stacks::namePorts(outputPorts, portDiscrete, {"Event Output", "Empty Stack Trigger Output"});
}

void DiscreteStack::process() {
    if (discreteInputs.size() < 3 || discreteOutputs.size() < 2) return;
    mergeDiscreteInputs();
    const std::vector<DiscreteEvent>& in = discreteInputs[eventInput];
    std::vector<DiscreteEvent>& out = discreteOutputs[0];
    std::vector<DiscreteEvent>& emptied = discreteOutputs[1];
    const bool atFront = isLIFO();
    size_t next = 0;  // each input event is pushed at most once, even by two pushes at one instant
    for (const DiscreteTimeSlice& slice : discreteTimeSlices) {
        const uint32_t offset = slice.sampleOffset;
        if (triggers(discreteInputs[popInput], slice.positions[popInput]) && !stack.empty() &&
            out.size() < out.capacity() && emptied.size() < emptied.capacity()) {
            DiscreteEvent event = stack.popFront();
            event.sampleOffset = offset;
            out.push_back(event);
            if (stack.empty()) emptied.push_back(DiscreteEvent::makeValue(offset, 1.0));
        }
        if (!triggers(discreteInputs[pushInput], slice.positions[pushInput])) continue;
        while (next < in.size() && in[next].sampleOffset < offset) ++next;
        for (; next < in.size() && in[next].sampleOffset == offset; ++next) stack.push(in[next], atFront);
    }
}

void DiscreteStack::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    stacks::followStackType(id, *this, lifo);
}

}  // namespace quorel
