/*
 * Collects the settings of a polyphonic adapter in a modal dialog and reports them through its
 * return code and getters. Starting values come from the adapter, or from defaults when the module
 * is of another kind. The delicate part is the voice count, which the spin control holds to its
 * range by itself: noteTyped() and OnText() maintain typedOutside so that OnOK() can tell a
 * corrected count from one the user entered.
 */
#include "gui/prefs/PolyphonyConfigDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>

#include <algorithm>

#include "groups/PolyphonicDorvel.h"
#include "gui/prefs/DialogSupport.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"
#include "platform/ui/toolkit/NativeSpin.h"

namespace quorel {

using paramdialogs::tr;

wxBEGIN_EVENT_TABLE(PolyphonyConfigDialog, ModalDialog)
    EVT_SPINCTRL(PolyphonyConfigDialog::voicesId, PolyphonyConfigDialog::OnVoicesChanged)
    EVT_TEXT(PolyphonyConfigDialog::voicesId, PolyphonyConfigDialog::OnText)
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
    // A null module or one of another class gives null, and the defaults above stay, with 12
    // voices.
    auto* adapter = dynamic_cast<PolyphonicDorvel*>(module);
    if (adapter != nullptr) {
        // Limited while still 64 bits wide, as casting first could wrap a huge count. A polyphony
        // of 200 shows as 128.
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
                            wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, minVoices, maxVoices, count);
    ui::watchSpinInput(*voices, [this](const wxString& text) { noteTyped(text); });
    grid->Add(voices);

    label("Note protection: ");
    noteProtection = new Choice(panel, wxID_ANY, wxDefaultSize, 0, nullptr);
    for (const char* text : {"None", "All", "Lowest", "Highest"}) noteProtection->Append(tr(text));
    // The list index is the setting itself, so the entries must keep their order. A number outside
    // the list selects the first entry.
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
    // Retrigger can be edited with a single voice only. A disabled box keeps its tick, so
    // getRetrigger() can still return true with more voices.
    retrigger->Enable(count == 1);
    grid->Add(retrigger);
    column->Add(grid, 0, wxALL, 10);

    auto* row =
        paramdialogs::buttonRow(panel, {{unpolyphonizeId, "UnPolyphonize"}, {wxID_CANCEL, "Cancel"}, {wxID_OK, "OK"}});
    // Found by id, so this works only after buttonRow() has created the button.
    unpolyphonize = FindWindow(unpolyphonizeId);
    unpolyphonize->Enable(adapter != nullptr);
    column->Add(row, 0, wxALIGN_CENTER | wxALL, 5);

    paramdialogs::fitDialogToPanel(this, panel, column);
    voices->SetFocus();
    // Selects the whole text, so that typing replaces the count.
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

namespace {

// Surrounding blanks are accepted; empty text, 12.5 and 12a are not.
bool wholeNumber(const wxString& text, long& number) {
    wxString trimmed = text;
    trimmed.Trim().Trim(false);
    return trimmed.ToLong(&number);
}

}  // namespace

void PolyphonyConfigDialog::noteTyped(const wxString& text) {
    long number = 0;
    const bool whole = wholeNumber(text, number);
    // The toolkit reads the field again once it has held a count to the range: that reading
    // shows the held count and says nothing of what was typed.
    if (whole && static_cast<double>(number) == ui::spinHeldValue(*voices)) return;
    // With 12 held, typing 200 sets the flag. Once the control holds 128, a reading of 128 returns
    // above and the flag survives until OnOK().
    typedOutside = !whole || number < minVoices || number > maxVoices;
}

void PolyphonyConfigDialog::OnText(wxCommandEvent& event) {
    event.Skip();
    // An edit of the field starts over; the toolkit writing the held count back is no edit.
    long number = 0;
    // Typing 20 over a held 128 clears the flag, and noteTyped() then judges the new text afresh.
    if (!wholeNumber(event.GetString(), number) || static_cast<double>(number) != ui::spinHeldValue(*voices))
        typedOutside = false;
}

void PolyphonyConfigDialog::OnOK(wxCommandEvent&) {
    // Enter reaches OK before the toolkit has taken the text in.
    noteTyped(voices->GetTextValue());
    const int count = voices->GetValue();
    // A refused count closes the dialog too: 0 or 200 typed ends it just as Cancel does.
    EndModal(!typedOutside && count >= minVoices && count <= maxVoices ? wxID_OK : wxID_CANCEL);
}

}  // namespace quorel
