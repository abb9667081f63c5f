/*
 * Lays out a modal form for one group: ten port counts, name, author, version and display path.
 * The constructor copies the group's values into text fields, and from then on those fields hold
 * the user's input; nothing here writes back to the group. A caller runs the dialog, checks for
 * wxID_OK and then reads the values while the dialog still exists, since the getters read the live
 * controls. The version is the exception: OnOK parses it into major and minor, which keep their
 * defaults until then.
 */
#include "gui/windows/GroupConfigDialog.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/valtext.h>

#include <cstdio>

#include "base/Translation.h"
#include "core/DorvelGroup.h"
#include "groups/GroupProperties.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"

namespace quorel {

namespace {

// Strings from the group are UTF-8, so they are converted explicitly and do not depend on the
// current locale; valueOf() is the way back.
wxString text(const std::string& utf8) { return wxString::FromUTF8(utf8); }
wxString translated(const char* words) { return text(translate(words)); }

constexpr long fieldStyle = wxTE_DONTWRAP | wxHSCROLL;

// The validator only filters what is typed: it sets no upper limit and an empty field is still
// possible. The range is therefore enforced on reading, by parseClippedNumber. The -1 leaves the
// height to the control.
TextBox* digitsField(wxWindow* parent, uint32_t value, int width = 60) {
    auto* field = new TextBox(parent, wxID_ANY, wxString::Format("%u", value), wxSize(width, -1), fieldStyle);
    field->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    return field;
}

std::string valueOf(const TextBox* field) { return field->GetValue().ToStdString(wxConvUTF8); }

}  // namespace

GroupConfigDialog::GroupConfigDialog(wxWindow* parent, DorvelGroup* shown)
    : ModalDialog(parent, translate("Group Properties"), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX), group(shown) {
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    auto* top = new wxBoxSizer(wxVERTICAL);
    const GroupPortCounts proposed = group != nullptr ? proposedCounts(*group) : GroupPortCounts{};
    // Five inputs, then five outputs, so a field's index is side * 5 + row: Outputs (1) and
    // Discrete (row 2) give 7, discreteOut. The array in getValues() and countField() rely on the
    // same order.
    const uint32_t values[10] = {proposed.sampleIn,  proposed.midiIn,      proposed.discreteIn, proposed.frequencyIn,
                                 proposed.magnitudeIn, proposed.sampleOut, proposed.midiOut,    proposed.discreteOut,
                                 proposed.frequencyOut, proposed.magnitudeOut};
    const char* rows[5] = {"Samples: ", "MIDI: ", "Discrete: ", "Frequencies: ", "Magnitudes: "};
    // The counts can be edited only for a group that lies inside another one. Disabled fields keep
    // their text, so getValues() still returns the proposed counts.
    const bool editable = group != nullptr && group->getParentGroup() != nullptr;

    auto* ports = new wxBoxSizer(wxHORIZONTAL);
    for (int side = 0; side < 2; ++side) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, panel, translated(side == 0 ? "Inputs" : "Outputs"));
        // Two columns, label and field, with gaps of 4 vertically and 8 horizontally; the rows
        // follow from the number of items added.
        auto* grid = new wxFlexGridSizer(2, 4, 8);
        for (int row = 0; row < 5; ++row) {
            // Controls inside a static box are made children of the box itself, not of the panel,
            // as wxWidgets recommends.
            grid->Add(new StaticText(box->GetStaticBox(), wxID_ANY, translated(rows[row])), 0, wxALIGN_CENTER_VERTICAL);
            TextBox* field = digitsField(box->GetStaticBox(), values[side * 5 + row]);
            field->Enable(editable);
            counts[side * 5 + row] = field;
            grid->Add(field);
        }
        box->Add(grid, 0, wxALL, 4);
        ports->Add(box, 0, wxALL, 4);
    }
    top->Add(ports);

    // The field is passed as a reference to the member pointer, so the lambda both creates the
    // control and stores it. Call order matters: it sets the place in the column and, through
    // creation order, the Tab order.
    auto textBox = [&](const char* title, const std::string& value, TextBox*& field) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, panel, translated(title));
        field = new TextBox(box->GetStaticBox(), wxID_ANY, text(value), wxSize(150, -1), fieldStyle);
        box->Add(field, 0, wxEXPAND | wxALL, 4);
        top->Add(box, 0, wxEXPAND | wxALL, 4);
    };
    textBox("Name", group != nullptr ? group->getName() : std::string(), nameBox);
    textBox("Author", group != nullptr ? group->getAuthor() : std::string(), authorBox);

    auto* versionBox = new wxStaticBoxSizer(wxHORIZONTAL, panel, translated("Version"));
    versionBox->Add(new StaticText(versionBox->GetStaticBox(), wxID_ANY, translated("Major: ")), 0, wxALIGN_CENTER_VERTICAL);
    // Without a group the version starts as 1.0, the same defaults as major and minor in the
    // class.
    majorBox = digitsField(versionBox->GetStaticBox(), group != nullptr ? group->getVersionMajor() : 1, 40);
    versionBox->Add(majorBox, 0, wxALL, 4);
    versionBox->Add(new StaticText(versionBox->GetStaticBox(), wxID_ANY, translated("Minor: ")), 0, wxALIGN_CENTER_VERTICAL);
    minorBox = digitsField(versionBox->GetStaticBox(), group != nullptr ? group->getVersionMinor() : 0, 40);
    versionBox->Add(minorBox, 0, wxALL, 4);
    top->Add(versionBox, 0, wxEXPAND | wxALL, 4);

    textBox("Display path (use \\t as separator)", group != nullptr ? group->getDisplayPath() : std::string(), pathBox);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new QButton(panel, wxID_CANCEL, translated("Cancel"), false), 0, wxALL, 4);
    buttons->Add(new QButton(panel, wxID_OK, translated("OK"), false), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
    panel->SetSizer(top);
    // The handlers are bound to wxEVT_MENU under the buttons' ids, not to wxEVT_BUTTON, and on the
    // panel that is the buttons' parent.
    panel->Bind(wxEVT_MENU, &GroupConfigDialog::OnOK, this, wxID_OK);
    panel->Bind(wxEVT_MENU, &GroupConfigDialog::OnCancel, this, wxID_CANCEL);

    // The panel has its sizer by now, so fitting the dialog to it yields the real minimum size.
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(frameSizer);
    counts[0]->SetFocus();
    CentreOnParent();
    // Centring on a parent near the top of the screen can put the title bar too high: a top of 20
    // becomes 50, while x is kept.
    const wxPoint at = GetPosition();
    if (at.y < 50) Move(at.x, 50);
}

