/*
 * Checks the eleven two-operand arithmetic operators in every way they can be run: by block, by
 * single sample, by events, and through the two lane kernels that process many members at once.
 * One table of cases, rich in NaN, signed zero and zero divisors, serves most of these paths. The
 * kernels are judged against twin modules with the same settings and operands that run their own
 * process, and the blocks must agree to the bit. The event tests send operands, call process, and
 * call nextBlock before the next round, because the lists are not emptied otherwise. The rest
 * covers clipping, renaming, creation through the registry, and saving and loading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/DSPInfo.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "modules/control/BinaryOperator.h"
#include "registry/Factory.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/modules/OperatorHarness.h"

namespace quorel {
namespace {

using test::operators::matches;
using test::operators::sameBits;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// These are the operator indices; the label and name lists further down follow the same order.
enum : int32_t { SUM, DIFF, MUL, DIV, MOD, POW, MIN, MAX, LOUDEST, QUIETEST, ATAN2 };

// Opens the ports of the module to the test.
class Harness : public test::operators::Choosing<BinaryOperator> {
public:
    using Choosing::Choosing;
    // Points input i at its own block, filled with x.
    void feed(uint32_t i, double x) {
        std::fill(m_sampleIn[i], m_sampleIn[i] + portBlockSize, x);
        // Setting the pointer on each call also undoes an earlier readOwnOutput.
        sampleInputs[i] = m_sampleIn[i];
    }
    const double* out() const { return m_sampleOut[0]; }
    LaneKernel kernel() const { return laneKernel; }
    LaneSumKernel sumKernel() const { return laneSumKernel; }
    uint32_t samples() const { return portBlockSize; }
    // Connects the input and hands out its block without filling it, so the caller writes every
    // sample before processing.
    double* in(uint32_t i) {
        sampleInputs[i] = m_sampleIn[i];
        return m_sampleIn[i];
    }
    // Makes the first input and the output the same memory, so the operand is what the last block
    // wrote. It must follow feed, which would point the input back at its own block.
    void readOwnOutput() { sampleInputs[0] = m_sampleOut[0]; }
    double& inValue(uint32_t i) { return sampleInputValues[i]; }
    double outValue() const { return sampleOutputValues[0]; }
    std::vector<DiscreteEvent>& events(uint32_t i) { return discreteInputs[i]; }
    std::vector<DiscreteEvent>& output() { return discreteOutputs[0]; }
    // Appends to the list, so calls for one port are made in rising order of offset; calls for
    // different ports may be mixed freely.
    void send(uint32_t port, uint32_t offset, double value, uint32_t kind = DiscreteEvent::valueKind) {
        DiscreteEvent event{};
        event.kind = kind;
        event.sampleOffset = offset;
        event.value = value;
        discreteInputs[port].push_back(event);
    }
    // What the base does between blocks.
    void nextBlock() {
        // Only the event lists are emptied. The operands the module remembers stay, and tests
        // spanning several blocks depend on that.
        for (auto& list : discreteInputs) list.clear();
        for (auto& list : discreteOutputs) list.clear();
    }
};

// The audio value is stated even where no event is due, because a sample must always be written.
// Dividing by zero or by NaN writes 1 and emits nothing; ATAN2 with a zero or NaN operand writes 0
// and emits nothing.
struct Case {
    int32_t op;
    // The order of the operands matters. MIN of NaN and 3 is 3, but MIN of 3 and NaN is NaN: v
    // wins unless u compares as smaller. At equal magnitude, LOUDEST of -0.5 and 0.5 gives v and
    // QUIETEST gives u.
    double u, v;
    double audio;   // what the audio forms write
    bool hasEvent;  // whether the discrete form emits
};

// The operator table with its special cases.
const Case cases[] = {
    {SUM, 1.5, 2.25, 3.75, true},
    {SUM, 0.1, 0.2, 0.1 + 0.2, true},
    {DIFF, 1.0, 3.0, -2.0, true},
    {MUL, 3.0, 0.5, 1.5, true},
    {MUL, -0.0, 5.0, -0.0, true},
    {DIV, 1.0, 4.0, 0.25, true},
    {DIV, 1.0, 3.0, 1.0 / 3.0, true},
    {DIV, 1.0, 0.0, 1.0, false},
    {DIV, -3.0, -0.0, 1.0, false},
    {DIV, 2.0, nan, 1.0, false},
    {DIV, nan, 2.0, nan, true},
    {MOD, 5.5, 2.0, 1.5, true},
    {MOD, -5.5, 2.0, -1.5, true},
    {MOD, 5.5, -2.0, 1.5, true},
    {MOD, 1.0, 0.0, nan, true},
    {POW, 2.0, 10.0, 1024.0, true},
    {POW, -2.0, 3.0, -8.0, true},
    {POW, -8.0, 0.5, nan, true},
    {POW, nan, 0.0, 1.0, true},
    {POW, 0.0, -1.0, std::numeric_limits<double>::infinity(), true},
    {POW, 2.0, 0.5, std::pow(2.0, 0.5), true},
    {MIN, 1.0, 2.0, 1.0, true},
    {MIN, 2.0, 1.0, 1.0, true},
    {MIN, nan, 3.0, 3.0, true},
    {MIN, 3.0, nan, nan, true},
    {MAX, 1.0, 2.0, 2.0, true},
    {MAX, nan, 3.0, 3.0, true},
    {MAX, 3.0, nan, nan, true},
    {LOUDEST, -0.5, 0.5, 0.5, true},
    {LOUDEST, -2.0, 1.0, -2.0, true},
    {LOUDEST, 0.25, -1.0, -1.0, true},
    {QUIETEST, -0.5, 0.5, -0.5, true},
    {QUIETEST, -2.0, 1.0, 1.0, true},
    {QUIETEST, 0.25, -1.0, 0.25, true},
    {ATAN2, 1.0, 0.0, 0.0, false},
    {ATAN2, 0.0, 1.0, 0.0, false},
    {ATAN2, nan, 1.0, 0.0, false},
    {ATAN2, 1.0, nan, 0.0, false},
    {ATAN2, 1.0, -1.0, 3.0 * 0.7853981633974483, true},
    {ATAN2, 1.0, 1.0, 0.7853981633974483, true},
    {ATAN2, -1.0, -1.0, std::atan2(-1.0, -1.0), true},
};

std::string describe(const Case& c) {
    std::ostringstream text;
    text << "operator " << c.op << " u " << c.u << " v " << c.v;
    return text.str();
}

// In these tests make(0) gives the sample form and make(1) the discrete form.
class BinaryOperatorTest : public test::operators::Fixture<Harness> {};

TEST_F(BinaryOperatorTest, BlockAndOneSampleFormsGiveTheTablesBits) {
    auto m = make(0);
    for (const Case& c : cases) {
        m->choose(c.op);
        m->feed(0, c.u);
        m->feed(1, c.v);
        m->process();
        for (uint32_t i = 0; i < blockSize; ++i) ASSERT_TRUE(matches(c.audio, m->out()[i])) << describe(c);
        m->inValue(0) = c.u;
        m->inValue(1) = c.v;
        m->processDiscrete();
        EXPECT_TRUE(matches(c.audio, m->outValue())) << describe(c) << " (one sample)";
        // Compares the two forms with each other as well as with the table. NaN cases are exempt,
        // since two NaNs may differ in sign or payload.
        EXPECT_TRUE(sameBits(m->out()[0], m->outValue()) || std::isnan(c.audio)) << describe(c);
    }
}

// Members on every operator of the table with its operands, some clipping, one reading its own
// output, the operator changing between blocks: the kernel writes every member's block as its
// own process does, to the bit. The discrete form declares no kernel.
TEST_F(BinaryOperatorTest, KernelGivesEveryMemberWhatItsOwnProcessGives) {
    EXPECT_EQ(make(1)->kernel(), nullptr);
    constexpr size_t caseCount = sizeof cases / sizeof cases[0];
    // Counts that are not multiples of a group size make a kernel working in groups handle a
    // remainder as well: 19 is two groups of eight and three left over.
    for (const size_t count : {size_t{1}, size_t{3}, size_t{8}, size_t{9}, size_t{19}}) {
        SCOPED_TRACE(testing::Message() << count << " members");
        // Every member exists twice with equal settings: lanes goes through the kernel, while
        // alone runs process and supplies the expected block.
        std::vector<std::unique_ptr<Harness>> lanes, alone;
        std::vector<Dorvel*> members;
        for (size_t i = 0; i < count; ++i)
            for (auto* group : {&lanes, &alone}) {
                group->push_back(make(0));
                if (i % 3 == 0) group->back()->setClip(true);
            }
        for (const auto& module : lanes) members.push_back(module.get());
        ASSERT_EQ(lanes[0]->kernel(), &BinaryOperator::processLanes);
        for (size_t b = 0; b < 4; ++b) {
            for (size_t i = 0; i < count; ++i) {
                // Neighbouring members are 5 cases apart, and each block moves a member on by 3.
                // Member 2 takes case 10, a DIV, in block 0 and case 13, a MOD, in block 1, so the
                // kernel cannot rely on the operators it met in the block before.
                const Case& c = cases[(i * 5 + b * 3) % caseCount];
                for (auto* group : {&lanes, &alone}) {
                    Harness& module = *(*group)[i];
                    module.choose(c.op);
                    module.feed(0, c.u);
                    module.feed(1, c.v);
                    // Members 4, 11 and 18 read their own output, starting with the second block,
                    // when the first has filled it. A kernel that wrote a sample before reading it
                    // would go wrong here.
                    if (i % 7 == 4 && b > 0) module.readOwnOutput();
                }
            }
            BinaryOperator::processLanes(members.data(), members.size());
            for (const auto& module : alone) module->process();
            // Bytes are compared because NaN never equals itself and -0.0 equals 0.0, so == would
            // reject good blocks and miss a lost sign.
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(std::memcmp(lanes[i]->out(), alone[i]->out(), blockSize * sizeof(double)), 0)
                    << "member " << i << ", block " << b;
        }
    }
}

// Into a sum, the kernel adds what each member's process writes, member by member, as the input's
// cables would add the blocks: products (taken in one pass) among other operators, clipping
// products, operands that differ from sample to sample (NaN, -0 and infinities among them), into
// an empty sum and into one already filled, on blocks the vector turns take whole and in part.
TEST_F(BinaryOperatorTest, KernelIntoASumAddsWhatEachMembersProcessAndTheCablesGive) {
    EXPECT_EQ(make(1)->sumKernel(), nullptr);
    const std::vector<double> specials = {nan, -0.0, 0.0, std::numeric_limits<double>::infinity(), 1e308, -3.5};
    std::mt19937 random(5);
    std::uniform_real_distribution<double> level(-2.0, 2.0);
    for (const int32_t samples : {8, 64, 128}) {
        // Hides the fixture's bench, since the block length changes with each round of the loop.
        test::harness::Bench bench{44100, samples};
        // Builds on the local bench, which the fixture's make would not use. The check inside is
        // an EXPECT because a fatal gtest assertion cannot be used in a function that returns a
        // value.
        auto made = [&] {
            auto module = std::make_unique<Harness>(0);
            EXPECT_TRUE(module->init(&bench.context, &bench.settings));
            return module;
        };
        // The length is taken from a built module, so the buffers match the block it really
        // processes.
        const auto n = static_cast<size_t>(made()->samples());
        // Mixed operators, and products alone (their batches filled to the brim).
        for (const bool mixed : {true, false}) {
            for (const size_t count : {size_t{1}, size_t{2}, size_t{7}, size_t{12}, size_t{40}})
                for (const bool filled : {false, true}) {
                    SCOPED_TRACE(testing::Message() << n << " samples, " << count << " members, filled " << filled
                                                    << (mixed ? ", mixed" : ", products only"));
                    std::vector<std::unique_ptr<Harness>> lanes, alone;
                    std::vector<Dorvel*> members;
                    for (size_t i = 0; i < count; ++i) {
                        // In the mixed runs members 0 to 4 are MUL, DIV, MUL, SUM, MUL, and so on.
                        // Products stand between other operators, so a kernel that gathers them
                        // must still add everything in member order, because floating-point sums
                        // depend on order.
                        const int32_t op = !mixed ? MUL : i % 5 == 1 ? DIV : i % 5 == 3 ? SUM : MUL;
                        for (auto* group : {&lanes, &alone}) {
                            group->push_back(made());
                            group->back()->choose(op);
                            // Clips members 2, 8, 14 and so on: a product, a sum and a product
                            // among the first three, so clipped and unclipped products meet in one
                            // run.
                            if (mixed && i % 6 == 2) group->back()->setClip(true);
                        }
                        ASSERT_EQ(lanes[0]->sumKernel(), &BinaryOperator::processLanesIntoSum);
                        for (uint32_t port = 0; port < 2; ++port)
                            for (size_t k = 0; k < n; ++k) {
                                // The value is drawn once and stored in both twins; a second draw
                                // would give them different operands. Special values sit one
                                // sample apart on the two ports, for member 0 at samples 0 and 9
                                // on port 0 and at 8 and 17 on port 1, so each meets an ordinary
                                // number.
                                const double x =
                                    (k + i + port) % 9 == 0 ? specials[(k + i) % specials.size()] : level(random);
                                lanes[i]->in(port)[k] = x;
                                alone[i]->in(port)[k] = x;
                            }
                        members.push_back(lanes[i].get());
                    }
                    // The buffer starts with random content even when filled is false, so a kernel
                    // that adds to it where it should overwrite is caught.
                    std::vector<double> start(n);
                    for (double& x : start) x = level(random);
                    std::vector<double> expected = start, got = start;
                    for (size_t i = 0; i < count; ++i) {
                        alone[i]->process();
                        // Rebuilds the sum one member at a time. When the sum is empty, member 0
                        // is assigned and not added to zero, which also keeps a -0.0 that 0.0 +
                        // -0.0 would turn into 0.0.
                        for (size_t k = 0; k < n; ++k)
                            expected[k] =
                                filled || i > 0 ? expected[k] + alone[i]->out()[k] : alone[i]->out()[k];
                    }
                    BinaryOperator::processLanesIntoSum(members.data(), count, got.data(), filled, n);
                    ASSERT_EQ(std::memcmp(got.data(), expected.data(), n * sizeof(double)), 0);
                }
        }
    }
}

TEST_F(BinaryOperatorTest, DiscreteFormEmitsTheResultOrNothingWhereTheAudioFormSubstitutes) {
    auto m = make(1);
    for (const Case& c : cases) {
        // Without this the events of the case before would still be in the lists. The operands it
        // left behind do no harm, as both are replaced at offset 3 before the answer is made.
        m->nextBlock();
        m->choose(c.op);
        m->send(0, 3, c.u);
        m->send(1, 3, c.v);
        m->process();
        if (!c.hasEvent) {
            EXPECT_TRUE(m->output().empty()) << describe(c);
            continue;
        }
        ASSERT_EQ(m->output().size(), 1u) << describe(c);
        const DiscreteEvent& e = m->output()[0];
        EXPECT_EQ(e.kind, DiscreteEvent::valueKind);
        EXPECT_EQ(e.sampleOffset, 3u);
        EXPECT_EQ(e.port, 0u);
        EXPECT_EQ(e.arrival, 0u);
        EXPECT_TRUE(matches(c.audio, e.value)) << describe(c);
    }
}

TEST_F(BinaryOperatorTest, UnconnectedSecondInputComputesWithZero) {
    struct Expectation {
        int32_t op;
        double result;
    };
    const Expectation table[] = {{SUM, 0.75}, {DIFF, 0.75}, {MUL, 0.0}, {DIV, 1.0}, {MOD, nan},
                                 {POW, 1.0},  {ATAN2, 0.0}, {MIN, 0.0}, {MAX, 0.75}};
    auto m = make(0);
    // Port 1 is never fed, and one feed of port 0 serves all operators because process leaves the
    // input block as it is.
    m->feed(0, 0.75);
    for (const Expectation& x : table) {
        m->choose(x.op);
        m->process();
        for (uint32_t i = 0; i < blockSize; ++i) ASSERT_TRUE(matches(x.result, m->out()[i])) << "operator " << x.op;
    }
}

TEST_F(BinaryOperatorTest, ClipClampsTheAudioFormsOnly) {
    struct ClipCase {
        int32_t op;
        double u, v, result;
    };
    // MUL gives 1.5 and is cut to 1, and POW of 0 and -1 gives infinity, also cut to 1. A sum of
    // 0.75 is in range and passes, and the NaN from MOD stays NaN.
    const ClipCase table[] = {{MUL, 3.0, 0.5, 1.0}, {DIFF, -2.0, 0.0, -1.0}, {SUM, 0.25, 0.5, 0.75},
                              {DIV, 1.0, 0.0, 1.0}, {MOD, 1.0, 0.0, nan},     {POW, 0.0, -1.0, 1.0}};
    auto m = make(0);
    m->setClip(true);
    EXPECT_TRUE(m->isClipping());
    for (const ClipCase& c : table) {
        m->choose(c.op);
        m->feed(0, c.u);
        m->feed(1, c.v);
        m->process();
        EXPECT_TRUE(matches(c.result, m->out()[blockSize - 1])) << "operator " << c.op;
        m->inValue(0) = c.u;
        m->inValue(1) = c.v;
        m->processDiscrete();
        EXPECT_TRUE(matches(c.result, m->outValue())) << "operator " << c.op;
    }

    auto d = make(1);
    // The discrete form has no clip parameter, so 3 * 0.5 comes out as 1.5 below.
    EXPECT_EQ(d->getParameter(BinaryOperator::idClip), nullptr);
    d->choose(MUL);
    d->send(0, 0, 3.0);
    d->send(1, 0, 0.5);
    d->process();
    ASSERT_EQ(d->output().size(), 1u);
    EXPECT_EQ(d->output()[0].value, 1.5);
}

TEST_F(BinaryOperatorTest, DiscreteWalkKeepsTheLatestOperandOfEachInput) {
    auto m = make(1);
    m->choose(SUM);

    // Only the first input: nothing, block after block.
    m->send(0, 1, 2.0);
    m->send(0, 4, 5.0);
    m->process();
    EXPECT_TRUE(m->output().empty());

    // The second input arrives later: combined with the first's latest value, however old.
    m->nextBlock();
    m->send(1, 10, 4.0);
    m->process();
    ASSERT_EQ(m->output().size(), 1u);
    EXPECT_EQ(m->output()[0].sampleOffset, 10u);
    // The sum is 5 + 4: the event at offset 4 had replaced the earlier 2, although neither caused
    // any output in its own block.
    EXPECT_EQ(m->output()[0].value, 9.0);

    // Both at one offset: one event from both new values.
    m->nextBlock();
    m->send(0, 7, 1.0);
    m->send(1, 7, 10.0);
    m->process();
    // One event, not two: a mixed sum such as 1 + 4, from the new left value and the old right
    // one, must not appear.
    ASSERT_EQ(m->output().size(), 1u);
    EXPECT_EQ(m->output()[0].sampleOffset, 7u);
    EXPECT_EQ(m->output()[0].value, 11.0);

    // Two on the first input at one offset: two events there, one per value.
    m->nextBlock();
    m->send(0, 5, 1.0);
    m->send(0, 5, 2.0);
    m->send(1, 5, 100.0);
    m->process();
    ASSERT_EQ(m->output().size(), 2u);
    EXPECT_EQ(m->output()[0].sampleOffset, 5u);
    EXPECT_EQ(m->output()[1].sampleOffset, 5u);
    EXPECT_EQ(m->output()[0].value, 101.0);
    EXPECT_EQ(m->output()[1].value, 102.0);

    // Events in time order, whatever kind: only the value field counts.
    m->nextBlock();
    m->send(1, 6, 1.0, 3);
    // Sent second but earlier in time, so it is answered first, with the 100 kept from the block
    // before: 3 + 100 = 103. Then the right input's 1 arrives and gives 3 + 1 = 4.
    m->send(0, 2, 3.0);
    m->process();
    ASSERT_EQ(m->output().size(), 2u);
    EXPECT_EQ(m->output()[0].sampleOffset, 2u);
    EXPECT_EQ(m->output()[0].value, 103.0);
    EXPECT_EQ(m->output()[1].sampleOffset, 6u);
    EXPECT_EQ(m->output()[1].value, 4.0);
}

TEST_F(BinaryOperatorTest, EveryRecordOfAnInstantSeesTheOtherInputsEventOfThatInstant) {
    auto m = make(1);
    // A difference shows which side each operand came from. At offset 5 the results are 1 - 100
    // and 2 - 100; at offset 9 the latest left value stays in use, giving 2 - 50 = -48.
    m->choose(DIFF);
    m->send(0, 5, 1.0);
    m->send(0, 5, 2.0);
    m->send(1, 5, 100.0);
    m->send(1, 9, 50.0);
    m->process();
    ASSERT_EQ(m->output().size(), 3u);
    EXPECT_EQ(m->output()[0].sampleOffset, 5u);
    EXPECT_EQ(m->output()[0].value, -99.0);
    EXPECT_EQ(m->output()[1].sampleOffset, 5u);
    EXPECT_EQ(m->output()[1].value, -98.0);
    EXPECT_EQ(m->output()[2].sampleOffset, 9u);
    EXPECT_EQ(m->output()[2].value, -48.0);
}

TEST_F(BinaryOperatorTest, ZeroDivisorStaysUntilANonZeroOneArrives) {
    auto m = make(1);
    m->choose(DIV);
    // The 6 has no divisor yet, the divisor 0 at offset 1 yields nothing, and the 8 at offset 2
    // still meets that 0.
    m->send(0, 0, 6.0);
    m->send(1, 1, 0.0);
    m->send(0, 2, 8.0);
    m->process();
    EXPECT_TRUE(m->output().empty());
    m->nextBlock();
    // The zero divisor carries over into this block, so the 9 at offset 0 stays silent until the 2
    // arrives at offset 3 and gives 4.5.
    m->send(0, 0, 9.0);
    m->send(1, 3, 2.0);
    m->process();
    ASSERT_EQ(m->output().size(), 1u);
    EXPECT_EQ(m->output()[0].sampleOffset, 3u);
    EXPECT_EQ(m->output()[0].value, 4.5);
}

TEST_F(BinaryOperatorTest, ChoosingAnOperatorRenamesThroughTheInstance) {
    auto m = make(0);
    EXPECT_EQ(m->getName(), "Binary Operator");
    EXPECT_EQ(bench.context.count(InstanceEvent::renameModule), 0u) << "the pass after init keeps the name";
    // These names differ from the parameter's labels in places: index 4 renames to "Mod" while its
    // label is "%".
    const char* names[] = {"+",   "-",   "*",       "/",        "Mod",  "Pow",
                           "Min", "Max", "Loudest", "Quietest", "Atan2"};
    for (int32_t op = 0; op < 11; ++op) {
        // Cleared before each choice, so the count of one below belongs to this operator alone.
        bench.context.events.clear();
        m->choose(op);
        ASSERT_EQ(bench.context.count(InstanceEvent::renameModule), 1u);
        EXPECT_STREQ(bench.context.events.back().record.payload.text, names[op]);
        EXPECT_EQ(BinaryOperator::operatorName(op), names[op]);
    }
    EXPECT_EQ(m->getName(), "Binary Operator") << "the rename is applied on the instance's thread";
}

TEST_F(BinaryOperatorTest, RegistryMakesBothFormsWithTheirPortsAndParameters) {
    struct Form {
        const char* typeId;
        bool discrete;
    };
    // Modules come from the registry by type id and not from the harness, so this also proves that
    // both ids are registered and lead to the right form.
    for (const Form& form : {Form{"com.quorel.BinaryOperator", false}, Form{"com.quorel.discrete.BinaryOperator", true}}) {
        std::unique_ptr<Dorvel> module(Factory::instance()->newInstance(&bench.context, form.typeId, ""));
        ASSERT_NE(module, nullptr) << form.typeId;
        auto* op = dynamic_cast<BinaryOperator*>(module.get());
        ASSERT_NE(op, nullptr) << form.typeId;
        ASSERT_TRUE(module->init(&bench.context, &bench.settings));
        EXPECT_EQ(module->getTypeId(), form.typeId);
        EXPECT_EQ(module->getTypeName(), "Binary Operator");
        EXPECT_EQ(module->getName(), "Binary Operator");
        EXPECT_EQ(op->isDiscreteForm(), form.discrete);
        const int32_t kind = form.discrete ? portDiscrete : portSample;
        EXPECT_EQ(module->getPortCount(portInput, kind), 2u);
        EXPECT_EQ(module->getPortCount(portOutput, kind), 1u);
        EXPECT_EQ((module->getFlags() & Dorvel::flagValueSignal) != 0, !form.discrete);

        Parameter* choice = module->getParameter(BinaryOperator::idOperator);
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->getName(), "Operator");
        const char* labels[] = {"+", "-", "*", "/", "%", "**", "MIN", "MAX", "LOUDEST", "QUIETEST", "ATAN2"};
        for (int32_t k = 0; k < 11; ++k) {
            // Only the parameter is set and read back as text here; the module is not told of a
            // change.
            choice->setValue(static_cast<double>(k));
            std::string label;
            choice->getValue(label);
            EXPECT_EQ(label, labels[k]);
        }
        Parameter* clip = module->getParameter(BinaryOperator::idClip);
        // The parameter must exist in the sample form and be absent from the discrete one, so the
        // name check below runs for the first only.
        EXPECT_EQ(clip != nullptr, !form.discrete);
        if (clip) {
            EXPECT_EQ(clip->getName(), "Clip out of [-1;1]");
        }
    }
}

TEST_F(BinaryOperatorTest, LayoutRoundTripKeepsOperatorClipAndSavedName) {
    // The saved name differs from "Pow", the name that choosing this operator asks for, so a load
    // that renamed by operator would be noticed.
    test::operators::roundTripBothForms<BinaryOperator>(
        "com.quorel.BinaryOperator", "com.quorel.discrete.BinaryOperator", POW, "My Power",
        [](BinaryOperator& op) { EXPECT_EQ(op.getOperatorIndex(), POW); });
}

}  // namespace
}  // namespace quorel
