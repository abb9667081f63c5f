#pragma once
// What the hosted VST3 module needs of the framed window around its plug-in's editor view. The
// window layer builds it and installs the maker here; without a maker (no display, tests, a
// scanner) the module opens no editor. No toolkit header here.
//
// Threads: everything on the GUI thread, except markParameterChanged (any thread, lock-free).

#include <cstdint>
#include <string>

#include "hosting/HostedWindow.h"
#include "core/WindowPlacement.h"

class wxWindow;

namespace quorel {

class DorvelVST3;

class VST3EditorWindow : public HostedWindow {
public:
    // Any thread: the standard parameter's control is refreshed on the window's next GUI tick.
    virtual void markParameterChanged(int32_t parameterId) = 0;
    // The X11 window id the plug-in's view is attached to; 0 without one.
    virtual uintptr_t viewParent() = 0;
    // The panel to width by height, the frame around it (toolbars included), its top kept.
    virtual void resizeToView(int32_t width, int32_t height) = 0;
    // The saved position when it lies on a display, else centred with its top at 50 or below.
    virtual void place(const WindowPlacement& saved) = 0;
    // The program menu from the module's presets.
    virtual void fillProgramMenu() = 0;
    // A preset was saved into that slot under that label: listed, made current, the menu rebuilt.
    virtual void presetSaved(int32_t slot, const std::string& label) = 0;
    virtual void updateTitle(const std::string& title) = 0;
    // Force-closes and deletes the window (its destructor tells the module).
    virtual void destroy() = 0;
};

struct VST3WindowFactory {
    // Hidden, of that size (the panel; the frame adds the toolbars), with the module's name as title.
    VST3EditorWindow* (*createEditor)(DorvelVST3& module, wxWindow* parent, int32_t x, int32_t y, int32_t width,
                                      int32_t height) = nullptr;
};

void setVST3WindowFactory(const VST3WindowFactory& factory);
const VST3WindowFactory& vst3WindowFactory();

}  // namespace quorel
