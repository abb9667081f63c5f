// A selection built into a group that may be playing: each module is whole when the group takes
// it (its parameter set settled, so that collecting its parameters afterwards, as the pool's
// registration does, deletes nothing the audio thread may be looking up, and its clock ticks
// started), a module inside a group as much as one on its own.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/ClockListener.h"
#include "core/DorvelGroupListener.h"
#include "core/Parameter.h"
#include "persistence/Selection.h"
#include "registry/Factory.h"
#include "tests/persistence/DocumentTestSupport.h"

namespace quorel::test {
namespace {

// The standard parameters a module holds now.
std::vector<int32_t> standardIds(Dorvel& module) {
    std::vector<int32_t> ids;
    for (int32_t id = Dorvel::idMode; id >= Dorvel::idNumColumns; --id)
        if (module.getParameter(id) != nullptr) ids.push_back(id);
    return ids;
}

// What a module was like when the group took it, and everything inside it when it is a group.
struct Arrival {
    std::string name;
    bool settled = false;
    bool ticking = true;
};

void look(Dorvel& module, std::vector<Arrival>& seen) {
    Arrival arrival{module.getName()};
    const std::vector<int32_t> before = standardIds(module);
    std::vector<Parameter*> collected;
    module.collectParameters(collected);
    arrival.settled = standardIds(module) == before;
    if (auto* listener = dynamic_cast<ClockListener*>(&module)) arrival.ticking = listener->ticks();
    seen.push_back(arrival);
    if (auto* group = dynamic_cast<DorvelGroup*>(&module))
        for (const auto& [uid, member] : group->getMembers()) look(*member, seen);
}

struct ArrivalWatch : DorvelGroupListener {
    void groupChanged(const DorvelGroupEvent& event) override {
        if (event.kind == DorvelGroupEvent::moduleAdded && event.module != nullptr) look(*event.module, seen);
    }
    std::vector<Arrival> seen;
};

class SelectionWayIn : public DocumentFixture {
protected:
    Dorvel* make(DorvelGroup& group, const std::string& type, const std::string& name) {
        Dorvel* module = Factory::instance()->newInstance(instance.get(), type, "");
        if (module == nullptr || !module->init(instance.get(), group.getDSPInfo())) return nullptr;
        module->applyName(name);
        group.addDorvel(module);
        return module;
    }
    std::string selectionOf(Dorvel& module) {
        std::ostringstream out;
        SelectionSerializer().saveSelection({SelectedObject{SelectedObject::Kind::moduleBox, &module, {}}}, out);
        return out.str();
    }
};

TEST_F(SelectionWayIn, EveryModuleIsWholeWhenTheGroupTakesIt) {
    auto* inner = new DorvelGroup(&root());
    inner->init(instance.get(), root().getDSPInfo());
    inner->applyName("Inner");
    root().addDorvel(inner);
    const std::vector<std::pair<const char*, const char*>> types = {
        {"com.quorel.ParameterModulator", "Mod"}, {"com.quorel.Trigger", "Trig"}, {"com.quorel.Gain", "Gain"}};
    std::vector<std::string> texts;
    for (const auto& [type, name] : types) {
        Dorvel* module = make(root(), type, name);
        ASSERT_NE(module, nullptr) << type;
        texts.push_back(selectionOf(*module));
        ASSERT_NE(make(*inner, type, std::string(name) + " inside"), nullptr) << type;
    }
    texts.push_back(selectionOf(*inner));

    ArrivalWatch watch;
    root().addGroupListener(&watch);
    for (const std::string& text : texts)
        ASSERT_TRUE(SelectionSerializer().loadSelection(text, root(), instance.get(), nullptr, false, nullptr, false));
    root().removeGroupListener(&watch);

    ASSERT_EQ(watch.seen.size(), texts.size() + types.size());
    for (const Arrival& arrival : watch.seen) {
        EXPECT_TRUE(arrival.settled) << arrival.name << " joined with its parameter set still to be settled";
        EXPECT_TRUE(arrival.ticking) << arrival.name << " joined with its clock ticks held";
    }
}

}  // namespace
}  // namespace quorel::test
