/*
 * Builds a BasicDorvelsFactory over a small table of good and deliberately bad rows and checks
 * what it offers, makes, names and logs. getModuleInfos registers the rows: it fills the
 * descriptors and a creator for each id, and newInstance then makes modules from those creators
 * and numbers their names with a counter per id. Nothing can be made before that first request or
 * after clear until the next one, so the fixture asks once before each test. The log is captured
 * along with it, since several rules show only there.
 */
#include "registry/BasicDorvelsFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "registry/CatalogueCreators.h"
#include "tests/registry/RegistryTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

using test::FakeInstance;

// One class serves two type ids: without a value it is Named, with 1 it is Named2. The id of a
// finished module therefore tells which row's creator made it.
class NamedModule : public Dorvel {
public:
    explicit NamedModule(int form = 0) {
        typeId = form == 1 ? "com.quorel.Named2" : "com.quorel.Named";
        typeName = "Named Module";
        NamedObject::setName("Named Module");
    }
    void process() override {}
};

// Sets only its type name, as some module classes do.
class TypeNameOnlyModule : public Dorvel {
public:
    TypeNameOnlyModule() {
        typeId = "com.quorel.TypeNameOnly";
        typeName = "Type Name Only";
    }
    void process() override {}
};

class LongNameModule : public Dorvel {
public:
    LongNameModule() {
        typeId = "com.quorel.Long";
        NamedObject::setName(std::string(130, 'x'));
    }
    void process() override {}
};

class ThrowingModule : public Dorvel {
public:
    ThrowingModule() { throw std::runtime_error("no memory for the table"); }
    void process() override {}
};

// The table holds one row for each special case. The row of the missing class has nullptr where
// the others have a creator, the second Named row repeats an id with another value, and the
// mismatch row passes two values to a class that takes at most one.
const CatalogueRow testRows[] = {
    {"com.quorel.Named", "Named", "Test\tNamed", MODULE_CLASS(NamedModule), "", {}},
    {"com.quorel.Named2", "Named (Two)", "Test\tNamed (Two)", MODULE_CLASS(NamedModule), "i", {1}},
    {"com.quorel.Missing", "Missing", "Test\tMissing", "MissingModule", nullptr, "", {}},
    {"com.quorel.Named", "Named again", "Test\tNamed again", MODULE_CLASS(NamedModule), "i", {1}},
    {"com.quorel.Mismatch", "Mismatch", "Test\tMismatch", MODULE_CLASS(NamedModule), "ss", {1, 2}},
    {"com.quorel.TypeNameOnly", "Only", "Test\tOnly", MODULE_CLASS(TypeNameOnlyModule), "", {}},
    {"com.quorel.Long", "Long", "Test\tLong", MODULE_CLASS(LongNameModule), "", {}},
    {"com.quorel.Throwing", "Throwing", "Test\tThrowing", MODULE_CLASS(ThrowingModule), "", {}},
};

class BasicDorvelsFactoryTest : public ::testing::Test {
protected:
    // Registers the rows before each test; the list itself is not needed, only what the request
    // leaves in the factory.
    BasicDorvelsFactoryTest() : factory(testRows) {
        std::vector<ModuleInfo> ignored;
        factory.getModuleInfos(ignored);
    }

    std::unique_ptr<Dorvel> create(const std::string& typeId, DorvelContext* instance = nullptr) {
        return std::unique_ptr<Dorvel>(factory.newInstance(instance, typeId));
    }

    // Declared before the factory, so it is already capturing when the constructor makes the first
    // request, and it is destroyed after the factory.
    test::LogCapture log;
    BasicDorvelsFactory factory;
};

TEST_F(BasicDorvelsFactoryTest, RegistersOfferedRowsInOrderAndKeepsTheFirstCreatorOfAnId) {
    std::vector<std::string> ids;
    for (const ModuleInfo& info : factory.getDescriptors()) {
        ids.push_back(info.typeId);
        EXPECT_EQ(info.extraText, "");
        EXPECT_FALSE(info.isGroup);
    }
    // The row of a missing class and the row its class cannot be built for are not offered;
    // the duplicate id keeps its descriptor.
    EXPECT_EQ(ids, (std::vector<std::string>{"com.quorel.Named", "com.quorel.Named2", "com.quorel.Named",
                                             "com.quorel.TypeNameOnly", "com.quorel.Long", "com.quorel.Throwing"}));
    // Six descriptors but five creators: the two Named rows share one id and so one creator.
    EXPECT_EQ(factory.getCreatorCount(), 5u);
    EXPECT_FALSE(factory.hasCreator("com.quorel.Missing"));
    EXPECT_EQ(factory.getDescriptors()[0].menuPath, "Test\tNamed");

    // Had the later Named row won, its value 1 would have given the id Named2. The type name is
    // the row's display name and replaces the one the constructor set.
    auto module = create("com.quorel.Named");
    EXPECT_EQ(module->getTypeId(), "com.quorel.Named");  // the first row's creator (no value)
    EXPECT_EQ(module->getTypeName(), "Named");

    auto mismatch = log.texts("E:");
    // One error only: the row of the missing class is left out without one.
    ASSERT_EQ(mismatch.size(), 1u);
    EXPECT_NE(mismatch[0].find("NamedModule cannot be constructed with (ss) for com.quorel.Mismatch"),
              std::string::npos);
}

