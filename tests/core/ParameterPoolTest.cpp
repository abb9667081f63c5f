/*
 * Checks the registry of parameters, the links between them, and what windows and the OSC server
 * are told when either changes. The fixture surrounds the single pool with recording fakes:
 * sources that own parameters, a module layer that resolves uids and groups, a server, and a
 * message presenter. A link is stored twice, in the pool's own list and in the link table of the
 * source that owns its start, so many tests look at both. Calls are recorded as short texts such
 * as "add m:0>n:1", which lets one comparison check content and order together.
 */
#include "core/ParameterPool.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/MessageBox.h"
#include "core/OSCServerInterface.h"
#include "core/Parameter.h"
#include "core/ParameterPoolListener.h"
#include "core/VirtualParameter.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

class TestSource : public ParameterSource {
public:
    // The name is assigned in the body because it is an inherited member, which an initializer
    // list cannot name.
    TestSource(std::string sourceUID, const std::string& displayName) : uid(std::move(sourceUID)) {
        name = displayName;
    }
    std::string getSourceUID() override { return uid; }
    void parameterChanged(int32_t, Parameter*) override {}

    // A false `listed` keeps the parameter out of the registry when its source is registered,
    // though it is still in the source's table and can be linked.
    Parameter* addDouble(int32_t id, const std::string& parameterName, bool listed = true) {
        auto* parameter = new Parameter(this, id, parameterName, 0, listed, 0.0, 0.0, 1.0, 0.01, "", 3,
                                        Parameter::curveLinear, "");
        parameters[id] = parameter;
        return parameter;
    }
    // Enters a parameter built elsewhere, such as a VirtualParameter, under the id it already
    // carries.
    void adopt(Parameter* parameter) { parameters[parameter->getId()] = parameter; }
    // Reads the source's own link table, not the pool's list, so a test can notice when the two
    // disagree.
    bool hasLinkTarget(int32_t id, Parameter* target) {
        std::vector<ParameterLink> found;
        getLinks(id, found);
        for (auto& link : found)
            if (link.second == target) return true;
        return false;
    }

    // Public so that a test can change the uid while parameters are registered under the old one.
    std::string uid;
};

// Pretends to be the module layer: which sources are modules and groups, and their uids.
class TestModules : public ParameterPoolModules {
public:
    struct Group {
        bool hasParent = false;
        std::vector<std::string> members;
    };
    // Null for an unknown uid is a normal answer; tests use it for a group member that is gone and
    // for a module the layer has forgotten.
    ParameterSource* findModule(const std::string& uid) override {
        auto found = byUID.find(uid);
        return found == byUID.end() ? nullptr : found->second;
    }
    OSCCallback* getCommands(ParameterSource* source, std::vector<std::string>& names) override {
        auto found = commands.find(source);
        if (found == commands.end()) return nullptr;
        // Names are appended to what the caller already has, whereas getGroupMembers replaces the
        // list.
        names.insert(names.end(), found->second.begin(), found->second.end());
        return callbackOf(source);
    }
    bool getGroupMembers(ParameterSource* source, bool& hasParentGroup, std::vector<std::string>& uids) override {
        auto found = groups.find(source);
        // False means "not a group" and leaves both outputs unwritten.
        if (found == groups.end()) return false;
        hasParentGroup = found->second.hasParent;
        uids = found->second.members;
        return true;
    }
    // Only compared, never called through.
    static OSCCallback* callbackOf(ParameterSource* source) { return reinterpret_cast<OSCCallback*>(source); }

    std::map<std::string, ParameterSource*> byUID;
    std::map<ParameterSource*, std::vector<std::string>> commands;
    std::map<ParameterSource*, Group> groups;
};

// Gives "uid:id", for example "m:0", or "?:4" without an owner. The owner is asked at the moment
// of the call, so it must still exist, and a changed uid shows up in later texts.
std::string describe(Parameter* parameter) {
    if (!parameter) return "null";
    return (parameter->getOwner() ? parameter->getOwner()->getSourceUID() : std::string("?")) + ":" +
           std::to_string(parameter->getId());
}

