/*
 * Implements small-font text fields and labels that report what the user changed. A field sends
 * its own command event when it loses the focus with unsaved edits, and a double-clicked label
 * passes the accepted new text to its listener. A helper filters clicked links down to web
 * addresses and leaves opening them to the caller.
 */
#include "gui/widgets/TextControls.h"

#include "core/OpenURL.h"
#include "gui/widgets/EntryDialogs.h"
#include "platform/ui/toolkit/ControlMetrics.h"

wxDEFINE_EVENT(EVT_TEXTBOX_FOCUS_LOST, wxCommandEvent);

wxBEGIN_EVENT_TABLE(TextBox, wxTextCtrl)
    EVT_KILL_FOCUS(TextBox::OnKillFocus)
wxEND_EVENT_TABLE()

TextBox::TextBox(wxWindow* parent, int id, const wxString& text, const wxSize& size, long style)
    : wxTextCtrl(parent, id, text, wxDefaultPosition, size, style, wxDefaultValidator, "text") {
    SetFont(*wxSMALL_FONT);
}

wxSize TextBox::DoGetBestSize() const {
    wxSize best = wxTextCtrl::DoGetBestSize();
    // Replaces only the height, and only with a positive one; otherwise the toolkit's best size
    // stands.
    if (IsSingleLine())
        if (const int height = quorel::ui::naturalHeight(*this); height > 0) best.SetHeight(height);
    return best;
}

void TextBox::OnKillFocus(wxFocusEvent& event) {
    // Only an edit is committed: the shown text of an untouched box is rounded (a value of pi/4
    // shows as 0.785398), and committing it would change the value the user only looked at.
    if (IsModified()) {
        // Clears the modified flag before the handler runs, so a focus loss caused by the handler
        // does not commit the same edit twice. The text itself stays.
        DiscardEdits();
        wxCommandEvent lost(EVT_TEXTBOX_FOCUS_LOST, GetId());
        lost.SetEventObject(this);
        lost.SetString(GetValue());
        GetEventHandler()->ProcessEvent(lost);
    }
    // The native control needs the focus event as well, so it is passed on whether or not an edit
    // was sent.
    event.Skip();
}


StaticText::StaticText(wxWindow* parent, int id, const wxString& label, const wxSize& size, long style)
    : wxStaticText(parent, id, label, wxDefaultPosition, size, style, "staticText") {
    SetFont(*wxSMALL_FONT);
}

wxBEGIN_EVENT_TABLE(ChangeableStaticText, StaticText)
    EVT_LEFT_DCLICK(ChangeableStaticText::OnLeftDClick)
wxEND_EVENT_TABLE()

ChangeableStaticText::ChangeableStaticText(wxWindow* parent, int id, const wxString& label, const wxSize& size,
                                           ChangeableStaticTextListener* textListener)
    : StaticText(parent, id, label, size), listener(textListener) {}

void ChangeableStaticText::OnLeftDClick(wxMouseEvent&) {
    quorel::RenameDialog dialog(this, GetLabel());
    if (dialog.ShowModal() != wxID_OK) return;
    const wxString text = dialog.getValue();
    SetLabel(text);
    // Runs after SetLabel, so the listener already sees the new label. Accepting the dialog
    // without changing the text is reported too.
    if (listener != nullptr) listener->onStaticTextChanged(GetId(), text);
}

namespace quorel {

std::string clickedWebAddress(wxTextCtrl& box, long start, long end) {
    const std::string address = box.GetRange(start, end).utf8_string();
    return isWebAddress(address) ? address : std::string();
}

}  // namespace quorel
