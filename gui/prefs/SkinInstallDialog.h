#pragma once
// Installing skins from zip archives: the user picks archives, each is checked for a skin, a
// confirmation lists the skins and asks for whom to install them (the current user, or all users
// where that data folder is known), and the skins are extracted into that data folder's "Skins".
// GUI thread, inside the preferences dialog's modal loop.

#include <map>
#include <string>
#include <vector>

#include "gui/widgets/EntryDialogs.h"

class wxRadioBox;

namespace quorel {

class SkinInstallDialog : public ModalDialog {
public:
    // skins: name -> archive; entries: the "Install for" labels, untranslated.
    SkinInstallDialog(wxWindow* parent, const std::map<std::string, std::string>& skins,
                      const std::vector<std::string>& entries);
    void onOK(wxCommandEvent& event);

    wxRadioBox* radioBox = nullptr;
    int chosen = 0;

private:
    wxDECLARE_EVENT_TABLE();
};

// The archives the user picks in the file dialog ("filedlg", several at once); none when cancelled.
std::vector<std::string> chooseSkinArchives(wxWindow* parent);

// Checks the archives, asks for the confirmation and installs, with parent as the dialogs'
// parent. Returns the names installed, in name order, each entered in the skin list. Failures are
// reported by message boxes: an archive holding no skin, a skin that could not be written whole;
// "Skin files have been installed." only when every skin was.
std::vector<std::string> installSkinArchives(wxWindow* parent, const std::vector<std::string>& archives);

}  // namespace quorel