// Stands for a window. The hooks run after the call is recorded and still inside the pool's
// notification, so a test can inspect or change the pool at exactly that point.
class RecordingListener : public ParameterPoolListener {
public:
    void updateParameterItem(int32_t tree, Parameter* parameter, bool) override {
        calls.push_back("tree" + std::to_string(tree) + " " + describe(parameter));
    }
    void addLinkItem(Parameter* from, Parameter* to) override {
        calls.push_back("add " + describe(from) + ">" + describe(to));
        if (onLink) onLink(from, to);
    }
    void removeLinkItem(Parameter* from, Parameter* to) override {
        calls.push_back("remove " + describe(from) + ">" + describe(to));
        if (onUnlink) onUnlink(from, to);
    }
    void removeParameterItems(Parameter* parameter, bool) override { calls.push_back("drop " + describe(parameter)); }
    void removeParameterSource(ParameterSource* source) override {
        calls.push_back("source " + (source ? source->getSourceUID() : std::string("null")));
    }

    std::vector<std::string> calls;
    std::function<void(Parameter*, Parameter*)> onLink;
    std::function<void(Parameter*, Parameter*)> onUnlink;
};

class RecordingServer : public OSCServerInterface {
public:
    void addParameter(Parameter* parameter) override { calls.push_back("addParameter " + describe(parameter)); }
    void removeParameter(Parameter* parameter) override { calls.push_back("removeParameter " + describe(parameter)); }
    void addMethod(const std::string& uid, const std::string& command, OSCCallback* callback) override {
        calls.push_back("addMethod " + uid + " " + command);
        // Kept apart from the texts, in the same order as the addMethod entries, so that the
        // pointers can be compared by position.
        callbacks.push_back(callback);
    }
    bool removeMethod(const std::string& uid, const std::string& command) override {
        calls.push_back("removeMethod " + uid + " " + command);
        return true;
    }
    void removeDorvel(ParameterSource* module) override {
        calls.push_back("removeDorvel " + (module ? module->getSourceUID() : std::string("null")));
    }

    std::vector<std::string> calls;
    std::vector<OSCCallback*> callbacks;
};

// The provider is a plain function without arguments, so it can reach the fixture's server only
// through a global.
RecordingServer* g_server = nullptr;
OSCServerInterface* provideServer() { return g_server; }

class ParameterPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_server = &server;
        // Server, module layer and presenter are all in place before instance() is first called
        // for this test.
        setOSCServerProvider(&provideServer);
        ParameterPool::setModules(&modules);
        // Stored as "level:text", so the expected messages begin with "0:". The lambda captures
        // the fixture, which is why TearDown has to take the presenter out again.
        setMessagePresenter([this](const std::string& text, int level) {
            messages.push_back(std::to_string(level) + ":" + text);
            return 0;
        });
        pool = ParameterPool::instance();
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override {
        // The pool goes first, while the fakes it may call are still connected. Objects local to
        // the test body have already been destroyed by now, whereas the fixture's members live
        // until after this function.
        ParameterPool::destroy();
        ParameterPool::setModules(nullptr);
        setOSCServerProvider(nullptr);
        g_server = nullptr;
        setMessagePresenter(nullptr);
    }
    // A registered module of two listed parameters, ids 0 and 1.
    std::unique_ptr<TestSource> module(const std::string& uid, const std::string& name) {
        auto source = std::make_unique<TestSource>(uid, name);
        source->addDouble(0, "x");
        source->addDouble(1, "y");
        // Entered in the module layer before registration, so the pool can resolve the uid. The
        // map keeps a raw pointer; the caller owns the source. Commands are not set yet, so this
        // first registration finds none.
        modules.byUID[uid] = source.get();
        pool->registerSource(source.get());
        return source;
    }
    std::vector<std::string> linkList() const {
        // Keeps the pool's order, which tests compare with the order of creation. Both ends of
        // each link must still exist, since describe() reads them.
        std::vector<std::string> result;
        for (auto& link : pool->getLinkList()) result.push_back(describe(link.first) + ">" + describe(link.second));
        return result;
    }

    test::LogCapture log;
    RecordingServer server;
    TestModules modules;
    std::vector<std::string> messages;
    ParameterPool* pool = nullptr;
};

using Strings = std::vector<std::string>;

