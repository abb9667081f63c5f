#pragma once
// A fixture for the panels of the file modules: the media libraries bound, one module of the
// type made by the bench (its module commands run at once) with its window open, and its panel.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/windows/ModuleWindow.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/media/MediaTestSupport.h"

namespace quorel::test {

template <class Module, class Panel>
class FilePanelTest : public MediaTest {
protected:
    explicit FilePanelTest(std::string type) : typeId(std::move(type)) {}

    void SetUp() override {
        REQUIRE_DISPLAY();
        MediaTest::SetUp();
        setUpModuleWindows();
        bench = std::make_unique<ModuleBench>(true);
        module = dynamic_cast<Module*>(bench->make(typeId));
        ASSERT_NE(module, nullptr);
        module->openUI(nullptr);
        window = dynamic_cast<ModuleWindow*>(module->getWindowGUI());
        ASSERT_NE(window, nullptr);
        panel = dynamic_cast<Panel*>(window->panel());
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override {
        if (module != nullptr) module->closeUI();
        pump(20);  // windows the panel destroyed go on the next idle
        // A module closes its files through the disk thread: before that thread stops.
        bench.reset();
        MediaTest::TearDown();
    }

    std::string typeId;
    std::unique_ptr<ModuleBench> bench;
    Module* module = nullptr;
    ModuleWindow* window = nullptr;
    Panel* panel = nullptr;
};

}  // namespace quorel::test
