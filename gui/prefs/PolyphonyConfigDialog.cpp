#include "gui/prefs/PolyphonyConfigDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>

#include <algorithm>

#include "groups/PolyphonicDorvel.h"
#include "gui/prefs/DialogSupport.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"

namespace quorel {

using paramdialogs::tr;

wxBEGIN_EVENT_TABLE(PolyphonyConfigDialog, ModalDialog)
    EVT_SPINCTRL(PolyphonyConfigDialog::voicesId, PolyphonyConfigDialog::OnVoicesChanged)
    EVT_BUTTON(PolyphonyConfigDialog::unpolyphonizeId, PolyphonyConfigDialog::OnUnpolyphonize)
    EVT_BUTTON(wxID_CANCEL, PolyphonyConfigDialog::OnCancel)
    EVT_BUTTON(wxID_OK, PolyphonyConfigDialog::OnOK)
wxEND_EVENT_TABLE()

PolyphonyConfigDialog::PolyphonyConfigDialog(wxWindow* parent, Dorvel* module)
    : ModalDialog(parent, translate("Polyphonic Adapter"), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX), module(module) {
    int count = 12;
    int protection = 0;
    int priority = 0;
    bool retriggered = false;
    auto* adapter = dynamic_cast<PolyphonicDorvel*>(module);
    if (adapter != nullptr) {
        count = static_cast<int>(std::min<uint64_t>(adapter->getPolyphony(), static_cast<uint64_t>(maxVoices)));
        protection = adapter->getNoteProtection();
        priority = adapter->getStealingPriority();
        retriggered = adapter->getRetrigger();
    }

    wxPanel* panel = paramdialogs::makeDialogPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    auto label = [&](const char* text) { grid->Add(new StaticText(panel, wxID_ANY, tr(text)), 0, wxALIGN_CENTER_VERTICAL); };

    label("Number of voices: ");
    voices = new wxSpinCtrl(panel, voicesId, wxString(), wxDefaultPosition, wxDefaultSize,
                            wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, spinMinimum, maxVoices, count);
    grid->Add(voices);

    label("Note protection: ");
    noteProtection = new Choice(panel, wxID_ANY, wxDefaultSize, 0, nullptr);
    for (const char* text : {"None", "All", "Lowest", "Highest"}) noteProtection->Append(tr(text));
    noteProtection->SetSelection(protection >= 0 && protection < 4 ? protection : 0);
    grid->Add(noteProtection);

    label("Stealing priority: ");
    stealingPriority = new Choice(panel, wxID_ANY, wxDefaultSize, 0, nullptr);
    for (const char* text : {"Arbitrary", "Quietest", "Closest to new", "Oldest", "Newest"})
        stealingPriority->Append(tr(text));
    stealingPriority->SetSelection(priority >= 0 && priority < 5 ? priority : 0);
    grid->Add(stealingPriority);

    label("Retrigger: ");
    retrigger = new CheckBox(panel, wxID_ANY, wxString());
    retrigger->SetValue(retriggered);
    retrigger->Enable(count == 1);
    grid->Add(retrigger);
    column->Add(grid, 0, wxALL, 10);

    auto* row =
        paramdialogs::buttonRow(panel, {{unpolyphonizeId, "UnPolyphonize"}, {wxID_CANCEL, "Cancel"}, {wxID_OK, "OK"}});
    unpolyphonize = FindWindow(unpolyphonizeId);
    unpolyphonize->Enable(adapter != nullptr);
    column->Add(row, 0, wxALIGN_CENTER | wxALL, 5);

    paramdialogs::fitDialogToPanel(this, panel, column);
    voices->SetFocus();
    voices->SetSelection(-1, -1);
}

int PolyphonyConfigDialog::getVoices() const { return voices->GetValue(); }

int PolyphonyConfigDialog::getNoteProtection() const { return noteProtection->GetSelection(); }

int PolyphonyConfigDialog::getStealingPriority() const { return stealingPriority->GetSelection(); }

bool PolyphonyConfigDialog::getRetrigger() const { return retrigger->GetValue(); }

void PolyphonyConfigDialog::OnVoicesChanged(wxSpinEvent& event) {
    if (event.GetId() != voicesId) return;
    retrigger->Enable(voices->GetValue() == 1);
}

void PolyphonyConfigDialog::OnUnpolyphonize(wxCommandEvent&) { EndModal(unpolyphonizeId); }

void PolyphonyConfigDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

void PolyphonyConfigDialog::OnOK(wxCommandEvent&) {
    const int count = voices->GetValue();
    EndModal(count >= minVoices && count <= maxVoices ? wxID_OK : wxID_CANCEL);
}

}  // namespace quorel
