#include "modules/control/BinaryOperator.h"

#include <string>
#include <vector>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/control/shared/BinaryOperation.h"
#include "modules/control/shared/DiscretePairWalk.h"

namespace quorel {

namespace {

// The choice labels are symbols and stay as they are in every language.
const std::vector<std::string>& operatorLabels() {
    static const std::vector<std::string> labels = {"+",   "-",   "*",       "/",        "%",    "**",
                                                    "MIN", "MAX", "LOUDEST", "QUIETEST", "ATAN2"};
    return labels;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Ports and parameters
//
// Audio form:    "Sample Input Channel 1" (u), "Sample Input Channel 2" (v) -> "Sample Output Channel 1"
// Discrete form: "Discrete Input Port 1" (u), "Discrete Input Port 2" (v) -> "Discrete Output Port 1"
// 0 "Operator"            choice of the eleven operators, default "+"
// 1 "Clip out of [-1;1]"  audio form only, default off

std::string BinaryOperator::operatorName(int32_t op) {
    switch (op) {
        case binaryop::opSum: return "+";
        case binaryop::opDifference: return "-";
        case binaryop::opProduct: return "*";
        case binaryop::opQuotient: return "/";
        case binaryop::opRemainder: return translate("Mod");
        case binaryop::opPower: return translate("Pow");
        case binaryop::opMinimum: return translate("Min");
        case binaryop::opMaximum: return translate("Max");
        case binaryop::opLoudest: return translate("Loudest");
        case binaryop::opQuietest: return translate("Quietest");
        case binaryop::opArcTangent: return translate("Atan2");
        default: return "";
    }
}

// ---------------------------------------------------------------------------------------------
// Construction

BinaryOperator::BinaryOperator(int discrete) : discreteForm(discrete) {
    typeName = "Binary Operator";
    NamedObject::setName("Binary Operator");
    if (isDiscreteForm()) {
        typeId = "com.quorel.discrete.BinaryOperator";
        numDiscreteIn = 2;
        numDiscreteOut = 1;
    } else {
        typeId = "com.quorel.BinaryOperator";
        numSampleIn = 2;
        numSampleOut = 1;
        // Every block's operation writes the whole output and never reads an earlier one.
        outputsRewritten = true;
    }

    auto* op = new Parameter(this, idOperator, translate("Operator"), 3, true, 0.0, 0.0, 10.0, 1.0, "", 0,
                             Parameter::curveLinear, "");
    op->setChoices(operatorLabels());
    parameters.emplace(idOperator, op);

    if (!isDiscreteForm()) {
        parameters.emplace(idClip, new Parameter(this, idClip, translate("Clip out of [-1;1]"), false, 2, true,
                                                 Parameter::curveLinear));
        flags |= flagValueSignal;  // runs at one sample inside a group
    }
}

BinaryOperator::~BinaryOperator() = default;

// ---------------------------------------------------------------------------------------------
// Processing

void BinaryOperator::process() {
    if (isDiscreteForm())
        processEvents();
    else
        processAudio();
}

void BinaryOperator::processAudio() {
    const int32_t op = getOperatorIndex();
    if (op < 0 || op >= binaryop::operatorCount || sampleInputs.size() < 2 || m_sampleOut.empty()) return;
    // Unconnected inputs read the shared block of zeros.
    const uint32_t n = portBlockSize;
    double* out = m_sampleOut[0];
    binaryop::applyBlock(op, sampleInputs[0], sampleInputs[1], out, n);
    if (isClipping()) binaryop::clampBlock(out, n);
}

void BinaryOperator::processDiscrete() {
    if (isDiscreteForm()) return;
    const int32_t op = getOperatorIndex();
    if (op < 0 || op >= binaryop::operatorCount || sampleInputValues.size() < 2 || sampleOutputValues.empty())
        return;
    double result = binaryop::applyAudio(op, sampleInputValues[0], sampleInputValues[1]);
    if (isClipping()) result = binaryop::clampUnit(result);
    sampleOutputValues[0] = result;
}

// Once both inputs have a value, every record emits the operator applied to the latest two,
// except where the operator has no defined result.
void BinaryOperator::processEvents() {
    if (discreteInputs.size() < 2 || discreteInputLatches.size() < 2 || discreteOutputs.empty()) return;
    mergeDiscreteInputs();
    std::vector<DiscreteEvent>& out = discreteOutputs[0];
    pairwalk::walk(discreteInputs, discreteInputLatches, discreteTimeSlices, [&](uint32_t offset, double u, double v) {
        double result = 0.0;
        if (binaryop::apply(getOperatorIndex(), u, v, result)) out.push_back(DiscreteEvent::makeValue(offset, result));
    });
}

// ---------------------------------------------------------------------------------------------
// Parameters

void BinaryOperator::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1) {
        // After loading: the saved name stays, so no rename here.
        int32_t op = 0;
        if (Parameter* p = getParameter(idOperator); p && p->getValue(op))
            operatorIndex.store(op, std::memory_order_relaxed);
        bool on = false;
        if (!isDiscreteForm())
            if (Parameter* p = getParameter(idClip); p && p->getValue(on)) clip.store(on, std::memory_order_relaxed);
        return;
    }
    if (parameter == nullptr) return;
    if (id == idOperator) {
        int32_t op = 0;
        if (!parameter->getValue(op)) return;
        operatorIndex.store(op, std::memory_order_relaxed);
        // Deferred to the engine instance's thread (applied at once when not in an instance).
        if (const std::string name = operatorName(op); !name.empty()) setName(name);
    } else if (id == idClip && !isDiscreteForm()) {
        bool on = false;
        if (parameter->getValue(on)) clip.store(on, std::memory_order_relaxed);
    }
}

}  // namespace quorel