TEST_F(BasicDorvelsFactoryTest, ASecondRequestLogsAgainAndListsTheSameWithoutRegistering) {
    std::vector<ModuleInfo> first, second;
    factory.getModuleInfos(first);
    factory.getModuleInfos(second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.size(), 6u);
    size_t sizeLines = 0;
    for (const std::string& text : log.texts("I:"))
        if (text == "DorvelFactory size: 6") ++sizeLines;
    EXPECT_EQ(sizeLines, 3u);  // the fixture's request and these two
}

// A name is the module's default name, an underscore and the count for its type id. For
// TypeNameOnly the default is the type name set in its constructor, not the row's display name,
// hence Type Name Only_0 and not Only_0.
TEST_F(BasicDorvelsFactoryTest, InstanceNamesCountPerTypeIdFromZero) {
    auto a = create("com.quorel.Named");
    auto b = create("com.quorel.Named");
    auto c = create("com.quorel.Named2");  // same default name, own counter
    auto d = create("com.quorel.TypeNameOnly");
    EXPECT_EQ(a->getName(), "Named Module_0");
    EXPECT_EQ(b->getName(), "Named Module_1");
    EXPECT_EQ(c->getName(), "Named Module_0");
    EXPECT_EQ(c->getTypeName(), "Named (Two)");
    EXPECT_EQ(d->getName(), "Type Name Only_0");
    EXPECT_EQ(factory.getInstanceCounter("com.quorel.Named"), 2);
}

TEST_F(BasicDorvelsFactoryTest, UnknownIdsAndThrowingConstructorsAdvanceTheCounterToo) {
    EXPECT_EQ(create("com.quorel.Missing"), nullptr);
    EXPECT_EQ(create("com.quorel.Missing"), nullptr);
    EXPECT_EQ(factory.getInstanceCounter("com.quorel.Missing"), 2);
    auto errors = log.texts("E:");
    // The mismatch error from the fixture's request is in the log too, so the last entry is the
    // one to look at; it must exist before back() may be called.
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors.back(), "new instance of *com.quorel.Missing* unknown type!");

    // The exception passes through newInstance to the caller. The counter stands at 1 afterwards,
    // so it is advanced before the constructor has finished.
    EXPECT_THROW(factory.newInstance(nullptr, "com.quorel.Throwing"), std::runtime_error);
    EXPECT_EQ(factory.getInstanceCounter("com.quorel.Throwing"), 1);
}

// The 130 characters and the _0 make 132; the cut to 126 comes after the number is added, so only
// x's remain.
TEST_F(BasicDorvelsFactoryTest, ALongDefaultNameIsCutTo126CharactersLosingTheNumber) {
    auto module = create("com.quorel.Long");
    EXPECT_EQ(module->getName(), std::string(126, 'x'));
}

TEST_F(BasicDorvelsFactoryTest, TheModuleBelongsToTheInstanceAndAsksItForItsName) {
    // Declared before the module, so the module is destroyed first and its context outlives it.
    FakeInstance instance;
    auto module = create("com.quorel.Named", &instance);
    EXPECT_EQ(module->getContext(), &instance);
    EXPECT_EQ(module->getName(), "Named Module");  // the instance applies the rename
    // The fake instance only records the request: the event carries the module's uid and the
    // numbered name, while the module keeps its default name.
    ASSERT_EQ(instance.events.size(), 1u);
    EXPECT_EQ(instance.events[0].kind, InstanceEvent::renameModule);
    EXPECT_EQ(std::string(instance.events[0].uid), module->getUID());
    EXPECT_EQ(instance.renames(), std::vector<std::string>{"Named Module_0"});
}

TEST_F(BasicDorvelsFactoryTest, ClearRestartsCountersAndTheNextRequestRegistersAgain) {
    create("com.quorel.Named");
    factory.clear();
    EXPECT_TRUE(factory.getDescriptors().empty());
    EXPECT_EQ(factory.getCreatorCount(), 0u);
    EXPECT_EQ(factory.getInstanceCounter("com.quorel.Named"), 0);
    EXPECT_EQ(create("com.quorel.Named"), nullptr);  // nothing registered until asked

    std::vector<ModuleInfo> list;
    factory.getModuleInfos(list);
    EXPECT_EQ(list.size(), 6u);
    // After clear the counter is 0. The request that found no creator used up that 0, so the first
    // module made after registering again gets 1.
    EXPECT_EQ(create("com.quorel.Named")->getName(), "Named Module_1");  // the failed request counted
}

TEST_F(BasicDorvelsFactoryTest, LegacyIdsPointAtTheCurrentIdsOfThisFactory) {
    LegacyTable table = factory.mapLegacyType();
    // Each old id maps to a pair of the current id and the factory that makes it, so a caller can
    // go straight to newInstance with both.
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at("com.quorel.Mixer").first, "com.quorel.MonoMixer8");
    EXPECT_EQ(table.at("com.quorel.Mixer").second, &factory);
    EXPECT_EQ(table.at("com.quorel.GraphicalEnvelope_4").first, "com.quorel.basic.GraphicalEnvelope_4");
    EXPECT_EQ(table.at("com.quorel.GraphicalEnvelope_4").second, &factory);
}

}  // namespace
}  // namespace quorel
