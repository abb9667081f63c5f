/*
 * Checks how a ParameterSource carries a change along its relations (link targets, editable
 * followers, choice followers), and how its setters, collecting lists and value formatting answer.
 * The fixture holds four sources that note the calls made on them and a client that notes the
 * parameters sent. A test ties a parameter id of one source to parameters of other sources, fires
 * an update or a relative step, and compares the notes, mostly in order. Relations hold plain
 * pointers, so tests that tie in a parameter living on the stack untie it before it dies. One last
 * walk runs from a static destructor in a child process.
 */
#include "core/ParameterSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/Parameter.h"
#include "core/VirtualParameter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ParameterTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel {
namespace {

using test::LogCapture;
using test::RecordingOSCClient;
using test::RecordingSource;

// Also records the setter calls that the relative change makes.
class CountingSource : public RecordingSource {
public:
    using RecordingSource::RecordingSource;
    using ParameterSource::setParameterValue;
    // Noted before the base class runs, so an entry means that the call arrived, whatever the base
    // class returns. The noted number is the finished value, not the step: a target at 0.5 raised
    // by 0.1 is noted as 0.6.
    bool setParameterIncremented(Parameter* parameter, int32_t steps, double value) override {
        incremented.emplace_back(parameter, value);
        return ParameterSource::setParameterIncremented(parameter, steps, value);
    }
    // The mirror of the increment above: a target at 5 lowered by two steps of 1 is noted as 3.
    bool setParameterDecremented(Parameter* parameter, int32_t steps, double value) override {
        decremented.emplace_back(parameter, value);
        return ParameterSource::setParameterDecremented(parameter, steps, value);
    }
    // Overrides the double overload alone. Declaring the name here would hide the base class's
    // overloads for float, int, text and bool, so the using declaration above brings them back for
    // the tests that call them.
    bool setParameterValue(Parameter* parameter, double value) override {
        valuesSet.emplace_back(parameter, value);
        return ParameterSource::setParameterValue(parameter, value);
    }
    // The base call is what reaches the followers of the parameter. Without it a chain a to b to c
    // would stop at the first recorder.
    void setParameterEditable(Parameter* parameter, bool flag) override {
        editableCalls.push_back(parameter);
        ParameterSource::setParameterEditable(parameter, flag);
    }
    // Like the editable flag: noted first, then handed to the base class so that the change can
    // travel on.
    void parameterChoicesChanged(Parameter* parameter) override {
        choiceCalls.push_back(parameter);
        ParameterSource::parameterChoicesChanged(parameter);
    }
    // Plain pointers in call order. The sources own the parameters they add, so nothing here is
    // deleted.
    std::vector<std::pair<Parameter*, double>> incremented, decremented, valuesSet;
    std::vector<Parameter*> editableCalls, choiceCalls;
};

using Changes = std::vector<std::pair<int32_t, Parameter*>>;
using List = std::vector<Parameter*>;

class ParameterSourceTest : public ::testing::Test {
protected:
    // The round behaviour is read once per process and then kept, so the first call has to come
    // while the scoped preferences are in place.
    static void SetUpTestSuite() {
        test::ScopedPreferences prefs;
        Parameter::usesRoundBehaviour();
    }
    // The client is shared by the tests, so what an earlier one sent would otherwise show up at
    // the front of this one's list.
    void SetUp() override { osc.sent.clear(); }