TEST_F(ParameterPoolTest, RegistryIsOrderedByOwnerUIDThenIdAndKeepsOneParameterPerIdentity) {
    TestSource b("b", "B"), ab("ab", "AB"), a("a", "A");
    b.addDouble(3, "p");
    ab.addDouble(1, "p");
    a.addDouble(7, "p");
    a.addDouble(-2, "p");
    a.addDouble(5, "hidden", false);
    // Registered in the order b, ab, a, so the expected order can only come from sorting: uids as
    // text, then ids as signed numbers, which puts -2 before 7.
    pool->registerSource(&b);
    pool->registerSource(&ab);
    pool->registerSource(&a);

    std::vector<Parameter*> registered;
    pool->getParameters(registered);
    Strings order;
    for (Parameter* parameter : registered) order.push_back(describe(parameter));
    EXPECT_EQ(order, (Strings{"a:-2", "a:7", "ab:1", "b:3"}));  // unlisted parameters stay out

    // A different object with the same identity. It counts as registered, and adding it keeps the
    // parameter that was there first.
    Parameter twin(&a, 7, "twin", 0, true, 0.0, 0.0, 1.0, 0.1, "", 2, 0, "");
    EXPECT_TRUE(pool->isRegistered(&twin));  // same owner and id
    pool->addParameter(&twin);
    registered.clear();
    pool->getParameters(registered);
    EXPECT_EQ(registered.size(), 4u);
    EXPECT_EQ(registered[1], a.getParameter(7));
}

TEST_F(ParameterPoolTest, RegisteringAgainTellsOSCAgainButAddsNothing) {
    RecordingListener window;
    pool->addListener(&window);
    auto m = module("m", "M");
    // Set only after module() has registered the source, so the server hears of the commands for
    // the first time in the second registration.
    modules.commands[m.get()] = {"monitor", "name_set"};
    // A new parameter is announced twice, once for each of the two trees.
    EXPECT_EQ(window.calls, (Strings{"tree0 m:0", "tree1 m:0", "tree0 m:1", "tree1 m:1"}));

    window.calls.clear();
    server.calls.clear();
    // The registry is unchanged, so the window hears nothing, but the server is told of all listed
    // parameters again and then of the commands.
    pool->registerSource(m.get());
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(server.calls, (Strings{"addParameter m:0", "addParameter m:1", "addMethod m monitor",
                                     "addMethod m name_set"}));
    ASSERT_EQ(server.callbacks.size(), 2u);
    EXPECT_EQ(server.callbacks[0], TestModules::callbackOf(m.get()));
    EXPECT_TRUE(pool->isSourceRegistered(m.get()));

    TestSource quiet("q", "Q");
    quiet.addDouble(0, "hidden", false);
    EXPECT_FALSE(pool->isSourceRegistered(&quiet));  // lists no parameter
}

TEST_F(ParameterPoolTest, SelfAndCircularLinksAreRefusedWithTheTwoLineMessage) {
    auto m = module("m", "M");
    Parameter* x = m->getParameter(0);
    Parameter* y = m->getParameter(1);
    auto n = module("n", "N");
    Parameter* z = n->getParameter(0);
    const std::string circular = "0:Circular link detected\nWill not link parameters";

    // The smallest cycle: a parameter linked to itself. The last argument, false here, lets the
    // message through.
    EXPECT_FALSE(pool->linkParameters(x, x, nullptr, false));
    EXPECT_EQ(messages, (Strings{circular}));

    ASSERT_TRUE(pool->linkParameters(x, y, nullptr, false));
    ASSERT_TRUE(pool->linkParameters(y, z, nullptr, false));
    messages.clear();
    // With x>y and y>z in place, z>x would close the loop through two links, so the search has to
    // follow targets of targets. With true as the last argument the refusal is silent.
    EXPECT_FALSE(pool->linkParameters(z, x, nullptr, true));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(pool->linkParameters(z, x, nullptr, false));
    EXPECT_EQ(messages, (Strings{circular}));

    EXPECT_TRUE(pool->linkParameters(x, z, nullptr, false));  // a second path, no cycle
    EXPECT_EQ(linkList(), (Strings{"m:0>m:1", "m:1>n:0", "m:0>n:0"}));
    // The refused link must leave nothing behind in the source's table either.
    EXPECT_FALSE(n->hasLinkTarget(0, x));
}

