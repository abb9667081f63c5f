/*
 * Runs a one-input math module through its three ways of computing, the audio block, the discrete
 * event and the one-sample step, and compares each with a shared table of inputs and expected
 * results. The harness reaches into the module's port storage, so a test writes an input, calls
 * process() or processDiscrete(), and reads the output back directly. The fixture's make(0) gives
 * the sample form and make(1) the event form; an operation is chosen before input is processed.
 * Further tests cover clipping, foreign events, rename requests, creation by type id and a saved
 * layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/DSPInfo.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "modules/control/UnaryOperator.h"
#include "registry/Factory.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/modules/OperatorHarness.h"

namespace quorel {
namespace {

using test::operators::matches;
using test::operators::sameBits;

// NaN compares unequal even to itself, so table rows that expect it go through matches() and not
// EXPECT_EQ.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The position of each entry is the number stored in the module's operator parameter, so the order
// must follow the module's own list. PREC1, for example, sits at 23, and the registry test sets
// 23.0 and reads back the one-digit precision label.
enum : int32_t {
    INV, RECIP, ABS, FLOOR, CEIL, SQUARE, CUBE, SQRT, EXP, LOG, LOG10, SIN, COS, TAN, ASIN, ACOS, ATAN,
    SINH, COSH, TANH, NOT, ROUND, TRUNC, PREC1, PREC2, PREC3,
};

class Harness : public test::operators::Choosing<UnaryOperator> {
public:
    using Choosing::Choosing;
    // Fills the whole block with one value and points input 0 at that buffer, so every output
    // sample of the next process() has the same expected result.
    void feed(double x) {
        std::fill(m_sampleIn[0], m_sampleIn[0] + portBlockSize, x);
        sampleInputs[0] = m_sampleIn[0];
    }
    const double* out() const { return m_sampleOut[0]; }
    double& inValue() { return sampleInputValues[0]; }
    double outValue() const { return sampleOutputValues[0]; }
    std::vector<DiscreteEvent>& events() { return discreteInputs[0]; }
    std::vector<DiscreteEvent>& output() { return discreteOutputs[0]; }
    // Both lists have to be emptied between rows: an input event left behind would be processed
    // again, and the check for exactly one output event would fail.
    void nextBlock() {
        discreteInputs[0].clear();
        discreteOutputs[0].clear();
    }
};

// block: the audio block form; event: the discrete form; single: the one-sample step.
struct Case {
    int32_t op;
    double x;
    // Three columns are needed because the forms disagree on some inputs. CEIL of 1.0000000001 is
    // 2 in the block and event forms but 1 in the one-sample step.
    double block, event, single;
};

// Rows sit on the edges of each rule. RECIP returns 0 for 5e-10 of either sign but divides at
// 6e-10. NOT gives 1 for 0.99 and -0.5 and 0 for 1.0, so it looks at the integer part. ROUND of
// 1e12 stops at 2147483647 in the block form alone. The PREC rows keep the integer part and round
// the scaled fraction: 2.36 is 2 plus 0.1 times 4, and -2.36 is -2 plus 0.1 times -4.
const Case cases[] = {
    {INV, 0.5, -0.5, -0.5, -0.5},
    {INV, 0.0, -0.0, -0.0, -0.0},
    {RECIP, 5e-10, 0.0, 0.0, 0.0},
    {RECIP, -5e-10, 0.0, 0.0, 0.0},
    {RECIP, 6e-10, 1.0 / 6e-10, 1.0 / 6e-10, 1.0 / 6e-10},
    {RECIP, 0.0, 0.0, 0.0, 0.0},
    {RECIP, -4.0, -0.25, -0.25, -0.25},
    {ABS, -2.5, 2.5, 2.5, 2.5},
    {FLOOR, -2.3, -3.0, -3.0, -3.0},
    {FLOOR, -0.0, 0.0, 0.0, 0.0},
    {FLOOR, 1e300, 1e300, 1e300, 1e300},
    {CEIL, 1.0000000001, 2.0, 2.0, 1.0},
    {CEIL, -1.5, -1.0, -1.0, -1.0},
    {SQUARE, -3.0, 9.0, 9.0, 9.0},
    {CUBE, 1.1, (1.1 * 1.1) * 1.1, (1.1 * 1.1) * 1.1, (1.1 * 1.1) * 1.1},
    {SQRT, -1.0, 0.0, 0.0, 0.0},
    {SQRT, 4.0, 2.0, 2.0, 2.0},
    {EXP, 1.0, std::exp(1.0), std::exp(1.0), std::exp(1.0)},
    {LOG, 0.0, -inf, -inf, -inf},
    {LOG, -1.0, nan, nan, nan},
    {LOG10, 1000.0, 3.0, 3.0, 3.0},
    {LOG10, 0.0, -inf, -inf, -inf},
    {SIN, 0.5, std::sin(0.5), std::sin(0.5), std::sin(0.5)},
    {COS, 0.5, std::cos(0.5), std::cos(0.5), std::cos(0.5)},
    {TAN, 0.5, std::tan(0.5), std::tan(0.5), std::tan(0.5)},
    {ASIN, 2.0, nan, nan, nan},
    {ACOS, -1.0, std::acos(-1.0), std::acos(-1.0), std::acos(-1.0)},
    {ATAN, 1.0, std::atan(1.0), std::atan(1.0), std::atan(1.0)},
    {SINH, 0.5, std::sinh(0.5), std::sinh(0.5), std::sinh(0.5)},
    {COSH, 0.5, std::cosh(0.5), std::cosh(0.5), std::cosh(0.5)},
    {TANH, 0.5, std::tanh(0.5), std::tanh(0.5), std::tanh(0.5)},
    {NOT, 0.99, 1.0, 1.0, 1.0},
    {NOT, -0.5, 1.0, 1.0, 1.0},
    {NOT, 1.0, 0.0, 0.0, 0.0},
    {NOT, -3.0, 0.0, 0.0, 0.0},
    {NOT, nan, 0.0, 0.0, 0.0},
    {NOT, 1e20, 0.0, 0.0, 0.0},
    // The block form rounds halves to even; the others take floor(x + 0.5).
    {ROUND, 2.5, 2.0, 3.0, 3.0},
    {ROUND, -2.5, -2.0, -2.0, -2.0},
    {ROUND, -2.6, -3.0, -3.0, -3.0},
    {ROUND, 1.4, 1.0, 1.0, 1.0},
    {ROUND, 1e12, 2147483647.0, 1e12, 1e12},
    {TRUNC, -2.7, -2.0, -2.0, -2.0},
    {TRUNC, 1e12, 1e12, 1e12, 1e12},
    {TRUNC, nan, nan, nan, nan},
    {PREC1, 2.36, 2.4, 2.4, 2.4},
    {PREC1, 2.34, 2.0 + 0.1 * 3.0, 2.0 + 0.1 * 3.0, 2.0 + 0.1 * 3.0},
    {PREC1, -2.36, -2.0 + 0.1 * -4.0, -2.0 + 0.1 * -4.0, -2.0 + 0.1 * -4.0},
    {PREC1, 0.3, 0.30000000000000004, 0.30000000000000004, 0.30000000000000004},
    {PREC2, 1.005, 1.0, 1.0, 1.0},
    {PREC3, 0.12345, 0.001 * 123.0, 0.001 * 123.0, 0.001 * 123.0},
};

std::string describe(const Case& c) {
    std::ostringstream text;
    // Seventeen significant digits identify a double uniquely, so a failing row such as
    // 1.0000000001 isn't printed as 1.
    text.precision(17);
    text << "operation " << c.op << " x " << c.x;
    return text.str();
}

class UnaryOperatorTest : public test::operators::Fixture<Harness> {};

TEST_F(UnaryOperatorTest, EveryFormFollowsTheTable) {
    auto audio = make(0);
    auto events = make(1);
    for (const Case& c : cases) {
        audio->choose(c.op);
        audio->feed(c.x);
        audio->process();
        // The assertion ends the test at the first wrong sample, which avoids one failure message
        // per sample of the block.
        for (uint32_t i = 0; i < blockSize; ++i) ASSERT_TRUE(matches(c.block, audio->out()[i])) << describe(c);
        // The one-sample step reads its own input value and not the block buffer, so the operand
        // has to be supplied a second time.
        audio->inValue() = c.x;
        audio->processDiscrete();
        EXPECT_TRUE(matches(c.single, audio->outValue())) << describe(c) << " (one sample)";

        events->nextBlock();
        events->choose(c.op);
        DiscreteEvent e{};
        // A nonzero offset shows that the event keeps its position; a result built from scratch
        // would carry 0.
        e.sampleOffset = 4;
        e.value = c.x;
        events->events().push_back(e);
        events->process();
        ASSERT_EQ(events->output().size(), 1u);
        EXPECT_EQ(events->output()[0].sampleOffset, 4u);
        EXPECT_TRUE(matches(c.event, events->output()[0].value)) << describe(c) << " (event)";
    }
}

TEST_F(UnaryOperatorTest, ClipBoundsTheAudioForms) {
    struct ClipCase {
        int32_t op;
        double x, y;
    };
    // With clipping on, results are held to -1 through 1: e becomes 1, minus infinity becomes -1
    // and 9 becomes 1, while sin(0.5) is already inside and must come through unchanged.
    const ClipCase table[] = {{EXP, 1.0, 1.0}, {LOG, 0.0, -1.0}, {SIN, 0.5, std::sin(0.5)}, {SQUARE, -3.0, 1.0}};
    auto m = make(0);
    m->setClip(true);
    for (const ClipCase& c : table) {
        m->choose(c.op);
        m->feed(c.x);
        m->process();
        EXPECT_TRUE(matches(c.y, m->out()[0])) << c.op;
        m->inValue() = c.x;
        m->processDiscrete();
        EXPECT_TRUE(matches(c.y, m->outValue())) << c.op;
    }
    // Switching the clip off on the same module must bring the unbounded result back, here minus
    // infinity for the logarithm of 0.
    m->setClip(false);
    m->choose(LOG);
    m->feed(0.0);
    m->process();
    EXPECT_EQ(m->out()[0], -inf);
}

TEST_F(UnaryOperatorTest, EventsOfOtherKindsPassUntouchedInOrder) {
    auto m = make(1);
    m->choose(SQRT);
    m->process();
    EXPECT_TRUE(m->output().empty());

    DiscreteEvent other{};
    other.kind = 3;
    other.sampleOffset = 1;
    // The square root of a negative number is 0 in this module, so an event of another kind that
    // was converted by mistake would no longer hold -9.
    other.value = -9.0;
    other.payload[0] = 42;
    other.port = 7;
    DiscreteEvent real{};
    real.sampleOffset = 2;
    real.value = 9.0;
    real.payload[5] = 11;
    m->events() = {other, real, other};
    m->process();
    ASSERT_EQ(m->output().size(), 3u);
    // Comparing the bytes of the whole event covers kind, port, offset and payload together with
    // the value.
    EXPECT_EQ(std::memcmp(&m->output()[0], &other, sizeof other), 0);
    EXPECT_EQ(std::memcmp(&m->output()[2], &other, sizeof other), 0);
    EXPECT_EQ(m->output()[1].value, 3.0);
    EXPECT_EQ(m->output()[1].sampleOffset, 2u);
    EXPECT_EQ(m->output()[1].payload[5], 11);
    // The discrete form has no sample values: its one-sample step does nothing.
    m->processDiscrete();
}

TEST_F(UnaryOperatorTest, ChoosingAnOperationRenamesEveryTime) {
    auto m = make(0);
    EXPECT_EQ(bench.context.count(InstanceEvent::renameModule), 0u) << "the pass after init keeps the name";
    m->choose(SQRT);
    m->choose(SQRT);
    // Choosing the operation that is already set still counts, so two equal choices give two
    // rename events.
    ASSERT_EQ(bench.context.count(InstanceEvent::renameModule), 2u);
    EXPECT_STREQ(bench.context.events.back().record.payload.text, "Sqrt");
    m->choose(LOG10);
    EXPECT_STREQ(bench.context.events.back().record.payload.text, "Log 10");
    m->choose(PREC3);
    EXPECT_STREQ(bench.context.events.back().record.payload.text, "Precision 3");
    // The rename is only a request sent to the context; the module's own name stays as it was
    // until something acts on it.
    EXPECT_EQ(m->getName(), "Unary Operator");
}

TEST_F(UnaryOperatorTest, RegistryMakesBothForms) {
    struct Form {
        const char* typeId;
        bool discrete;
    };
    for (const Form& form : {Form{"com.quorel.UnaryOperator", false}, Form{"com.quorel.discrete.UnaryOperator", true}}) {
        std::unique_ptr<Dorvel> module(Factory::instance()->newInstance(&bench.context, form.typeId, ""));
        ASSERT_NE(module, nullptr) << form.typeId;
        auto* op = dynamic_cast<UnaryOperator*>(module.get());
        ASSERT_NE(op, nullptr);
        ASSERT_TRUE(module->init(&bench.context, &bench.settings));
        EXPECT_EQ(module->getTypeId(), form.typeId);
        EXPECT_EQ(module->getTypeName(), "Unary Operator");
        EXPECT_EQ(module->getName(), "Unary Operator");
        EXPECT_EQ(op->isDiscreteForm(), form.discrete);
        // The type id decides the form, and with it whether the single input and output are sample
        // ports or discrete ports.
        const int32_t kind = form.discrete ? portDiscrete : portSample;
        EXPECT_EQ(module->getPortCount(portInput, kind), 1u);
        EXPECT_EQ(module->getPortCount(portOutput, kind), 1u);
        EXPECT_NE(module->getFlags() & Dorvel::flagValueSignal, 0u);
        Parameter* choice = module->getParameter(UnaryOperator::idOperator);
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->getName(), "Operator");
        choice->setValue(23.0);
        std::string label;
        choice->getValue(label);
        EXPECT_EQ(label, "1 digit float precision");
        // Only the sample form has the clip parameter; asking the event form for it gives null.
        EXPECT_EQ(module->getParameter(UnaryOperator::idClip) != nullptr, !form.discrete);
    }
}

TEST_F(UnaryOperatorTest, LayoutRoundTripKeepsOperationClipAndSavedName) {
    test::operators::roundTripBothForms<UnaryOperator>(
        "com.quorel.UnaryOperator", "com.quorel.discrete.UnaryOperator", ROUND, "Rounder",
        [](UnaryOperator& op) { EXPECT_EQ(op.getOperation(), ROUND); });
}

}  // namespace
}  // namespace quorel
