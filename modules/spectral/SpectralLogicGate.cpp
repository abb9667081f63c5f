/*
 * Routes one of two frequency and magnitude pairs to the output for each bin, depending on a test
 * of two operands. parameterChanged() stores the operator as a clamped index, and process() loads
 * it once, so a whole block uses one operator. For each frame, process() gathers the pointers into
 * a Frame, and dispatch() turns the run-time index into a compile-time one, which keeps the choice
 * of operator out of the bin loop. holds() runs the same test template on single values.
 */
#include "modules/spectral/SpectralLogicGate.h"

#include <algorithm>
#include <utility>

#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

// The position is the operator number: entry 4, "Equal", belongs to test<4>. A change of order
// here needs the same change in test(), and a new entry needs a larger operatorCount.
constexpr const char* operatorTexts[] = {"Less than", "Less than or equal", "Greater than", "Greater than or equal",
                                         "Equal",     "Different",          "And",          "Or",
                                         "XOR",       "NAND",               "NOR",          "XNOR"};

// Operators 0 to 5 compare the values exactly, with no tolerance. Operators 6, 7, 9 and 10 only
// ask whether an operand is zero, so negative values count as true: test<6>(-2, 0.5) holds. The
// last return serves operator 11.
template <int32_t op>
inline bool test(float l, float r) {
    if constexpr (op == 0) return l < r;
    if constexpr (op == 1) return l <= r;
    if constexpr (op == 2) return l > r;
    if constexpr (op == 3) return l >= r;
    if constexpr (op == 4) return l == r;
    if constexpr (op == 5) return l != r;
    if constexpr (op == 6) return l != 0.0f && r != 0.0f;
    if constexpr (op == 7) return l != 0.0f || r != 0.0f;
    if constexpr (op == 8) return (l != 0.0f || r != 0.0f) && l != r;
    if constexpr (op == 9) return l == 0.0f || r == 0.0f;
    if constexpr (op == 10) return l == 0.0f && r == 0.0f;
    return (l == 0.0f && r == 0.0f) || l == r;
}

// Borrowed pointers to one frame's data, each needing at least as many values as the bin count
// given to select(). process() fills the fields by position, so their order must match the list
// there.
struct Frame {
    const float* left;
    const float* right;
    const float* trueFrequency;
    const float* falseFrequency;
    const float* trueMagnitude;
    const float* falseMagnitude;
    float* frequency;
    float* magnitude;
};

// The operator is chosen once per frame; the bin loop is one comparison and two copies.
template <int32_t op>
void select(const Frame& f, uint32_t bins) {
    for (uint32_t k = 0; k < bins; ++k) {
        const bool yes = test<op>(f.left[k], f.right[k]);
        f.frequency[k] = yes ? f.trueFrequency[k] : f.falseFrequency[k];
        f.magnitude[k] = yes ? f.trueMagnitude[k] : f.falseMagnitude[k];
    }
}

// The fold compares op with 0, 1, 2 and so on, and stops at the first match because that branch
// yields true. For op 3 only select<3> runs. An op outside the sequence runs nothing and leaves
// the output frames as they were, hence the clamp in parameterChanged().
template <int32_t... ops>
void dispatch(int32_t op, const Frame& f, uint32_t bins, std::integer_sequence<int32_t, ops...>) {
    (void)((op == ops ? (select<ops>(f, bins), true) : false) || ...);
}

template <int32_t... ops>
bool holdsAny(int32_t op, float l, float r, std::integer_sequence<int32_t, ops...>) {
    // Stays false when op matches no operator; holds(3, 2, 2) is true and holds(12, 2, 2) is
    // false.
    bool result = false;
    (void)((op == ops ? (result = test<ops>(l, r), true) : false) || ...);
    return result;
}

using Operators = std::make_integer_sequence<int32_t, SpectralLogicGate::operatorCount>;

}  // namespace

