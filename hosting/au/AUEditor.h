#pragma once
// What a hosted Audio Unit module needs of its editor window. The window layer builds the
// window and installs its maker here; without one (no display, tests, a scanner) the module
// has no editor. Main thread, except markParameterChanged (any thread, never blocks).

#include <cstdint>
#include <map>
#include <string>

#include "hosting/HostedWindow.h"

class wxWindow;

namespace quorel {

class DorvelAU;

class AUEditor : public HostedWindow {
public:
    // Records a standard parameter (negative id) for the next GUI tick; a busy lock drops it.
    virtual bool markParameterChanged(int32_t id) = 0;
    // Refills the preset menu from the module's labels by preset-list index.
    virtual void setPresetLabels(const std::map<int32_t, std::string>& labels) = 0;
    // Shows the preset-list index as current.
    virtual void selectPreset(int32_t index) = 0;
    virtual int32_t selectedPreset() const = 0;
    virtual std::string presetLabel() const = 0;
    virtual void setPresetLabel(const std::string& label) = 0;
    virtual void retitle(const std::string& title) = 0;
    // Places the window at the remembered position (centred when that is off every display)
    // and shows it in front.
    virtual void placeAndShow() = 0;
    // Destroys the window at once; its destructor tells the module (editorClosed).
    virtual void destroyEditor() = 0;
};

struct AUEditorFactory {
    // Makes the window with the unit's view in it, not shown yet; null when there is no display.
    AUEditor* (*create)(DorvelAU& module, wxWindow* parent) = nullptr;
};
void setAUEditorFactory(const AUEditorFactory& factory);
const AUEditorFactory& auEditorFactory();

}  // namespace quorel
