#pragma once
// The "OSC Server" window: the server's address space as a tree that follows every change the
// server reports, the Enable, normalise and port settings, and the full address and help text of
// the selected entry; the server listens on 127.0.0.1 unless "Listen on every interface" is on.
// Closing only hides it. GUI thread.

#include <wx/frame.h>
#include <wx/treectrl.h>

#include <map>
#include <string>

#include "osc/OSCServer.h"

class CheckBox;
class StaticText;
class TextBox;

namespace quorel {

class OSCGUI : public wxFrame, public OSCServerWindow {
public:
    static constexpr int idTree = 10300;
    static constexpr int idEnable = 10301;
    static constexpr int idPort = 10302;
    static constexpr int idAddress = 10303;
    static constexpr int idHelp = 10304;
    static constexpr int idApply = 10305;
    static constexpr int idCopy = 10306;
    static constexpr int idNormalize = 10307;
    static constexpr int idEveryInterface = 10308;

    OSCGUI(wxWindow* parent, const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(430, 600));
    ~OSCGUI() override;

    void addNode(const std::string& parentKey, const std::string& key, const std::string& label) override;
    void addLeaf(const std::string& key, const std::string& leaf) override;
    void removeNode(const std::string& key) override;
    void removeLeaf(const std::string& key, const std::string& leaf) override;
    void renameNode(const std::string& key, const std::string& label) override;
    void renameLeaf(const std::string& key, const std::string& oldLeaf, const std::string& newLeaf) override;
    void rebuildTree();

    void OnClose(wxCloseEvent& event);
    void OnEnable(wxCommandEvent& event);
    void OnNormalizeIn(wxCommandEvent& event);
    void OnEveryInterface(wxCommandEvent& event);
    void OnApplyPort(wxCommandEvent& event);
    void OnSelChanged(wxTreeEvent& event);
    void OnCopyToClipboard(wxCommandEvent& event);
    void OnItemDeleted(wxTreeEvent& event);

    // For tests and the main window.
    wxTreeCtrl* getTree() const { return tree; }
    CheckBox* getEnable() const { return enable; }
    CheckBox* getEveryInterface() const { return everyInterface; }
    TextBox* getPortField() const { return portField; }
    wxString getAddressText() const;
    wxString getHelpText() const;

private:
    void appendLeaves(const std::string& key, const wxTreeItemId& item);
    void clearTree();

    wxTreeCtrl* tree = nullptr;
    TextBox* portField = nullptr;
    StaticText* addressDisplay = nullptr;
    StaticText* helpDisplay = nullptr;
    CheckBox* enable = nullptr;
    CheckBox* normalize = nullptr;
    CheckBox* everyInterface = nullptr;
    wxTreeItemId rootItem;
    std::map<void*, std::string> itemKeys;  // by the item's id
    std::map<std::string, wxTreeItemId> nodeItems;
    std::map<std::string, std::map<std::string, wxTreeItemId>> leafItems;
    std::string removingKey;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
