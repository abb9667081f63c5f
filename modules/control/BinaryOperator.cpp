#include "modules/control/BinaryOperator.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/Translation.h"
#include "modules/control/shared/BinaryOperation.h"
#include "modules/control/shared/DiscretePairWalk.h"
#include "platform/vdsp/BlockKernels.h"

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

BinaryOperator::BinaryOperator(int discrete)
    : OperatorModule(discrete, {"Binary Operator", "com.quorel.BinaryOperator", "com.quorel.discrete.BinaryOperator", 2},
                     operatorLabels()) {
    if (!isDiscreteForm()) {
        // Every block's operation writes the whole output and never reads an earlier one.
        outputsRewritten = true;
        flags |= flagValueSignal;  // runs at one sample inside a group
        laneKernel = &BinaryOperator::processLanes;
        laneSumKernel = &BinaryOperator::processLanesIntoSum;
    }
}

BinaryOperator::~BinaryOperator() = default;

// ---------------------------------------------------------------------------------------------
// Processing

void BinaryOperator::processAudio() {
    const int32_t op = getOperatorIndex();
    if (op < 0 || op >= binaryop::operatorCount || sampleInputs.size() < 2 || m_sampleOut.empty()) return;
    // Unconnected inputs read the shared block of zeros.
    const uint32_t n = portBlockSize;
    double* out = m_sampleOut[0];
    binaryop::applyBlock(op, sampleInputs[0], sampleInputs[1], out, n);
    if (isClipping()) binaryop::clampBlock(out, n);
}

// Each member's block is what its process writes; the kernel saves the calls. Members lie far
// apart in memory: it asks for the state of those a few ahead, and for the blocks of the nearer
// ones once their state has come.
void BinaryOperator::processLanes(Dorvel* const* members, size_t count) {
    constexpr size_t stateAhead = 4;
    constexpr size_t blocksAhead = 2;
    for (size_t i = 0; i < count; ++i) {
        if (i + stateAhead < count)
            __builtin_prefetch(&static_cast<const BinaryOperator*>(members[i + stateAhead])->sampleInputs);
        if (i + blocksAhead < count) {
            const auto& near = *static_cast<const BinaryOperator*>(members[i + blocksAhead]);
            if (near.sampleInputs.size() >= 2 && !near.m_sampleOut.empty()) {
                __builtin_prefetch(near.sampleInputs[0]);
                __builtin_prefetch(near.sampleInputs[1]);
                __builtin_prefetch(near.m_sampleOut[0], 1);
            }
        }
        static_cast<BinaryOperator*>(members[i])->processAudio();
    }
}

// Products without clipping (voices' levels) go into the sum a batch at a time, their blocks
// never stored: the sum is loaded and stored once a batch. Any other operator writes its block,
// which is then added; the batch before it is added first, so that the order stays the members'.
void BinaryOperator::processLanesIntoSum(Dorvel* const* members, size_t count, double* sum, bool filled,
                                         size_t samples) {
    constexpr size_t batch = 16;
    constexpr size_t stateAhead = 4;
    const double* us[batch];
    const double* vs[batch];
    size_t taken = 0;
    auto addBatch = [&] {
        if (taken != 0) vdsp::addProducts(us, vs, taken, sum, samples);
        taken = 0;
    };
    for (size_t i = 0; i < count; ++i) {
        if (i + stateAhead < count)
            __builtin_prefetch(&static_cast<const BinaryOperator*>(members[i + stateAhead])->sampleInputs);
        auto& member = *static_cast<BinaryOperator*>(members[i]);
        // A member always has its output: its cable goes into the sum.
        if (member.getOperatorIndex() == binaryop::opProduct && !member.isClipping() &&
            member.sampleInputs.size() >= 2) {
            const double* u = member.sampleInputs[0];
            const double* v = member.sampleInputs[1];
            if (!filled) {
                vdsp::multiplyBlocks(u, v, sum, samples);
                filled = true;
                continue;
            }
            us[taken] = u;
            vs[taken] = v;
            if (++taken == batch) addBatch();
            continue;
        }
        addBatch();
        member.processAudio();
        const double* block = member.m_sampleOut[0];
        if (filled)
            vdsp::addBlocks(sum, block, sum, samples);
        else
            std::memcpy(sum, block, samples * sizeof(double));
        filled = true;
    }
    addBatch();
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

void BinaryOperator::nameAfter(int32_t op) {
    if (const std::string name = operatorName(op); !name.empty()) setName(name);
}

}  // namespace quorel
