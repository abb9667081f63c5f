#pragma once
// Real modules from the registry for the widget tests, and a panel that maps control ids to
// their parameters as module panels do.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "core/Dorvel.h"
#include "core/InstanceEvent.h"
#include "core/DorvelGUI.h"
#include "core/Parameter.h"
#include "core/Skin.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "registry/Factory.h"
#include "tests/persistence/LayoutTestSupport.h"

namespace quorel::test {

// Module windows as a real build has them: the default skin and the bundle resources of the
// 2-channel build, the window hooks and the module window factory.
inline void setUpModuleWindows() {
    const std::string resources = std::string(DORVEL_PLUGIN_FOLDER) + "/DORVELVSTP2";
    Skin::destroy();
    Skin::setRoots(SkinRoots{resources, {}});
    Skin::instance()->load("default");
    setBundleResourcesFolder(resources);
    installWindowHooks();
    installModuleWindows();
}

class ModuleBench {
public:
    // With commandsAtOnce, module commands the modules post run at once, as the engine instance
    // runs them when posted on its own thread (a file chosen in a panel opens before the edit
    // returns); else they are dropped.
    explicit ModuleBench(bool commandsAtOnce = false) : instance(*this, commandsAtOnce) {}

    // The modified marks the modules raised so far: the edits an engine instance counts and tells
    // the host of.
    size_t modifiedMarks() const { return marks; }

    // A module of the type, initialised, owned by the bench.
    Dorvel* make(const std::string& typeId) {
        Dorvel* module = Factory::instance()->newInstance(&instance, typeId, "");
        EXPECT_NE(module, nullptr) << typeId;
        if (module == nullptr) return nullptr;
        module->init(&instance, instance.getDSPInfo());
        modules.emplace_back(module);
        return module;
    }

private:
    class Context : public layout::Instance {
    public:
        Context(ModuleBench& owner, bool run) : bench(owner), runCommands(run) {}
        void pushEvent(int32_t kind, const InstanceEvent* record) override {
            if (kind == InstanceEvent::modifiedMark) ++bench.marks;
            if (!runCommands || kind != InstanceEvent::moduleCommand || record == nullptr) return;
            for (const auto& module : bench.modules)
                if (module->getUID() == record->uid)
                    module->handleCommand(record->payload.texts.text1, record->payload.texts.text2);
        }

    private:
        ModuleBench& bench;
        bool runCommands;
    };

    Context instance;
    std::vector<std::unique_ptr<Dorvel>> modules;
    size_t marks = 0;
};

// What a module panel is to its controls: the parameter behind each control id.
class TestListener : public ControlListener {
public:
    Parameter* getParameterForControl(int controlId) override {
        auto found = parameters.find(controlId);
        return found == parameters.end() ? nullptr : found->second;
    }
    std::map<int, Parameter*> parameters;
};

}  // namespace quorel::test
