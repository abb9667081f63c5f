#pragma once
// The modal dialog base, whose key hook turns Return, keypad Enter, Escape and Ctrl-'.' into
// clicks of its OK (5100) and Cancel (5101) buttons whether they are QButtons or wxButtons, and
// the small text entry dialogs built on it. Callers build them on the stack, show them modally,
// compare the end code with wxID_OK (5100) and read the result. GUI thread.

#include <wx/dialog.h>
#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

class wxFont;
class wxTextCtrl;
class wxSizer;

namespace quorel {

// Result of a numeric entry text: false when the text is no number of that kind.
bool parseEntryDouble(const std::string& text, double& value);
// A whole number beyond the 32-bit range is no number of that kind.
bool parseEntryInteger(const std::string& text, int32_t& value);

// The stock small font of dialog texts, lists and buttons.
wxFont dialogSmallFont();
// The toolkit's text sizer for a prompt, its first label in the small font.
wxSizer* promptTextSizer(wxDialog* dialog, const wxString& text);
// Fits the dialog to its sizer, centres it on the screen and keeps its top at least 50 down.
void fitCentredBelowTop(wxDialog* dialog, wxSizer* sizer);

}  // namespace quorel

class ModalDialog : public wxDialog {
public:
    // Initial size 500 x 500.
    struct Sized {};
    ModalDialog(wxWindow* parent, const std::string& title, long style, Sized);
    // The toolkit's default initial size.
    ModalDialog(wxWindow* parent, const std::string& title, long style);
    ModalDialog() = default;
    ~ModalDialog() override = default;

    void onCharHook(wxKeyEvent& event);
    // Fits the dialog again when shown: GTK knows the final sizes of text fields only then.
    void onInitDialog(wxInitDialogEvent& event);

protected:
    // Cancel (5101) then OK (5100, the default button), small font, in a horizontal row.
    wxSizer* makeButtonRow();

private:
    wxDECLARE_EVENT_TABLE();
};

class TextEntryDialog : public ModalDialog {
public:
    TextEntryDialog(wxWindow* parent, const wxString& prompt, const wxString& title, const wxString& value);
    ~TextEntryDialog() override = default;
    const wxString& getValue() const { return value; }
    wxTextCtrl* entryField() const { return field; }

    void onOK(wxCommandEvent& event);
    void onTextEnter(wxCommandEvent& event);

protected:
    wxTextCtrl* field = nullptr;
    wxString value;

private:
    wxDECLARE_EVENT_TABLE();
};

namespace quorel {

// The entry with its whole text selected when shown.
class SelectedTextEntryDialog : public TextEntryDialog {
public:
    SelectedTextEntryDialog(wxWindow* parent, const wxString& prompt, const wxString& title, const wxString& value);
    bool TransferDataToWindow() override;
};

// "Rename" / "New name :" with the current name selected.
class RenameDialog : public TextEntryDialog {
public:
    RenameDialog(wxWindow* parent, const wxString& currentName);
    bool TransferDataToWindow() override;
};

// A number; text that does not parse refills the field and keeps the dialog open.
class SelectedDoubleEntryDialog : public SelectedTextEntryDialog {
public:
    SelectedDoubleEntryDialog(const wxString& prompt, const wxString& title, double initial);
    double getValue() const { return number; }
    void onOK(wxCommandEvent& event);

private:
    double number = 0.0;
    wxString shownText;
    wxDECLARE_EVENT_TABLE();
};

// A whole number starting at 16; text that does not parse refills the field and keeps it open.
class SelectedIntegerEntryDialog : public SelectedTextEntryDialog {
public:
    SelectedIntegerEntryDialog(const wxString& prompt, const wxString& title);
    int32_t getValue() const { return number; }
    void onOK(wxCommandEvent& event);

private:
    int32_t number = 16;
    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel

// Several labelled fields in two columns.
class MultipleTextEntryDialog : public ModalDialog {
public:
    MultipleTextEntryDialog(wxWindow* parent, const wxString& title, const std::vector<wxString>& labels,
                            const std::vector<wxString>& values);
    ~MultipleTextEntryDialog() override = default;
    void setSelectedField(int index) { selectedField = index; }
    const std::vector<wxString>& getValues() const { return values; }
    const std::vector<wxTextCtrl*>& entryFields() const { return fields; }
    bool TransferDataToWindow() override;
    void onOK(wxCommandEvent& event);

private:
    std::vector<wxTextCtrl*> fields;
    std::vector<wxString> values;
    int selectedField = -1;
    wxDECLARE_EVENT_TABLE();
};
