#pragma once
// The module window's two dialogs on a module's preset list: "Presets" reorders presets by
// dragging rows and toggles their read-only marks, "Delete Presets" removes rows. Each row keeps,
// as its item data, the index its preset had when the dialog opened; nothing reaches the module
// before OK. GUI thread.

#include <wx/dnd.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gui/widgets/EntryDialogs.h"

class wxListCtrl;
class wxListEvent;

namespace quorel {

class Dorvel;
class PresetsDialog;

namespace presetDialogIds {
constexpr int list = 10000;
constexpr int action = 10001;  // "Toggle Read-Only" or "Delete"
}  // namespace presetDialogIds

// Rows dragged inside the list land here.
class PresetsDialogDropTarget : public wxTextDropTarget {
public:
    explicit PresetsDialogDropTarget(PresetsDialog* owner) : dialog(owner) {}
    // (x, y) lies in the list's row area. Always true: a drop that names nothing is still taken.
    bool OnDropText(wxCoord x, wxCoord y, const wxString& text) override;

private:
    PresetsDialog* dialog;
};

class PresetsDialog : public ModalDialog {
public:
    PresetsDialog(wxWindow* parent, Dorvel& module);
    ~PresetsDialog() override = default;

    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnBeginDrag(wxListEvent& event);
    void OnToggleReadOnly(wxCommandEvent& event);

    // The drag text of the selected rows, from the top; their selection is cleared.
    std::string takeDragText();
    // Moves the presets the text names to the row under (x, y) of the row area.
    void dropText(int x, int y, const std::string& text);

    wxListCtrl* listControl() const { return list; }
    // The preset index of each row, from the top.
    std::vector<int> rowIndexes() const;

private:
    void insertRow(long row, int index);

    Dorvel& module;
    wxListCtrl* list = nullptr;
    std::map<int64_t, bool> readOnly;  // by preset index; a lookup of a missing index adds it unmarked
    wxDECLARE_EVENT_TABLE();
};

class DeletePresetsDialog : public ModalDialog {
public:
    DeletePresetsDialog(wxWindow* parent, Dorvel& module);
    ~DeletePresetsDialog() override = default;

    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);

    wxListCtrl* listControl() const { return list; }
    const std::set<int>& removedIndexes() const { return removed; }

private:
    Dorvel& module;
    wxListCtrl* list = nullptr;
    std::set<int> removed;
    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
