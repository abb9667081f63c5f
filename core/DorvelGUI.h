#pragma once
// What the module core needs of module windows. The window layer builds the windows and
// installs a factory here; without one (no display, tests, a plug-in scanner) modules
// simply have no windows. The core never includes a window toolkit.

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/GuiIdleListener.h"
#include "core/WindowPlacement.h"

class wxFrame;
class wxWindow;

namespace quorel {

class Dorvel;
class Parameter;

// One connected display's bounds in screen points.
struct DisplayBounds {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// What the window layer gives the core of its toolkit; unset calls do nothing (no display).
struct WindowHooks {
    std::vector<DisplayBounds> (*displays)() = nullptr;
    void (*setStatusText)(wxFrame* frame, const std::string& text) = nullptr;  // field 0
    void (*focus)(wxWindow* window) = nullptr;
};
WindowHooks& windowHooks();
// Whether a connected display holds the point.
bool displayContains(int x, int y);

// A window that remembers its place on screen: module windows, the main window, the canvas and
// the windows of hosted plug-ins.
class DorvelGUI {
public:
    virtual ~DorvelGUI() = default;
    virtual bool isShown() const = 0;
    virtual WindowPlacement getWindowRect() const = 0;
    // The window's current size and top-left screen position (the remembered ones by default).
    virtual int getWidth() const { return static_cast<int>(remembered.width); }
    virtual int getHeight() const { return static_cast<int>(remembered.height); }
    virtual int getX() const { return static_cast<int>(remembered.x); }
    virtual int getY() const { return static_cast<int>(remembered.y); }
    // A top-left position of the stored rectangle that lies on a display; sets useDefault (and
    // leaves it otherwise) when none does. The caller clears useDefault first.
    virtual void computeVisiblePosition(const WindowPlacement& stored, int& x, int& y, bool& useDefault) const;
    // Remembers the current position and size and returns the remembered rectangle.
    virtual const WindowPlacement* saveGeometry();
    // Takes the rectangle when its corner lies on a display, y >= 20 and it has a size.
    virtual bool restoreGeometry(const WindowPlacement& rect);
    virtual void showWindow(bool show) { shownFlag = show; }
    const WindowPlacement& rememberedRect() const { return remembered; }

protected:
    WindowPlacement remembered{-1.0f, -1.0f, 0.0f, 0.0f};
    // Read by modules on the audio thread (meters run only while their window shows).
    std::atomic<bool> shownFlag{false};
};

// Told of each parameter the user edits in a panel while it is the panel's owner (MIDI learn).
class ParameterUpdateCallback {
public:
    virtual ~ParameterUpdateCallback() = default;
    // The parameter just edited, or null to cancel.
    virtual void parameterEdited(Parameter* parameter) = 0;
    Parameter* currentParameter = nullptr;
};

// Maps the id of a parameter control (choice, slider, text box, check box) to its parameter.
class ControlListener {
public:
    virtual ~ControlListener() = default;
    virtual Parameter* getParameterForControl(int controlId) = 0;
};

// The interface of a module panel, the wxPanel a module puts into its window. GUI thread.
class ContainedGUI {
public:
    virtual ~ContainedGUI() = default;
    // Refreshes the controls of these parameter ids (the window's GUI tick).
    virtual void updateParameters(const std::set<int>& parameterIds) { (void)parameterIds; }
    virtual void reserved() {}
    virtual void setOwner(ParameterUpdateCallback* callback) { owner = callback; }
    // After the user changed the parameter: tells the owner when the parameter accepts remote
    // control (it is listed: "Sync Source" and "Num Columns" are not), then always the module
    // (linked parameters, observers, OSC, itself).
    virtual void notifyParameterEdited(Dorvel* module, Parameter* parameter);
    virtual void updateTitle(const std::string& newName) { (void)newName; }
    virtual void onTimer(double elapsedMilliseconds) { (void)elapsedMilliseconds; }
    // A "CONTAINED_" message without that prefix; true when handled.
    virtual bool processUIMessage(const std::string& message, const std::string& argument) {
        (void)message;
        (void)argument;
        return false;
    }
    // For slider-like controls working in 0..1: sets the value at that position, writes
    // "name: value" into the frame's status bar when a frame is given, then notifies.
    virtual void notifyParameterEditedWithStatus(Dorvel* module, Parameter* parameter, wxFrame* frame,
                                                 double position);
    virtual void setFocus();

    ParameterUpdateCallback* owner = nullptr;
    wxWindow* focusControl = nullptr;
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
