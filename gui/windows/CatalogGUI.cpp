/*
 * Shows remote offers and installed groups in two lists and turns button presses into calls on a
 * CatalogManager, whose rows refill the lists. buildGUI has to run before refreshLists or the list
 * handlers, because the lists and buttons are null until then. Every row carries a number as item
 * data that leads back to its offer or file path, so the link holds when other rows are deleted.
 * Registry notices about groups also refill the lists, except while the busy flag is set by a
 * download or removal that is walking the selected rows.
 */
#include "gui/windows/CatalogGUI.h"

#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Preferences.h"
#include "groups/GroupFactory.h"
#include "gui/prefs/PrefDialog.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "plugin/WindowGeometry.h"
#include "registry/Factory.h"

namespace quorel {

namespace {

// wxString::FromUTF8 gives an empty string for bytes that are not valid UTF-8.
wxString text(const std::string& utf8) { return wxString::FromUTF8(utf8); }
wxString translated(const char* words) { return text(translate(words)); }

// The frame as the preferences keep its place ("CatalogGUI.x" and the rest).
class FrameGeometry : public GeometryWindow {
public:
    // Holds a reference only, so it must not outlive the frame; the callers make one on the stack
    // for a single save or restore.
    explicit FrameGeometry(wxFrame& frame) : frame(frame) {}
    // This is the wx window name set in the frame's constructor, not the title. Changing that name
    // would detach the frame from the geometry already kept.
    std::string getWindowName() const override { return frame.GetName().ToStdString(); }
    bool isMaximizedFrame() const override { return frame.IsMaximized(); }
    void getPosition(int& x, int& y) const override { frame.GetPosition(&x, &y); }
    void getSize(int& width, int& height) const override { frame.GetSize(&width, &height); }
    void setPositionAndSize(int x, int y, int width, int height) override { frame.SetSize(x, y, width, height); }

private:
    wxFrame& frame;
};

}  // namespace

// The buttons arrive as menu events and are matched by id. The list events accept any id, so their
// handlers tell the two lists apart by the event object.
wxBEGIN_EVENT_TABLE(CatalogGUI, wxFrame)
    EVT_CLOSE(CatalogGUI::OnClose)
    EVT_SHOW(CatalogGUI::OnShow)
    EVT_MENU(CatalogGUI::idDownload, CatalogGUI::OnDownload)
    EVT_MENU(CatalogGUI::idRemove, CatalogGUI::OnRemove)
    EVT_MENU(CatalogGUI::idGetRemote, CatalogGUI::OnGetRemoteCatalog)
    EVT_MENU(CatalogGUI::idSetRemote, CatalogGUI::OnSetRemoteCatalog)
    EVT_LIST_ITEM_SELECTED(wxID_ANY, CatalogGUI::OnItemSelected)
    EVT_LIST_ITEM_DESELECTED(wxID_ANY, CatalogGUI::OnItemDeselected)
wxEND_EVENT_TABLE()

CatalogGUI::CatalogGUI(wxWindow* parent, GroupFactory* factory, long style)
    : wxFrame(parent, wxID_ANY, translated("Group Manager"), wxDefaultPosition, wxSize(700, 600), style, "CatalogGUI"),
      manager(factory) {}

// Leaves the registry first so that it keeps no pointer to a dead listener. The geometry is saved
// here, while the wxFrame part still exists; an ordinary close merely hides the frame and does not
// save.
CatalogGUI::~CatalogGUI() {
    if (Factory* registry = Factory::existingInstance()) registry->removeListener(this);
    FrameGeometry geometry(*this);
    saveWindowGeometry(geometry);
}

void CatalogGUI::restoreGeometry() {
    FrameGeometry geometry(*this);
    restoreWindowGeometry(geometry);
}

// Creates the status bar, lists, description and buttons, then registers with the registry.
void CatalogGUI::buildGUI() {
    CreateStatusBar(2, wxSTB_DEFAULT_STYLE, wxID_ANY, "status_line");
    auto* panel = new wxPanel(this);
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* upper = new wxBoxSizer(wxHORIZONTAL);
    auto* remoteBox = new wxStaticBoxSizer(wxVERTICAL, panel, translated("Remote"));
    remoteList = new wxListCtrl(remoteBox->GetStaticBox(), idRemoteList, wxDefaultPosition, wxSize(205, 120), wxLC_REPORT);
    remoteList->InsertColumn(0, translated("Name"), wxLIST_FORMAT_LEFT, 125);
    remoteList->InsertColumn(1, translated("Version"), wxLIST_FORMAT_LEFT, 75);
    remoteBox->Add(remoteList, 1, wxEXPAND | wxALL, 4);
    upper->Add(remoteBox, 1, wxEXPAND | wxALL, 4);
    auto* descriptionBox = new wxStaticBoxSizer(wxVERTICAL, panel, translated("Description"));
    description = new StaticText(descriptionBox->GetStaticBox(), wxID_ANY, wxString(), wxSize(180, 160));
    description->SetFont(wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Lucida Grande"));
    descriptionBox->Add(description, 1, wxEXPAND | wxALL, 4);
    upper->Add(descriptionBox, 1, wxEXPAND | wxALL, 4);
    top->Add(upper, 1, wxEXPAND);

    auto* localBox = new wxStaticBoxSizer(wxVERTICAL, panel, translated("Local"));
    localList = new wxListCtrl(localBox->GetStaticBox(), idLocalList, wxDefaultPosition, wxSize(550, 120), wxLC_REPORT);
    localList->InsertColumn(0, translated("Name"), wxLIST_FORMAT_LEFT, 200);
    localList->InsertColumn(1, translated("Version"), wxLIST_FORMAT_LEFT, 50);
    localList->InsertColumn(2, translated("Author"), wxLIST_FORMAT_LEFT, 200);
    localBox->Add(localList, 1, wxEXPAND | wxALL, 4);
    top->Add(localBox, 1, wxEXPAND | wxALL, 4);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    setRemoteButton = new QButton(panel, idSetRemote, translated("Set remote catalog"), false);
    getRemoteButton = new QButton(panel, idGetRemote, translated("Get remote catalog"), false);
    downloadButton = new QButton(panel, idDownload, translated("Download"), false);
    removeButton = new QButton(panel, idRemove, translated("Remove"), false);
    for (QButton* button : {setRemoteButton, getRemoteButton, downloadButton, removeButton})
        buttons->Add(button, 0, wxALL, 4);
    // Nothing is selected yet; the selection handlers enable these two buttons later.
    downloadButton->Enable(false);
    removeButton->Enable(false);
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 4);

    panel->SetSizer(top);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxEXPAND);
    SetSizer(frameSizer);
    // The buttons are panels: their events reach the frame through the panel.
    panel->Bind(wxEVT_MENU, [this](wxCommandEvent& event) { ProcessWindowEvent(event); });
    // Comes last because a type notice can lead to refreshLists, which uses the lists built above.
    if (Factory* registry = Factory::existingInstance()) registry->addListener(this);
}

