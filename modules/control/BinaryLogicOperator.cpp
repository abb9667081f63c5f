/*
 * Applies one of twelve comparison or truth operators to a left and a right operand. The
 * constructor fixes the form by declaring either sample ports or discrete ports. In the audio form
 * process fills a block and processDiscrete computes one sample; in the discrete form process
 * hands over to processEvents, which answers with events. All three read the operator from an
 * atomic index that parameterChanged stores, so a new choice reaches them without a lock.
 */
#include "modules/control/BinaryLogicOperator.h"

#include <string>
#include <vector>

#include "base/Translation.h"
#include "core/DiscreteEvent.h"
#include "core/Parameter.h"
#include "modules/control/shared/DiscretePairWalk.h"
#include "modules/control/shared/LogicOperation.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

// Ports, in the order the module shows them.
const char* const leftInputName = "Left-Side Argument Input";
const char* const rightInputName = "Right-Side Argument Input";
const char* const resultOutputName = "Result Output";

// Choice labels and the name the module takes for each operator, by operator index.
const char* const operatorLabels[logicop::operatorCount] = {
    "Less than", "Less than or equal", "Greater than", "Greater than or equal", "Equal", "Different",
    "And",       "Or",                 "XOR",          "NAND",                  "NOR",   "XNOR"};
// Both tables are read by the same index, so a new operator needs its entry at the same place in
// each. A list that is too short still compiles and leaves null pointers at its end.
const char* const operatorNames[logicop::operatorCount] = {"<",  "<=", ">",   ">=",   "==",  "!=",
                                                           "And", "Or", "XOR", "NAND", "NOR", "XNOR"};
// The symbols are no words: only the word names go through the catalogue.
constexpr int32_t firstWordName = logicop::opAnd;

}  // namespace

BinaryLogicOperator::BinaryLogicOperator(int discrete) : discreteFlag(discrete) {
    if (discreteFlag == 0) {
        typeId = "com.quorel.BinaryLogicOperator";
        numSampleIn = 2;
        numSampleOut = 1;
        flags |= flagValueSignal;
    } else {
        typeId = "com.quorel.discrete.BinaryLogicOperator";
        numDiscreteIn = 2;
        numDiscreteOut = 1;
    }
    typeName = "Binary Logic Operator";
    NamedObject::setName("Binary Logic Operator");

    parameters.emplace(idOperator, makeChoice(this, idOperator, "Operator", operatorLabels));
}

BinaryLogicOperator::~BinaryLogicOperator() = default;

void BinaryLogicOperator::nameChannels() {
    // The ports are indexed directly, so names are given only once they exist.
    if (inputPorts.size() >= 2) {
        inputPorts[0].name = translate(leftInputName);
        inputPorts[1].name = translate(rightInputName);
    }
    if (!outputPorts.empty()) outputPorts[0].name = translate(resultOutputName);
}

void BinaryLogicOperator::process() {
    if (discreteFlag != 0) {
        processEvents();
        return;
    }
    // Loading the index once keeps a whole block on one operator, even when another thread changes
    // the choice meanwhile.
    const int32_t op = operatorIndex.load(std::memory_order_relaxed);
    // An unknown index leaves the output block as it was.
    if (!logicop::isKnown(op) || sampleInputs.size() < 2 || m_sampleOut.empty()) return;
    const double* u = sampleInput(0);
    const double* v = sampleInput(1);
    double* out = sampleOutput(0);
    const uint32_t n = portBlockSize;
    for (uint32_t i = 0; i < n; ++i) out[i] = logicop::apply(op, u[i], v[i]);
}

void BinaryLogicOperator::processDiscrete() {
    const int32_t op = operatorIndex.load(std::memory_order_relaxed);
    if (!logicop::isKnown(op) || sampleInputValues.size() < 2 || sampleOutputValues.empty()) return;
    sampleOutputValues[0] = logicop::apply(op, sampleInputValues[0], sampleInputValues[1]);
}

// Every time-aligned record answers with the operator applied to the latest value of each
// input, once both inputs have delivered something.
void BinaryLogicOperator::processEvents() {
    if (discreteInputs.size() < 2 || discreteInputLatches.size() < 2 || discreteOutputs.empty()) return;
    mergeDiscreteInputs();
    std::vector<DiscreteEvent>& out = discreteOutputs[0];
    // With "<" chosen and nothing delivered before, a left 3 at offset 0 emits nothing; a right 5
    // at offset 10 then emits 1.0 at offset 10.
    pairwalk::walk(discreteInputs, discreteInputLatches, discreteTimeSlices, [&](uint32_t offset, double u, double v) {
        // The index is loaded for each record here, so a new choice can take effect between two
        // records of one block.
        const int32_t op = operatorIndex.load(std::memory_order_relaxed);
        if (logicop::isKnown(op)) out.push_back(DiscreteEvent::makeValue(offset, logicop::apply(op, u, v)));
    });
}

void BinaryLogicOperator::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // The id -1 stands for all parameters at once, so it must refresh the stored index as well.
    if (id != idOperator && id != -1) return;
    Parameter* op = getParameter(idOperator);
    if (op == nullptr) return;
    int32_t index = 0;
    op->getValue(index);
    operatorIndex.store(index, std::memory_order_relaxed);
    // The pass after loading keeps the saved name.
    if (id == idOperator && logicop::isKnown(index)) {
        const char* name = operatorNames[index];
        // Symbols such as ">=" are taken as they stand, while names from "And" onwards are
        // translated.
        setName(index >= firstWordName ? translate(name) : std::string(name));
    }
}

}  // namespace quorel
