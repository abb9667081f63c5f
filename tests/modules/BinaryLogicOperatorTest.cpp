/*
 * Runs the twelve comparison and logic operators through the sample form (built with 0) and the
 * discrete form (built with 1) of one module. A table of operand pairs drives block processing,
 * one-sample processing and event processing alike, and each must give the same 0 or 1. Further
 * tests cover unconnected inputs, NaN operands, the way the discrete form remembers operands
 * between blocks, renaming, and saving and loading. Operators are picked through choose, which
 * sets the parameter and then tells the module about it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/Parameter.h"
#include "modules/control/BinaryLogicOperator.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;
using Logic = Opened<BinaryLogicOperator>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The values are the operator indices sent as the parameter's value, so their order must match the
// module's list of choices. The Op suffix is needed where the plain word, such as and, is a
// reserved token in C++.
enum : int32_t { lt, le, gt, ge, eq, ne, andOp, orOp, xorOp, nandOp, norOp, xnorOp };

class BinaryLogicOperatorTest : public ::testing::Test {
protected:
    // Setting the value and reporting the change are two separate steps, and both are made here. A
    // failed ASSERT_NE leaves only this helper; the calling test goes on.
    void choose(Dorvel& module, int32_t op) {
        Parameter* parameter = module.getParameter(0);
        ASSERT_NE(parameter, nullptr);
        module.setParameterValue(parameter, static_cast<double>(op));
        module.parameterChanged(0, parameter);
    }
    Bench bench;
};

struct LogicCase {
    int32_t op;
    double u, v;
    double expected;
};

// Every operator on the pairs that tell it apart from its neighbours.
const LogicCase logicCases[] = {
    {lt, 1, 2, 1}, {lt, 2, 2, 0}, {lt, 3, 2, 0},
    {le, 1, 2, 1}, {le, 2, 2, 1}, {le, 3, 2, 0},
    {gt, 1, 2, 0}, {gt, 2, 2, 0}, {gt, 3, 2, 1},
    {ge, 1, 2, 0}, {ge, 2, 2, 1}, {ge, 3, 2, 1},
    {eq, 0.1 + 0.2, 0.3, 0}, {eq, -0.0, 0.0, 1}, {eq, 4, 4, 1},
    {ne, 0.1 + 0.2, 0.3, 1}, {ne, 4, 4, 0},
    {andOp, -0.5, 3, 1}, {andOp, 0, 3, 0}, {andOp, 0, 0, 0},
    {orOp, 0, -2, 1}, {orOp, 0, 0, 0}, {orOp, 1, 1, 1},
    {xorOp, 1, 2, 1}, {xorOp, 1, 1, 0}, {xorOp, 0, 1, 1}, {xorOp, 0, 0, 0},
    {nandOp, 1, 1, 0}, {nandOp, 1, 0, 1}, {nandOp, 0, 0, 1},
    {norOp, 0, 0, 1}, {norOp, 0, 1, 0}, {norOp, 1, 1, 0},
    {xnorOp, 0, 0, 1}, {xnorOp, 1, 1, 1}, {xnorOp, 1, 2, 0}, {xnorOp, 0, 1, 0},
};

// The table also pins how operands are read. andOp on -0.5 and 3 gives 1, so a negative fraction
// counts as true, while xorOp on 1 and 2 gives 1 although both are non-zero. Equality has no
// tolerance: 0.1 + 0.2 differs from 0.3.
TEST_F(BinaryLogicOperatorTest, BlockOneSampleAndDiscreteFormsFollowTheTable) {
    auto audio = bench.make<BinaryLogicOperator>(0);
    auto events = bench.make<BinaryLogicOperator>(1);
    for (const LogicCase& c : logicCases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " u " << c.u << " v " << c.v);
        choose(*audio, c.op);
        choose(*events, c.op);

        audio->feed(0, {c.u});
        audio->feed(1, {c.v});
        // No operator yields -7, so a sample that process leaves unwritten fails the whole-block
        // comparison below.
        std::fill(audio->outBlock(0), audio->outBlock(0) + test::harness::blockLength, -7.0);
        audio->process();
        EXPECT_EQ(audio->out(0, test::harness::blockLength), std::vector<double>(test::harness::blockLength, c.expected));

        audio->inValue(0) = c.u;
        audio->inValue(1) = c.v;
        audio->processDiscrete();
        EXPECT_EQ(audio->outValue(0), c.expected);

        // Both operands arrive at offset 3, so they count as one instant and a single answer is
        // due there. Assigning the lists, not appending, drops what an earlier case put in.
        events->eventsIn(0) = {value(3, c.u)};
        events->eventsIn(1) = {value(3, c.v)};
        events->runEvents();
        ASSERT_EQ(events->eventsOut(0).size(), 1u);
        EXPECT_EQ(events->eventsOut(0)[0].value, c.expected);
        EXPECT_EQ(events->eventsOut(0)[0].sampleOffset, 3u);
    }
}

TEST_F(BinaryLogicOperatorTest, UnconnectedInputsCompareZeroWithZero) {
    auto module = bench.make<BinaryLogicOperator>(0);
    // Listed in operator order. With zero on both sides the ones belong to le, ge, eq, nandOp,
    // norOp and xnorOp.
    const double expected[12] = {0, 1, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1};
    // Counts up so that each call gets a cycle number not used before on this module.
    int64_t cycle = 1;
    for (int32_t op = 0; op < 12; ++op) {
        choose(*module, op);
        module->processCycle(cycle++);
        EXPECT_EQ(module->out(0, test::harness::blockLength), std::vector<double>(test::harness::blockLength, expected[op]))
            << "operator " << op;
    }
}

TEST_F(BinaryLogicOperatorTest, ANaNOperandStillGivesZeroOrOne) {
    auto module = bench.make<BinaryLogicOperator>(0);
    for (int32_t op = 0; op < 12; ++op) {
        choose(*module, op);
        // NaN on the left, on the right and on both sides. The test fixes the range of the answer,
        // not which of the two values each operator gives.
        for (auto [u, v] : {std::pair{nan, 1.0}, std::pair{0.0, nan}, std::pair{nan, nan}}) {
            module->inValue(0) = u;
            module->inValue(1) = v;
            module->processDiscrete();
            const double result = module->outValue(0);
            // A NaN result would fail both equalities, so this also proves that the operand does
            // not leak through.
            EXPECT_TRUE(result == 0.0 || result == 1.0) << "operator " << op;
        }
    }
}

TEST_F(BinaryLogicOperatorTest, DiscreteFormWaitsForBothInputsThenAnswersEveryRecord) {
    auto module = bench.make<BinaryLogicOperator>(1);
    choose(*module, lt);

    // Nothing ever on the right: no output at all, block after block.
    module->eventsIn(0) = {value(0, 3), value(9, 4)};
    module->runEvents();
    EXPECT_TRUE(module->eventsOut(0).empty());

    // The right input arrives: the left's latest value (4) from the last block is used.
    module->eventsIn(1) = {value(10, 5)};
    module->runEvents();
    ASSERT_EQ(module->eventsOut(0).size(), 1u);
    // The answer takes the offset of the event that completed the pair, not that of the older left
    // value, and 4 < 5 makes it 1.
    EXPECT_EQ(module->eventsOut(0)[0].sampleOffset, 10u);
    EXPECT_EQ(module->eventsOut(0)[0].value, 1.0);

    // A repeat of the same values still answers.
    module->eventsIn(1) = {value(2, 5)};
    module->runEvents();
    ASSERT_EQ(module->eventsOut(0).size(), 1u);
    EXPECT_EQ(module->eventsOut(0)[0].value, 1.0);

    // Two left events at one offset: a record each, both against the right's new value of that
    // instant (6), not the older 5.
    module->eventsIn(0) = {value(5, 5.5), value(5, 9)};
    module->eventsIn(1) = {value(5, 6)};
    module->runEvents();
    ASSERT_EQ(module->eventsOut(0).size(), 2u);
    EXPECT_EQ(module->eventsOut(0)[0].value, 1.0);  // 5.5 < 6
    EXPECT_EQ(module->eventsOut(0)[1].value, 0.0);  // 9 < 6
    for (const DiscreteEvent& event : module->eventsOut(0)) {
        EXPECT_EQ(event.sampleOffset, 5u);
        EXPECT_EQ(event.kind, DiscreteEvent::valueKind);
        EXPECT_EQ(event.port, 0u);
        EXPECT_EQ(event.arrival, 0u);
    }
}

TEST_F(BinaryLogicOperatorTest, FormsPortsAndParameter) {
    auto audio = bench.make<BinaryLogicOperator>(0);
    auto events = bench.make<BinaryLogicOperator>(1);
    EXPECT_EQ(audio->getTypeId(), "com.quorel.BinaryLogicOperator");
    EXPECT_EQ(events->getTypeId(), "com.quorel.discrete.BinaryLogicOperator");
    EXPECT_TRUE(audio->hasFlags(Dorvel::flagValueSignal));
    EXPECT_FALSE(events->hasFlags(Dorvel::flagValueSignal));
    // The two forms share their names and port names; they differ in type id, in port kind and in
    // the value-signal flag.
    for (Logic* module : {audio.get(), events.get()}) {
        EXPECT_EQ(module->getName(), "Binary Logic Operator");
        EXPECT_EQ(module->getTypeName(), "Binary Logic Operator");
        ASSERT_EQ(module->inputs().size(), 2u);
        ASSERT_EQ(module->outputs().size(), 1u);
        EXPECT_EQ(module->inputs()[0].name, "Left-Side Argument Input");
        EXPECT_EQ(module->inputs()[1].name, "Right-Side Argument Input");
        EXPECT_EQ(module->outputs()[0].name, "Result Output");
    }
    EXPECT_EQ(audio->inputs()[0].kind, portSample);
    EXPECT_EQ(events->inputs()[0].kind, portDiscrete);
    Parameter* op = audio->getParameter(0);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->getName(), "Operator");
    // The position in this list is the operator index, so reordering it would change what a stored
    // number selects: 3 is "Greater than or equal".
    EXPECT_EQ(op->getChoices(), (std::vector<std::string>{"Less than", "Less than or equal", "Greater than",
                                                          "Greater than or equal", "Equal", "Different", "And",
                                                          "Or", "XOR", "NAND", "NOR", "XNOR"}));
}

TEST_F(BinaryLogicOperatorTest, ChoosingAnOperatorRenamesButTheInitialPassDoesNot) {
    auto module = bench.make<BinaryLogicOperator>(0);
    EXPECT_EQ(bench.renames(), 0u);
    const char* names[12] = {"<", "<=", ">", ">=", "==", "!=", "And", "Or", "XOR", "NAND", "NOR", "XNOR"};
    for (int32_t op = 0; op < 12; ++op) {
        choose(*module, op);
        EXPECT_EQ(bench.lastRename(), names[op]);
        EXPECT_EQ(module->getOperatorIndex(), op);
    }
    // An index of -1 with no parameter must leave the name alone, so the count stays at the twelve
    // renames the loop caused, one per choice.
    module->parameterChanged(-1, nullptr);
    EXPECT_EQ(bench.renames(), 12u);
}

TEST_F(BinaryLogicOperatorTest, BothFormsComeFromTheRegistryAndSurviveALayoutRoundTrip) {
    for (const char* type : {"com.quorel.BinaryLogicOperator", "com.quorel.discrete.BinaryLogicOperator"}) {
        test::harness::RoundTrip trip;
        Dorvel* loaded = trip.run(type, [](Dorvel& module) {
            // Operator 3 would by itself ask for the name ">=". Saving "Ge" instead shows that
            // loading restores the stored name and does not derive it from the operator again.
            module.setParameter(0, "3");
            module.applyName("Ge");
        });
        ASSERT_NE(loaded, nullptr) << type;
        auto* logic = dynamic_cast<BinaryLogicOperator*>(loaded);
        ASSERT_NE(logic, nullptr);
        EXPECT_EQ(logic->getOperatorIndex(), 3);
        EXPECT_EQ(logic->getName(), "Ge");
        // The expected form is read from the type id, since only the discrete one contains that
        // word.
        EXPECT_EQ(logic->isDiscreteForm(), std::string(type).find("discrete") != std::string::npos);
    }
}

}  // namespace
}  // namespace quorel
