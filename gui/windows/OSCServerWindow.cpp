/*
 * Shows the OSC server's address space as a tree and edits the server's settings. Nodes are known
 * by key and leaves by node key plus leaf name; nodeItems and leafItems lead from these to tree
 * items, and itemKeys leads from a node's item back to its key. Changes to the tree must keep all
 * three in step, including for descendants that vanish along with a deleted node. The setting
 * handlers write a preference first and then act on the server, if there is one.
 */
#include "gui/windows/OSCServerWindow.h"

#include <wx/clipbrd.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <vector>

#include "core/DorvelGroup.h"
#include "core/Preferences.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/OSCServerWindowRules.h"
#include "gui/windows/OSCWindowShared.h"
#include "gui/windows/WindowHelpers.h"

namespace quorel {

using oscwindow::FrameGeometry;
using oscwindow::tr;

// The delete event is handled because removing a node also removes the items below it, whose map
// entries have to go too.
wxBEGIN_EVENT_TABLE(OSCGUI, wxFrame)
    EVT_CLOSE(OSCGUI::OnClose)
    EVT_CHECKBOX(OSCGUI::idEnable, OSCGUI::OnEnable)
    EVT_CHECKBOX(OSCGUI::idNormalize, OSCGUI::OnNormalizeIn)
    EVT_CHECKBOX(OSCGUI::idEveryInterface, OSCGUI::OnEveryInterface)
    EVT_TEXT_ENTER(OSCGUI::idPort, OSCGUI::OnApplyPort)
    EVT_MENU(OSCGUI::idApply, OSCGUI::OnApplyPort)
    EVT_MENU(OSCGUI::idCopy, OSCGUI::OnCopyToClipboard)
    EVT_TREE_SEL_CHANGED(OSCGUI::idTree, OSCGUI::OnSelChanged)
    EVT_TREE_DELETE_ITEM(OSCGUI::idTree, OSCGUI::OnItemDeleted)
wxEND_EVENT_TABLE()

OSCGUI::OSCGUI(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxFrame(parent, wxID_ANY, tr("OSC Server"), position, size, oscwindow::frameStyle(true), "OSCGUI") {
    auto* panel = new wxPanel(this);
    auto* grid = new wxFlexGridSizer(1);
    grid->AddGrowableRow(0);
    grid->AddGrowableCol(0);

    auto* spaceBox = new wxStaticBoxSizer(wxVERTICAL, panel, tr("Address Space"));
    tree = new wxTreeCtrl(spaceBox->GetStaticBox(), idTree, wxDefaultPosition, wxSize(300, 300),
                          wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT);
    tree->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Smaller());
    rootItem = tree->AddRoot(tr("Address Space"));
    spaceBox->Add(tree, 1, wxEXPAND | wxALL, 5);
    grid->Add(spaceBox, 1, wxEXPAND | wxALL, 5);

    auto* serverBox = new wxStaticBoxSizer(wxVERTICAL, panel, tr("OSC Server"));
    // Controls inside the box are created as children of the static box, as wx recommends for
    // wxStaticBoxSizer.
    wxWindow* serverParent = serverBox->GetStaticBox();
    auto* serverRow = new wxBoxSizer(wxHORIZONTAL);
    enable = new CheckBox(serverParent, idEnable, tr("Enable"));
    enable->SetValue(readPreference(pref::oscServer) == 1);
    normalize = new CheckBox(serverParent, idNormalize, tr("Incoming values are normalized"));
    normalize->SetValue(readPreference(pref::oscNormalizeParameterValuesIn) == 1);
    // wxTE_PROCESS_ENTER is needed for the Enter key to arrive as EVT_TEXT_ENTER, which applies
    // the port just like the button.
    portField = new TextBox(serverParent, idPort, wxString::Format("%d", readPreference(pref::oscServerPortPlugin)),
                            wxSize(60, -1), wxTE_PROCESS_ENTER);
    serverRow->Add(enable, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    serverRow->Add(normalize, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    serverRow->AddSpacer(30);
    serverRow->Add(new StaticText(serverParent, wxID_ANY, tr("Port")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    serverRow->Add(portField, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    serverRow->Add(new QButton(serverParent, idApply, tr("Apply"), false), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    serverBox->Add(serverRow, 0, wxEXPAND);
    // Off by default: other machines reach the patch only when the user opens the server.
    everyInterface = new CheckBox(serverParent, idEveryInterface, tr("Listen on every interface"));
    everyInterface->SetValue(readPreference(pref::oscServerEveryInterface) == 1);
    serverBox->Add(everyInterface, 0, wxALL, 3);
    grid->Add(serverBox, 0, wxEXPAND | wxALL, 5);

    auto* infoBox = new wxStaticBoxSizer(wxVERTICAL, panel, tr("OSC Information"));
    wxWindow* infoParent = infoBox->GetStaticBox();
    wxFont infoFont(wxFontInfo(10).FaceName("Lucida Grande"));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new StaticText(infoParent, wxID_ANY, tr("Address")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    addressDisplay = new StaticText(infoParent, idAddress, "", wxSize(350, 30));
    addressDisplay->SetFont(infoFont);
    row->Add(addressDisplay, 1, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    row->Add(new QButton(infoParent, idCopy, tr("Copy to Clipboard"), false), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    infoBox->Add(row, 0, wxEXPAND);
    helpDisplay = new StaticText(infoParent, idHelp, "", wxSize(350, 90));
    helpDisplay->SetFont(infoFont);
    infoBox->Add(helpDisplay, 0, wxEXPAND | wxALL, 3);
    grid->Add(infoBox, 0, wxEXPAND | wxALL, 5);

    panel->SetSizer(grid);
    applySkinBackground(panel);
    grid->SetSizeHints(this);
    FrameGeometry geometry(*this);
    restoreWindowGeometry(geometry);

    // The tree is filled before the window registers, so the root is already in nodeItems when the
    // server reports a node. addNode ignores a node whose parent is unknown.
    rebuildTree();
    if (OSCServer* server = OSCServer::instance()) server->addWindow(this);
}

OSCGUI::~OSCGUI() {
    if (OSCServer* server = OSCServer::existingInstance()) server->removeWindow(this);
    FrameGeometry geometry(*this);
    saveWindowGeometry(geometry);
}

wxString OSCGUI::getAddressText() const { return addressDisplay->GetLabel(); }
wxString OSCGUI::getHelpText() const { return helpDisplay->GetLabel(); }

// Adds the server's method names for this key below the item and records each one, so that
// removeLeaf and renameLeaf can find it. Does nothing without a server.
void OSCGUI::appendLeaves(const std::string& key, const wxTreeItemId& item) {
    OSCServer* server = OSCServer::existingInstance();
    if (server == nullptr) return;
    for (const std::string& leaf : server->getMethodNames(key))
        leafItems[key][leaf] = tree->AppendItem(item, wxString::FromUTF8(leaf));
}

// Enters the root under the key "/" and then adds the nodes below it recursively. The root has to
// be entered each time because clearTree empties the maps, root included. Existing items are not
// removed here; clearTree does that.
void OSCGUI::rebuildTree() {
    const std::string root = "/";
    appendLeaves(root, rootItem);
    itemKeys[rootItem.GetID()] = root;
    nodeItems[root] = rootItem;
    if (OSCServer* server = OSCServer::existingInstance())
        for (const auto& [key, label] : server->getChildNodes(root)) addNode(root, key, label);
    tree->Expand(rootItem);
}

void OSCGUI::addNode(const std::string& parentKey, const std::string& key, const std::string& label) {
    auto parent = nodeItems.find(parentKey);
    if (parent == nodeItems.end()) return;
    // Every child is collected in tree order, leaves included, so the index computed from the
    // labels is also a valid position for InsertItem.
    std::vector<std::string> siblings;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(parent->second, cookie); child.IsOk();
         child = tree->GetNextChild(parent->second, cookie))
        siblings.push_back(tree->GetItemText(child).ToStdString(wxConvUTF8));
    wxTreeItemId item =
        tree->InsertItem(parent->second, oscNodeInsertPosition(siblings, label), wxString::FromUTF8(label));
    // Recorded before the recursion below, because each child looks up its parent in nodeItems.
    nodeItems[key] = item;
    itemKeys[item.GetID()] = key;
    appendLeaves(key, item);
    if (OSCServer* server = OSCServer::existingInstance())
        for (const auto& [child, childLabel] : server->getChildNodes(key)) addNode(key, child, childLabel);
}

// A leaf whose node is not in the tree is ignored.
void OSCGUI::addLeaf(const std::string& key, const std::string& leaf) {
    auto node = nodeItems.find(key);
    if (node == nodeItems.end()) return;
    leafItems[key][leaf] = tree->AppendItem(node->second, wxString::FromUTF8(leaf));
}

// Removes a node with everything below it. If the key belongs to a group, its members are removed
// first, each with its own call. A key that matches no group gives null from the cast and goes
// straight to its own item.
void OSCGUI::removeNode(const std::string& key) {
    if (auto* group = dynamic_cast<DorvelGroup*>(Dorvel::findByUID(key))) {
        std::vector<std::string> members;
        group->getDorvels(members);
        for (const std::string& member : members) removeNode(member);
    }
    auto node = nodeItems.find(key);
    if (node == nodeItems.end()) return;
    wxTreeItemId item = node->second;
    // Set only after the members are done, since each nested call clears it at its end. While it
    // is set, OnItemDeleted cleans up the maps for items deleted along with this one.
    removingKey = key;
    tree->Delete(item);
    // The item is a copy, and its id serves only as a map key now that the tree item is gone.
    itemKeys.erase(item.GetID());
    nodeItems.erase(key);
    leafItems.erase(key);
    removingKey.clear();
}

void OSCGUI::removeLeaf(const std::string& key, const std::string& leaf) {
    auto node = leafItems.find(key);
    if (node == leafItems.end()) return;
    auto found = node->second.find(leaf);
    if (found == node->second.end()) return;
    // removingKey is empty here, so OnItemDeleted leaves the maps alone and the entry is erased
    // below.
    tree->Delete(found->second);
    node->second.erase(found);
}

// Changes the label only. The key stays the same, so the maps remain valid, and the node keeps its
// position even if the new label would sort elsewhere.
void OSCGUI::renameNode(const std::string& key, const std::string& label) {
    auto node = nodeItems.find(key);
    if (node != nodeItems.end()) tree->SetItemText(node->second, wxString::FromUTF8(label));
}

void OSCGUI::renameLeaf(const std::string& key, const std::string& oldLeaf, const std::string& newLeaf) {
    auto node = leafItems.find(key);
    if (node == leafItems.end()) return;
    auto found = node->second.find(oldLeaf);
    if (found == node->second.end()) return;
    // Copied before the erase, which destroys the map entry holding it. The same tree item is then
    // entered under the new name.
    wxTreeItemId item = found->second;
    tree->SetItemText(item, wxString::FromUTF8(newLeaf));
    node->second.erase(found);
    node->second[newLeaf] = item;
}

// Empties everything below the root. The maps are cleared as a whole, so the delete events need no
// work: removingKey is empty and OnItemDeleted returns at once. The root's own entries go too, so
// addNode and OnSelChanged find nothing until rebuildTree runs.
void OSCGUI::clearTree() {
    tree->DeleteChildren(rootItem);
    itemKeys.clear();
    nodeItems.clear();
    leafItems.clear();
    addressDisplay->SetLabel("");
    helpDisplay->SetLabel("");
}

void OSCGUI::OnClose(wxCloseEvent& event) { oscwindow::hideOnClose(*this, event); }

void OSCGUI::OnEnable(wxCommandEvent&) {
    const bool on = enable->GetValue();
    writeConfigInt(pref::oscServer.name, on ? 1 : 0);
    OSCServer* server = OSCServer::instance();
    if (server == nullptr) return;
    // Acts only when the server's state differs from the box, so a running server is not started
    // twice.
    if (!on && server->isRunning()) {
        clearTree();
        server->stop();
    } else if (on && !server->isRunning()) {
        // The nodes are put into the tree before the parameters are registered, because addLeaf
        // drops a leaf whose node is missing.
        server->start();
        rebuildTree();
        server->registerAllParameters();
    }
}

void OSCGUI::OnNormalizeIn(wxCommandEvent&) {
    const bool on = normalize->GetValue();
    writeConfigInt(pref::oscNormalizeParameterValuesIn.name, on ? 1 : 0);
    if (OSCServer* server = OSCServer::instance()) server->setNormalizeIn(on);
}

void OSCGUI::OnEveryInterface(wxCommandEvent&) {
    writeConfigInt(pref::oscServerEveryInterface.name, everyInterface->GetValue() ? 1 : 0);
    OSCServer* server = OSCServer::instance();
    // A running server is restarted to take up the new setting; for a stopped one only the
    // preference is written.
    if (server != nullptr && server->isRunning()) server->restart();
}

void OSCGUI::OnApplyPort(wxCommandEvent&) {
    int32_t port = 0;
    // Text that is not a whole number leaves both the preference and the server unchanged.
    if (!oscwindow::wholeNumber(portField->GetValue().ToStdString(), port)) return;
    // Applying the port already stored does not interrupt a running server with a restart.
    if (port == readPreference(pref::oscServerPortPlugin)) return;
    writeConfigInt(pref::oscServerPortPlugin.name, port);
    OSCServer* server = OSCServer::instance();
    if (server != nullptr && server->isRunning()) server->restart();
}

// Shows the address and help of the selected item. An item without children, other than the root,
// is taken as a leaf: its text is the leaf name and its parent supplies the key. Otherwise the
// leaf name stays empty, so selecting the root asks the server for "/" with an empty leaf.
void OSCGUI::OnSelChanged(wxTreeEvent&) {
    wxTreeItemId item = tree->GetSelection();
    if (!item.IsOk()) return;
    std::string leaf;
    wxTreeItemId node = item;
    if (!tree->ItemHasChildren(item) && item != rootItem) {
        leaf = tree->GetItemText(item).ToStdString(wxConvUTF8);
        node = tree->GetItemParent(item);
    }
    auto key = itemKeys.find(node.GetID());
    if (key == itemKeys.end()) return;
    OSCServer* server = OSCServer::existingInstance();
    if (server == nullptr) return;
    addressDisplay->SetLabel(wxString::FromUTF8(server->getAddress(key->second, leaf)));
    std::string help;
    // When the server has no help, the label is emptied so that the previous item's text does not
    // remain.
    helpDisplay->SetLabel(server->getHelp(key->second, leaf, help) ? wxString::FromUTF8(help) : wxString());
}

void OSCGUI::OnCopyToClipboard(wxCommandEvent&) {
    // Opening can fail, for example while another program holds the clipboard; nothing is copied
    // then.
    if (!wxTheClipboard->Open()) return;
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(addressDisplay->GetLabel()));
    wxTheClipboard->Close();
}

// Runs for each item the tree deletes, but works only during removeNode. Leaves are not in
// itemKeys and are passed over; their entries go with their node's leafItems entry. The node being
// removed is skipped because removeNode erases it itself, which leaves the descendant nodes to be
// dropped from all three maps here.
void OSCGUI::OnItemDeleted(wxTreeEvent& event) {
    if (removingKey.empty()) return;
    auto found = itemKeys.find(event.GetItem().GetID());
    if (found == itemKeys.end() || found->second == removingKey) return;
    // itemKeys is erased last, because found->second supplies the key for the other two maps.
    nodeItems.erase(found->second);
    leafItems.erase(found->second);
    itemKeys.erase(found);
}

}  // namespace quorel
