#include <gtest/gtest.h>

#include <algorithm>

#include "modules/control/DorvelValueList.h"
#include "modules/control/IndexedValueList.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

std::string textOf(Dorvel& m, int32_t id) { return m.getParameter(id)->getStringValue(); }

double at(Opened<IndexedValueList>& m, double index) {
    m.feed(0, constant(index));
    m.process();
    return m.out(0, 1)[0];
}

TEST(IndexedValueList, LooksUpByTruncatedIndex) {
    Bench rig;
    auto m = rig.make<IndexedValueList>(0);
    changeAs(*m, IndexedValueList::idValues, std::string("10;20;30"));
    struct Case {
        double index, value;
    };
    for (const Case& c : {Case{0, 10}, Case{2.9, 30}, Case{3, 0}, Case{-0.5, 10}, Case{-1, 0}, Case{1e300, 0}})
        EXPECT_EQ(at(*m, c.index), c.value) << c.index;
    EXPECT_EQ(m->out(1, 1)[0], 3.0);

    struct Parse {
        std::string text;
        std::vector<double> list;
    };
    for (const Parse& p : {Parse{"1;x;3", {1, 3}}, Parse{"   ", {}}, Parse{" 1,5; 2e3 ;;", {1.5}},
                           Parse{std::string("4;\0;5", 5), {4, 5}}, Parse{"\xff\xfe;7", {7}}}) {
        changeAs(*m, IndexedValueList::idValues, p.text);
        EXPECT_EQ(m->listInUse(), p.list) << p.text;
    }
}

TEST(IndexedValueList, ShuffledOrderIsShownAndComesBackExactly) {
    Bench rig;
    auto m = rig.make<IndexedValueList>(0);
    changeAs(*m, IndexedValueList::idValues, std::string("0.1;2;3;4;5;6;7;8;1e-300;0.30000000000000004"));
    changeAs(*m, IndexedValueList::idShuffle, true);  // off: nothing
    EXPECT_EQ(textOf(*m, IndexedValueList::idShuffledVersion), "");
    changeAs(*m, IndexedValueList::idUseShuffled, true);
    const std::string first = textOf(*m, IndexedValueList::idShuffledVersion);
    std::vector<double> order = m->listInUse();
    EXPECT_EQ(IndexedValueList::parseList(first), order);
    std::vector<double> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<double>{1e-300, 0.1, 0.30000000000000004, 2, 3, 4, 5, 6, 7, 8}));
    changeAs(*m, IndexedValueList::idShuffle, true);
    EXPECT_NE(textOf(*m, IndexedValueList::idShuffledVersion), first);
    EXPECT_EQ(valueOf(*m, IndexedValueList::idShuffle), 0.0);

    RoundTrip trip;
    const std::string shown = textOf(*m, IndexedValueList::idShuffledVersion);
    Dorvel* loaded = trip.run("com.quorel.IndexedValueList", [&](Dorvel& module) {
        changeAs(module, IndexedValueList::idValues, textOf(*m, IndexedValueList::idValues));
        changeAs(module, IndexedValueList::idUseShuffled, true);
        module.setParameterValue(module.getParameter(IndexedValueList::idShuffledVersion), shown);
    });
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(static_cast<IndexedValueList*>(loaded)->listInUse(), m->listInUse());

    changeAs(*m, IndexedValueList::idUseShuffled, false);
    EXPECT_EQ(textOf(*m, IndexedValueList::idShuffledVersion), "");
    auto single = rig.make<IndexedValueList>(0);
    changeAs(*single, IndexedValueList::idValues, std::string("42"));
    changeAs(*single, IndexedValueList::idUseShuffled, true);
    EXPECT_EQ(textOf(*single, IndexedValueList::idShuffledVersion), "42;");
}

TEST(IndexedValueList, DiscreteFormAndTheCommand) {
    Bench rig;
    auto m = rig.make<IndexedValueList>(1);
    m->executeCommand("/dorvel/list/value_list_set", {stringArgument("5;6;7")});
    m->eventsIn(0) = {value(17, 1.0), value(20, 9.0)};
    m->runEvents();
    ASSERT_EQ(m->eventsOut(0).size(), 1u);
    EXPECT_EQ(m->eventsOut(0)[0].sampleOffset, 17u);
    EXPECT_EQ(m->eventsOut(0)[0].value, 6.0);
    ASSERT_EQ(m->eventsOut(1).size(), 1u);
    EXPECT_EQ(m->eventsOut(1)[0].value, 3.0);
    m->executeCommand("/value_list_set", {intArgument(3)});
    EXPECT_TRUE(m->listInUse().empty());
    std::string help;
    ASSERT_TRUE(m->getCommandHelp("value_list_set", help));
    EXPECT_EQ(help, "Set the value list :\n[string]");
}

// "com.quorel.discrete.ValueList2" makes the discrete extended Value List; a layout entry under
// that type that was saved from an Indexed Value List (told by its ports, or by its parameters
// where no port count was saved) comes back as one, with its list.
TEST(IndexedValueList, LayoutsSavedUnderValueList2LoadAsWhatTheyWere) {
    const std::string valueList = "<Parameter id=\"0\">1;2;3</Parameter><Parameter id=\"1\">0</Parameter>"
                                  "<Parameter id=\"2\">0</Parameter><Parameter id=\"4\"></Parameter>";
    const std::string indexed =
        "<Parameter id=\"0\">1;2;3</Parameter><Parameter id=\"1\">0</Parameter><Parameter id=\"3\"></Parameter>";
    const struct {
        const char* what;
        std::string body;
        bool isIndexed;
    } cases[] = {
        {"Indexed Value List ports", "<ChannelConfig numDiscIn=\"1\" numDiscOut=\"2\"/>" + indexed, true},
        {"Indexed ports, long names", "<ChannelConfig numDiscreteIn=\"1\" numDiscreteOut=\"2\"/>" + indexed, true},
        {"Value List ports", "<ChannelConfig numDiscIn=\"3\" numDiscOut=\"4\"/>" + valueList, false},
        {"Indexed parameters, no ports", indexed, true},
        {"Value List parameters, no ports", valueList, false},
        {"nothing saved", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        const std::string path = folder.file("layout.dorvel");
        std::ofstream(path, std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout><DorvelGroup id=\"UID_1\">"
               "<Dorvel id=\"UID_2\" type=\"com.quorel.discrete.ValueList2\" displayName=\"List\">"
            << c.body << "</Dorvel></DorvelGroup></BoardLayout>\n";
        test::layout::Instance instance;
        XMLSerializer reader;
        std::unique_ptr<DorvelGroup> loaded(reader.load(path, &instance, nullptr));
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->getMembers().size(), 1u);
        Dorvel* module = loaded->getMembers().begin()->second;
        if (c.isIndexed) {
            auto* list = dynamic_cast<IndexedValueList*>(module);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->getTypeId(), "com.quorel.discrete.IndexedValueList");
            EXPECT_EQ(list->listInUse(), (std::vector<double>{1, 2, 3}));
        } else {
            auto* list = dynamic_cast<DorvelValueList*>(module);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->getTypeId(), "com.quorel.discrete.ValueList2");
        }
    }
}

}  // namespace
}  // namespace quorel
