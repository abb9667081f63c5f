#pragma once
// The rows and pages of the preferences dialog. A field remembers what its control showed when
// the dialog opened and tells whether the user changed it; a page (pane) is a column of labelled
// fields whose apply writes the changed ones. GUI thread, inside the dialog's modal loop.

#include <wx/panel.h>

#include <string>
#include <vector>

class Choice;
class CheckBox;
class wxFlexGridSizer;
class wxNotebook;
class wxWindow;

namespace quorel {

class PrefField {
public:
    PrefField(const std::string& label, const std::string& help) : label(label), help(help) {}
    virtual ~PrefField() = default;
    PrefField(const PrefField&) = delete;
    PrefField& operator=(const PrefField&) = delete;

    virtual wxWindow* getControl() = 0;
    // The control's value differs from the one it was made with (changed back counts as unchanged).
    virtual bool hasChanged() = 0;

    std::string label;  // untranslated; the pane translates it
    std::string help;   // the tooltip of label and control; empty for none
};

class ChoicePrefField : public PrefField {
public:
    // The entry shown first is the first whose value equals current (the first entry when none
    // does). values and entries have count elements each; entries are shown as given.
    ChoicePrefField(wxWindow* pane, const std::string& label, const std::vector<std::string>& values,
                    const std::vector<std::string>& entries, const std::string& current, const std::string& help);

    wxWindow* getControl() override;
    bool hasChanged() override;
    // The selected entry's text as a decimal number (leading digits; 0 when it starts with none).
    int getIntValue() const;
    int getSelection() const;
    std::string getText() const;

    int initialIndex = 0;  // the entry shown at construction; wxNOT_FOUND for an empty list
    Choice* control = nullptr;
    std::vector<std::string> values;
};

class CheckBoxPrefField : public PrefField {
public:
    CheckBoxPrefField(wxWindow* pane, const std::string& label, bool initial, const std::string& help);

    wxWindow* getControl() override;
    bool hasChanged() override;
    bool isChecked() const;

    bool initialState = false;
    CheckBox* control = nullptr;
};

class PrefPane : public wxPanel {
public:
    PrefPane(wxNotebook* notebook, const std::string& title);
    ~PrefPane() override;

    // True when it wrote at least one value that counts as a change.
    virtual bool apply() = 0;
    // Appends the field's row (label, control); the pane owns the field.
    void addField(PrefField* field);
    // A row of a control of the pane's own with an empty label column.
    void addRow(wxWindow* control);

    const std::string& getTitle() const { return title; }

protected:
    std::string title;
    wxFlexGridSizer* grid = nullptr;
    std::vector<PrefField*> fields;  // owned
};

// Writes the check box as 1 or 0 when it changed; true when it did.
bool applyCheckBox(CheckBoxPrefField* field, const char* key);
// Writes the choice's number when it changed; true when it did.
bool applyChoiceNumber(ChoicePrefField* field, const char* key);
// The number as the decimal text choices compare with.
std::string numberText(int value);

}  // namespace quorel
