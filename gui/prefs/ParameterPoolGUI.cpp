#include "gui/prefs/ParameterPoolGUI.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <vector>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/NameChangeBroadcaster.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/ParameterSource.h"
#include "gui/prefs/DialogSupport.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/OSCWindowShared.h"
#include "gui/windows/WindowHelpers.h"

namespace quorel {

using paramdialogs::bytesOf;
using paramdialogs::compareBytes;
using paramdialogs::shownText;
using paramdialogs::tr;

namespace {

void showError(const char* text) { showMessage(translate(text), MessageError); }

// The module's group, when that group is itself inside a group; null for a top-level member.
DorvelGroup* nestedParentGroup(ParameterSource* owner) {
    auto* module = dynamic_cast<Dorvel*>(owner);
    if (module == nullptr) return nullptr;
    DorvelGroup* parent = module->getParentGroup();
    return parent != nullptr && parent->getParentGroup() != nullptr ? parent : nullptr;
}

// Whether the module is the group or sits inside it at any depth.
bool isInside(Dorvel* module, ParameterSource* group) {
    for (Dorvel* current = module; current != nullptr; current = current->getParentGroup())
        if (static_cast<ParameterSource*>(current) == group) return true;
    return false;
}

bool ownedByOrInside(Parameter* parameter, ParameterSource* source) {
    if (parameter == nullptr) return false;
    if (parameter->getOwner() == source) return true;
    return isInside(parameter->getModule(), source);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Name changes

NameChangeSupport::~NameChangeSupport() { NameChangeBroadcaster::instance()->removeListener(this); }

void NameChangeSupport::nameChanged(NamedObject* object, const std::string&, const std::string& newName) {
    if (auto* parameter = dynamic_cast<Parameter*>(object)) {
        window->parameterRenamed(parameter, newName);
    } else if (auto* source = dynamic_cast<ParameterSource*>(object)) {
        window->sourceRenamed(source, newName);
    }
}

// The list shows the rows of rowKeys; it reads their labels when it draws them, which spares
// the toolkit measuring every row as it is added or deleted.
class ParameterPoolGUI::LinkListCtrl : public wxListCtrl {
public:
    LinkListCtrl(ParameterPoolGUI* owner, wxWindow* parent)
        : wxListCtrl(parent, idList, wxDefaultPosition, wxSize(500, 120), wxLC_REPORT | wxLC_VIRTUAL,
                     wxDefaultValidator, "listCtrl"),
          owner(owner) {}
    wxString OnGetItemText(long item, long column) const override {
        if (item < 0 || static_cast<size_t>(item) >= owner->rowKeys.size()) return wxString();
        auto labels = owner->linkLabels.find(owner->rowKeys[size_t(item)]);
        if (labels == owner->linkLabels.end()) return wxString();
        return shownText(column == 0 ? labels->second.first : labels->second.second);
    }

private:
    ParameterPoolGUI* owner;
};

// ---------------------------------------------------------------------------------------------
// Construction

wxBEGIN_EVENT_TABLE(ParameterPoolGUI, wxFrame)
    EVT_CLOSE(ParameterPoolGUI::OnClose)
    EVT_MENU(ParameterPoolGUI::idLink, ParameterPoolGUI::OnLink)
    EVT_MENU(ParameterPoolGUI::idUnlink, ParameterPoolGUI::OnUnlink)
    EVT_MENU(ParameterPoolGUI::idReplaceSource, ParameterPoolGUI::OnReplaceLinkSource)
    EVT_MENU(ParameterPoolGUI::idReplaceTarget, ParameterPoolGUI::OnReplaceLinkTarget)
    EVT_LIST_KEY_DOWN(ParameterPoolGUI::idList, ParameterPoolGUI::OnListKeyDown)
    EVT_LIST_COL_CLICK(ParameterPoolGUI::idList, ParameterPoolGUI::OnListColumnClick)
    EVT_LIST_ITEM_SELECTED(ParameterPoolGUI::idList, ParameterPoolGUI::OnListSelection)
    EVT_LIST_ITEM_DESELECTED(ParameterPoolGUI::idList, ParameterPoolGUI::OnListSelection)
    EVT_TREE_SEL_CHANGED(ParameterPoolGUI::idSourceTree, ParameterPoolGUI::OnSourceSelChanged)
    EVT_TREE_SEL_CHANGED(ParameterPoolGUI::idTargetTree, ParameterPoolGUI::OnTargetSelChanged)
    EVT_TREE_KEY_DOWN(ParameterPoolGUI::idSourceTree, ParameterPoolGUI::OnSourceTreeKeyDown)
    EVT_TREE_KEY_DOWN(ParameterPoolGUI::idTargetTree, ParameterPoolGUI::OnTargetTreeKeyDown)
wxEND_EVENT_TABLE()

ParameterPoolGUI::ParameterPoolGUI(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxFrame(parent, wxID_ANY, tr("Parameters"), position, size, oscwindow::frameStyle(true), "ParameterPoolGUI") {
    sortAscending[0] = false;
    sortAscending[1] = false;
    buildPanel();
    oscwindow::FrameGeometry geometry(*this);
    restoreWindowGeometry(geometry);

    ParameterPool* pool = ParameterPool::instance();
    listenerId = pool->addListener(this);

    sourceRoot = sourceTree->AddRoot(tr("Source Parameters"));
    targetRoot = targetTree->AddRoot(tr("Target Parameters"));
    treeRoots[sourceTree] = sourceRoot;
    treeRoots[targetTree] = targetRoot;

    loading = true;
    std::vector<Parameter*> all;
    pool->getParameters(all);
    for (Parameter* parameter : all) {
        updateParameterItem(sourceTree, sourceModuleItems, parameter, false);
        updateParameterItem(targetTree, targetModuleItems, parameter, false);
    }
    loading = false;
    loadedItems.clear();
    sourceTree->Expand(sourceRoot);
    targetTree->Expand(targetRoot);

    nameChangeSupport = new NameChangeSupport(this);
    NameChangeBroadcaster::instance()->addListener(nameChangeSupport);
}

ParameterPoolGUI::~ParameterPoolGUI() {
    if (hideAfterFullScreen) Unbind(wxEVT_FULLSCREEN, &ParameterPoolGUI::OnFullScreen, this);
    oscwindow::FrameGeometry geometry(*this);
    saveWindowGeometry(geometry);
    delete nameChangeSupport;
    nameChangeSupport = nullptr;
    links.clear();
    linkLabels.clear();
    linkUseCounts.clear();
    ParameterPool::instance()->removeListener(this);
}

void ParameterPoolGUI::buildPanel() {
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    applySkinBackground(panel);
    const wxFont small = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Smaller();
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* grid = new wxFlexGridSizer(2, 2, 0, 0);
    grid->AddGrowableCol(0);
    grid->AddGrowableCol(1);
    grid->AddGrowableRow(1);
    grid->Add(new StaticText(panel, wxID_ANY, tr("Source")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    grid->Add(new StaticText(panel, wxID_ANY, tr("Target")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    const long treeStyle = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT;
    sourceTree = new wxTreeCtrl(panel, idSourceTree, wxDefaultPosition, wxSize(200, 200), treeStyle | wxTR_SINGLE,
                                wxDefaultValidator, "treeCtrl");
    targetTree = new wxTreeCtrl(panel, idTargetTree, wxDefaultPosition, wxSize(200, 200), treeStyle | wxTR_MULTIPLE,
                                wxDefaultValidator, "treeCtrl");
    for (wxTreeCtrl* tree : {sourceTree, targetTree}) {
        tree->SetFont(small);
        tree->SetIndent(10);
        tree->SetSpacing(10);
        grid->Add(tree, 1, wxEXPAND | wxALL, 5);
    }
    column->Add(grid, 1, wxEXPAND);

    column->Add(new QButton(panel, idLink, tr("Link"), false), 0, wxALIGN_CENTER | wxALL, 5);

    for (StaticText** label : {&sourcePathLabel, &targetPathLabel}) {
        *label = new StaticText(panel, wxID_ANY, wxString(), wxSize(500, 20));
        (*label)->SetFont(wxFont(10, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                                 "Lucida Grande"));
        column->Add(*label, 0, wxEXPAND | wxALL, 2);
    }

    linkList = new LinkListCtrl(this, panel);
    linkList->SetFont(small);
    linkList->InsertColumn(0, "Source", wxLIST_FORMAT_LEFT, 250);
    linkList->InsertColumn(1, "Target", wxLIST_FORMAT_LEFT, 250);
    column->Add(linkList, 1, wxEXPAND | wxALL, 5);

    auto* buttons = new wxFlexGridSizer(1, 3, 0, 0);
    unlinkButton = new QButton(panel, idUnlink, tr("Unlink"), false);
    replaceSourceButton = new QButton(panel, idReplaceSource, tr("Replace Link Source"), false);
    replaceTargetButton = new QButton(panel, idReplaceTarget, tr("Replace Link Target"), false);
    for (QButton* button : {unlinkButton, replaceSourceButton, replaceTargetButton}) {
        buttons->Add(button, 0, wxALIGN_CENTER | wxALL, 5);
        button->Enable(false);
    }
    column->Add(buttons, 0, wxALIGN_CENTER | wxALL, 5);

    groupFont = sourceTree->GetFont();
    groupFont.SetFamily(wxFONTFAMILY_SWISS);
    groupFont.SetFaceName("Helvetica");
    groupFont.SetStyle(wxFONTSTYLE_ITALIC);

    panel->SetSizer(column);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxEXPAND);
    SetSizer(frameSizer);
    frameSizer->SetSizeHints(this);
    Fit();
}

// ---------------------------------------------------------------------------------------------
// Trees

Parameter* ParameterPoolGUI::parameterOf(wxTreeCtrl* tree, const wxTreeItemId& item) {
    if (!item.IsOk()) return nullptr;
    auto* data = dynamic_cast<ParameterTreeItemData*>(tree->GetItemData(item));
    return data ? data->parameter : nullptr;
}

bool ParameterPoolGUI::isModuleItem(wxTreeCtrl* tree, const wxTreeItemId& item, std::string* uid) const {
    for (const auto& [key, moduleItem] : itemsFor(tree)) {
        if (moduleItem == item) {
            if (uid) *uid = key;
            return true;
        }
    }
    return false;
}

void ParameterPoolGUI::updateParameterItem(int32_t tree, Parameter* parameter, bool sorted) {
    wxTreeCtrl* control = treeFor(tree);
    updateParameterItem(control, itemsFor(control), parameter, sorted);
}

void ParameterPoolGUI::updateParameterItem(wxTreeCtrl* tree, ModuleItems& items, Parameter* parameter, bool sorted) {
    if (parameter == nullptr || parameter->getOwner() == nullptr) return;
    ParameterSource* owner = parameter->getOwner();
    const std::string uid = owner->getSourceUID();
    auto found = items.find(uid);
    if (found == items.end()) {
        wxTreeItemId parentItem = treeRoots[tree];
        if (DorvelGroup* group = nestedParentGroup(owner)) {
            auto groupItem = items.find(group->getSourceUID());
            if (groupItem == items.end()) {
                addParameterSource(group);
                groupItem = items.find(group->getSourceUID());
            }
            if (groupItem != items.end()) parentItem = groupItem->second;
        }
        found = items.find(uid);
        if (found != items.end()) return;  // the group's recursion added the module and all its parameters

        const wxTreeItemId moduleItem = insertModuleItem(tree, parentItem, shownText(owner->getName()));
        if (dynamic_cast<DorvelGroup*>(owner) != nullptr) tree->SetItemFont(moduleItem, groupFont);
        found = items.emplace(uid, moduleItem).first;
    }
    const wxTreeItemId moduleItem = found->second;

    if (loading) {
        if (!loadedItems.insert({parameter, tree}).second) return;
    }

    const wxString label = shownText(parameter->getName());
    if (!sorted || tree->GetChildrenCount(moduleItem, false) == 0) {
        tree->AppendItem(moduleItem, label, -1, -1, new ParameterTreeItemData(parameter));
        return;
    }
    size_t index = 0;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(moduleItem, cookie); child.IsOk();
         child = tree->GetNextChild(moduleItem, cookie), ++index) {
        Parameter* shown = parameterOf(tree, child);
        if (shown == nullptr) continue;
        if (shown->getId() == parameter->getId()) return;
        if (shown->getId() > parameter->getId()) {
            tree->InsertItem(moduleItem, index, label, -1, -1, new ParameterTreeItemData(parameter));
            return;
        }
    }
    tree->AppendItem(moduleItem, label, -1, -1, new ParameterTreeItemData(parameter));
}

wxTreeItemId ParameterPoolGUI::insertModuleItem(wxTreeCtrl* tree, const wxTreeItemId& parent, const wxString& label) {
    std::vector<ModuleChild>& siblings = moduleChildren[parent.GetID()];
    const std::string name = bytesOf(label);
    auto next = std::find_if(siblings.begin(), siblings.end(),
                             [&name](const ModuleChild& child) { return compareBytes(child.label, name) > 0; });
    wxTreeItemId item;
    if (next == siblings.end()) {
        item = tree->AppendItem(parent, label);
    } else {
        const wxTreeItemId before = tree->GetPrevSibling(next->item);
        item = before.IsOk() ? tree->InsertItem(parent, before, label) : tree->InsertItem(parent, 0, label);
    }
    siblings.insert(next, ModuleChild{name, item});
    return item;
}

void ParameterPoolGUI::forgetModuleItem(wxTreeCtrl* tree, const wxTreeItemId& item) {
    auto siblings = moduleChildren.find(tree->GetItemParent(item).GetID());
    if (siblings != moduleChildren.end())
        std::erase_if(siblings->second, [&item](const ModuleChild& child) { return child.item == item; });
    forgetModuleChildren(item.GetID());
}

void ParameterPoolGUI::forgetModuleChildren(void* parent) {
    auto children = moduleChildren.find(parent);
    if (children == moduleChildren.end()) return;
    const std::vector<ModuleChild> gone = std::move(children->second);
    moduleChildren.erase(children);
    for (const ModuleChild& child : gone) forgetModuleChildren(child.item.GetID());
}

void ParameterPoolGUI::addParameterSource(ParameterSource* source) {
    if (source == nullptr) return;
    std::vector<Parameter*> listed;
    source->collectParameters(listed);
    for (Parameter* parameter : listed) {
        updateParameterItem(sourceTree, sourceModuleItems, parameter, false);
        updateParameterItem(targetTree, targetModuleItems, parameter, false);
    }
    if (auto* group = dynamic_cast<DorvelGroup*>(source)) {
        std::vector<std::string> uids;
        group->getDorvels(uids);
        for (const std::string& uid : uids)
            if (Dorvel* member = Dorvel::findByUID(uid)) addParameterSource(member);
    }
}

void ParameterPoolGUI::removeParameterFromTree(wxTreeCtrl* tree, ModuleItems& items, Parameter* parameter) {
    auto found = items.find(parameter->getOwner()->getSourceUID());
    if (found == items.end()) return;
    std::vector<wxTreeItemId> doomed;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(found->second, cookie); child.IsOk();
         child = tree->GetNextChild(found->second, cookie))
        if (parameterOf(tree, child) == parameter) doomed.push_back(child);
    for (wxTreeItemId item : doomed) tree->Delete(item);
}

void ParameterPoolGUI::removeParameterItems(Parameter* parameter, bool alsoTrees) {
    if (parameter == nullptr || parameter->getOwner() == nullptr) return;
    if (alsoTrees) {
        removeParameterFromTree(sourceTree, sourceModuleItems, parameter);
        removeParameterFromTree(targetTree, targetModuleItems, parameter);
    }
    if (linkUseCounts.find(parameter) == linkUseCounts.end()) return;
    // Found through the rows' links rather than by reading every row back from the list: a
    // patch that goes takes every one of its parameters through here.
    std::vector<int64_t> keys;
    for (const auto& [key, link] : links)
        if (link.source == parameter || link.target == parameter) keys.push_back(key);
    for (int64_t key : keys) {
        const long row = findRow(key);
        if (row != -1) dropRow(row);
    }
}

long ParameterPoolGUI::findRow(int64_t key) const {
    auto found = std::find(rowKeys.begin(), rowKeys.end(), key);
    return found == rowKeys.end() ? -1 : static_cast<long>(found - rowKeys.begin());
}

void ParameterPoolGUI::removeParameterSource(ParameterSource* source) {
    if (source == nullptr) return;
    if (auto* group = dynamic_cast<DorvelGroup*>(source)) {
        std::vector<std::string> uids;
        group->getDorvels(uids);
        for (const std::string& uid : uids)
            if (Dorvel* member = Dorvel::findByUID(uid)) removeParameterSource(member);
    }
    std::vector<Parameter*> listed;
    source->collectParameters(listed);
    std::set<std::string> uids;
    uids.insert(source->getSourceUID());
    for (Parameter* parameter : listed)
        if (parameter != nullptr && parameter->getOwner() != nullptr) uids.insert(parameter->getOwner()->getSourceUID());
    for (Parameter* parameter : listed) removeParameterItems(parameter, false);

    for (wxTreeCtrl* tree : {sourceTree, targetTree}) {
        ModuleItems& items = itemsFor(tree);
        const wxTreeItemId root = treeRoots[tree];
        // Decided while every item still stands: an item whose parent went earlier went with it.
        std::vector<wxTreeItemId> doomed;
        for (const std::string& uid : uids) {
            auto found = items.find(uid);
            if (found == items.end()) continue;
            const wxTreeItemId parent = tree->GetItemParent(found->second);
            const bool parentKept = parent == root || std::any_of(items.begin(), items.end(), [&](const auto& entry) {
                                        return entry.second == parent && uids.count(entry.first) == 0;
                                    });
            if (parentKept) doomed.push_back(found->second);
            items.erase(found);
        }
        for (wxTreeItemId item : doomed) {
            forgetModuleItem(tree, item);
            tree->Delete(item);
        }
    }
}

void ParameterPoolGUI::locate(const std::string& moduleUid, bool target) {
    wxTreeCtrl* tree = target ? targetTree : sourceTree;
    const ModuleItems& items = itemsFor(tree);
    auto found = items.find(moduleUid);
    if (found == items.end()) return;
    tree->UnselectAll();
    tree->EnsureVisible(found->second);
    tree->SelectItem(found->second);
    tree->Expand(found->second);
}

wxTreeItemId ParameterPoolGUI::findModuleItem(const std::string& uid, bool target) const {
    const ModuleItems& items = target ? targetModuleItems : sourceModuleItems;
    auto found = items.find(uid);
    return found == items.end() ? wxTreeItemId() : found->second;
}

wxTreeItemId ParameterPoolGUI::findParameterItem(Parameter* parameter, bool target) const {
    if (parameter == nullptr || parameter->getOwner() == nullptr) return wxTreeItemId();
    wxTreeCtrl* tree = target ? targetTree : sourceTree;
    const wxTreeItemId moduleItem = findModuleItem(parameter->getOwner()->getSourceUID(), target);
    if (!moduleItem.IsOk()) return wxTreeItemId();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(moduleItem, cookie); child.IsOk();
         child = tree->GetNextChild(moduleItem, cookie))
        if (parameterOf(tree, child) == parameter) return child;
    return wxTreeItemId();
}

// ---------------------------------------------------------------------------------------------
// Rows

void ParameterPoolGUI::makeLinkLabel(Parameter* parameter, std::string& out) {
    out.clear();
    if (parameter == nullptr) return;
    if (Dorvel* module = parameter->getModule()) {
        std::vector<std::string> names;
        for (Dorvel* current = module; current != nullptr; current = current->getParentGroup())
            names.push_back(current->getName());
        for (size_t i = names.size(); i-- > 1;) {
            if (names[i].empty()) continue;
            out += names[i];
            out += ".";
        }
        out += names.front();
    } else if (ParameterSource* owner = parameter->getOwner()) {
        out += owner->getName();
    }
    out += " [";
    out += parameter->getName();
    out += "]";
}

void ParameterPoolGUI::addLinkItem(Parameter* from, Parameter* to) {
    std::pair<std::string, std::string> labels;
    makeLinkLabel(from, labels.first);
    makeLinkLabel(to, labels.second);
    rowKeys.push_back(nextLinkKey);
    links[nextLinkKey] = LinkEntry{from, to};
    linkLabels[nextLinkKey] = std::move(labels);
    ++linkUseCounts[from];
    ++linkUseCounts[to];
    ++nextLinkKey;
    linkList->SetItemCount(static_cast<long>(rowKeys.size()));
}

void ParameterPoolGUI::deleteRow(long row) {
    rowKeys.erase(rowKeys.begin() + row);
    // With rows selected the control must move the selection of the rows below up by one; with
    // none (a patch going away) the new count is enough, and spares it measuring the rows.
    if (linkList->GetSelectedItemCount() > 0) {
        linkList->DeleteItem(row);
    } else {
        linkList->SetItemCount(static_cast<long>(rowKeys.size()));
        linkList->Refresh();
    }
}

void ParameterPoolGUI::sortRows() {
    std::vector<int64_t> selected;
    for (long row = linkList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = linkList->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        selected.push_back(rowKeys[size_t(row)]);
    const int32_t id = listenerId;
    std::stable_sort(rowKeys.begin(), rowKeys.end(),
                     [id](int64_t a, int64_t b) { return compareLinkRows(wxIntPtr(a), wxIntPtr(b), id) < 0; });
    for (long row = 0; row < static_cast<long>(rowKeys.size()); ++row) {
        const bool on = std::find(selected.begin(), selected.end(), rowKeys[size_t(row)]) != selected.end();
        linkList->SetItemState(row, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
    linkList->Refresh();
}

void ParameterPoolGUI::dropRow(long row) {
    const int64_t key = rowKeys[size_t(row)];
    deleteRow(row);
    auto entry = links.find(key);
    if (entry == links.end()) return;
    for (Parameter* end : {entry->second.source, entry->second.target}) {
        auto count = linkUseCounts.find(end);
        if (count == linkUseCounts.end()) continue;
        if (count->second <= 1)
            linkUseCounts.erase(count);
        else
            --count->second;
    }
    links.erase(entry);
    linkLabels.erase(key);
}

void ParameterPoolGUI::removeLinkItem(Parameter* from, Parameter* to) {
    // The pool holds a pair at most once, so at most one row shows it.
    for (const auto& [key, link] : links) {
        if (link.source != from || link.target != to) continue;
        const long row = findRow(key);
        if (row != -1) dropRow(row);
        break;
    }
    if (linkList->GetItemCount() == 0) enableRowButtons(false);
}

void ParameterPoolGUI::relabelRow(long row, int64_t key) {
    auto entry = links.find(key);
    if (entry == links.end()) return;
    std::pair<std::string, std::string> labels;
    makeLinkLabel(entry->second.source, labels.first);
    makeLinkLabel(entry->second.target, labels.second);
    linkLabels[key] = std::move(labels);
    linkList->RefreshItem(row);
}

void ParameterPoolGUI::enableRowButtons(bool enable) {
    for (QButton* button : {unlinkButton, replaceSourceButton, replaceTargetButton}) button->Enable(enable);
}

std::string ParameterPoolGUI::linksText() const {
    std::string text;
    for (const auto& [key, labels] : linkLabels) text += labels.first + " -> " + labels.second + "\n";
    return text;
}

// ---------------------------------------------------------------------------------------------
// Buttons and keys

bool ParameterPoolGUI::link(Parameter* from, Parameter* to) {
    // The row shows the link the pool makes, which for a host parameter runs from it.
    const auto [source, target] = ParameterPool::linkAsMade(from, to);
    if (!ParameterPool::instance()->linkParameters(source, target, this, false)) return false;
    addLinkItem(source, target);
    return true;
}

wxTreeItemId ParameterPoolGUI::selectedSource() const {
    // The tree keeps its current item after UnselectAll; only a selected one counts.
    const wxTreeItemId item = sourceTree->GetSelection();
    return item.IsOk() && sourceTree->IsSelected(item) ? item : wxTreeItemId();
}

void ParameterPoolGUI::OnLink(wxCommandEvent&) {
    const wxTreeItemId sourceItem = selectedSource();
    wxArrayTreeItemIds targets;
    targetTree->GetSelections(targets);
    for (wxTreeItemId targetItem : targets) {
        if (!sourceItem.IsOk() || sourceItem == sourceRoot) {
            showError("Please select a source parameter");
            continue;
        }
        if (targetItem == targetRoot) {
            showError("Please select a target parameter");
            continue;
        }
        Parameter* from = parameterOf(sourceTree, sourceItem);
        Parameter* to = parameterOf(targetTree, targetItem);
        if (from != nullptr && to != nullptr) {
            link(from, to);
            continue;
        }
        std::string sourceUid;
        std::string targetUid;
        if (from == nullptr && to == nullptr && isModuleItem(sourceTree, sourceItem, &sourceUid) &&
            isModuleItem(targetTree, targetItem, &targetUid) && sourceUid != targetUid) {
            Dorvel* sourceModule = Dorvel::findByUID(sourceUid);
            Dorvel* targetModule = Dorvel::findByUID(targetUid);
            if (sourceModule == nullptr || targetModule == nullptr) continue;
            std::vector<Parameter*> sources;
            std::vector<Parameter*> destinations;
            sourceModule->collectParameters(sources);
            targetModule->collectParameters(destinations);
            for (size_t i = 0; i < std::min(sources.size(), destinations.size()); ++i) link(sources[i], destinations[i]);
            continue;
        }
        showError(from == nullptr ? "Please select a source parameter" : "Please select a target parameter");
    }
}

void ParameterPoolGUI::unlinkSelectedRows(const char* missingDataText, std::vector<LinkEntry>* removed) {
    for (long row = linkList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = linkList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        auto entry = links.find(rowKeys[size_t(row)]);
        if (entry == links.end()) {
            logError() << missingDataText;
            deleteRow(row);
            continue;
        }
        const LinkEntry link = entry->second;
        ParameterPool::instance()->unlinkParameters(link.source, link.target, this);
        dropRow(row);
        if (removed) removed->push_back(link);
    }
}

void ParameterPoolGUI::OnUnlink(wxCommandEvent&) {
    unlinkSelectedRows("Unlink can't find item data!", nullptr);
    enableRowButtons(false);
}

void ParameterPoolGUI::replaceLinks(bool replaceSource) {
    Parameter* replacement = nullptr;
    if (replaceSource) {
        replacement = parameterOf(sourceTree, selectedSource());
        if (replacement == nullptr) {
            showError("Please select a source parameter");
            return;
        }
    } else {
        wxArrayTreeItemIds targets;
        targetTree->GetSelections(targets);
        replacement = targets.empty() ? nullptr : parameterOf(targetTree, targets.front());
        if (replacement == nullptr) {
            showError("Please select a target parameter");
            return;
        }
    }
    std::vector<LinkEntry> removed;
    unlinkSelectedRows(replaceSource ? "ReplaceLinkSource can't find item data" : "ReplaceLinkTarget can't find item data",
                       &removed);
    for (const LinkEntry& old : removed) {
        const LinkEntry fresh = replaceSource ? LinkEntry{replacement, old.target} : LinkEntry{old.source, replacement};
        if (link(fresh.source, fresh.target)) continue;
        // The pool refused the new link (it said why): the user's old link must not be lost.
        if (ParameterPool::instance()->linkParameters(old.source, old.target, this, true))
            addLinkItem(old.source, old.target);
    }
    enableRowButtons(false);
}

void ParameterPoolGUI::OnReplaceLinkSource(wxCommandEvent&) { replaceLinks(true); }

void ParameterPoolGUI::OnReplaceLinkTarget(wxCommandEvent&) { replaceLinks(false); }

void ParameterPoolGUI::copyLinksToClipboard() {
    wxString text;
    for (const auto& [key, labels] : linkLabels)
        text << shownText(labels.first) << " -> " << shownText(labels.second) << "\n";
    wxTheClipboard->Open();
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
}

void ParameterPoolGUI::OnListKeyDown(wxListEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_BACK || key == WXK_DELETE) {
        unlinkSelectedRows("delete key can't find item data", nullptr);
    } else if (key == 'C' || key == 'c') {
        copyLinksToClipboard();
    }
}

int wxCALLBACK ParameterPoolGUI::compareLinkRows(wxIntPtr key1, wxIntPtr key2, wxIntPtr listenerNumber) {
    auto* window = dynamic_cast<ParameterPoolGUI*>(
        ParameterPool::instance()->getListener(static_cast<int32_t>(listenerNumber)));
    if (window == nullptr) return 0;
    auto label = [window](wxIntPtr key) -> std::string {
        auto found = window->linkLabels.find(static_cast<int64_t>(key));
        if (found == window->linkLabels.end()) return std::string();
        return window->sortColumn == 0 ? found->second.first : found->second.second;
    };
    const int order = compareBytes(label(key1), label(key2));
    auto ascending = window->sortAscending.find(window->sortColumn);
    const bool up = ascending != window->sortAscending.end() && ascending->second;
    return up ? order : -order;
}

void ParameterPoolGUI::OnListColumnClick(wxListEvent& event) {
    const int column = event.GetColumn();
    sortColumn = column;
    const bool ascending = sortAscending[column];
    sortRows();
    sortAscending[column] = !ascending;
}

void ParameterPoolGUI::showParameterInTree(wxTreeCtrl* tree, Parameter* parameter) {
    tree->UnselectAll();
    if (parameter == nullptr) return;
    Dorvel* module = parameter->getModule();
    if (module == nullptr) return;
    const ModuleItems& items = itemsFor(tree);
    auto found = items.find(module->getUID());
    if (found == items.end()) return;
    tree->EnsureVisible(found->second);
    tree->Expand(found->second);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(found->second, cookie); child.IsOk();
         child = tree->GetNextChild(found->second, cookie)) {
        if (parameterOf(tree, child) != parameter) continue;
        tree->EnsureVisible(child);
        tree->SelectItem(child);
        return;
    }
}

void ParameterPoolGUI::OnListSelection(wxListEvent& event) {
    if (event.GetEventType() == wxEVT_LIST_ITEM_DESELECTED) {
        enableRowButtons(false);
        return;
    }
    enableRowButtons(true);
    if (linkList->GetSelectedItemCount() != 1) return;
    const long row = linkList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    auto entry = links.find(rowKeys[size_t(row)]);
    if (entry == links.end()) return;
    showParameterInTree(sourceTree, entry->second.source);
    showParameterInTree(targetTree, entry->second.target);
}

// ---------------------------------------------------------------------------------------------
// Path labels and tree keys

wxString ParameterPoolGUI::itemPath(wxTreeCtrl* tree, const wxTreeItemId& item) const {
    const wxTreeItemId root = treeRoots.at(tree);
    wxString path;
    for (wxTreeItemId current = item; current.IsOk() && current != root; current = tree->GetItemParent(current))
        path = "/" + tree->GetItemText(current) + path;
    return path;
}

void ParameterPoolGUI::OnSourceSelChanged(wxTreeEvent&) {
    const wxTreeItemId item = selectedSource();
    wxString text = "Source: ";
    if (item.IsOk() && item != sourceRoot) text += itemPath(sourceTree, item);
    sourcePathLabel->SetLabel(text);
}

void ParameterPoolGUI::OnTargetSelChanged(wxTreeEvent&) {
    wxArrayTreeItemIds selected;
    targetTree->GetSelections(selected);
    wxString text = "Target: ";
    for (size_t i = 0; i < selected.size(); ++i) {
        if (i > 0) text += ",";
        if (selected[i] != targetRoot) text += itemPath(targetTree, selected[i]);
    }
    targetPathLabel->SetLabel(text);
}

wxString ParameterPoolGUI::getSourcePathText() const { return sourcePathLabel->GetLabel(); }

wxString ParameterPoolGUI::getTargetPathText() const { return targetPathLabel->GetLabel(); }

void ParameterPoolGUI::collapseToRoot(wxTreeCtrl* tree) {
    const wxTreeItemId root = treeRoots[tree];
    tree->SelectItem(root);
    tree->CollapseAllChildren(root);
    tree->Expand(root);
}

void ParameterPoolGUI::OnSourceTreeKeyDown(wxTreeEvent& event) {
    const wxKeyEvent& key = event.GetKeyEvent();
    if (key.GetKeyCode() == WXK_HOME && key.ShiftDown())
        collapseToRoot(sourceTree);
    else
        event.Skip();
}

void ParameterPoolGUI::OnTargetTreeKeyDown(wxTreeEvent& event) {
    const wxKeyEvent& key = event.GetKeyEvent();
    if (key.GetKeyCode() == WXK_HOME && key.ShiftDown())
        collapseToRoot(targetTree);
    else
        event.Skip();
}

// ---------------------------------------------------------------------------------------------
// Renames

void ParameterPoolGUI::sourceRenamed(ParameterSource* source, const std::string& newName) {
    const std::string uid = source->getSourceUID();
    for (wxTreeCtrl* tree : {sourceTree, targetTree}) {
        const ModuleItems& items = itemsFor(tree);
        auto found = items.find(uid);
        if (found == items.end()) continue;
        tree->SetItemText(found->second, shownText(newName));
        // The item keeps its place; later insertions compare with the new label.
        auto siblings = moduleChildren.find(tree->GetItemParent(found->second).GetID());
        if (siblings == moduleChildren.end()) continue;
        for (ModuleChild& child : siblings->second)
            if (child.item == found->second) child.label = bytesOf(tree->GetItemText(found->second));
    }
    for (long row = 0; row < linkList->GetItemCount(); ++row) {
        const int64_t key = rowKeys[size_t(row)];
        auto entry = links.find(key);
        if (entry == links.end()) continue;
        if (ownedByOrInside(entry->second.source, source) || ownedByOrInside(entry->second.target, source))
            relabelRow(row, key);
    }
}

void ParameterPoolGUI::parameterRenamed(Parameter* parameter, const std::string& newName) {
    for (bool target : {false, true}) {
        const wxTreeItemId item = findParameterItem(parameter, target);
        if (item.IsOk()) (target ? targetTree : sourceTree)->SetItemText(item, shownText(newName));
    }
    if (linkUseCounts.find(parameter) == linkUseCounts.end()) return;
    auto same = [parameter](Parameter* end) {
        return end != nullptr && end->getOwner() == parameter->getOwner() && end->getId() == parameter->getId();
    };
    for (long row = 0; row < linkList->GetItemCount(); ++row) {
        const int64_t key = rowKeys[size_t(row)];
        auto entry = links.find(key);
        if (entry != links.end() && (same(entry->second.source) || same(entry->second.target))) relabelRow(row, key);
    }
}

// ---------------------------------------------------------------------------------------------
// Closing

void ParameterPoolGUI::OnClose(wxCloseEvent& event) {
    if (!event.CanVeto()) {
        Destroy();
        return;
    }
    event.Veto();
    if (fullScreenQuery().isFullScreen && fullScreenQuery().isFullScreen(*this)) {
        // Hidden in full screen the window would leave an empty full-screen space behind.
        if (!hideAfterFullScreen) Bind(wxEVT_FULLSCREEN, &ParameterPoolGUI::OnFullScreen, this);
        hideAfterFullScreen = true;
        fullScreenQuery().leave(*this);
        return;
    }
    Hide();
}

void ParameterPoolGUI::OnFullScreen(wxFullScreenEvent& event) {
    event.Skip();
    if (event.IsFullScreen() || !hideAfterFullScreen) return;
    hideAfterFullScreen = false;
    Unbind(wxEVT_FULLSCREEN, &ParameterPoolGUI::OnFullScreen, this);
    Hide();
}

}  // namespace quorel
