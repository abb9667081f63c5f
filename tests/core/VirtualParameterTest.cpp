/*
 * Checks a parameter that sits in a group but reads from and writes to a target parameter owned by
 * another module. A value set on the proxy goes to the setter of the target's owner, where
 * InnerModule logs it; the target then fires, and the update comes back to the proxy through
 * copyFrom, which must not set the target again. The logs of setter calls, owner changes and OSC
 * sends show whether that loop ends after one pass. Other tests cover links, followers, thresholds
 * and the position mapping between types.
 */
#include "core/VirtualParameter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/NameChangeBroadcaster.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ParameterTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel {
namespace {

using test::RecordingOSCClient;
using test::RecordingSource;
using List = std::vector<Parameter*>;
using Changes = std::vector<std::pair<int32_t, Parameter*>>;

// The inner module: records every value its setters receive.
class InnerModule : public RecordingSource {
public:
    using RecordingSource::RecordingSource;
    using ParameterSource::setParameterValue;
    // Each overload logs into the list of its own type before passing the value on, so a test sees
    // which type reached the module as well as how often.
    bool setParameterValue(Parameter* parameter, double value) override {
        doubles.push_back(value);
        return ParameterSource::setParameterValue(parameter, value);
    }
    bool setParameterValue(Parameter* parameter, int32_t value) override {
        ints.push_back(value);
        return ParameterSource::setParameterValue(parameter, value);
    }
    bool setParameterValue(Parameter* parameter, const std::string& value) override {
        texts.push_back(value);
        return ParameterSource::setParameterValue(parameter, value);
    }
    bool setParameterValue(Parameter* parameter, bool value) override {
        bools.push_back(value);
        return ParameterSource::setParameterValue(parameter, value);
    }
    // Only this overload obeys refuse, so a test of refusal has to set a float. The value is
    // logged even when it is turned down.
    bool setParameterValue(Parameter* parameter, float value) override {
        floats.push_back(value);
        return refuse ? false : ParameterSource::setParameterValue(parameter, value);
    }
    size_t setterCalls() const { return doubles.size() + ints.size() + texts.size() + bools.size() + floats.size(); }
    std::vector<double> doubles;
    std::vector<int32_t> ints;
    std::vector<std::string> texts;
    std::vector<bool> bools;
    std::vector<float> floats;
    bool refuse = false;
};

class NameLog : public NameChangeListener {
public:
    // A name given to a so far nameless object shows up with nothing before the arrow, as in
    // "->Cutoff".
    void nameChanged(NamedObject*, const std::string& oldName, const std::string& newName) override {
        heard.push_back(oldName + "->" + newName);
    }
    std::vector<std::string> heard;
};

class VirtualParameterTest : public ::testing::Test {
protected:
    // Asks for the round behaviour once while scoped preferences are in place. The result is
    // dropped here; tests that depend on it ask again through rounding().
    static void SetUpTestSuite() {
        test::ScopedPreferences prefs;
        Parameter::usesRoundBehaviour();
    }
    static bool rounding() { return Parameter::usesRoundBehaviour(); }
    // The OSC client is one shared instance, so sends recorded by an earlier test would otherwise
    // appear in this one's list.
    void SetUp() override { osc.sent.clear(); }

    // The fixed name, kind 5, unit "Hz" and precision 2 are the values the tests expect to read
    // back through a proxy.
    Parameter* addDouble(int32_t id, double value, double min, double max, int32_t curve = Parameter::curveLinear) {
        return inner.add(new Parameter(&inner, id, "Cutoff", 5, true, value, min, max, 0.1, "Hz", 2, curve, ""));
    }