TEST_F(ParameterPoolTest, LinkingTheSamePairTwiceNamesBothParameters) {
    auto m = module("m", "Osc");
    auto n = module("n", "Filter");
    Parameter* from = m->getParameter(1);
    Parameter* to = n->getParameter(0);
    ASSERT_TRUE(pool->linkParameters(from, to, nullptr, false));
    EXPECT_TRUE(messages.empty());

    EXPECT_FALSE(pool->linkParameters(from, to, nullptr, true));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(pool->linkParameters(from, to, nullptr, false));
    // The text uses display names, not uids: source "m" is called "Osc", and its parameter 1 is
    // "y".
    EXPECT_EQ(messages, (Strings{"0:Already linked\nOsc.y to Filter.x"}));

    // A target without owner leaves its part of the text out.
    Parameter loose(nullptr, 4, "loose", 0, true, 0.0, 0.0, 1.0, 0.1, "", 2, 0, "");
    ASSERT_TRUE(pool->linkParameters(from, &loose, nullptr, true));
    messages.clear();
    EXPECT_FALSE(pool->linkParameters(from, &loose, nullptr, false));
    EXPECT_EQ(messages, (Strings{"0:Already linked\nOsc.y to "}));
    // Taken out before `loose` goes out of scope, as the list would otherwise hold a pointer to a
    // destroyed parameter, which linkList() would read.
    EXPECT_TRUE(pool->unlinkParameters(from, &loose, nullptr));
    EXPECT_EQ(linkList(), (Strings{"m:1>n:0"}));
}

TEST_F(ParameterPoolTest, ALinkCarriesTheNextChangeAndIsInBothTablesBeforeAnyWindowHears) {
    auto m = module("m", "M");
    auto n = module("n", "N");
    Parameter* from = m->getParameter(0);
    Parameter* to = n->getParameter(1);
    RecordingListener origin, other;
    pool->addListener(&origin);
    pool->addListener(&other);
    int checked = 0;
    // Runs in the middle of the notification, so it shows that both the source's table and the
    // pool's list were updated before the first window was told. The counter proves later that
    // both hooks really ran.
    other.onLink = [&](Parameter* f, Parameter* t) {
        EXPECT_TRUE(m->hasLinkTarget(0, t));
        EXPECT_EQ(pool->getLinkList().size(), 1u);
        EXPECT_EQ(pool->getLinkList().front(), ParameterLink(f, t));
        ++checked;
    };
    other.onUnlink = [&](Parameter*, Parameter* t) {
        EXPECT_FALSE(m->hasLinkTarget(0, t));
        EXPECT_TRUE(pool->getLinkList().empty());
        ++checked;
    };

    from->setValue(0.25);
    ASSERT_TRUE(pool->linkParameters(from, to, &origin, false));
    // Starts outside the parameter's range, so a getValue that wrote nothing would be noticed.
    double value = -1;
    to->getValue(value);
    EXPECT_EQ(value, 0.0);  // linking copies nothing

    // Setting the value and firing the update are separate steps; the target is read after both.
    from->setValue(0.75);
    m->fireParameterUpdate(from, true);
    to->getValue(value);
    EXPECT_DOUBLE_EQ(value, 0.75);

    ASSERT_TRUE(pool->unlinkParameters(from, to, &origin));
    EXPECT_EQ(checked, 2);
    // `origin` was passed as the third argument of both calls and is left out, while `other` hears
    // of the change.
    EXPECT_EQ(other.calls.back(), "remove m:0>n:1");
    EXPECT_EQ(origin.calls, Strings{});  // the window that made the change already knows
}

TEST_F(ParameterPoolTest, UnlinkingALinkThePoolDidNotMakeTouchesNothing) {
    auto inner = module("i", "Inner");  // the target's owner outlives the proxy
    auto group = module("g", "Group");
    Parameter* target = inner->getParameter(0);
    // The constructor itself enters target>proxy in the table of the target's owner. The pool's
    // list knows nothing of this link, which the next checks rely on.
    auto* proxy = new VirtualParameter(group.get(), 10, target);
    group->adopt(proxy);
    pool->addParameter(proxy);
    ASSERT_TRUE(inner->hasLinkTarget(0, proxy));

    // Refused because the pool's list lacks the pair; the source's table must stay as it is, or
    // the proxy would stop following its target.
    EXPECT_FALSE(pool->unlinkParameters(target, proxy, nullptr));
    EXPECT_TRUE(inner->hasLinkTarget(0, proxy));
    EXPECT_EQ(log.texts("E:"), (Strings{"ParameterPool::unlinkParameters: no such link"}));

    // The proxy already follows its target: linking it back would close a cycle.
    EXPECT_FALSE(pool->linkParameters(proxy, target, nullptr, true));
    // Both refusals come while the pool's list is empty, so the checks for cycles and duplicates
    // must read the sources' tables.
    EXPECT_FALSE(pool->linkParameters(target, proxy, nullptr, true));  // there already
    EXPECT_TRUE(pool->getLinkList().empty());
}

