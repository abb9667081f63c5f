/*
 * Chooses, sample by sample, between two input signals according to a test on two others. The
 * operator index picked in the parameter is stored atomically by parameterChanged() and read by
 * process() and processDiscrete(), which both rely on holds() for the test itself. The block path
 * turns the index into a template argument once per block, while the one-sample path passes it at
 * run time.
 */
#include "modules/control/LogicGate.h"

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

// The position of a label is the operator's number, so the order must match the symbols below, the
// cases in holds() and the instantiations in process().
const char* const operatorLabels[LogicGate::operatorCount] = {
    "Less than", "Less than or equal", "Greater than", "Greater than or equal", "Equal", "Different",
    "And",       "Or",                 "XOR",          "NAND",                  "NOR",   "XNOR"};
// The name the module takes; the word symbols are translated.
const char* const symbols[LogicGate::operatorCount] = {"<",  "<=", ">",  ">=",   "==",  "!=",
                                                       "And", "Or", "XOR", "NAND", "NOR", "XNOR"};

// With Op fixed at compile time the switch inside holds() can be resolved once, instead of being
// taken for every sample.
template <int32_t Op>
void gateBlock(const double* left, const double* right, const double* yes, const double* no, double* out, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) out[k] = LogicGate::holds(Op, left[k], right[k]) ? yes[k] : no[k];
}

}  // namespace

// The boolean cases treat any value other than 0.0 as true, so -0.5 counts as true. A NaN operand
// makes the ordered comparisons and "Equal" false and "Different" true.
bool LogicGate::holds(int32_t op, double left, double right) {
    switch (op) {
        case 0: return left < right;
        case 1: return left <= right;
        case 2: return left > right;
        case 3: return left >= right;
        case 4: return left == right;
        case 5: return left != right;
        case 6: return left != 0.0 && right != 0.0;
        case 7: return left != 0.0 || right != 0.0;
        case 8: return (left != 0.0 || right != 0.0) && left != right;
        case 9: return !(left != 0.0 && right != 0.0);
        case 10: return left == 0.0 && right == 0.0;
        // The exact negation of case 8; a change to one has to be made in the other.
        case 11: return !((left != 0.0 || right != 0.0) && left != right);
        default: return false;
    }
}

// "Left-Side Argument Input", "Right-Side Argument Input", "Value for True Input",
// "Value for False Input" -> "Result Output".
// 0 "Operator"  twelve comparisons and boolean operations
LogicGate::LogicGate() {
    typeId = "com.quorel.LogicGate";
    typeName = "Logic Gate";
    NamedObject::setName("Logic Gate");
    numSampleIn = 4;
    numSampleOut = 1;
    flags |= flagValueSignal;
    parameters.emplace(idOperator, makeChoice(this, idOperator, "Operator", operatorLabels, 0.0));
}

LogicGate::~LogicGate() = default;

void LogicGate::nameChannels() {
    static const char* const names[] = {"Left-Side Argument Input", "Right-Side Argument Input", "Value for True Input",
                                        "Value for False Input"};
    for (uint32_t i = 0; i < 4 && i < inputPorts.size(); ++i) inputPorts[i].name = translate(names[i]);
    if (!outputPorts.empty()) outputPorts[0].name = translate("Result Output");
}

// An id of -1 refreshes the operator without renaming the module, so a name set otherwise survives
// a full refresh. The range test protects the symbols array, not the stored index, which the
// processing methods check for themselves.
void LogicGate::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != idOperator && id != -1) return;
    const int32_t chosen = intOf(getParameter(idOperator), 0);
    op.store(chosen, std::memory_order_relaxed);
    if (id == idOperator && chosen >= 0 && chosen < operatorCount) setName(translate(symbols[chosen]));
}

void LogicGate::process() {
    if (sampleInputs.size() < 4 || m_sampleOut.empty()) return;
    const double* l = sampleInputs[0];
    const double* r = sampleInputs[1];
    const double* t = sampleInputs[2];
    const double* f = sampleInputs[3];
    double* out = m_sampleOut[0];
    const uint32_t n = portBlockSize;
    // Loaded once, so a whole block uses one operator even if the parameter changes meanwhile.
    switch (op.load(std::memory_order_relaxed)) {
        case 0: gateBlock<0>(l, r, t, f, out, n); break;
        case 1: gateBlock<1>(l, r, t, f, out, n); break;
        case 2: gateBlock<2>(l, r, t, f, out, n); break;
        case 3: gateBlock<3>(l, r, t, f, out, n); break;
        case 4: gateBlock<4>(l, r, t, f, out, n); break;
        case 5: gateBlock<5>(l, r, t, f, out, n); break;
        case 6: gateBlock<6>(l, r, t, f, out, n); break;
        case 7: gateBlock<7>(l, r, t, f, out, n); break;
        case 8: gateBlock<8>(l, r, t, f, out, n); break;
        case 9: gateBlock<9>(l, r, t, f, out, n); break;
        case 10: gateBlock<10>(l, r, t, f, out, n); break;
        case 11: gateBlock<11>(l, r, t, f, out, n); break;
        default: break;  // the output stays as it was
    }
}

void LogicGate::processDiscrete() {
    if (sampleInputValues.size() < 4 || sampleOutputValues.empty()) return;
    const int32_t current = op.load(std::memory_order_relaxed);
    // Needed because holds() answers false for an unknown operator, which would send the false
    // input out; returning here leaves the output unchanged, as the block path does.
    if (current < 0 || current >= operatorCount) return;
    sampleOutputValues[0] = holds(current, sampleInputValues[0], sampleInputValues[1]) ? sampleInputValues[2]
                                                                                        : sampleInputValues[3];
}

}  // namespace quorel
