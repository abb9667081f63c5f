#pragma once
// What the module core needs of module windows. The window layer builds the windows and
// installs a factory here; without one (no display, tests, a plug-in scanner) modules
// simply have no windows. The core never includes a window toolkit.

#include <cstdint>
#include <string>

#include "core/GuiIdleListener.h"
#include "core/WindowPlacement.h"

class wxWindow;

namespace quorel {

class Dorvel;

// A module window seen from outside: whether it is shown and where.
class DorvelGUI {
public:
    virtual ~DorvelGUI() = default;
    virtual bool isShown() const = 0;
    virtual WindowPlacement getWindowRect() const = 0;
};

// A panel made to be placed inside a module window.
class ContainedGUI {
public:
    virtual ~ContainedGUI() = default;
};

// The floating window of one module, owned by the module. Main thread only, except
// markParameterChanged, which takes the window's own lock and may be called from any thread.
class GUIContainer : public DorvelGUI, public GuiIdleListener {
public:
    // true: show, bring to the front and give focus; false: hide.
    virtual void show(bool visible) = 0;
    virtual void onDorvelRenamed(const std::string& newName) = 0;
    // Records a parameter whose control must be refreshed; nothing while the window closes.
    virtual void markParameterChanged(int32_t parameterId) = 0;
    virtual void refreshPresetList() = 0;
    // A window command (without its "UI_" prefix) with its argument text.
    virtual bool handleWindowCommand(const std::string& command, const std::string& argument) = 0;
};

// Installed once at start-up by the window layer, on the main thread, before modules exist.
struct ModuleWindowFactory {
    GUIContainer* (*createWindow)(Dorvel& module, const WindowPlacement& placement, wxWindow* parent) = nullptr;
    ContainedGUI* (*createPanel)(Dorvel& module, wxWindow* parent) = nullptr;
    // Opens a monitor window (one peak meter per channel) for the module and brings it to the front.
    void (*openMonitor)(Dorvel& module, int32_t sampleInputs, int32_t sampleOutputs, int32_t midiInputs,
                        int32_t midiOutputs) = nullptr;
};

void setModuleWindowFactory(const ModuleWindowFactory& factory);
const ModuleWindowFactory& moduleWindowFactory();

}  // namespace quorel
