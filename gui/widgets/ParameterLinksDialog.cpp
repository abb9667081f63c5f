/*
 * Shows a fixed list of parameter links and removes the selected one through the parameter pool.
 * The constructor writes one row per link and stores the link's index as the row's item data.
 * Selecting and deselecting a row switches the Remove button, and onRemove goes from the selected
 * row through its item data back to the link. The links vector isn't shortened by a removal, which
 * keeps the stored indices valid for the rows that remain.
 */
#include "gui/widgets/ParameterLinksDialog.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"

namespace quorel {

namespace {

wxString translated(const char* text) { return wxString::FromUTF8(translate(text)); }
wxFont smallFont() { return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Smaller(); }

std::string endText(const Parameter* parameter) {
    // A missing end gives an empty text, so the row reads like "->Filter 2.Cutoff". A parameter
    // without an owner keeps the dot, as in ".Gain".
    if (parameter == nullptr) return {};
    const std::string owner = parameter->getOwner() != nullptr ? parameter->getOwner()->getName() : std::string();
    return owner + "." + parameter->getName();
}

}  // namespace

std::string linkRowText(const ParameterLink& link) { return endText(link.first) + "->" + endText(link.second); }

wxBEGIN_EVENT_TABLE(ParameterLinksManagementDialog, ModalDialog)
    EVT_LIST_ITEM_SELECTED(ParameterLinksManagementDialog::listId, ParameterLinksManagementDialog::onItemSelected)
    EVT_LIST_ITEM_DESELECTED(ParameterLinksManagementDialog::listId, ParameterLinksManagementDialog::onItemDeselected)
    EVT_BUTTON(ParameterLinksManagementDialog::removeId, ParameterLinksManagementDialog::onRemove)
wxEND_EVENT_TABLE()

ParameterLinksManagementDialog::ParameterLinksManagementDialog(wxWindow* parent, const std::vector<ParameterLink>& given)
    : ModalDialog(parent, translate("Parameter links"), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, Sized{}),
      links(given) {
    auto* grid = new wxFlexGridSizer(1, 0, 0);
    // Row 0 holds the heading and row 1 the list, so extra height from resizing the dialog goes to
    // the list alone.
    grid->AddGrowableRow(1);
    grid->AddGrowableCol(0);
    if (wxSizer* text = CreateTextSizer("Parameter Links")) {
        if (text->GetItemCount() > 0)
            if (wxWindow* label = text->GetItem(static_cast<size_t>(0))->GetWindow()) label->SetFont(smallFont());
        grid->Add(text, 0, wxALL, 10);
    }
    list = new wxListCtrl(this, listId, wxDefaultPosition, wxSize(400, 100), wxLC_REPORT | wxLC_SINGLE_SEL,
                          wxDefaultValidator, "listCtrl");
    list->SetFont(smallFont());
    list->InsertColumn(0, translated("Links"), wxLIST_FORMAT_LEFT, 400);
    grid->Add(list, 0, wxEXPAND | wxLEFT | wxRIGHT, 15);
    auto* remove = new wxButton(this, removeId, translated("Remove"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    remove->SetFont(smallFont());
    // No row is selected at first; onItemSelected enables the button.
    remove->Disable();
    grid->Add(remove, 0, wxALL | wxALIGN_CENTER, 5);
    grid->Add(makeButtonRow(), 0, wxALL | wxALIGN_CENTER, 10);

    for (size_t i = 0; i < links.size(); ++i) {
        const wxString text = wxString::FromUTF8(linkRowText(links[i]));
        const long row = list->InsertItem(static_cast<long>(i), text);
        list->SetItem(row, 0, text);
        // Row numbers shift when a row above is deleted, item data doesn't. After row 0 of three
        // is removed, the second link sits in row 0 but still carries index 1.
        list->SetItemData(row, static_cast<long>(i));
    }

    SetSizer(grid);
    const wxSize fitting = grid->ComputeFittingClientSize(this);
    // The computed size also becomes the minimum, so the user can't shrink the dialog until the
    // buttons are cut off.
    SetMinClientSize(fitting);
    SetClientSize(fitting);
    Fit();
    Centre(wxBOTH);
    // Centring on a parent near the top of the screen could put the title bar out of reach; this
    // keeps the dialog at 50 pixels or lower.
    if (GetPosition().y < 50) Move(GetPosition().x, 50);
    list->SetFocus();
}

void ParameterLinksManagementDialog::onItemSelected(wxListEvent&) {
    if (wxWindow* remove = FindWindow(removeId)) remove->Enable();
}

void ParameterLinksManagementDialog::onItemDeselected(wxListEvent&) {
    if (wxWindow* remove = FindWindow(removeId)) remove->Disable();
}

void ParameterLinksManagementDialog::onRemove(wxCommandEvent&) {
    const long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // Nothing is selected, so there is no link to look up.
    if (row < 0) return;
    const size_t index = static_cast<size_t>(list->GetItemData(row));
    if (index < links.size())
        if (ParameterPool* pool = ParameterPool::instance()) pool->unlinkParameters(links[index].first, links[index].second, nullptr);
    list->DeleteItem(row);
}

}  // namespace quorel
