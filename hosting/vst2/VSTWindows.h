#pragma once
// What the hosted VST2 module needs of the windows that show its plug-in: the generic window of
// parameter rows (a plug-in without an editor) and the framed window around the plug-in's own
// editor. The window layer builds them and installs the makers here; without makers (no display,
// tests, a scanner) the module has no windows. No toolkit header here.
//
// Threads: everything on the GUI thread, except markParameterChanged (any thread, lock-free).

#include <cstdint>
#include <string>

#include "hosting/HostedWindow.h"
#include "core/WindowPlacement.h"

class wxWindow;

namespace quorel {

class DorvelVST;
class Parameter;

// The program list and the learn target of a window of a hosted plug-in.
class VSTGUIBase {
public:
    virtual ~VSTGUIBase() = default;
    // The parameter the user just moved (a learn target), or null to end the current one.
    virtual void parameterTouched(Parameter* parameter) = 0;
    // The program choice and its Rename button together.
    virtual void enableProgramControls(bool enable) = 0;
    virtual void addProgramName(const std::string& name) = 0;
    virtual void clearProgramNames() = 0;
    // Ignored outside 0 .. entries - 1.
    virtual void setCurrentProgram(int32_t index) = 0;
    // Renames the selected entry; nothing without a selection.
    virtual void setCurrentProgramName(const std::string& name) = 0;
};

// One window of a hosted plug-in as the module drives it. The module owns it (destroy()).
class VSTPluginWindow : public VSTGUIBase, public HostedWindow {
public:
    // Any thread: the parameter's controls are refreshed on the window's next GUI tick.
    virtual void markParameterChanged(int32_t parameterId) = 0;
    virtual void updateTitle(const std::string& title) = 0;
    // The selected program entry and its text (-1 and empty without a selection).
    virtual int32_t selectedProgram() const = 0;
    virtual std::string selectedProgramText() const = 0;
    // The saved position when it lies on a display, else centred with its top at 50 or below.
    virtual void place(const WindowPlacement& saved) = 0;
    // Shown, raised and focused.
    virtual void bringToFront() = 0;
    // Force-closes and deletes the window.
    virtual void destroy() = 0;

    // ---- The editor window only -----------------------------------------------------------------
    // The native window the plug-in opens its editor in (an X11 window id), 0 without one.
    virtual uintptr_t editorParent() { return 0; }
    // The plug-in's view inside the editor panel: moved to the panel's origin; false (and 0 by 0)
    // when the plug-in added none.
    virtual bool takeEditorView(int32_t& width, int32_t& height) {
        width = height = 0;
        return false;
    }
    // The frame to width by height + 70 (outer size), the editor panel to width by height.
    virtual void fitToEditor(int32_t width, int32_t height) {
        (void)width;
        (void)height;
    }
    // The plug-in asked for a size: client width by height + 57, editor panel width by height.
    virtual void sizeWindowRequest(int32_t width, int32_t height) {
        (void)width;
        (void)height;
    }
};

struct VSTWindowFactory {
    VSTPluginWindow* (*createGeneric)(DorvelVST& module, const WindowPlacement& saved, wxWindow* parent) = nullptr;
    // Hidden, of that size, with the module's name as title.
    VSTPluginWindow* (*createEditor)(DorvelVST& module, wxWindow* parent, int32_t x, int32_t y, int32_t width,
                                     int32_t height) = nullptr;
};

void setVSTWindowFactory(const VSTWindowFactory& factory);
const VSTWindowFactory& vstWindowFactory();

// The editor rectangle's side as the window is first made: 0 and sides above 5280 become 400, and
// so does a negative side (a rectangle whose right or bottom lies before its left or top).
inline int32_t editorSide(int32_t side) { return side <= 0 || side > 5280 ? 400 : side; }

}  // namespace quorel