// Inputs (frequency ports first): magnitude twin 2 frequency ("Value for True Input", "Value for
// False Input") and 4 magnitude (left, right, true, false); frequency twin 4 frequency (left,
// right, true, false) and 2 magnitude (true, false). Outputs: frequency and magnitude "Result
// Output". Parameter 0 "Operator", the twelve tests.
SpectralLogicGate::SpectralLogicGate(SpectralKind kind) : SpectralTwin(kind) {
    const bool magnitudes = onMagnitudes();
    numFreqIn = magnitudes ? 2 : 4;
    numMagIn = magnitudes ? 4 : 2;
    numFreqOut = 1;
    numMagOut = 1;
    parameters.emplace(idOperator, makeChoice(this, idOperator, "Operator", operatorTexts));
}

MagnitudeLogicGate::MagnitudeLogicGate() : SpectralLogicGate(SpectralKind::magnitude) {
    typeId = "com.quorel.MagnitudeLogicGate";
    typeName = "Magnitude Logic Gate";
    NamedObject::setName(typeName);
}

FrequencyLogicGate::FrequencyLogicGate() : SpectralLogicGate(SpectralKind::frequency) {
    typeId = "com.quorel.FrequencyLogicGate";
    typeName = "Frequency Logic Gate";
    NamedObject::setName(typeName);
}

SpectralLogicGate::~SpectralLogicGate() = default;

void SpectralLogicGate::nameChannels() {
    const char* left = "Left-Side Argument Input";
    const char* right = "Right-Side Argument Input";
    const char* yes = "Value for True Input";
    const char* no = "Value for False Input";
    const bool magnitudes = onMagnitudes();
    // Follows the port order, frequency inputs before magnitude inputs. The magnitude twin has its
    // operands at positions 2 and 3, the frequency twin at 0 and 1.
    const char* names[6] = {magnitudes ? yes : left, magnitudes ? no : right, magnitudes ? left : yes,
                            magnitudes ? right : no, yes, no};
    for (size_t i = 0; i < 6 && i < inputPorts.size(); ++i) inputPorts[i].name = translate(names[i]);
    for (size_t i = 0; i < 2 && i < outputPorts.size(); ++i) outputPorts[i].name = translate("Result Output");
}

bool SpectralLogicGate::holds(int32_t op, float left, float right) { return holdsAny(op, left, right, Operators{}); }

void SpectralLogicGate::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != idOperator && id != -1) return;
    // Any number may arrive from outside: the index stays inside the table.
    operatorIndex.store(std::clamp(intOf(getParameter(idOperator)), 0, operatorCount - 1), std::memory_order_relaxed);
}

void SpectralLogicGate::process() {
    if (!framesReady()) return;
    const int32_t op = operatorIndex.load(std::memory_order_relaxed);
    const bool magnitudes = onMagnitudes();
    const float* const* operands = magnitudes ? magnitudeInputFrames(0) : frequencyInputFrames(0);
    const float* const* rightOperands = magnitudes ? magnitudeInputFrames(1) : frequencyInputFrames(1);
    // The operands take ports 0 and 1 of the tested kind, which moves that kind's true and false
    // inputs to ports 2 and 3. The other kind has no operands, so its choices start at port 0.
    const uint32_t frequencyChoice = magnitudes ? 0 : 2;
    const uint32_t magnitudeChoice = magnitudes ? 2 : 0;
    for (uint32_t i = 0; i < frames(); ++i) {
        const Frame f{operands[i],
                      rightOperands[i],
                      frequencyInputFrames(frequencyChoice)[i],
                      frequencyInputFrames(frequencyChoice + 1)[i],
                      magnitudeInputFrames(magnitudeChoice)[i],
                      magnitudeInputFrames(magnitudeChoice + 1)[i],
                      frequencyOutputFrames(0)[i],
                      magnitudeOutputFrames(0)[i]};
        dispatch(op, f, bins(), Operators{});
    }
}

}  // namespace quorel
