#include "modules/control/UnaryOperator.h"

#include <algorithm>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/control/shared/BinaryOperation.h"
#include "modules/control/shared/UnaryOperation.h"

namespace quorel {

namespace {

struct OperationText {
    const char* choice;
    const char* label;
};

const OperationText operationTexts[unaryop::operationCount] = {
    {"INVERSION", "Inv"},
    {"RECIPROCAL", "Reciprocal"},
    {"ABS", "Abs"},
    {"FLOOR", "Floor"},
    {"CEIL", "Ceil"},
    {"SQUARE", "Square"},
    {"CUBE", "Cube"},
    {"SQRT", "Sqrt"},
    {"EXP", "Exp"},
    {"LOG", "Log"},
    {"LOG10", "Log 10"},
    {"SIN", "Sin"},
    {"COS", "Cos"},
    {"TAN", "Tan"},
    {"ASIN", "Asin"},
    {"ACOS", "Acos"},
    {"ATAN", "Atan"},
    {"SINH", "Sinh"},
    {"COSH", "Cosh"},
    {"TANH", "Tanh"},
    {"LOGICAL NOT", "Logical Not"},
    {"ROUND", "Round"},
    {"TRUNCATE", "Truncate"},
    {"1 digit float precision", "Precision 1"},
    {"2 digit float precision", "Precision 2"},
    {"3 digit float precision", "Precision 3"},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Ports and parameters
//
// Audio form:    "Sample Input Channel 1" -> "Sample Output Channel 1"
// Discrete form: "Discrete Input Port 1" -> "Discrete Output Port 1"
// 0 "Operator"            choice of the 26 operations, default "INVERSION"
// 1 "Clip out of [-1;1]"  audio form only, default off

std::string UnaryOperator::operationLabel(int32_t op) {
    if (op < 0 || op >= unaryop::operationCount) return "";
    return translate(operationTexts[op].label);
}

// ---------------------------------------------------------------------------------------------
// Construction

UnaryOperator::UnaryOperator(int discrete) : discreteForm(discrete) {
    typeName = "Unary Operator";
    NamedObject::setName("Unary Operator");
    if (isDiscreteForm()) {
        typeId = "com.quorel.discrete.UnaryOperator";
        numDiscreteIn = 1;
        numDiscreteOut = 1;
    } else {
        typeId = "com.quorel.UnaryOperator";
        numSampleIn = 1;
        numSampleOut = 1;
    }
    flags |= flagValueSignal;

    auto* op = new Parameter(this, idOperator, translate("Operator"), 3, true, 0.0, 0.0, 25.0, 1.0, "", 0,
                             Parameter::curveLinear, "");
    std::vector<std::string> choices;
    for (const OperationText& text : operationTexts) choices.emplace_back(text.choice);
    op->setChoices(choices);
    parameters.emplace(idOperator, op);

    if (!isDiscreteForm())
        parameters.emplace(idClip, new Parameter(this, idClip, translate("Clip out of [-1;1]"), false, 2, true,
                                                 Parameter::curveLinear));
}

UnaryOperator::~UnaryOperator() = default;

// ---------------------------------------------------------------------------------------------
// DSP set-up: the rounding integers follow the block size.

void UnaryOperator::allocateRounding() {
    const uint32_t n = dspInfo && dspInfo->blockSize > 0 ? static_cast<uint32_t>(dspInfo->blockSize) : 0;
    rounding.assign(n, 0);
}

void UnaryOperator::initialize() { allocateRounding(); }

void UnaryOperator::dspInfoChanged() { allocateRounding(); }

// ---------------------------------------------------------------------------------------------
// Processing

void UnaryOperator::process() {
    if (isDiscreteForm())
        processEvents();
    else
        processAudio();
}

void UnaryOperator::processAudio() {
    const int32_t op = getOperation();
    if (op < 0 || op >= unaryop::operationCount || sampleInputs.empty() || m_sampleOut.empty()) return;
    // Never past the rounding integers, should the ports and the settings ever disagree.
    const uint32_t n = std::min<uint32_t>(portBlockSize, static_cast<uint32_t>(rounding.size()));
    double* y = m_sampleOut[0];
    unaryop::applyBlock(op, sampleInputs[0], y, n, rounding.data());
    if (isClipping()) binaryop::clampBlock(y, n);
}

void UnaryOperator::processDiscrete() {
    if (isDiscreteForm()) return;
    const int32_t op = getOperation();
    if (op < 0 || op >= unaryop::operationCount || sampleInputValues.empty() || sampleOutputValues.empty()) return;
    double y = unaryop::applySingle(op, sampleInputValues[0]);
    if (isClipping()) y = binaryop::clampUnit(y);
    sampleOutputValues[0] = y;
}

// Every event passes in order; only real values are mapped.
void UnaryOperator::processEvents() {
    if (discreteInputs.empty() || discreteOutputs.empty()) return;
    const int32_t op = getOperation();
    const bool known = op >= 0 && op < unaryop::operationCount;
    std::vector<DiscreteEvent>& out = discreteOutputs[0];
    for (const DiscreteEvent& event : discreteInputs[0]) {
        out.push_back(event);
        if (known && event.kind == DiscreteEvent::valueKind) out.back().value = unaryop::apply(op, event.value);
    }
}

// ---------------------------------------------------------------------------------------------
// Parameters

void UnaryOperator::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1) {
        // After loading: the saved name stays, so no rename here.
        int32_t op = 0;
        if (Parameter* p = getParameter(idOperator); p && p->getValue(op)) operation.store(op, std::memory_order_relaxed);
        bool on = false;
        if (!isDiscreteForm())
            if (Parameter* p = getParameter(idClip); p && p->getValue(on)) clip.store(on, std::memory_order_relaxed);
        return;
    }
    if (parameter == nullptr) return;
    if (id == idOperator) {
        int32_t op = 0;
        if (!parameter->getValue(op)) return;
        operation.store(op, std::memory_order_relaxed);
        // Deferred to the engine instance's thread; an unknown index keeps the current name.
        const std::string label = operationLabel(op);
        setName(label.empty() ? getName() : label);
    } else if (id == idClip && !isDiscreteForm()) {
        bool on = false;
        if (parameter->getValue(on)) clip.store(on, std::memory_order_relaxed);
    }
}

}  // namespace quorel