    RecordingOSCClient& osc = RecordingOSCClient::installed();
    // Separate owners let a test see from the recorded changes which source was told.
    CountingSource a{"UID_1"}, b{"UID_2"}, c{"UID_3"}, d{"UID_4"};
};

// ---------------------------------------------------------------------------------------------
// fireParameterUpdate

TEST_F(ParameterSourceTest, UpdateWalksTheLinksDepthFirstAndTellsEveryOwner) {
    // A target takes over the normalised position, not the value. Position 0.25 gives x 0.25 * 100
    // = 25 and y 0.25 * 8 = 2; z then takes x's position 25 / 100 and becomes 2.5.
    Parameter* par = a.addDouble(1, 0.25);
    Parameter* x = b.addDouble(1, 0.0, 0.0, 100.0);
    Parameter* y = c.addInt(1, 0, 0, 8);
    Parameter* z = d.addDouble(1, 0.0, 0.0, 10.0);
    a.addLinkTarget(1, x);
    a.addLinkTarget(1, y);
    b.addLinkTarget(1, z);

    a.fireParameterUpdate(par, false);
    // z hangs below x and so comes before y, although y is tied directly to par. A walk level by
    // level would give par, x, y, z.
    EXPECT_EQ(osc.sent, (List{par, x, z, y}));
    EXPECT_TRUE(a.changes.empty()) << "notifySelf false: the owner of par is not told";
    EXPECT_EQ(b.changes, (Changes{{1, x}}));
    EXPECT_EQ(c.changes, (Changes{{1, y}}));
    EXPECT_EQ(d.changes, (Changes{{1, z}}));
    double value = 0;
    int32_t count = 0;
    x->getValue(value);
    EXPECT_EQ(value, 25.0);
    z->getValue(value);
    EXPECT_EQ(value, 2.5);
    y->getValue(count);
    EXPECT_EQ(count, 2);

    // Emptied so that the size below counts the second walk alone. The single entry in a.changes
    // also shows that the first walk left none there.
    osc.sent.clear();
    a.fireParameterUpdate(par, true);
    EXPECT_EQ(a.changes, (Changes{{1, par}}));
    EXPECT_EQ(osc.sent.size(), 4u);
}

TEST_F(ParameterSourceTest, UpdateWithoutEchoTellsTheOwnerButDoesNotSendTheParameterItself) {
    Parameter* par = a.addDouble(1, 0.5);
    Parameter* x = b.addDouble(1, 0.0);
    a.addLinkTarget(1, x);
    a.fireParameterUpdateWithoutEcho(par);
    EXPECT_EQ(a.changes, (Changes{{1, par}}));
    EXPECT_EQ(b.changes, (Changes{{1, x}}));
    // The parameter itself is missing from the list, yet its links are still walked and x is sent.
    EXPECT_EQ(osc.sent, (List{x}));
}

TEST_F(ParameterSourceTest, AParameterReachableAlongTwoPathsIsVisitedOncePerPath) {
    Parameter* par = a.addDouble(1, 0.5);
    Parameter* x = b.addDouble(1, 0.0);
    Parameter* y = c.addDouble(1, 0.0);
    Parameter* z = d.addDouble(1, 0.0);
    // A diamond: z can be reached through x and through y.
    a.addLinkTarget(1, x);
    a.addLinkTarget(1, y);
    b.addLinkTarget(1, z);
    c.addLinkTarget(1, z);
    a.fireParameterUpdate(par, true);
    // The walk keeps no set of parameters already seen, so z is sent after x and again after y,
    // and its owner is told twice.
    EXPECT_EQ(osc.sent, (List{par, x, z, y, z}));
    EXPECT_EQ(d.changes.size(), 2u);
}

TEST_F(ParameterSourceTest, NullOrOwnerlessLinkEntriesAreLoggedAndSkipped) {
    LogCapture log;
    Parameter* par = a.addDouble(1, 0.5);
    Parameter* x = b.addDouble(1, 0.0);
    // With a null owner there is no source to tell, so the walk can't treat this as an ordinary
    // target.
    Parameter ownerless(nullptr, 5, "o", 0, true, 0.0, 0.0, 1.0, 0.1, "", 3, 0, "");
    a.addLinkTarget(1, nullptr);
    a.addLinkTarget(1, &ownerless);
    a.addLinkTarget(1, x);
    a.fireParameterUpdate(par, true);
    EXPECT_EQ(osc.sent, (List{par, x}));
    // One error for the null entry and one for the ownerless one. Both stand before x in the list,
    // so x being sent shows that the walk goes on past them.
    EXPECT_EQ(log.texts("E:"), (std::vector<std::string>{"fireParameterUpdateQueued failed!", "fireParameterUpdateQueued failed!"}));
    // A null entry can be removed like any other. The ownerless parameter has to go because it is
    // a local and dies before the fixture's source does; x is the one link left.
    a.removeLinkTarget(1, nullptr);
    a.removeLinkTarget(1, &ownerless);
    EXPECT_EQ(a.linkTargetCount(), 1u);
}

TEST_F(ParameterSourceTest, ALinkCycleMadeBehindThePoolsBackEndsWithAnErrorInsteadOfOverflowingTheStack) {
    LogCapture log;
    Parameter* p = a.addDouble(1, 0.5);
    Parameter* q = b.addDouble(1, 0.0);
    a.addLinkTarget(1, q);
    b.addLinkTarget(1, p);
    a.fireParameterUpdate(p, true);
    // More than p and q once each: the walk really goes round before it is stopped.
    EXPECT_GT(osc.sent.size(), 2u);
    auto errors = log.texts("E:");
    // The walk is stopped deep inside nested visits, yet the error is logged once and not again on
    // the way out.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("a link cycle?"), std::string::npos) << errors[0];
    a.removeLinkTarget(1, q);
    b.removeLinkTarget(1, p);
}

TEST_F(ParameterSourceTest, NullParameterDoesNothing) {
    a.fireParameterUpdate(nullptr, true);
    a.fireParameterUpdateWithoutEcho(nullptr);
    a.incrementParameter(nullptr, 1);
    a.decrementParameter(nullptr, 1);
    a.setParameterEditable(nullptr, false);
    a.parameterChoicesChanged(nullptr);
    EXPECT_TRUE(osc.sent.empty());
    EXPECT_TRUE(a.changes.empty());
}

// ---------------------------------------------------------------------------------------------
// Relative change

TEST_F(ParameterSourceTest, IncrementCopiesIntoAProxyOfTheParameterAndStepsOtherTargets) {
    Parameter* par = a.addInt(1, 3, 0, 10);
    RecordingSource group("UID_9");
    // Building the proxy ties it to par as a link target of a, with no addLinkTarget call here. It
    // is therefore the first target, ahead of full and stepping, which fixes the order of the sent
    // list below.
    auto* proxy = group.add(new VirtualParameter(&group, 0, par));
    Parameter* full = b.addInt(1, 5, 0, 5);  // already at its userMax
    Parameter* stepping = c.addDouble(1, 0.5, 0.0, 1.0);
    a.addLinkTarget(1, full);
    a.addLinkTarget(1, stepping);

    // The step goes to the link targets and leaves par alone. The proxy is given par's value,
    // while other targets move by their own step: stepping goes from 0.5 to 0.6.
    a.incrementParameter(par, 1);
    int32_t value = 0;
    par->getValue(value);
    EXPECT_EQ(value, 3) << "the parameter itself is not touched";
    EXPECT_EQ(a.changes, (Changes{{1, par}})) << "told through the proxy branch";
    // The source's increment setter is called where the step changed the target. A target at its
    // limit misses that call but is still sent, and its owner is still told.
    EXPECT_TRUE(b.incremented.empty()) << "the full target did not change";
    full->getValue(value);
    EXPECT_EQ(value, 5);
    ASSERT_EQ(c.incremented.size(), 1u);
    EXPECT_EQ(c.incremented[0].first, stepping);
    EXPECT_DOUBLE_EQ(c.incremented[0].second, 0.6);
    EXPECT_EQ(osc.sent, (List{proxy, full, stepping})) << "every touched target is listed, the full one too";
    EXPECT_EQ(group.changes, (Changes{{0, proxy}}));
    EXPECT_EQ(b.changes, (Changes{{1, full}}));
    EXPECT_EQ(c.changes, (Changes{{1, stepping}}));
}

TEST_F(ParameterSourceTest, TheQueuedStepMovesFurtherTargetsByTheirOwnStepsAndSetsTheirValue) {
    Parameter* par = a.addDouble(1, 0.5);
    Parameter* x = b.addInt(1, 5, 0, 10);
    Parameter* y = c.addDouble(1, 0.5, 0.0, 1.0);
    a.addLinkTarget(1, x);
    b.addLinkTarget(1, y);

    // x moves by two of its own steps, 5 - 2 * 1 = 3. y hangs behind x and moves by two of its
    // own, 0.5 - 2 * 0.1 = 0.3, not by x's change of position.
    a.decrementParameter(par, 2);
    int32_t i = 0;
    x->getValue(i);
    EXPECT_EQ(i, 3);
    ASSERT_EQ(b.decremented.size(), 1u);
    EXPECT_EQ(b.decremented[0].second, 3.0);
    EXPECT_TRUE(c.decremented.empty()) << "queued targets get setParameterValue instead";
    ASSERT_EQ(c.valuesSet.size(), 1u);
    EXPECT_DOUBLE_EQ(c.valuesSet[0].second, 0.3);
    EXPECT_EQ(osc.sent, (List{x, y}));
    // No proxy of par is among the targets here, so its owner hears nothing, unlike in the test
    // before.
    EXPECT_TRUE(a.changes.empty());
}

// ---------------------------------------------------------------------------------------------
// Relations

TEST_F(ParameterSourceTest, RemovingALinkTargetMatchesByIdAndOwner) {
    Parameter* x = b.addDouble(1, 0.0);
    Parameter twin(&b, 1, "twin", 0, true, 0.0, 0.0, 1.0, 0.1, "", 3, 0, "");  // another object, same identity
    Parameter* other = b.addDouble(2, 0.0);
    Parameter stranger(&c, 1, "s", 0, true, 0.0, 0.0, 1.0, 0.1, "", 3, 0, "");
    // Relations are kept by parameter id alone: a has no parameter 1 or 2, and the entries are
    // accepted all the same.
    a.addLinkTarget(1, x);
    a.addLinkTarget(1, other);
    a.addLinkTarget(1, &stranger);
    a.addLinkTarget(2, x);

    // The twin was never linked, but it has x's id and owner, so x's entry goes. "other" differs
    // in the id and the stranger in the owner, so both stay.
    a.removeLinkTarget(1, &twin);
    std::vector<ParameterLink> links;
    a.getAllLinks(links);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].second, other);
    EXPECT_EQ(links[1].second, &stranger);
    EXPECT_EQ(links[2].second, x) << "entries of other ids stay";
    EXPECT_EQ(links[0].first, nullptr) << "the source has no parameter 1 of its own";
    // The stranger is a local, so its entry leaves before the object dies.
    a.removeLinkTarget(1, &stranger);
}

