#pragma once
// A module window without a toolkit for the headless tests: it keeps the refresh marks the
// real module window keeps (the same lock-free structure), so a module with its window open
// marks from the audio thread exactly as it does in the plug-in. tick() is the GUI side.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Dorvel.h"
#include "core/DorvelGUI.h"
#include "core/Parameter.h"
#include "gui/windows/RefreshMarks.h"

namespace quorel::test {

class MarkingWindow : public GUIContainer {
public:
    explicit MarkingWindow(Dorvel& module) : marks(capacityOf(module)) {}
    ~MarkingWindow() override { marks.close(); }

    bool isShown() const override { return shown; }
    WindowPlacement getWindowRect() const override { return {}; }
    void onGuiIdle(double) override { tick(); }
    void show(bool visible) override { shown = visible; }
    void onDorvelRenamed(const std::string&) override {}
    void markParameterChanged(int32_t parameterId) override { marks.mark(parameterId); }
    void refreshPresetList() override {}
    bool handleWindowCommand(const std::string&, const std::string&) override { return false; }

    // Takes the marks as the window's GUI tick does; the number of ids taken.
    size_t tick() {
        everything = marks.take(standardIds, parameterIds) || everything;
        return standardIds.size() + parameterIds.size();
    }
    bool everything = false;

private:
    static int32_t capacityOf(Dorvel& module) {
        std::vector<Parameter*> all;
        module.collectAllParameters(all);
        int32_t highest = 0;
        for (Parameter* parameter : all) highest = std::max(highest, parameter->getId());
        return highest + 65;
    }

    RefreshMarks marks;
    std::vector<int32_t> standardIds, parameterIds;
    bool shown = false;
};

// Makes Dorvel::openUI give every module a MarkingWindow (once per process).
inline void installMarkingWindows() {
    ModuleWindowFactory factory = moduleWindowFactory();
    factory.createWindow = [](Dorvel& module, const WindowPlacement&, wxWindow*) -> GUIContainer* {
        return new MarkingWindow(module);
    };
    setModuleWindowFactory(factory);
}

}  // namespace quorel::test
