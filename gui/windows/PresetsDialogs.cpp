/*
 * Builds and runs two modal dialogs over one module's preset list, both sharing a layout and one
 * way of walking the selected rows. Rows may move or vanish while a dialog is open, so the code
 * finds a preset by the number in the row's item data, not by the row's position. In the first
 * dialog a drag turns the selected rows into text, and the drop turns that text back into row
 * moves. OK then hands the module the final row order and marks. The second dialog collects the
 * indexes of deleted rows and removes those presets on OK.
 */
#include "gui/windows/PresetsDialogs.h"

#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <algorithm>

#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/ModulePreset.h"
#include "gui/widgets/QButton.h"
#include "gui/windows/PresetOrder.h"
#include "gui/windows/WindowHelpers.h"

namespace quorel {

namespace {

// The translation is read as UTF-8, so labels outside ASCII come through whole.
wxString translated(const char* text) { return wxString::FromUTF8(translate(text)); }

const wxString readOnlyMark = "X";

// The panel both dialogs show: the list with the dialog's own button on its right, then Cancel
// and OK. The list's first column holds the preset names.
wxListCtrl* buildPresetsLayout(ModalDialog* dialog, const char* actionLabel) {
    auto* panel = new wxPanel(dialog, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    applySkinBackground(panel);
    // One column: row 0 holds the list and its side button, row 1 Cancel and OK. Only row 0 takes
    // up extra height.
    auto* grid = new wxFlexGridSizer(1, 5, 5);
    grid->AddGrowableRow(0);
    grid->AddGrowableCol(0);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* list = new wxListCtrl(panel, presetDialogIds::list, wxDefaultPosition, wxSize(350, 300), wxLC_REPORT,
                                wxDefaultValidator, "listCtrl");
    list->SetFont(dialogSmallFont());
    list->InsertColumn(0, translated("Preset Name"), wxLIST_FORMAT_LEFT, 120);
    top->Add(list, 0, 0, 0);
    auto* side = new wxFlexGridSizer(1, 0, 0);
    side->Add(new QButton(panel, presetDialogIds::action, translated(actionLabel), false), 0, wxALL, 5);
    top->Add(side, 0, wxALL, 5);
    grid->Add(top, 0, wxALL, 5);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(new QButton(panel, wxID_CANCEL, translated("Cancel"), false), 0, wxALL, 5);
    bottom->Add(new QButton(panel, wxID_OK, translated("OK"), false), 0, wxALL, 5);
    grid->Add(bottom, 0, wxALL | wxALIGN_CENTER, 5);

    panel->SetSizer(grid);
    grid->SetSizeHints(panel);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND, 0);
    fitCentredBelowTop(dialog, outer);
    return list;
}

// Gives the first selected row below the given one, or -1 when there is none. Passing -1 starts at
// the top.
long selectedRowFrom(const wxListCtrl* list, long after) {
    return list->GetNextItem(after, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(PresetsDialog, ModalDialog)
    EVT_MENU(wxID_OK, PresetsDialog::OnOK)
    EVT_MENU(wxID_CANCEL, PresetsDialog::OnCancel)
    EVT_LIST_BEGIN_DRAG(presetDialogIds::list, PresetsDialog::OnBeginDrag)
    EVT_MENU(presetDialogIds::action, PresetsDialog::OnToggleReadOnly)
wxEND_EVENT_TABLE()
// clang-format on

PresetsDialog::PresetsDialog(wxWindow* parent, Dorvel& shown)
    : ModalDialog(parent, translate("Presets"), wxDEFAULT_DIALOG_STYLE), module(shown) {
    list = buildPresetsLayout(this, "Toggle Read-Only");
    // Column 1 must exist before the first insertRow, which may write a mark into it.
    list->InsertColumn(1, translated("Read Only"), wxLIST_FORMAT_LEFT, 120);
    const std::vector<ModulePreset*>& presets = module.getPresets();
    for (size_t i = 0; i < presets.size(); ++i) {
        // The mark is stored first because insertRow reads it to fill the second column.
        readOnly[static_cast<int64_t>(i)] = presets[i]->readonly;
        insertRow(static_cast<long>(i), static_cast<int>(i));
    }
    // The list owns the drop target and deletes it. As the target sits on the list, not on the
    // dialog, drop positions arrive in the list's own coordinates.
    list->SetDropTarget(new PresetsDialogDropTarget(this));
}

// Used both for the first fill and for putting a moved row back, so name, mark and index are
// restored together. An index outside the module's list gives an empty name.
void PresetsDialog::insertRow(long row, int index) {
    const std::vector<ModulePreset*>& presets = module.getPresets();
    const wxString name =
        index >= 0 && static_cast<size_t>(index) < presets.size() ? wxString::FromUTF8(presets[index]->name) : wxString();
    // The row is capped at the current count. With 5 rows and a drop at the end, the target is 5,
    // but deleting the moved row leaves 4, so it goes in at 4.
    const long at = list->InsertItem(std::min(row, static_cast<long>(list->GetItemCount())), name);
    if (readOnly[index]) list->SetItem(at, 1, readOnlyMark);
    list->SetItemData(at, index);
}

std::vector<int> PresetsDialog::rowIndexes() const {
    std::vector<int> rows;
    for (long row = 0; row < list->GetItemCount(); ++row) rows.push_back(static_cast<int>(list->GetItemData(row)));
    return rows;
}

void PresetsDialog::OnToggleReadOnly(wxCommandEvent&) {
    // Nothing is inserted or deleted here, so the search can go on from the current row.
    for (long row = selectedRowFrom(list, -1); row != -1; row = selectedRowFrom(list, row)) {
        // A reference into the map: flipping it below changes the stored mark. The cell is written
        // first, from the old value, so a marked row is cleared and an unmarked one gets the X.
        bool& mark = readOnly[static_cast<int64_t>(list->GetItemData(row))];
        list->SetItem(row, 1, mark ? wxString() : readOnlyMark);
        mark = !mark;
    }
}

std::string PresetsDialog::takeDragText() {
    std::vector<size_t> dragged;
    for (long row = selectedRowFrom(list, -1); row != -1; row = selectedRowFrom(list, row))
        dragged.push_back(static_cast<size_t>(row));
    for (size_t row : dragged) list->SetItemState(static_cast<long>(row), 0, wxLIST_STATE_SELECTED);
    // The text is built from the preset indexes of all rows plus the positions that were selected,
    // so it depends on the row order at this moment.
    return presetDragText(rowIndexes(), dragged);
}

void PresetsDialog::OnBeginDrag(wxListEvent&) {
    wxTextDataObject data(wxString::FromUTF8(takeDragText()));
    wxDropSource source(data, this);
    // Returns only when the drag has ended, so the data object on the stack lives long enough. The
    // result is not needed, since dropText itself takes a moved row from its old place.
    source.DoDragDrop(wxDrag_AllowMove);
}

void PresetsDialog::dropText(int x, int y, const std::string& text) {
    int flags = 0;
    const long target = list->HitTest(wxPoint(x, y), flags);
    // A drop below the last row, or on an empty list, hits no row and changes nothing.
    if (target == wxNOT_FOUND) return;
    wxRect rect;
    list->GetItemRect(target, rect);
    // Worked out once, from the row layout before any move; the loop below uses the same target
    // for every index.
    const size_t insertion = presetInsertionRow(static_cast<size_t>(target), y, rect.y, rect.height,
                                                static_cast<size_t>(list->GetItemCount()));
    for (int index : presetDropIndexes(text)) {
        // Text from another application may name anything: only an index a row holds moves.
        if (index < 0) continue;
        // Searches by item data, because earlier moves in this loop may have shifted the row.
        const long found = list->FindItem(-1, static_cast<wxUIntPtr>(index));
        if (found == wxNOT_FOUND) continue;
        list->DeleteItem(found);
        insertRow(static_cast<long>(insertion), index);
    }
}

bool PresetsDialogDropTarget::OnDropText(wxCoord x, wxCoord y, const wxString& text) {
    dialog->dropText(x, y, text.utf8_string());
    return true;
}

void PresetsDialog::OnOK(wxCommandEvent&) {
    if (list->GetItemCount() > 0) {
        // Position is the new place, value the opening index: with three presets, dragging the
        // last one to the top gives 2, 0, 1. The flags stay keyed by opening index, not by new
        // place.
        std::vector<size_t> order;
        for (int index : rowIndexes()) order.push_back(static_cast<size_t>(index));
        std::map<size_t, bool> flags;
        for (const auto& [index, mark] : readOnly)
            if (index >= 0) flags[static_cast<size_t>(index)] = mark;
        module.reorderPresets(order, flags);
    }
    EndModal(wxID_OK);
}

void PresetsDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

// clang-format off
wxBEGIN_EVENT_TABLE(DeletePresetsDialog, ModalDialog)
    EVT_MENU(wxID_OK, DeletePresetsDialog::OnOK)
    EVT_MENU(wxID_CANCEL, DeletePresetsDialog::OnCancel)
    EVT_MENU(presetDialogIds::action, DeletePresetsDialog::OnDelete)
wxEND_EVENT_TABLE()
// clang-format on

DeletePresetsDialog::DeletePresetsDialog(wxWindow* parent, Dorvel& shown)
    : ModalDialog(parent, translate("Delete Presets"), wxDEFAULT_DIALOG_STYLE), module(shown) {
    list = buildPresetsLayout(this, "Delete");
    const std::vector<ModulePreset*>& presets = module.getPresets();
    for (size_t i = 0; i < presets.size(); ++i) {
        const long row = list->InsertItem(static_cast<long>(i), wxString::FromUTF8(presets[i]->name));
        // The index is fixed here, so it still names the same preset after rows above it are
        // deleted.
        list->SetItemData(row, static_cast<long>(i));
    }
}

void DeletePresetsDialog::OnDelete(wxCommandEvent&) {
    // Starts again from the top each time, because deleting a row moves the later ones up by one.
    for (long row = selectedRowFrom(list, -1); row != -1; row = selectedRowFrom(list, -1)) {
        // Must be read before the row goes; afterwards the same row number belongs to the next
        // preset.
        removed.insert(static_cast<int>(list->GetItemData(row)));
        list->DeleteItem(row);
    }
}

void DeletePresetsDialog::OnOK(wxCommandEvent&) {
    // From the highest index down, each index still names the preset it named at opening.
    for (auto index = removed.rbegin(); index != removed.rend(); ++index) module.removePreset(static_cast<size_t>(*index));
    // The stored indexes are used up: after the removals they would name other presets.
    removed.clear();
    EndModal(wxID_OK);
}

void DeletePresetsDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

}  // namespace quorel