TEST_F(ParameterSourceTest, LinksListPairsWithTheSourcesOwnParameter) {
    Parameter* par = a.addDouble(3, 0.0);
    Parameter* x = b.addDouble(1, 0.0);
    Parameter* y = c.addDouble(1, 0.0);
    a.addLinkTarget(3, x);
    a.addLinkTarget(3, y);
    a.addLinkTarget(4, y);
    std::vector<ParameterLink> links;
    a.getLinks(3, links);
    EXPECT_EQ(links, (std::vector<ParameterLink>{{par, x}, {par, y}}));
    links.clear();
    a.getAllLinks(links);
    // The entry under id 4 is listed with a null first half, because a has no parameter 4. Callers
    // have to expect that.
    EXPECT_EQ(links, (std::vector<ParameterLink>{{par, x}, {par, y}, {nullptr, y}}));
}

TEST_F(ParameterSourceTest, EditableFlagPropagatesToFollowersAndTheirFollowers) {
    Parameter* par = a.addDouble(1, 0.0);
    Parameter* f = b.addDouble(1, 0.0);
    Parameter* g = c.addDouble(1, 0.0);
    a.addEditableFollower(1, f);
    b.addEditableFollower(1, g);
    std::vector<Parameter*> followers;
    a.getEditableFollowers(1, followers);
    EXPECT_EQ(followers, (List{f}));

    // The flag goes from a to f through b's own setter, which hands it on to g. That is why b has
    // a note of f.
    a.setParameterEditable(par, false);
    EXPECT_FALSE(par->isEditable());
    EXPECT_FALSE(f->isEditable());
    EXPECT_FALSE(g->isEditable());
    EXPECT_EQ(b.editableCalls, (List{f}));

    // Untying a follower doesn't give its flag back: f stays as the last change left it.
    a.removeEditableFollower(1, f);
    a.setParameterEditable(par, true);
    EXPECT_TRUE(par->isEditable());
    EXPECT_FALSE(f->isEditable());
}

