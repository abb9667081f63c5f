/*
 * Gives a hosted VST2 plug-in's window its program list, program renaming and the file dialogs for
 * banks and programs. The module fills the list through the program name methods, and the choice
 * control itself holds the names and the selection that selectedProgram reads back. A rename goes
 * to the list, then to the plug-in, then to the preset number parameter. Loading and saving share
 * one dialog and one remembered folder.
 */
#include "gui/windows/VST2Window.h"

#include <wx/filedlg.h>

#include <filesystem>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/windows/WindowBars.h"
#include "hosting/vst2/DorvelVST.h"

namespace quorel {

namespace {

// The order matters: fxPathForFilter takes filter index 0 as the bank format.
const char* fxWildcard = "Bank files (*.fxb)|*.fxb|Program files (*.fxp)|*.fxp";

// The folder of "Application.vstBanksDir" when it still exists.
wxString banksFolder() {
    const std::string folder = readPreferenceText(pref::applicationVstBanksDir);
    std::error_code error;
    // The error_code overload does not throw, so a folder that is gone or unreadable just yields
    // an empty string.
    return !folder.empty() && std::filesystem::is_directory(folder, error) ? wxString::FromUTF8(folder) : wxString();
}

}  // namespace

std::string fxPathForFilter(const std::string& chosen, int filterIndex) {
    std::filesystem::path path(chosen);
    // Whatever follows the last dot is replaced: "lead.fxb" under filter 1 becomes "lead.fxp", and
    // "lead.v2" under filter 0 becomes "lead.fxb".
    path.replace_extension(filterIndex == 0 ? "fxb" : "fxp");
    return path.string();
}

VST2Window::VST2Window(DorvelVST& shown, wxWindow* parent, const wxString& title, const wxPoint& position,
                       const wxSize& size, long style)
    : HostedPluginWindow(shown, parent, title, position, size, style), plugin(shown) {}

// The window must have been made with new, and the caller must not touch it afterwards.
void VST2Window::destroy() {
    Hide();
    delete this;
}

// ---- Programs ------------------------------------------------------------------------------------

int32_t VST2Window::selectedProgram() const {
    // -1 stands both for a missing control and for no selection.
    return programChoiceControl() ? programChoiceControl()->GetSelection() : -1;
}

std::string VST2Window::selectedProgramText() const {
    const int selected = selectedProgram();
    return selected < 0 ? std::string()
                        : programChoiceControl()->GetString(static_cast<unsigned int>(selected)).utf8_string();
}

void VST2Window::enableProgramControls(bool enable) {
    programChoiceControl()->Enable(enable);
    programRenameControl()->Enable(enable);
}

void VST2Window::addProgramName(const std::string& name) {
    Choice* programs = programChoiceControl();
    const wxString text = wxString::FromUTF8(name);
    programs->Append(text);
    // Only the first name added is selected here. clearProgramNames does not set the flag again,
    // so after a refill the selection is left to setCurrentProgram.
    if (!selectFirstProgram) return;
    const int found = programs->FindString(text, false);
    if (found == wxNOT_FOUND) return;
    programs->SetSelection(found);
    selectFirstProgram = false;
}

void VST2Window::clearProgramNames() { programChoiceControl()->Clear(); }

void VST2Window::setCurrentProgram(int32_t index) {
    Choice* programs = programChoiceControl();
    // An index outside the list is ignored and the old selection stays.
    if (index >= 0 && index < static_cast<int32_t>(programs->GetCount())) programs->SetSelection(index);
}

void VST2Window::setCurrentProgramName(const std::string& name) {
    Choice* programs = programChoiceControl();
    const int selected = programs->GetSelection();
    if (selected < 0) return;
    programs->SetString(static_cast<unsigned int>(selected), wxString::FromUTF8(name));
    // Selected again in case replacing the text dropped the selection.
    programs->SetSelection(selected);
}

void VST2Window::renameProgram() {
    const int selected = programChoiceControl()->GetSelection();
    if (selected < 0) return;
    RenameDialog dialog(this, programChoiceControl()->GetString(static_cast<unsigned int>(selected)));
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string name = dialog.getValue().utf8_string();
    setCurrentProgramName(name);
    // The opcode takes a pointer to writable, zero-terminated text, so the name is copied into a
    // buffer that lives through the call.
    std::vector<char> text(name.begin(), name.end());
    text.push_back(0);
    plugin.safeDispatch(effSetProgramName, 0, 0, text.data());
    // The choice at the current preset number gets the new name, so the parameter's list agrees
    // with the window's.
    if (Parameter* number = plugin.getParameter(Dorvel::idPresetNumber))
        number->setChoiceAt(name, integerValueOf(number));
}

void VST2Window::loadOrSave(bool save) {
    const long style = save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN;
    wxFileDialog dialog(this, wxString::FromUTF8(translate("Select a file")), banksFolder(), wxString(), fxWildcard,
                        style, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK) return;
    // Stored before the file is read or written, so the folder is remembered even if that fails.
    writeConfigString(pref::applicationVstBanksDir.name, dialog.GetDirectory().utf8_string());
    if (save)
        plugin.saveFx(fxPathForFilter(dialog.GetPath().utf8_string(), dialog.GetFilterIndex()));
    else
        plugin.loadFx(dialog.GetPath().utf8_string());
}

}  // namespace quorel
