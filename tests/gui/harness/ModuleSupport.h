#pragma once
// Real modules from the registry for the widget tests, and a panel that maps control ids to
// their parameters as module panels do.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "core/Dorvel.h"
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
    layout::Instance instance;
    std::vector<std::unique_ptr<Dorvel>> modules;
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
