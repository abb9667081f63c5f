// The MIDI parameter sources: CC decoding in the five CC types, learning, "CCTypes", life
// listeners and the idle-side announcements, through the CC To Params module.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/MIDICCToParams.h"
#include "tests/devices/DevicesTestSupport.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel::test::devices {
namespace {

using harness::Bench;

// Members are destroyed in reverse order, so source goes before the bench and the log it was made
// under.
class MIDICCSourceTest : public ::testing::Test {
protected:
    void SetUp() override { source = bench.make<MIDICCToParams>(true); }
    void block(const std::vector<MIDIEvent>& events) { midi::runBlock(*source, {events}); }
    double value(int32_t id) { return harness::valueOf(*source, id); }

    LogCapture log;
    Bench bench;
    std::unique_ptr<harness::Opened<MIDICCToParams>> source;
};

TEST_F(MIDICCSourceTest, ParametersAreNamedByControllerAndChannel) {
    // A parameter's index is channel * 128 + controller with the channel counted from 0, while
    // names count it from 1: 15 * 128 + 127 = 2047 is the last one, and 2048 is the option behind
    // them.
    EXPECT_EQ(source->getParameter(6)->getName(), "CC_006 Data Entry Channel  01");
    EXPECT_EQ(source->getParameter(7)->getName(), "CC_007 Channel Volume Channel  01");
    EXPECT_EQ(source->getParameter(15 * 128 + 127)->getName(),
              "CC_127 Poly mode on (incl mono=off +all notes off) Channel  16");
    EXPECT_EQ(source->getParameter(2048)->getName(), "Assume Channel 1");
    EXPECT_EQ(source->getParameter(2049), nullptr);
    EXPECT_TRUE(source->offersLearn());
}

TEST_F(MIDICCSourceTest, AbsoluteControllersSetTheirChannelsParameter) {
    // The first argument is the channel from 0, so the value lands on 2 * 128 + 7 = 263. With the
    // option on, the same message goes to 7 and 263 keeps its earlier 1.0.
    block({cc(2, 7, 127)});
    EXPECT_EQ(value(263), 1.0);
    EXPECT_EQ(value(7), 0.0);
    harness::change(*source, 2048, 1.0);
    const size_t marks = bench.context.count(InstanceEvent::modifiedMark);
    EXPECT_EQ(marks, 1u) << "the option is the user's";
    block({cc(2, 7, 64)});
    EXPECT_EQ(value(7), static_cast<double>(64.0f * (1.0f / 127.0f))) << "single precision";
    EXPECT_EQ(value(263), 1.0);
    idleTick(*source);
    EXPECT_EQ(bench.context.count(InstanceEvent::modifiedMark), marks) << "MIDI does not mark the patch as changed";
}

TEST_F(MIDICCSourceTest, LinkedParametersFollowInTheBlock) {
    LinkTarget target;
    ASSERT_TRUE(link(source->getParameter(7), target.level));
    // The target's top is 1000, so 127 puts it there and 0 brings it to 0. No idle tick runs
    // between these checks: the value crosses the link within the block.
    block({cc(0, 7, 127)});
    EXPECT_EQ(value(7), 1.0) << "set on the audio side";
    EXPECT_EQ(target.value(), 1000.0) << "not announced in the block";
    block({cc(0, 7, 0)});
    EXPECT_EQ(target.value(), 0.0);
    block({cc(0, 7, 127)});
    idleTick(*source);
    EXPECT_EQ(target.value(), 1000.0) << "the latest value";
    ParameterPool::instance()->unlinkParameters(source->getParameter(7), target.level, nullptr);
}

TEST_F(MIDICCSourceTest, RelativeTypesStepTheLinkedParameters) {
    struct Case {
        int32_t type;
        uint8_t value;
        double after;  // from 100, steps of 1
    };
    // Type 1 reads seven-bit two's complement: 65 - 128 = -63, so 100 becomes 37. Type 2 counts
    // from 64: 60 is -4 and 70 is +6. Type 3 takes 66 as -(66 - 64) = -2, while 64 itself steps up
    // by 64.
    const std::vector<Case> cases = {
        {1, 65, 37.0}, {1, 5, 105.0}, {2, 64, 100.0}, {2, 60, 96.0}, {2, 70, 106.0}, {3, 64, 164.0}, {3, 66, 98.0},
    };
    for (const Case& c : cases) {
        LinkTarget target;
        ASSERT_TRUE(link(source->getParameter(10), target.level));
        source->setCCTypeOf(10, c.type);
        block({cc(0, 10, c.value)});
        idleTick(*source);
        EXPECT_EQ(target.value(), c.after) << "type " << c.type << " value " << int(c.value);
        EXPECT_EQ(value(10), 0.0) << "the CC parameter itself keeps its value";
        ParameterPool::instance()->unlinkParameters(source->getParameter(10), target.level, nullptr);
    }
    // Steps of one block and the next idle tick are summed.
    LinkTarget target;
    ASSERT_TRUE(link(source->getParameter(10), target.level));
    source->setCCTypeOf(10, 1);
    // 127 is -1 in type 1, so the sum is 3 - 1 + 2 = 4.
    block({cc(0, 10, 3), cc(0, 10, 127), cc(0, 10, 2)});
    idleTick(*source);
    EXPECT_EQ(target.value(), 104.0);
    ParameterPool::instance()->unlinkParameters(source->getParameter(10), target.level, nullptr);
}

TEST_F(MIDICCSourceTest, FourteenBitControllersNeedTheirFineValueInTheSameBlock) {
    source->setCCTypeOf(1, 4);
    // Controller 33 is 1 + 32, the fine half of controller 1: 64 * 128 + 0 = 8192 out of 127 * 128
    // + 127 = 16383.
    block({cc(0, 1, 64), cc(0, 33, 0)});
    EXPECT_EQ(value(1), 8192.0 / 16383.0);
    EXPECT_EQ(value(33), 0.0) << "the fine value is decoded as its own controller";
    block({cc(0, 1, 127), cc(0, 33, 127)});
    EXPECT_EQ(value(1), 1.0);
    EXPECT_EQ(value(33), 1.0);
    block({cc(0, 1, 0)});
    EXPECT_EQ(value(1), 1.0) << "no fine value: nothing";
    source->setCCTypeOf(2, 9);
    block({cc(0, 2, 100)});
    EXPECT_EQ(value(2), 0.0) << "an unknown type is inert";
}

TEST_F(MIDICCSourceTest, LearningRecordsTheFirstFittingController) {
    Parameter* learned = nullptr;
    source->setLearnCCType(1);
    EXPECT_FALSE(source->pollLearnedParameter(&learned)) << "the first poll arms";
    // In type 1, 64 does not count as a fit, so learning stays armed and the message takes the
    // ordinary absolute path.
    block({cc(0, 10, 64)});
    EXPECT_FALSE(source->pollLearnedParameter(&learned));
    EXPECT_EQ(value(10), static_cast<double>(64.0f / 127.0f)) << "a value that does not fit is applied as absolute";
    // 127 fits and is recorded for controller 10. The 1 on controller 11 comes after that first
    // fit, so it is an ordinary value again.
    block({cc(0, 10, 127), cc(0, 11, 1)});
    EXPECT_EQ(source->getCCTypeOf(10), 1);
    EXPECT_EQ(value(10), static_cast<double>(64.0f / 127.0f)) << "the recorded message changes nothing";
    EXPECT_EQ(value(11), static_cast<double>(1.0f / 127.0f)) << "a later controller is applied and not learned";
    ASSERT_TRUE(source->pollLearnedParameter(&learned));
    EXPECT_EQ(learned, source->getParameter(10));
    EXPECT_FALSE(source->isLearnArmed());

    // 14 bits: only controllers up to 31 with their fine value next.
    source->setLearnCCType(4);
    EXPECT_FALSE(source->pollLearnedParameter(&learned));
    // 40 and 72 are 32 apart, but 40 lies above 31, so the pair is passed over; 5 and 37 on
    // channel index 1 fit and give 128 + 5.
    block({cc(0, 40, 1), cc(0, 72, 0), cc(1, 5, 3), cc(1, 37, 0)});
    ASSERT_TRUE(source->pollLearnedParameter(&learned));
    EXPECT_EQ(learned, source->getParameter(128 + 5));
    EXPECT_EQ(source->getCCTypeOf(128 + 5), 4);

    EXPECT_FALSE(source->pollLearnedParameter(&learned));
    block({cc(0, 20, 5)});
    source->cancelLearn();
    EXPECT_FALSE(source->pollLearnedParameter(&learned)) << "after a cancel the first poll arms again";
}

TEST_F(MIDICCSourceTest, CCTypesAreSavedAndBadEntriesSkipped) {
    source->setCCTypeOf(7, 1);
    source->setCCTypeOf(135, 4);
    source->preSave();
    EXPECT_EQ(source->getAttribute("CCTypes"), "7,1,135,4");

    harness::Bench other;
    auto loaded = other.make<MIDICCToParams>(false);
    struct Case {
        std::string text;
        std::vector<std::pair<int32_t, int32_t>> types;
        bool logged;
    };
    // Entries are read in pairs, and a bad one drops its pair without shifting the rest: x loses
    // its 2, yet 9,3 is read. 2048 is past the last controller, the final 7 has no type, and an
    // empty field keeps its place. Blanks around numbers and an empty text are no errors.
    const std::vector<Case> cases = {
        {"5,1,2048,3,7", {{5, 1}}, true},
        {"x,2,9,3", {{9, 3}}, true},
        {"1,,2,2", {{2, 2}}, true},
        {"-1,1,4,99999999999999999999", {}, true},
        {" 12 , 2 ", {{12, 2}}, false},
        {"", {}, false},
    };
    for (const Case& c : cases) {
        // One module serves the cases in turn, so types left by the previous one are cleared; the
        // search below takes 0 as unset.
        for (int32_t k = 0; k < MIDICCSource::ccCount; ++k) loaded->setCCTypeOf(k, 0);
        LogCapture caseLog;
        loaded->setAttribute("CCTypes", c.text);
        loaded->postLoad();
        std::vector<std::pair<int32_t, int32_t>> found;
        for (int32_t k = 0; k < MIDICCSource::ccCount; ++k)
            if (loaded->getCCTypeOf(k) != 0) found.emplace_back(k, loaded->getCCTypeOf(k));
        EXPECT_EQ(found, c.types) << c.text;
        EXPECT_EQ(!caseLog.texts("E:").empty(), c.logged) << c.text;
    }
}

// Holds a reference to the caller's vector, which therefore has to outlive the source's end.
class Listener : public MIDIParamsSourceLifeListener {
public:
    Listener(std::vector<int>& order, int number) : told(order), id(number) {}
    void sourceDestroyed() override { told.push_back(id); }
    std::vector<int>& told;
    int id;
};

TEST_F(MIDICCSourceTest, LifeListenersHearOfTheSourcesEndInOrder) {
    std::vector<int> order;
    Listener first(order, 1), second(order, 2), third(order, 3);
    source->addLifeListener(&first);
    source->addLifeListener(nullptr);
    source->addLifeListener(&second);
    source->addLifeListener(&third);
    source->removeLifeListener(&third);
    source->removeLifeListener(&third);
    // Ends the source while the listeners are still alive; the fixture would do it only after
    // these locals are gone. The null entry and the second removal of third have no effect on the
    // order.
    source.reset();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace quorel::test::devices