void GroupConfigDialog::getValues(uint32_t& sampleIn, uint32_t& midiIn, uint32_t& discreteIn, uint32_t& frequencyIn,
                                  uint32_t& magnitudeIn, uint32_t& sampleOut, uint32_t& midiOut, uint32_t& discreteOut,
                                  uint32_t& frequencyOut, uint32_t& magnitudeOut) const {
    uint32_t* out[10] = {&sampleIn, &midiIn, &discreteIn, &frequencyIn, &magnitudeIn,
                         &sampleOut, &midiOut, &discreteOut, &frequencyOut, &magnitudeOut};
    // Every field is read, whatever button ended the dialog, so the caller has to check the result
    // first. Index 7 fills discreteOut, as in the constructor; an entry of 300 comes back as
    // maxGroupPortCount.
    for (int i = 0; i < 10; ++i) *out[i] = parseClippedNumber(valueOf(counts[i]), maxGroupPortCount);
}

std::string GroupConfigDialog::getGroupName() const { return valueOf(nameBox); }
std::string GroupConfigDialog::getAuthor() const { return valueOf(authorBox); }
std::string GroupConfigDialog::getDisplayPath() const { return valueOf(pathBox); }

// Only this handler stores the version: after a cancel, major and minor are still 1 and 0 even if
// the group's version is 3.2. The casts lose nothing as long as maxGroupVersionNumber fits in 16
// bits.
void GroupConfigDialog::OnOK(wxCommandEvent&) {
    major = static_cast<uint16_t>(parseClippedNumber(valueOf(majorBox), maxGroupVersionNumber));
    minor = static_cast<uint16_t>(parseClippedNumber(valueOf(minorBox), maxGroupVersionNumber));
    EndModal(wxID_OK);
}

void GroupConfigDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

}  // namespace quorel
