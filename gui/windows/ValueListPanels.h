#pragma once
// Two small panels: the note-on-to-value list's (the list of values note-ons pick from, and the
// shown range, Min and Max, of its output), and the sample and MIDI maps' ("Load Map" and "Save
// Map" in the module bar, through the map's file interface; a failed load keeps the map and says
// why in one message). GUI thread.

#include <wx/panel.h>

#include <set>
#include <string>

#include "core/DorvelGUI.h"
#include "gui/windows/UserRangeBoxes.h"

class TextBox;

namespace quorel {

class BaseMap;
class ModuleWindow;

// Parameter 0 "Modulation" (its range ends are Min and Max), 1 "Values" (the list text).
class MIDINoteOnToValueListGUI : public wxPanel, public ContainedGUI {
public:
    MIDINoteOnToValueListGUI(Dorvel& module, ModuleWindow& window);
    void updateParameters(const std::set<int>& parameterIds) override;
    void OnText(wxCommandEvent& event);

    TextBox* minBox = nullptr;
    TextBox* maxBox = nullptr;
    TextBox* listBox = nullptr;
    int minId, maxId, listId;

private:
    Dorvel& module;
    UserRangeBoxes range;
};

class MapGUI : public wxPanel, public ContainedGUI {
public:
    // The file dialogs' answer (a path, or empty for Cancel); tests put in their own.
    using PathChooser = std::string (*)(wxWindow* parent, bool save);

    MapGUI(BaseMap& map, ModuleWindow& window);
    void OnCommand(wxCommandEvent& event);

    int loadId() const { return loadMapId; }
    int saveId() const { return saveMapId; }
    static void setPathChooser(PathChooser chooser);

private:
    BaseMap& map;
    int loadMapId, saveMapId;
};

}  // namespace quorel
