/*
 * Tests a module without inputs that sends out one stored number, either as a constant audio block
 * or as an event. Two flags given at construction select a real or an integer value and a sample
 * or a discrete output. Both outputs work lazily: process() refills or emits after something
 * marked the value as pending, such as a change or stop(), and otherwise leaves things alone. The
 * tests set the value, run blocks and look at what was written or sent.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Parameter.h"
#include "modules/control/Variable.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using test::harness::Bench;
using test::harness::blockLength;

void setValue(Dorvel& m, double v) { test::harness::change(m, Variable::idValue, v); }

class VariableTest : public ::testing::Test {
protected:
    Bench bench;
};

TEST_F(VariableTest, FormsAndTheirValueParameter) {
    struct Form {
        bool intForm;
        int discrete;
        const char* typeId;
        const char* name;
        double userMax;
    };
    const Form forms[] = {
        {false, 0, "com.quorel.Variable", "Variable", 1.0},
        {true, 0, "com.quorel.VariableInt", "Int Variable", 100.0},
        {false, 1, "com.quorel.discrete.Variable", "Variable", 1.0},
        {true, 1, "com.quorel.discrete.VariableInt", "Int Variable", 100.0},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.typeId);
        auto m = bench.make<Variable>(f.intForm, f.discrete);
        EXPECT_EQ(m->getTypeId(), f.typeId);
        EXPECT_EQ(m->getName(), f.name);
        EXPECT_EQ(m->hasFlags(Dorvel::flagValueSignal), f.discrete == 0);
        EXPECT_TRUE(m->hasFlags(Dorvel::flagPresets));
        EXPECT_EQ(m->getPortCount(1, f.discrete == 0 ? portSample : portDiscrete), 1u);
        EXPECT_TRUE(m->inputs().empty());
        Parameter* p = m->getParameter(Variable::idValue);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getName(), "Value");
        EXPECT_EQ(p->getUserMin(), 0.0);
        EXPECT_EQ(p->getUserMax(), f.userMax);
        EXPECT_EQ(p->getPresetMin(), 0.0);
        EXPECT_EQ(p->getPresetMax(), f.userMax);
        // The hard limit is the largest 32-bit integer or the largest finite float. It is far
        // wider than the user range of 1 or 100, which does not bound the stored value: the tests
        // below set 2.5 and 42 on the real-valued forms.
        EXPECT_EQ(p->getHardMax(), f.intForm ? 2147483647.0 : 3.4028234663852886e38);
        EXPECT_EQ(p->getCurve(), f.intForm ? Parameter::curveIntegerSteps : Parameter::curveLinear);
    }
}

TEST_F(VariableTest, SampleFormFillsOnlyAfterAChangeOrAClear) {
    auto m = bench.make<Variable>(false, 0);
    m->process();
    EXPECT_EQ(m->out(0, blockLength), std::vector<double>(blockLength, 0.0));
    setValue(*m, 0.25);
    m->process();
    EXPECT_EQ(m->out(0, blockLength), std::vector<double>(blockLength, 0.25));
    m->processDiscrete();
    EXPECT_EQ(m->outValue(0), 0.25);
    // Stopping zeroes the output block but keeps the value. The next process() therefore has to
    // write 0.25 again although no parameter changed.
    m->stop();
    EXPECT_EQ(m->out(0, 1)[0], 0.0);
    m->process();
    EXPECT_EQ(m->out(0, blockLength), std::vector<double>(blockLength, 0.25));
}

TEST_F(VariableTest, DiscreteFormsEmitEachChangeOnceAndAgainAfterStopOrUnplugging) {
    for (bool intForm : {false, true}) {
        SCOPED_TRACE(intForm);
        auto m = bench.make<Variable>(intForm, 1);
        // The integer form gets a whole number, so the emitted value can be compared exactly.
        const double v = intForm ? 7.0 : 2.5;
        setValue(*m, v);
        m->runEvents();
        ASSERT_EQ(m->eventsOut(0).size(), 1u);
        EXPECT_EQ(m->eventsOut(0)[0].value, v);
        EXPECT_EQ(m->eventsOut(0)[0].sampleOffset, 0u);
        m->runEvents();
        EXPECT_TRUE(m->eventsOut(0).empty());
        // Setting the value it already has is not a change and must not send another event.
        setValue(*m, v);
        m->runEvents();
        EXPECT_TRUE(m->eventsOut(0).empty());

        // A stop makes the unchanged value pending again, so the following block repeats it once.
        m->stop();
        m->runEvents();
        EXPECT_EQ(m->eventsOut(0).size(), 1u);
        m->channelConnectionChanged(1, 0, 0);  // a first cable: nothing to repeat
        m->runEvents();
        EXPECT_TRUE(m->eventsOut(0).empty());
        m->channelConnectionChanged(1, 0, 1);  // the last cable went
        m->runEvents();
        EXPECT_EQ(m->eventsOut(0).size(), 1u);
    }
}

TEST_F(VariableTest, FactoryAndLayoutRoundTrip) {
    for (const char* typeId : {"com.quorel.Variable", "com.quorel.VariableInt", "com.quorel.discrete.Variable",
                               "com.quorel.discrete.VariableInt"}) {
        SCOPED_TRACE(typeId);
        test::harness::RoundTrip trip;
        // For the real-valued forms 42 lies above the user maximum of 1, so this also shows that
        // saving and loading do not clamp to it.
        Dorvel* loaded = trip.run(typeId, [](Dorvel& module) { setValue(module, 42.0); });
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(static_cast<Variable*>(loaded)->getCurrentValue(), 42.0);
    }
}

}  // namespace
}  // namespace quorel
