#pragma once
// The small text controls of panels and dialogs: a one-line field that reports losing the
// keyboard focus (so a panel commits on Return and on leaving), the label in the small font, and
// a label the user renames by double-clicking it. GUI thread.

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

// Raised by a TextBox with its id and text when it loses the keyboard focus after the user
// edited its text (since it was last set or left).
wxDECLARE_EVENT(EVT_TEXTBOX_FOCUS_LOST, wxCommandEvent);

class TextBox : public wxTextCtrl {
public:
    TextBox() = default;
    TextBox(wxWindow* parent, int id, const wxString& text, const wxSize& size, long style);
    void OnKillFocus(wxFocusEvent& event);

protected:
    // A single-line box is as tall as GTK draws it, also before it is shown.
    wxSize DoGetBestSize() const override;

private:
    wxDECLARE_EVENT_TABLE();
};

class StaticText : public wxStaticText {
public:
    StaticText() = default;
    StaticText(wxWindow* parent, int id, const wxString& label, const wxSize& size = wxDefaultSize, long style = 0);
};

class ChangeableStaticTextListener {
public:
    virtual ~ChangeableStaticTextListener() = default;
    virtual void onStaticTextChanged(int controlId, const wxString& text) = 0;
};

class ChangeableStaticText : public StaticText {
public:
    ChangeableStaticText() = default;
    ChangeableStaticText(wxWindow* parent, int id, const wxString& label, const wxSize& size,
                         ChangeableStaticTextListener* listener);
    // Opens the rename dialog; OK sets the label and tells the listener.
    void OnLeftDClick(wxMouseEvent& event);

    ChangeableStaticTextListener* listener = nullptr;

private:
    wxDECLARE_EVENT_TABLE();
};

namespace quorel {

// The address a click on a marked web address of the box points at, from the toolkit's link
// event (start, and end one past the last character), when it is one to open (http or https);
// empty otherwise. Texts come from loaded layouts.
std::string clickedWebAddress(wxTextCtrl& box, long start, long end);

}  // namespace quorel