    RecordingOSCClient& osc = RecordingOSCClient::installed();
    InnerModule inner{"UID_1"};
    // Declared after inner and therefore destroyed before it, so proxies added to the group go
    // while their targets still exist.
    RecordingSource group{"UID_2"};
};

TEST_F(VirtualParameterTest, TheFirstConstructorTakesKindTypeAndNameFromTheTargetAndBroadcastsTheName) {
    NameLog names;
    NameChangeBroadcaster::instance()->addListener(&names);
    Parameter* target = addDouble(3, 0.5, 0, 1);
    auto* proxy = group.add(new VirtualParameter(&group, 0, target));
    EXPECT_EQ(proxy->getName(), "Cutoff");
    // The target was also made after the listener was added, yet only one entry is heard: it comes
    // from the proxy, not from the plain parameter.
    EXPECT_EQ(names.heard, (std::vector<std::string>{"->Cutoff"}));
    EXPECT_EQ(proxy->getControlKind(), 5);
    EXPECT_EQ(proxy->getType(), Parameter::typeDouble);
    EXPECT_EQ(proxy->getId(), 0) << "the group-level id";
    EXPECT_EQ(proxy->getOwner(), &group);
    EXPECT_EQ(proxy->getTarget(), target);
    // Construction alone enters the proxy with the target's owner, as a link target and as a
    // follower of the editable state. It is no choice follower because the target lacks the
    // dynamic choice attribute.
    EXPECT_EQ(inner.linkTargetCount(), 1u);
    EXPECT_EQ(inner.editableFollowerCount(), 1u);
    EXPECT_EQ(inner.choiceFollowerCount(), 0u);
}

TEST_F(VirtualParameterTest, TheSecondConstructorKeepsTheGivenNameAndKindWithoutBroadcast) {
    NameLog names;
    NameChangeBroadcaster::instance()->addListener(&names);
    Parameter* target = addDouble(3, 0.5, 0, 1);
    VirtualParameter proxy(&group, 1, target, "Group cutoff", 9);
    EXPECT_EQ(proxy.getName(), "Group cutoff");
    EXPECT_EQ(proxy.getControlKind(), 9);
    EXPECT_EQ(proxy.getType(), Parameter::typeDouble);
    EXPECT_TRUE(names.heard.empty());
}

TEST_F(VirtualParameterTest, ReadingGoesToTheTarget) {
    Parameter* target = addDouble(3, 0.25, 0, 2);
    target->setAttribute("k", "v");
    target->setTag("t", 4);
    VirtualParameter proxy(&group, 0, target);
    double x = 0;
    std::string text;
    proxy.getValue(x);
    proxy.getValue(text);
    EXPECT_EQ(x, 0.25);
    // The text form has six decimals although the precision is 2, so precision does not shape this
    // string.
    EXPECT_EQ(text, "0.250000");
    EXPECT_EQ(proxy.toNormalized(), target->toNormalized());
    EXPECT_EQ(proxy.getUserMax(), target->getUserMax());
    EXPECT_EQ(proxy.getUnit(), "Hz");
    EXPECT_EQ(proxy.getPrecision(), 2);
    EXPECT_TRUE(proxy.hasAttribute("k"));
    EXPECT_EQ(proxy.getTag("t"), 4);
    double out = 0;
    // The target's range is used: halfway along a linear 0 to 2 is 1.0.
    EXPECT_TRUE(proxy.fromNormalized(out, 0.5));
    EXPECT_EQ(out, 1.0);
}

TEST_F(VirtualParameterTest, NeverSaveableAndSetSaveableIsIgnored) {
    Parameter* target = addDouble(3, 0.25, 0, 2);
    VirtualParameter proxy(&group, 0, target);
    EXPECT_TRUE(target->isSaveable());
    EXPECT_FALSE(proxy.isSaveable());
    proxy.setSaveable(true);
    EXPECT_FALSE(proxy.isSaveable());
    // Clearing the flag on the proxy must not reach the target, which would otherwise drop out of
    // what is saved.
    proxy.setSaveable(false);
    EXPECT_TRUE(target->isSaveable());
}

TEST_F(VirtualParameterTest, OwnSettersWriteOnlyTheProxyWhileTheGettersReadTheTarget) {
    Parameter* target = addDouble(3, 0.25, 0, 2);
    VirtualParameter proxy(&group, 0, target);
    // These four setters are not forwarded, and the getters below answer from the target. The
    // preset minimum therefore reads 0.0 and not -5, and the proxy still counts as host listed.
    proxy.setDefaultText("proxy default");
    proxy.setStrictBool(true);
    proxy.setPresetRange(-5, 5);
    proxy.setHostListed(false);
    EXPECT_EQ(proxy.getDefaultText(), target->getDefaultText());
    EXPECT_FALSE(proxy.isStrictBool());
    EXPECT_EQ(proxy.getPresetMin(), 0.0);
    EXPECT_TRUE(proxy.isHostListed());
    proxy.setEditable(false);
    EXPECT_FALSE(target->isEditable()) << "setEditable is forwarded";
}

TEST_F(VirtualParameterTest, SettingTheProxyGoesThroughTheTargetOwnerAndFiresTheTargetOnce) {
    Parameter* target = addDouble(3, 0.25, 0, 1);
    auto* proxy = group.add(new VirtualParameter(&group, 0, target));

    // The whole round trip: the inner setter runs once with 0.7, the target fires, and the linked
    // proxy fires for the group under its own id 0. The target comes before the proxy in the OSC
    // list.
    proxy->setValue(0.7);
    double x = 0;
    target->getValue(x);
    EXPECT_EQ(x, 0.7);
    EXPECT_EQ(inner.doubles, (std::vector<double>{0.7})) << "the way back through copyFrom sets nothing";
    EXPECT_EQ(inner.changes, (Changes{{3, target}}));
    EXPECT_EQ(group.changes, (Changes{{0, proxy}}));
    EXPECT_EQ(osc.sent, (List{target, proxy}));

    // Each type must arrive at the setter overload of the same type, without a conversion on the
    // way. The last value, false, leaves the double target at 0.0.
    proxy->setValue(std::string("0.5"));
    proxy->setValue(int32_t{1});
    proxy->setValue(false);
    EXPECT_EQ(inner.texts, (std::vector<std::string>{"0.5"}));
    EXPECT_EQ(inner.ints, (std::vector<int32_t>{1}));
    EXPECT_EQ(inner.bools, (std::vector<bool>{false}));
    target->getValue(x);
    EXPECT_EQ(x, 0.0);
}

TEST_F(VirtualParameterTest, ARefusedValueFiresNothing) {
    Parameter* target = addDouble(3, 0.25, 0, 1);
    VirtualParameter proxy(&group, 0, target);
    inner.refuse = true;
    // The float literal matters, as the other overloads would accept the value. One logged call
    // with no OSC send and no change shows that the refusal stopped the update at the inner
    // module.
    proxy.setValue(0.5f);
    EXPECT_EQ(inner.floats.size(), 1u);
    EXPECT_TRUE(osc.sent.empty());
    EXPECT_TRUE(inner.changes.empty());
}

TEST_F(VirtualParameterTest, CopyFromSetsTheTargetOnlyBeyondTheThreshold) {
    struct Case {
        int32_t curve;
        double difference;
        bool applied;
    };
    // The pairs enclose the threshold of a curve. A linear target ignores a difference of 5e-6 and
    // takes 5e-5, while a decibel target already takes 5e-6 and ignores 5e-8.
    const Case cases[] = {
        {Parameter::curveLinear, 5e-6, false},  {Parameter::curveLinear, 5e-5, true},
        {Parameter::curveDecibel, 5e-6, true},  {Parameter::curveCubicGain, 5e-6, true},
        {Parameter::curveDecibel, 5e-8, false}, {Parameter::curveLinear, 0.0, false},
    };
    for (const Case& c : cases) {
        // A fresh module for each case starts with empty logs, so the expected counts are simply 1
        // or 0.
        InnerModule module("UID_5");
        Parameter* target = module.add(new Parameter(&module, 1, "t", 0, true, -20.0, -60.0, 0.0, 0.1, "", 2, c.curve, ""));
        RecordingSource other("UID_6");
        Parameter* from = other.add(new Parameter(&other, 1, "f", 0, true, -20.0 + c.difference, -60.0, 0.0, 0.1, "", 2, c.curve, ""));
        {
            VirtualParameter proxy(&group, 0, target);
            proxy.copyFrom(from);
            EXPECT_EQ(module.doubles.size(), c.applied ? 1u : 0u) << "curve " << c.curve << " difference " << c.difference;
            EXPECT_EQ(module.changes.size(), c.applied ? 1u : 0u);
            // Copying a proxy from itself only has to return; no value is checked afterwards.
            proxy.copyFrom(&proxy);
        }
    }
}

// Targets shaped like the unlimited gain: decibel curve, hard range to 100000, user range to
// +15 dB; above a linear 6165.95 the position is infinite.
TEST_F(VirtualParameterTest, CopyFromCarriesNoPositionBeyondTheEnds) {
    // The linear gain of +15 dB: 10 to the power 15/20 is about 5.6234.
    const double top = 5.623413251903491;
    auto makeGain = [top](ParameterSource* owner, int32_t id) {
        auto* p = new Parameter(owner, id, "g", 1, true, 1.0, 0.0, 100000.0, 0.01, "", 2, Parameter::curveDecibel, "");
        // Narrows the user range only. The hard range still ends at 100000, so 10 and 10000 can be
        // stored although both lie above the user maximum.
        p->setUserMax(top);
        return p;
    };
    Parameter* target = inner.add(makeGain(&inner, 1));
    VirtualParameter proxy(&group, 0, target);
    RecordingSource other("UID_6");
    Parameter* from = other.add(makeGain(&other, 1));
    double x = 0;

    // A link pins a source above its user range at the target's top.
    for (double value : {10.0, 10000.0}) {
        from->setValue(value);
        target->setValue(1.0);
        proxy.copyFrom(from);
        target->getValue(x);
        EXPECT_NEAR(x, top, 1e-12) << value;
    }

    // The target's own update coming back leaves a value outside its user range where it is.
    for (double value : {10.0, 10000.0}) {
        target->setValue(value);
        // Counted after the target itself was set, so only a setter call made by copyFrom could
        // raise the number.
        const size_t before = inner.doubles.size();
        proxy.copyFrom(target);
        target->getValue(x);
        EXPECT_EQ(x, value);
        EXPECT_EQ(inner.doubles.size(), before) << value;
    }
}

TEST_F(VirtualParameterTest, CopyFromOtherTypes) {
    RecordingSource other("UID_6");
    // At 0.75 in a range of 0 to 1 the normalized position is 0.75 too, which the choice and
    // integer targets below scale to their own ranges.
    Parameter* position = other.add(new Parameter(&other, 1, "f", 0, true, 0.75, 0.0, 1.0, 0.1, "", 2, 0, ""));

    Parameter* choice = inner.add(new Parameter(&inner, 1, "c", "a", 0, true, "", 0));
    choice->setChoices({"a", "b", "c"});
    VirtualParameter choiceProxy(&group, 0, choice);
    choiceProxy.copyFrom(position);
    // Three choices have the indices 0 to 2, so 0.75 gives 1.5. Rounding makes that 2, "c";
    // cutting it off makes it 1, "b".
    EXPECT_EQ(choice->getStringValue(), rounding() ? "c" : "b") << "index 1.5 through the target's setter";

    Parameter* text = inner.add(new Parameter(&inner, 2, "t", "x", 0, true, "", 0));
    VirtualParameter textProxy(&group, 1, text);
    Parameter* word = other.add(new Parameter(&other, 2, "w", "hello", 0, true, "", 0));
    textProxy.copyFrom(word);
    EXPECT_EQ(text->getStringValue(), "hello");
    size_t before = inner.texts.size();
    textProxy.copyFrom(word);
    EXPECT_EQ(inner.texts.size(), before) << "the same text is not set again";

    Parameter* flag = inner.add(new Parameter(&inner, 3, "b", false, 0, true, 0));
    VirtualParameter flagProxy(&group, 2, flag);
    Parameter* on = other.add(new Parameter(&other, 3, "on", true, 0, true, 0));
    flagProxy.copyFrom(on);
    bool value = false;
    flag->getValue(value);
    EXPECT_TRUE(value);

    Parameter* count = inner.add(new Parameter(&inner, 4, "n", 0, 0, true, "", 0, 10, 0));
    VirtualParameter countProxy(&group, 3, count);
    countProxy.copyFrom(position);
    int32_t i = 0;
    count->getValue(i);
    // The target runs from 0 to 10, so 0.75 lands on 7.5, between two integers.
    EXPECT_EQ(i, rounding() ? 8 : 7) << "7.5 rounded by the round behaviour";
    before = inner.ints.size();
    countProxy.copyFrom(position);
    // The source still maps to 7.5 while the target holds 8 or 7, yet that leftover fraction must
    // not count as a change, or repeated updates would keep setting the target.
    EXPECT_EQ(inner.ints.size(), before);
}

TEST_F(VirtualParameterTest, IncrementThroughTheProxyStepsTheTargetsLinks) {
    Parameter* target = addDouble(3, 0.2, 0, 1);
    VirtualParameter proxy(&group, 0, target);
    RecordingSource elsewhere("UID_7");
    // Its step of 0.25 differs from the target's 0.1, so the result tells whose step was used.
    Parameter* linked = elsewhere.add(new Parameter(&elsewhere, 1, "l", 0, true, 0.5, 0.0, 1.0, 0.25, "", 2, 0, ""));
    inner.addLinkTarget(3, linked);

    // The target takes the given value 0.3, while the linked parameter moves by one step of its
    // own, from 0.5 to 0.75. The decrement below brings it back to 0.5.
    proxy.setIncrementedValue(1, 0.3);
    double x = 0;
    target->getValue(x);
    EXPECT_EQ(x, 0.3);
    linked->getValue(x);
    EXPECT_EQ(x, 0.75);
    proxy.setDecrementedValue(1, 0.1);
    linked->getValue(x);
    EXPECT_EQ(x, 0.5);
    // The linked parameter belongs to a local source that goes before the fixture's inner module,
    // so the link is removed while both ends exist.
    inner.removeLinkTarget(3, linked);
}

TEST_F(VirtualParameterTest, DynamicChoicesMakeTheProxyAChoiceFollowerUntilItGoes) {
    Parameter* dynamic = inner.add(new Parameter(&inner, 1, "c", "a", 0, true, "", 0));
    // Set before the proxy is built, because the test expects the follower entry to be there right
    // after construction.
    dynamic->setAttribute("isDynamicChoice", "1");
    Parameter* fixed = inner.add(new Parameter(&inner, 2, "d", "a", 0, true, "", 0));
    Parameter stranger(&inner, 2, "s", "a", 0, true, "", 0);
    // Entered by hand under the id of the target without dynamic choices. If the plain proxy
    // cleared that id's followers when destroyed, this entry would vanish with it.
    inner.addChoiceFollower(2, &stranger);
    {
        VirtualParameter follower(&group, 0, dynamic);
        VirtualParameter plain(&group, 1, fixed);
        EXPECT_EQ(inner.choiceFollowersOf(1), (List{&follower}));
        // Both proxies count as link targets; only the choice follower entry depends on the
        // attribute.
        EXPECT_EQ(inner.linkTargetCount(), 2u);
    }
    // Leaving the block destroyed both proxies, and each had to withdraw its entries from the
    // inner module, which would otherwise keep pointers to dead objects.
    EXPECT_TRUE(inner.choiceFollowersOf(1).empty());
    EXPECT_EQ(inner.choiceFollowersOf(2), (List{&stranger})) << "untouched by a proxy without dynamic choices";
    EXPECT_EQ(inner.linkTargetCount(), 0u);
    EXPECT_EQ(inner.editableFollowerCount(), 0u);
    // The stranger is a local and dies before the inner module, so its entry is taken out by hand.
    inner.removeChoiceFollower(2, &stranger);
}

TEST_F(VirtualParameterTest, AProxyWithoutTargetIsHarmless) {
    test::LogCapture log;
    VirtualParameter proxy(&group, 4, nullptr);
    proxy.setValue(0.5);
    proxy.copyFrom(&proxy);
    // Starting at -1 shows that the read really writes 0.0 and does not just report success.
    double x = -1;
    EXPECT_TRUE(proxy.getValue(x));
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(proxy.getType(), Parameter::typeBool);
    // The single error comes from construction; the set, the copy and the read that follow add
    // none.
    EXPECT_EQ(log.texts("E:"), (std::vector<std::string>{"VirtualParameter(4) made without a target"}));
}

}  // namespace
}  // namespace quorel