TEST_F(ParameterPoolTest, UnregisteringAModuleDropsItsLinksOnBothSides) {
    auto a = module("a", "A");
    auto b = module("b", "B");
    auto c = module("c", "C");
    modules.commands[a.get()] = {"monitor"};
    // Two links touch `a`, one leaving and one arriving, and the third runs from b to c. Only the
    // first two may go.
    ASSERT_TRUE(pool->linkParameters(a->getParameter(0), b->getParameter(0), nullptr, true));
    ASSERT_TRUE(pool->linkParameters(b->getParameter(1), a->getParameter(1), nullptr, true));
    ASSERT_TRUE(pool->linkParameters(b->getParameter(0), c->getParameter(0), nullptr, true));
    RecordingListener window;
    pool->addListener(&window);
    // A window that joins late is sent the existing links, so these calls are cleared before the
    // part under test.
    window.calls.clear();
    server.calls.clear();

    pool->unregisterSource(a.get());
    EXPECT_FALSE(a->hasLinkTarget(0, b->getParameter(0)));
    EXPECT_FALSE(b->hasLinkTarget(1, a->getParameter(1)));
    EXPECT_TRUE(b->hasLinkTarget(0, c->getParameter(0)));
    EXPECT_EQ(linkList(), (Strings{"b:0>c:0"}));
    EXPECT_FALSE(pool->isSourceRegistered(a.get()));
    EXPECT_TRUE(pool->isSourceRegistered(b.get()));
    // One call covers the whole source: windows get no separate message for its parameters or
    // links. The server likewise hears of the commands and then of the module, without a
    // removeParameter for each one.
    EXPECT_EQ(window.calls, (Strings{"source a"}));
    EXPECT_EQ(server.calls, (Strings{"removeMethod a monitor", "removeDorvel a"}));

    // A source the module layer does not know is reported as null.
    modules.byUID.erase("b");
    // The links are dropped all the same, although the module layer can no longer find the source.
    pool->unregisterSource(b.get());
    EXPECT_EQ(window.calls.back(), "source null");
    EXPECT_TRUE(pool->getLinkList().empty());
    EXPECT_FALSE(b->hasLinkTarget(0, c->getParameter(0)));
}

TEST_F(ParameterPoolTest, RemovingAParameterDropsOnlyItsOwnLinks) {
    auto a = module("a", "A");
    auto b = module("b", "B");
    // Parameter a:0 is the start of one link and the target of another; a:1>b:1 shares only the
    // sources and must survive.
    ASSERT_TRUE(pool->linkParameters(a->getParameter(0), b->getParameter(0), nullptr, true));
    ASSERT_TRUE(pool->linkParameters(b->getParameter(1), a->getParameter(0), nullptr, true));
    ASSERT_TRUE(pool->linkParameters(a->getParameter(1), b->getParameter(1), nullptr, true));
    RecordingListener window;
    pool->addListener(&window);
    window.calls.clear();
    server.calls.clear();

    pool->removeParameter(a->getParameter(0));
    EXPECT_EQ(linkList(), (Strings{"a:1>b:1"}));
    EXPECT_FALSE(b->hasLinkTarget(1, a->getParameter(0)));
    EXPECT_FALSE(pool->isRegistered(a->getParameter(0)));
    EXPECT_TRUE(pool->isRegistered(a->getParameter(1)));
    // The window gets a single "drop" and no "remove" for the two links that went with it.
    EXPECT_EQ(window.calls, (Strings{"drop a:0"}));
    EXPECT_EQ(server.calls, (Strings{"removeParameter a:0"}));

    // Not registered: its links still go (its caller is about to delete it), nobody else hears.
    Parameter* extra = a->addDouble(9, "extra", false);
    ASSERT_TRUE(pool->linkParameters(extra, b->getParameter(0), nullptr, true));
    pool->removeParameter(extra);
    EXPECT_EQ(linkList(), (Strings{"a:1>b:1"}));
    EXPECT_FALSE(a->hasLinkTarget(9, b->getParameter(0)));
    // The "add" comes from linking, which windows hear of even for an unregistered parameter. No
    // "drop" follows its removal.
    EXPECT_EQ(window.calls, (Strings{"drop a:0", "add a:9>b:0"}));

    // An explicit addParameter registers even an unlisted parameter, so the `listed` flag only
    // matters when a whole source is registered.
    pool->addParameter(extra);
    EXPECT_EQ(window.calls.back(), "tree1 a:9");
    EXPECT_EQ(server.calls.back(), "addParameter a:9");
}