TEST_F(ParameterSourceTest, ChoiceChangesReachTheChoiceFollowers) {
    Parameter* par = a.addDouble(1, 0.0);
    Parameter* f = b.addDouble(1, 0.0);
    a.addChoiceFollower(1, f);
    a.parameterChoicesChanged(par);
    EXPECT_EQ(b.choiceCalls, (List{f}));
    a.removeChoiceFollower(1, f);
    a.parameterChoicesChanged(par);
    // Still the one call from before the follower was removed.
    EXPECT_EQ(b.choiceCalls.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Setters, lists and formatting

TEST_F(ParameterSourceTest, SettersReportNullParametersAndUnknownIds) {
    Parameter* par = a.addDouble(1, 0.0, 0.0, 10.0);
    EXPECT_FALSE(a.setParameter(9, "1"));
    EXPECT_TRUE(a.setParameter(1, "2.5"));
    double x = 0;
    par->getValue(x);
    EXPECT_EQ(x, 2.5);
    EXPECT_FALSE(a.setParameterValue(nullptr, 1.0f));
    EXPECT_FALSE(a.setParameterValue(nullptr, int32_t{1}));
    EXPECT_FALSE(a.setParameterValue(nullptr, 1.0));
    EXPECT_FALSE(a.setParameterValue(nullptr, std::string("1")));
    EXPECT_FALSE(a.setParameterValue(nullptr, true));
    EXPECT_FALSE(a.setParameterFrom(nullptr, par));
    EXPECT_FALSE(a.setParameterIncremented(nullptr, 1, 1.0));
    EXPECT_FALSE(a.setParameterDecremented(nullptr, 1, 1.0));
    // C++ prefers turning a pointer into a bool over building a std::string from it, so a literal
    // needs an overload that catches it. As a bool the 7 would be lost.
    EXPECT_TRUE(a.setParameterValue(par, "7"));
    par->getValue(x);
    EXPECT_EQ(x, 7.0) << "a literal reaches the text setter, not the bool one";
    EXPECT_EQ(a.getParameter(1), par);
    EXPECT_EQ(a.getParameter(2), nullptr);
}

TEST_F(ParameterSourceTest, CollectsParametersByAscendingIdAndFlag) {
    // Added out of order, negative id included, so that ascending order can't come from the order
    // of adding.
    Parameter* p5 = a.addDouble(5, 0.0);
    Parameter* pm2 = a.addDouble(-2, 0.0);
    Parameter* p0 = a.addDouble(0, 0.0);
    p0->setListed(false);
    p5->setHostListed(false);
    List listed, host, all;
    a.collectParameters(listed);
    a.collectParametersForHost(host);
    a.collectAllParameters(all);
    // The two flags work apart: p0 is hidden here but shown to the host, p5 the other way round,
    // and the full list heeds neither.
    EXPECT_EQ(listed, (List{pm2, p5}));
    EXPECT_EQ(host, (List{pm2, p0}));
    EXPECT_EQ(all, (List{pm2, p0, p5}));
}

TEST_F(ParameterSourceTest, FormatValueShowsGainCurvesInDecibels) {
    struct Case {
        int32_t curve;
        double value;
        const char* expected;
    };
    // Gain curves show 20 * log10(value) in place of the unit, so 2.0 gives +6.021. Zero and below
    // have no logarithm and show as -oo. Just above 1 the sign is pinned: 1.0001 is 0.00087 dB and
    // shows without a plus, 1.0002 is 0.0017 dB and shows with one.
    const Case cases[] = {
        {Parameter::curveCubicGain, 1.0, "0.000 dB"},   {Parameter::curveCubicGain, 2.0, "+6.021 dB"},
        {Parameter::curveCubicGain, 0.0, "-oo dB"},     {Parameter::curveDecibel, -1.0, "-oo dB"},
        {Parameter::curveDecibel, 0.5, "-6.021 dB"},    {Parameter::curveDecibel, 1.0001, "0.001 dB"},
        {Parameter::curveCubicGain, 1.0002, "+0.002 dB"}, {Parameter::curveLinear, 0.25, "0.250000 Hz"},
    };
    for (const Case& c : cases) {
        Parameter p(&a, 1, "g", 0, true, c.value, -10.0, 10.0, 0.1, "Hz", 3, c.curve, "");
        // Filled beforehand, so appending instead of replacing would show.
        std::string text = "old";
        a.formatValue(&p, text);
        EXPECT_EQ(text, c.expected) << c.value;
    }
}

TEST_F(ParameterSourceTest, DestroyingASourceDeletesItsParameters) {
    Parameter* target = a.addDouble(1, 0.0);
    {
        RecordingSource group("UID_8");
        // The group owns the proxy from here on, and building it enters it in two of a's
        // relations. If it stayed there after the group's end, a would hold pointers to a deleted
        // object.
        group.add(new VirtualParameter(&group, 0, target));
        EXPECT_EQ(a.linkTargetCount(), 1u);
        EXPECT_EQ(a.editableFollowerCount(), 1u);
    }
    // The proxy's destructor ran: it left the target owner's relations.
    EXPECT_EQ(a.linkTargetCount(), 0u);
    EXPECT_EQ(a.editableFollowerCount(), 0u);
}

// A host may close an instance from a static destructor at its process's exit, after the thread's
// own objects have gone: a walk along the links then must not write into what they held (the
// sanitizer build, or valgrind, catches such a write; the plain heap seldom does).
int walkAtExit() {
    // Members are built in the order written, so value can use from. The destructor's body runs
    // before the members go, so both sources are still whole during its walk.
    struct Walker {
        RecordingSource from{"UID_1"}, to{"UID_2"};
        Parameter* value = from.addDouble(1, 0.25);
        Walker() { from.addLinkTarget(1, to.addDouble(1, 0.0, 0.0, 100.0)); }
        ~Walker() { from.fireParameterUpdate(value, false); }
    };
    // Statics end in the reverse order of their making, so a static made by this call outlives the
    // walker below.
    RecordingOSCClient::installed();
    static Walker walker;
    walker.from.fireParameterUpdate(walker.value, false);  // the thread's kept lists are made
    return 0;
}

TEST_F(ParameterSourceTest, AWalkFromAStaticDestructorAtTheProcesssExitEndsCleanly) {
    // This style starts the test program anew for the child, so the statics in walkAtExit are
    // fresh there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit and not std::_Exit: it is what runs the static destructors, and with them the walk
    // under test. A crash in that walk would change the exit status.
    EXPECT_EXIT(std::exit(walkAtExit()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quorel
