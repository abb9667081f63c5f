#pragma once
// The "Group Manager" window: the remote catalog's offers (updates first, then new groups), the
// description of the selected offer, the installed groups, and the buttons that set the catalog
// URL, fetch it, download the selected offers and remove the selected installed groups. The
// rules are CatalogManager's; this frame shows rows and asks the user. Closing only hides it.
// GUI thread only.

#include <wx/frame.h>

#include <string>
#include <vector>

#include "groups/CatalogManager.h"
#include "registry/FactoryListener.h"

class StaticText;
class wxListCtrl;
class wxListEvent;

namespace quorel {

class GroupFactory;
class QButton;

class CatalogGUI : public wxFrame, public FactoryListener {
public:
    enum { idSetRemote = 6200, idGetRemote, idDownload, idRemove, idRemoteList, idLocalList };

    CatalogGUI(wxWindow* parent, GroupFactory* factory, long style = wxDEFAULT_FRAME_STYLE);
    ~CatalogGUI() override;

    void buildGUI();
    // The place and size the preferences kept (the destructor keeps them).
    void restoreGeometry();
    void refreshLists();

    void typesAdded(const std::vector<ModuleInfo>& types) override;
    void typesRemoved(const std::vector<ModuleInfo>& types) override;
    void dorvelCreated(const std::string&) override {}

    void OnClose(wxCloseEvent& event);
    void OnShow(wxShowEvent& event);
    void OnDownload(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnGetRemoteCatalog(wxCommandEvent& event);
    void OnSetRemoteCatalog(wxCommandEvent& event);
    void OnItemSelected(wxListEvent& event);
    void OnItemDeselected(wxListEvent& event);

    // For tests and the main window.
    CatalogManager& getManager() { return manager; }
    wxListCtrl* getRemoteList() const { return remoteList; }
    wxListCtrl* getLocalList() const { return localList; }
    QButton* getDownloadButton() const { return downloadButton; }
    QButton* getRemoveButton() const { return removeButton; }
    StaticText* getDescription() const { return description; }
    // The local row's group file (rows are matched to the factory's entries by file, never by
    // position, so a removal never hits another file).
    std::string localPathOf(long row) const;

private:
    void fillRemote();
    void fillLocal();
    void typesChanged(const std::vector<ModuleInfo>& types);
    void setStatus(const std::string& text);
    static long firstSelected(wxListCtrl* list, long after = -1);

    CatalogManager manager;
    QButton* downloadButton = nullptr;
    QButton* removeButton = nullptr;
    QButton* getRemoteButton = nullptr;
    QButton* setRemoteButton = nullptr;
    wxListCtrl* localList = nullptr;
    wxListCtrl* remoteList = nullptr;
    StaticText* description = nullptr;
    std::vector<std::string> localPaths;  // by the local rows' data
    bool busy = false;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