TEST_F(ParameterPoolTest, AParameterWhoseOwnerChangedUIDCanStillBeRemoved) {
    auto a = module("a", "A");
    Parameter* x = a->getParameter(0);
    // The registry is ordered by uid, and this parameter was placed under the old one. A lookup
    // that trusts the present uid alone would miss it, leaving an entry that could not be removed.
    a->uid = "renamed";
    EXPECT_TRUE(pool->isRegistered(x));
    pool->removeParameter(x);
    EXPECT_FALSE(pool->isRegistered(x));
    std::vector<Parameter*> registered;
    pool->getParameters(registered);
    // The sibling was placed under the old uid as well and must be untouched by the removal.
    EXPECT_EQ(registered, (std::vector<Parameter*>{a->getParameter(1)}));
}

TEST_F(ParameterPoolTest, ALateWindowGetsEveryLinkInCreationOrderAndListenersMayLeaveWhileTold) {
    auto a = module("a", "A");
    auto b = module("b", "B");
    // The first link starts at b:1, so order of creation and order by uid differ, and the expected
    // list below can tell them apart.
    ASSERT_TRUE(pool->linkParameters(b->getParameter(1), a->getParameter(0), nullptr, true));
    ASSERT_TRUE(pool->linkParameters(a->getParameter(1), b->getParameter(0), nullptr, true));
    ASSERT_TRUE(pool->linkParameters(a->getParameter(0), a->getParameter(1), nullptr, true));

    RecordingListener first, second;
    EXPECT_EQ(pool->addListener(&first), 1);
    // A late window is sent the links but not the registered parameters.
    EXPECT_EQ(first.calls, (Strings{"add b:1>a:0", "add a:1>b:0", "add a:0>a:1"}));
    EXPECT_EQ(pool->addListener(&second), 2);
    pool->removeListener(&second);
    // The number keeps rising instead of filling the gap: the second window had 2 and gets 3 when
    // it returns.
    EXPECT_EQ(pool->addListener(&second), 3);

    // The first window closes the second one while it hears of a new parameter.
    first.calls.clear();
    second.calls.clear();
    auto closer = [&](Parameter*, Parameter*) { pool->removeListener(&second); };
    // Fires while the unlink below is being announced. The second window is next in line, and must
    // not be called once it has been removed.
    first.onUnlink = closer;
    ASSERT_TRUE(pool->unlinkParameters(a->getParameter(0), a->getParameter(1), nullptr));
    EXPECT_EQ(first.calls, (Strings{"remove a:0>a:1"}));
    EXPECT_TRUE(second.calls.empty());

    RecordingListener stranger;
    pool->removeListener(&stranger);  // not registered: nothing happens
    EXPECT_TRUE(pool->linkParameters(a->getParameter(0), a->getParameter(1), nullptr, true));
    EXPECT_EQ(first.calls.back(), "add a:0>a:1");
}

