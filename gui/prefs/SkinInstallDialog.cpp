/*
 * Takes the user from picked zip files to installed skins. installSkinArchives asks for the skin
 * in each archive, shows a confirmation with the skin names and the possible targets, extracts the
 * skins and enters them in the skin list. The dialog only records the position of the chosen radio
 * entry; the caller turns it into a data folder index, because targets can be missing from the
 * list. A skin that fails does not stop the next one, and the failures are shown together at the
 * end.
 */
#include "gui/prefs/SkinInstallDialog.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Skin.h"
#include "gui/prefs/SkinArchive.h"
#include "gui/widgets/TextControls.h"
#include "plugin/DorvelApp.h"

namespace quorel {

namespace {

constexpr const char* skinsFolderName = "Skins";
// The data folders in the order of the "Install for" entries that may stand for them.
constexpr const char* installTargets[] = {"Current user", "All users", "Network"};

wxString translated(const std::string& text) { return wxString::FromUTF8(translate(text)); }

// Returns a copy. Without a running app it is empty, and each skin then fails with "no data
// folder".
std::vector<std::string> dataFolders() {
    const DorvelApp* app = currentDorvelApp();
    return app != nullptr ? app->userDataFolders : std::vector<std::string>();
}

}  // namespace

std::vector<std::string> chooseSkinArchives(wxWindow* parent) {
    wxFileDialog dialog(parent, translated("Select a file"), wxString(), wxString(), "Zip files (*.zip)|*.zip",
                        wxFD_OPEN | wxFD_MULTIPLE, wxDefaultPosition, wxDefaultSize, "filedlg");
    std::vector<std::string> chosen;
    if (dialog.ShowModal() != wxID_OK) return chosen;
    wxArrayString paths;
    dialog.GetPaths(paths);
    for (const wxString& path : paths) chosen.push_back(path.utf8_string());
    return chosen;
}

wxBEGIN_EVENT_TABLE(SkinInstallDialog, ModalDialog)
    EVT_BUTTON(wxID_OK, SkinInstallDialog::onOK)
wxEND_EVENT_TABLE()

SkinInstallDialog::SkinInstallDialog(wxWindow* parent, const std::map<std::string, std::string>& skins,
                                     const std::vector<std::string>& entries)
    : ModalDialog(parent, translate("Skins Install"), wxDEFAULT_DIALOG_STYLE) {
    auto* grid = new wxFlexGridSizer(1, 5, 5);
    grid->AddGrowableRow(0);
    grid->AddGrowableCol(0);
    std::string text = translate("The following skins will be installed: ");
    for (const auto& skin : skins) text += "\n" + skin.first;
    grid->Add(new StaticText(this, wxID_ANY, wxString::FromUTF8(text)), 0, wxALL, 5);
    wxArrayString labels;
    for (const std::string& entry : entries) labels.Add(translated(entry));
    radioBox = new wxRadioBox(this, wxID_ANY, translated("Install for"), wxDefaultPosition, wxSize(150, 100), labels, 1,
                              wxRA_SPECIFY_COLS, wxDefaultValidator, "radioBox");
    radioBox->SetSelection(0);
    grid->Add(radioBox, 0, wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    for (const auto& [id, label] : {std::pair{wxID_CANCEL, "Cancel"}, std::pair{wxID_OK, "OK"}}) {
        auto* button = new wxButton(this, id, translated(label));
        button->SetFont(dialogSmallFont());
        buttons->Add(button, 1, wxEXPAND | wxALL, 5);
    }
    grid->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
    fitCentredBelowTop(this, grid);
}

void SkinInstallDialog::onOK(wxCommandEvent&) {
    // Stored before the modal loop ends, because installSkinArchives reads it once ShowModal has
    // returned.
    chosen = radioBox->GetSelection();
    EndModal(wxID_OK);
}

std::vector<std::string> installSkinArchives(wxWindow* parent, const std::vector<std::string>& archives) {
    std::vector<std::string> installed;
    // Keyed by skin name: of two archives holding the same skin the later one wins, and the skins
    // are shown and installed in name order.
    std::map<std::string, std::string> skins;
    for (const std::string& archive : archives) {
        const std::string name = findSkinInArchive(archive);
        if (name.empty())
            showMessage(archive + translate(" is not a proper skin file"), MessageError);
        else
            skins[name] = archive;
    }
    if (skins.empty()) return installed;

    // The entries shown and the data folder each stands for; the current user's always shows.
    const std::vector<std::string> folders = dataFolders();
    std::vector<std::string> entries;
    std::vector<size_t> folderOfEntry;
    for (size_t i = 0; i < std::size(installTargets); ++i) {
        // The first entry shows even without a folder, the others only with a known one. Folders
        // {"/a", "", "/c"} give the entries "Current user" and "Network", and folderOfEntry
        // becomes {0, 2}.
        if (i > 0 && (i >= folders.size() || folders[i].empty())) continue;
        entries.push_back(installTargets[i]);
        folderOfEntry.push_back(i);
    }
    SkinInstallDialog confirm(parent, skins, entries);
    if (confirm.ShowModal() != wxID_OK) return installed;
    // A selection of -1, meaning none, falls back to the first entry. Choosing "Network" in the
    // example above gives chosen 1 and so index 2.
    const size_t index = folderOfEntry[static_cast<size_t>(std::max(confirm.chosen, 0))];
    const std::string folder = index < folders.size() ? folders[index] : std::string();

    std::string failures;
    for (const auto& [name, archive] : skins) {
        // Stays the reason when folder is empty, since extractSkin is not called then; otherwise a
        // failing extractSkin replaces it.
        std::string reason = "no data folder";
        if (!folder.empty() && extractSkin(archive, folder + "/" + skinsFolderName, name, reason)) {
            logInfo() << "installed new skin: " << name;
            // The skin list gets the index of the data folder, not the position among the radio
            // entries.
            Skin::instance()->addSkin(name, static_cast<int32_t>(index));
            installed.push_back(name);
        } else {
            logError() << "skin " << name << " not installed: " << reason;
            failures += "\n" + name + ": " + reason;
        }
    }
    if (failures.empty())
        showMessage(translate("Skin files have been installed."), MessageInformation);
    else
        showMessage(translate("These skins could not be installed:") + failures, MessageError);
    // May hold names even after the failure message, as the other skins were installed.
    return installed;
}

}  // namespace quorel
