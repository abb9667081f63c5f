/*
 * Applies one selected operation to a signal, by whole blocks, by single samples or by events,
 * depending on the form and the step in use. Each path reads the operation index once per call and
 * checks its range before using it. The same index picks the texts for the parameter list and the
 * module's name. Block processing also needs working storage, which is sized when the settings
 * arrive, so the audio path allocates nothing.
 */
#include "modules/control/UnaryOperator.h"

#include <algorithm>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "modules/control/shared/BinaryOperation.h"
#include "modules/control/shared/UnaryOperation.h"

namespace quorel {

namespace {

// The choice text fills the "Operator" list; the label becomes the module's name once that
// operation is selected.
struct OperationText {
    const char* choice;
    const char* label;
};

// Indexed by operation number, so the order must follow the unaryop numbering. Too many entries
// fail to compile, but too few would leave null pointers, from which operationChoices() would then
// build strings.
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
    // An index outside the table gives an empty text, which nameAfter() takes as "no new name".
    if (op < 0 || op >= unaryop::operationCount) return "";
    return translate(operationTexts[op].label);
}

// ---------------------------------------------------------------------------------------------
// Construction

namespace {

// Runs while the base class is still being constructed, so it reads only the constant table and no
// member. The texts go in untranslated, in operation order.
std::vector<std::string> operationChoices() {
    std::vector<std::string> choices;
    for (const OperationText& text : operationTexts) choices.emplace_back(text.choice);
    return choices;
}

}  // namespace

UnaryOperator::UnaryOperator(int discrete)
    : OperatorModule(discrete, {"Unary Operator", "com.quorel.UnaryOperator", "com.quorel.discrete.UnaryOperator", 1},
                     operationChoices()) {
    flags |= flagValueSignal;
}

UnaryOperator::~UnaryOperator() = default;

// ---------------------------------------------------------------------------------------------
// DSP set-up: the rounding integers follow the block size.

void UnaryOperator::allocateRounding() {
    // Missing settings or a block size of 0 or less give an empty array, and processAudio() then
    // handles no samples.
    const uint32_t n = dspInfo && dspInfo->blockSize > 0 ? static_cast<uint32_t>(dspInfo->blockSize) : 0;
    rounding.assign(n, 0);
}

void UnaryOperator::initialize() { allocateRounding(); }

void UnaryOperator::dspInfoChanged() { allocateRounding(); }

// ---------------------------------------------------------------------------------------------
// Processing

void UnaryOperator::processAudio() {
    const int32_t op = getOperation();
    // On an early return the output buffer is left as it was, not cleared.
    if (op < 0 || op >= unaryop::operationCount || sampleInputs.empty() || m_sampleOut.empty()) return;
    // Never past the rounding integers, should the ports and the settings ever disagree.
    const uint32_t n = std::min<uint32_t>(portBlockSize, static_cast<uint32_t>(rounding.size()));
    // With 256 rounding integers and a port block of 512, n is 256 and only the first 256 samples
    // are written.
    double* y = m_sampleOut[0];
    unaryop::applyBlock(op, sampleInputs[0], y, n, rounding.data());
    // Clipping works in place on the results, not on the input: a result of 9 becomes 1.
    if (isClipping()) binaryop::clampBlock(y, n);
}

void UnaryOperator::processDiscrete() {
    // The discrete form carries its values as events and is served by processEvents().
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
        // The event is copied first and only the copy's value is replaced, so its other fields and
        // the input list stay untouched. With an unknown operation values pass unchanged, and no
        // clipping is applied here.
        out.push_back(event);
        if (known && event.kind == DiscreteEvent::valueKind) out.back().value = unaryop::apply(op, event.value);
    }
}

// ---------------------------------------------------------------------------------------------
// Parameters

// An unknown index keeps the current name.
void UnaryOperator::nameAfter(int32_t op) {
    // With an empty label setName() is still called, but with the name already in use.
    const std::string label = operationLabel(op);
    setName(label.empty() ? getName() : label);
}

}  // namespace quorel