TEST_F(ParameterPoolTest, GetLinksMatchesEitherEndByIdAndOwner) {
    auto a = module("a", "A");
    auto b = module("b", "B");
    // Parameter a:0 is an end of the first two links and b:0 of the first and third, so each
    // search gives two, in order of creation.
    ASSERT_TRUE(pool->linkParameters(a->getParameter(0), b->getParameter(0), nullptr, true));
    ASSERT_TRUE(pool->linkParameters(b->getParameter(1), a->getParameter(0), nullptr, true));
    ASSERT_TRUE(pool->linkParameters(b->getParameter(1), b->getParameter(0), nullptr, true));

    std::vector<ParameterLink> found;
    pool->getLinks(a->getParameter(0), found);
    EXPECT_EQ(found.size(), 2u);
    found.clear();
    pool->getLinks(b->getParameter(0), found);
    EXPECT_EQ(found, (std::vector<ParameterLink>{{a->getParameter(0), b->getParameter(0)},
                                                  {b->getParameter(1), b->getParameter(0)}}));
    found.clear();
    pool->findLinks(b.get(), found);
    // All three links touch b. The third has both ends there and is still found only once.
    EXPECT_EQ(found.size(), 3u);
    found.clear();
    pool->findLinks(a.get(), found);
    EXPECT_EQ(found.size(), 2u);
}

TEST_F(ParameterPoolTest, CycleSearchEndsOnACycleMadeOutsideThePool) {
    auto a = module("a", "A");
    auto b = module("b", "B");
    Parameter* x = a->getParameter(0);
    Parameter* y = b->getParameter(0);
    // Written straight into the sources' tables, since linkParameters would refuse the second one.
    // The result is x>y>x.
    a->addLinkTarget(0, y);
    b->addLinkTarget(0, x);
    // The target is not on the cycle, so the search cannot stop by finding it. It has to remember
    // where it has been, or it would go round forever.
    EXPECT_FALSE(pool->isLinkedTo(x, a->getParameter(1)));
    EXPECT_TRUE(pool->isLinkedTo(x, y));
    EXPECT_TRUE(pool->isLinkedTo(y, x));
    // The pool's list never held these two links, so the test takes them out itself.
    a->removeLinkTarget(0, y);
    b->removeLinkTarget(0, x);
}

TEST_F(ParameterPoolTest, GroupsRegisterTheirOwnParametersOnlyUnderAParent) {
    TestSource root("root", "Root"), inner("inner", "Inner"), m1("m1", "M1"), m2("m2", "M2");
    for (TestSource* source : {&root, &inner, &m1, &m2}) {
        source->addDouble(0, "p");
        modules.byUID[source->uid] = source;
    }
    // The member "gone" has no entry in the module layer. "inner" is a group as well, so
    // registering the root must descend into it to reach m2.
    modules.groups[&root] = {false, {"gone", "inner", "m1"}};
    modules.groups[&inner] = {true, {"m2"}};

    pool->registerDorvel(&root, false, true);
    std::vector<Parameter*> registered;
    pool->getParameters(registered);
    Strings names;
    for (Parameter* parameter : registered) names.push_back(describe(parameter));
    // The root has no parent group, so its own parameter stays out. "inner" has one, so its
    // parameter is registered along with the members.
    EXPECT_EQ(names, (Strings{"inner:0", "m1:0", "m2:0"}));

    // The lock is recursive: a nested registration under the lock does not block.
    pool->unregisterDorvel(&inner, false, false, true);
    EXPECT_FALSE(pool->isSourceRegistered(&inner));  // it has a parent
    EXPECT_FALSE(pool->isSourceRegistered(&m2));
    // A member of the root but not of "inner", so it must be left alone.
    EXPECT_TRUE(pool->isSourceRegistered(&m1));

    // Brings back "inner" and m2. The root's own parameter is then added by hand, so that there is
    // something for the next two calls to keep or remove.
    pool->registerDorvel(&root, false, true);
    pool->addParameter(root.getParameter(0));
    pool->unregisterDorvel(&root, false, false, true);
    EXPECT_TRUE(pool->isSourceRegistered(&root));  // a root group without includeSelf stays
    pool->unregisterDorvel(&root, false, true, false);
    registered.clear();
    pool->getParameters(registered);
    EXPECT_TRUE(registered.empty());

    pool->registerDorvel(&m1, false, true);  // no group
    // The complete list of errors in this test, so the unknown member "gone" was passed over
    // without one.
    EXPECT_EQ(log.texts("E:"), (Strings{"ParameterPool::registerDorvel: not a group"}));
    EXPECT_FALSE(pool->isSourceRegistered(&m1));
}

}  // namespace
}  // namespace quorel
