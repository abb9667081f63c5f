/*
 * Shows a parameter's file name beside a button that opens a file dialog for it. The parameter's
 * attributes decide between opening and saving and which media type is offered. OnButton turns
 * them into a dialog description, starts in the folder remembered under that description's key,
 * and passes the chosen path to applyChosenPath. That method updates the label, stores the value
 * and tells the parameter's owner, in this order.
 */
#include "gui/widgets/FileSelectorPanel.h"

#include <wx/filedlg.h>
#include <wx/sizer.h>

#include <filesystem>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "core/ParameterSource.h"
#include "core/Preferences.h"
#include "gui/widgets/FileSelectorRules.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/MediaFileChooser.h"
#include "gui/windows/WindowHelpers.h"

namespace quorel {

namespace {

std::string attribute(Parameter* parameter, const char* key, const char* fallback) {
    std::string value;
    return parameter->getAttribute(key, value) ? value : std::string(fallback);
}

std::string valueText(Parameter* parameter) {
    std::string text;
    parameter->getValue(text);
    return text;
}

int preferredFormat() {
    int32_t format = readPreference(pref::diskIOPreferredFormat);
    return format;
}

}  // namespace

FileSelectorPanel::FileSelectorPanel(wxWindow* parent, int id, Parameter* parameter, bool skinBackground)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      m_parameter(parameter) {
    if (skinBackground) applySkinBackground(this);
    m_button = new QButton(this, m_buttonId, "...", false);
    // OnButton does not skip the event, so a press handled at the button does not travel on to the
    // panel's own binding and open a second dialog.
    m_button->Bind(wxEVT_COMMAND_MENU_SELECTED, &FileSelectorPanel::OnButton, this, m_buttonId);
    Bind(wxEVT_COMMAND_MENU_SELECTED, &FileSelectorPanel::OnButton, this, m_buttonId);
    const std::string value = valueText(parameter);
    const wxString text = value.empty() ? wxString::FromUTF8(translate("No Selection               "))
                                        : wxString::FromUTF8(shownFileName(value));
    m_label = new StaticText(this, -1, text);
    auto* sizer = new wxFlexGridSizer(1, 0, 0);
    sizer->Add(m_label, 0, wxEXPAND | wxALL, 5);
    sizer->Add(m_button, 0, wxALL, 5);
    SetSizer(sizer);
    // The panel is fitted once, to the text shown at construction; later label changes here do not
    // refit it.
    SetClientSize(sizer->ComputeFittingClientSize(this));
}

bool FileSelectorPanel::Enable(bool enable) {
    m_button->Enable(enable);
    return wxPanel::Enable(enable);
}

// Changes the label only; the parameter keeps its value and no update is fired.
void FileSelectorPanel::setFileName(const std::string& path) {
    m_label->SetLabel(wxString::FromUTF8(shownFileName(path)));
}

void FileSelectorPanel::applyChosenPath(const std::string& path, int filterIndex) {
    const std::string operation = attribute(m_parameter, "fileOperation", "save");
    const std::string type = attribute(m_parameter, "fileType", "audio");
    // For saving, the extension follows the media type, the filter picked in the dialog and the
    // preferred format. For other operations the path must stay as chosen, since it names an
    // existing file.
    const std::string value =
        operation == "save" ? withExtension(path, expectedSaveExtension(type, filterIndex, preferredFormat())) : path;
    m_label->SetLabel(wxString::FromUTF8(shownFileName(value)));
    m_parameter->setValue(value);
    // The value is stored before the update is fired, so listeners read the new path. A parameter
    // without an owner is set silently.
    if (ParameterSource* owner = m_parameter->getOwner()) owner->fireParameterUpdate(m_parameter, true);
}

void FileSelectorPanel::OnButton(wxCommandEvent&) {
    // The attributes are read again at each press, so a change made after construction takes
    // effect.
    const std::string operation = attribute(m_parameter, "fileOperation", "save");
    const std::string type = attribute(m_parameter, "fileType", "audio");
    const FileSelectorDialog dialog = fileSelectorDialog(operation, type, preferredFormat(), mediaKindInfo(0).wildcard,
                                                         mediaKindInfo(1).wildcard);
    if (!dialog.valid) return;
    std::string folder;
    readConfigString(dialog.folderKey, &folder);
    std::error_code error;
    // A remembered folder that has since vanished is dropped and the dialog starts without one.
    // The error_code overload reports a failed lookup as false instead of throwing.
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) folder.clear();
    wxFileDialog chooser(this, wxString::FromUTF8(translate(dialog.title)), wxString::FromUTF8(folder), wxString(),
                         wxString::FromUTF8(dialog.wildcard), dialog.save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN,
                         wxDefaultPosition, wxDefaultSize, "filedlg");
    if (chooser.ShowModal() != wxID_OK) return;
    // Reached only after OK, so a cancelled dialog changes neither the remembered folder nor the
    // parameter.
    writeConfigString(dialog.folderKey, chooser.GetDirectory().utf8_string());
    applyChosenPath(chooser.GetPath().utf8_string(), chooser.GetFilterIndex());
}

}  // namespace quorel