void CatalogGUI::setStatus(const std::string& words) { SetStatusText(text(words), 0); }

// The item data is the manager's own number for the offer. The handlers pass it to offerOf instead
// of using the row position, which shifts when rows are deleted.
void CatalogGUI::fillRemote() {
    remoteList->DeleteAllItems();
    const std::vector<CatalogRow> rows = manager.remoteRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        // InsertItem returns the index the row really got, and the further columns and the data
        // must go to that index.
        const long row = remoteList->InsertItem(static_cast<long>(i), text(rows[i].name));
        remoteList->SetItem(row, 1, text(rows[i].version));
        remoteList->SetItemData(row, rows[i].data);
    }
}

// The item data is an index into localPaths, which is rebuilt together with the rows. If row 0 of
// three is deleted, the remaining rows keep data 1 and 2 and still find their own paths.
void CatalogGUI::fillLocal() {
    localList->DeleteAllItems();
    localPaths.clear();
    const std::vector<CatalogRow> rows = manager.localRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const long row = localList->InsertItem(static_cast<long>(i), text(rows[i].name));
        localList->SetItem(row, 1, text(rows[i].version));
        localList->SetItem(row, 2, text(rows[i].author));
        localList->SetItemData(row, static_cast<long>(localPaths.size()));
        localPaths.push_back(rows[i].path);
    }
}

