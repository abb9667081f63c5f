#pragma once
// What the engine instance needs of an open editor: the main window panel and its patch
// canvas. The editor sets the instance's mainWindow and patchbay while it is open.

#include <cstdint>
#include <string>

#include "core/WindowPlacement.h"

class wxWindow;

namespace quorel {

class Dorvel;
class DorvelGroup;
class Scene;

class MainWindowInterface {
public:
    virtual ~MainWindowInterface() = default;
    // The play-toggle command: starts processing when stopped, stops it when playing.
    virtual void onPlayToggleKey() = 0;
    // Closes the editor once; afterwards the instance's mainWindow and patchbay are null.
    virtual void close() = 0;
    // The panel's current placement, stored with a saved layout.
    virtual WindowPlacement getWindowPlacement() = 0;
    // The parent of module windows opened from the instance.
    virtual wxWindow* getParentWindow() = 0;
    // The text of the information line under the canvas (hover texts of canvas objects); the
    // window repaints the line at once. A window without the line ignores it.
    virtual void setInformationText(const std::string& text) { (void)text; }
    // A notice for the status line, shown at its next tick and held there for a while.
    virtual void postStatusMessage(const std::string& text) { (void)text; }
};

class PatchbayInterface {
public:
    virtual ~PatchbayInterface() = default;
    // Rebuild the box and the cables of a hosted plug-in module / a device module whose pins
    // changed; the four values come from the event as they are.
    virtual void onPluginPinsChanged(Dorvel* module, const int32_t (&values)[4]) = 0;
    virtual void onDevicePinsChanged(Dorvel* module, const int32_t (&values)[4]) = 0;
    // The group on display.
    virtual void setGroup(DorvelGroup* group) = 0;
    virtual DorvelGroup* getGroup() = 0;
    // The drawable objects of the group on display (the editing commands add and remove boxes
    // and cables there); null while none is shown.
    virtual Scene* getScene() { return nullptr; }
    // The scene changed: the next paint draws whatever the pacing says.
    virtual void refreshCanvas() {}
    // Pastes since the last cut or copy; a paste shifts its boxes by 10 times this.
    int32_t pasteCount = 0;
};

}  // namespace quorel