// compare runs before the rows are asked for, so both lists are filled from the manager's state
// after it.
void CatalogGUI::refreshLists() {
    manager.compare();
    fillRemote();
    fillLocal();
    Layout();
}

// Gives an empty path for a row outside the list or for data outside localPaths; OnRemove takes an
// empty path as nothing to delete.
std::string CatalogGUI::localPathOf(long row) const {
    if (row < 0 || row >= localList->GetItemCount()) return {};
    const size_t index = static_cast<size_t>(localList->GetItemData(row));
    return index < localPaths.size() ? localPaths[index] : std::string();
}

// Searches the rows behind after, so the default of -1 starts at row 0. The result is -1 when no
// further row is selected, which ends the loops of the callers.
long CatalogGUI::firstSelected(wxListCtrl* list, long after) {
    return list->GetNextItem(after, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void CatalogGUI::OnItemSelected(wxListEvent& event) {
    if (event.GetEventObject() == remoteList) {
        // Several rows can be selected at once; the first one decides the button and the
        // description, not the row just clicked.
        const long row = firstSelected(remoteList);
        // GetItemData returns an unsigned value, and the cast makes a stored negative number
        // negative again. -1 stands for no selected row.
        const int32_t data = row >= 0 ? static_cast<int32_t>(remoteList->GetItemData(row)) : -1;
        // A row that isUpdateRow accepts leaves the button disabled, as does a negative number.
        downloadButton->Enable(data >= 0 && !CatalogManager::isUpdateRow(data));
        if (const CatalogEntry* record = manager.offerOf(data))
            description->SetLabel(text(CatalogManager::descriptionOf(*record)));
        removeButton->Enable(false);
    } else if (event.GetEventObject() == localList) {
        removeButton->Enable(true);
    }
}

// Other rows may still be selected, so the buttons and the description are reset only when the
// last selection in that list is gone.
void CatalogGUI::OnItemDeselected(wxListEvent& event) {
    if (event.GetEventObject() == localList) {
        if (firstSelected(localList) < 0) removeButton->Enable(false);
    } else if (event.GetEventObject() == remoteList) {
        if (firstSelected(remoteList) < 0) {
            downloadButton->Enable(false);
            description->SetLabel(wxString());
        }
    }
}

// Both outcomes end in refreshLists, so the lists match the manager even after a failed fetch,
// which also clears the status text.
void CatalogGUI::OnGetRemoteCatalog(wxCommandEvent&) {
    setStatus(translate("Fetching remote catalog"));
    std::string error;
    if (!manager.fetch(error)) {
        showMessage(error, MessageError);
        setStatus({});
        refreshLists();
        return;
    }
    setStatus(translate("Remote catalog fetched"));
    // These two lists are read before refreshLists calls compare again, so the message depends on
    // what fetch left in them.
    if (manager.getUpdates().empty() && manager.getNewGroups().empty())
        showMessage(translate("Everything is up to date"), MessageInformation);
    refreshLists();
}

// Stores the address but fetches nothing; the lists stay as they are until the next fetch. Cancel
// leaves the preference untouched.
void CatalogGUI::OnSetRemoteCatalog(wxCommandEvent&) {
    std::string current;
    readConfigString(pref::catalogURL.name, &current);
    SelectedTextEntryDialog dialog(this, translated("New URL (set to an empty string to use the default catalog):"),
                                   translated("Change Catalog URL"), text(current));
    if (dialog.ShowModal() == wxID_OK) writeConfigString(pref::catalogURL.name, dialog.getValue().ToStdString(wxConvUTF8));
}

// Asks about the selected groups one at a time. busy stays set during the dialogs and removals,
// because a registry notice would otherwise rebuild the list and make row point at another group.
void CatalogGUI::OnRemove(wxCommandEvent&) {
    busy = true;
    bool deleted = false;
    long row = firstSelected(localList);
    while (row >= 0) {
        const std::string path = localPathOf(row);
        const std::string name = localList->GetItemText(row).ToStdString(wxConvUTF8);
        wxMessageDialog ask(this, text(translate("Delete this group?: ") + name), translated("Confirm"), wxOK | wxCANCEL);
        if (ask.ShowModal() != wxID_OK) {
            row = firstSelected(localList, row);
            continue;
        }
        if (!path.empty() && manager.remove(path)) {
            localList->DeleteItem(row);
            deleted = true;
            // Rows below the deleted one move up. After deleting row 2 the old row 3 is row 2, and
            // a search behind row 2 would miss it, so the search starts from the top.
            row = firstSelected(localList);
        } else {
            // A row that could not be removed stays selected, so the search must go on behind it;
            // starting from the top would find it forever.
            row = firstSelected(localList, row);
        }
    }
    busy = false;
    // Makes up for the notices ignored while busy was set, with one refresh for all deletions.
    if (deleted) refreshLists();
}

// Walks the selected offers in the way OnRemove walks the local rows, with busy set against
// rebuilds. A failed or unknown offer stays in the list and the search continues behind it.
void CatalogGUI::OnDownload(wxCommandEvent&) {
    busy = true;
    bool downloaded = false;
    long row = firstSelected(remoteList);
    while (row >= 0) {
        const CatalogEntry* offer = manager.offerOf(static_cast<int32_t>(remoteList->GetItemData(row)));
        bool done = false;
        if (offer != nullptr) {
            // Works on a copy, so the record does not depend on the manager's pointer while the
            // download runs.
            const CatalogEntry record = *offer;
            ProgressListenerDialog progress(translate("Progress"), translate("Downloading: ") + record.name, 100,
                                            wxPD_APP_MODAL | wxPD_AUTO_HIDE, this);
            progress.SetSize(600, 180);
            progress.Show();
            // The manager puts its questions to the user through this callback; anything but OK
            // counts as no.
            auto confirm = [this](const std::string& question, const std::string& caption) {
                wxMessageDialog ask(this, text(question), text(caption), wxOK | wxCANCEL | wxCENTRE);
                return ask.ShowModal() == wxID_OK;
            };
            done = manager.download(record, confirm, [&progress](int32_t percent) {
                // With wxPD_AUTO_HIDE a progress dialog hides at its maximum of 100. A reported
                // 100 is shown as 99, so the dialog stays up until download returns. Update's
                // answer goes back to the manager.
                return progress.Update(std::min(percent, 99));
            });
            if (done) setStatus(manager.getStatus());
        }
        if (done) {
            downloadButton->Enable(false);
            remoteList->DeleteItem(row);
            downloaded = true;
            row = firstSelected(remoteList);
        } else {
            row = firstSelected(remoteList, row);
        }
    }
    if (downloaded) refreshLists();
    description->SetLabel(wxString());
    busy = false;
}

// One group among the types is enough for a refresh, and the return keeps it to one: a notice with
// three groups rebuilds the lists once. Notices without groups change nothing here.
void CatalogGUI::typesChanged(const std::vector<ModuleInfo>& types) {
    if (busy || types.empty()) return;
    for (const ModuleInfo& info : types) {
        if (info.isGroup) {
            refreshLists();
            return;
        }
    }
}

void CatalogGUI::typesAdded(const std::vector<ModuleInfo>& types) { typesChanged(types); }
void CatalogGUI::typesRemoved(const std::vector<ModuleInfo>& types) { typesChanged(types); }

// A close that can be vetoed hides the frame and keeps its lists for the next showing. One that
// cannot be vetoed has to destroy it, and the destructor then saves the geometry.
void CatalogGUI::OnClose(wxCloseEvent& event) {
    if (event.CanVeto()) {
        event.Veto();
        Hide();
        return;
    }
    Destroy();
}

// Can run before buildGUI has made the buttons, hence the null test. Skip lets wx go on with its
// own handling.
void CatalogGUI::OnShow(wxShowEvent& event) {
    if (event.IsShown())
        for (QButton* button : {setRemoteButton, getRemoteButton, downloadButton, removeButton})
            if (button) button->Refresh();
    event.Skip();
}

}  // namespace quorel
