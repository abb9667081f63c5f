#include "gui/prefs/LockedParametersDialog.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include <algorithm>

#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "gui/prefs/DialogSupport.h"
#include "gui/widgets/QButton.h"

namespace quorel {

using paramdialogs::shownText;
using paramdialogs::tr;

namespace {
constexpr int32_t mediaPoolShortcutKind = 8;
}

wxBEGIN_EVENT_TABLE(LockedParametersDialog, ModalDialog)
    EVT_LIST_ITEM_SELECTED(LockedParametersDialog::idList, LockedParametersDialog::OnListItemSelected)
    EVT_LIST_ITEM_DESELECTED(LockedParametersDialog::idList, LockedParametersDialog::OnListItemDeselected)
    EVT_LIST_ITEM_ACTIVATED(LockedParametersDialog::idList, LockedParametersDialog::OnListItemActivated)
    EVT_TREE_SEL_CHANGED(LockedParametersDialog::idTree, LockedParametersDialog::OnTreeSelectionChanged)
    EVT_TREE_ITEM_ACTIVATED(LockedParametersDialog::idTree, LockedParametersDialog::OnTreeItemActivated)
    EVT_MENU(LockedParametersDialog::idAdd, LockedParametersDialog::OnAdd)
    EVT_MENU(LockedParametersDialog::idAddAll, LockedParametersDialog::OnAddAll)
    EVT_MENU(LockedParametersDialog::idRemove, LockedParametersDialog::OnRemove)
    EVT_MENU(LockedParametersDialog::idRemoveAll, LockedParametersDialog::OnRemoveAll)
    EVT_BUTTON(wxID_OK, LockedParametersDialog::OnOK)
    EVT_BUTTON(wxID_CANCEL, LockedParametersDialog::OnCancel)
wxEND_EVENT_TABLE()

bool LockedParametersDialog::isCandidate(const Parameter& parameter) {
    return parameter.getId() >= 0 && parameter.getType() != Parameter::typeText &&
           parameter.getControlKind() != mediaPoolShortcutKind;
}

LockedParametersDialog::LockedParametersDialog(wxWindow* parent, Dorvel* module)
    : ModalDialog(parent, translate("Locked Parameters"), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX), module(module) {
    wxPanel* panel = paramdialogs::makeDialogPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);

    tree = new wxTreeCtrl(panel, idTree, wxDefaultPosition, wxSize(250, 200),
                          wxTR_MULTIPLE | wxTR_FULL_ROW_HIGHLIGHT | wxTR_HAS_BUTTONS | wxTR_NO_LINES,
                          wxDefaultValidator, "treeCtrl");
    tree->SetIndent(10);
    tree->SetFont(*wxSMALL_FONT);
    row->Add(tree, 1, wxEXPAND | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    addButton = new QButton(panel, idAdd, tr("Add"), false);
    addAllButton = new QButton(panel, idAddAll, tr("Add All"), false);
    removeButton = new QButton(panel, idRemove, tr("Remove"), false);
    removeAllButton = new QButton(panel, idRemoveAll, tr("Remove All"), false);
    for (QButton* button : {addButton, addAllButton, removeButton, removeAllButton}) buttons->Add(button, 0, wxALL, 3);
    row->Add(buttons, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    list = new wxListCtrl(panel, idList, wxDefaultPosition, wxSize(200, 200), wxLC_REPORT, wxDefaultValidator, "listCtrl");
    list->SetFont(*wxSMALL_FONT);
    list->InsertColumn(0, tr("Locked Parameters"), wxLIST_FORMAT_LEFT, 190);
    row->Add(list, 1, wxEXPAND | wxALL, 5);
    column->Add(row, 1, wxEXPAND);

    auto* bottom = paramdialogs::buttonRow(panel, {{wxID_CANCEL, "Cancel"}, {wxID_OK, "OK"}});
    column->Add(bottom, 0, wxALIGN_RIGHT | wxALL, 5);

    addButton->Enable(false);
    removeButton->Enable(false);
    root = tree->AddRoot(shownText(module ? module->getName() : std::string()));
    std::vector<Parameter*> all;
    if (module) module->collectAllParameters(all);
    for (Parameter* parameter : all) {
        if (parameter == nullptr || !isCandidate(*parameter)) continue;
        if (parameter->isLockedForRandom()) {
            appendRow(parameter);
            locked.push_back(parameter);
        } else {
            const wxTreeItemId item = tree->AppendItem(root, shownText(parameter->getName()));
            treeMap[item.GetID()] = parameter;
        }
    }
    tree->Expand(root);
    addAllButton->Enable(tree->GetChildrenCount(root, false) > 0);
    removeAllButton->Enable(list->GetItemCount() > 0);
    paramdialogs::fitDialogToPanel(this, panel, column);
}

QButton* LockedParametersDialog::getButton(int id) const {
    switch (id) {
    case idAdd: return addButton;
    case idAddAll: return addAllButton;
    case idRemove: return removeButton;
    case idRemoveAll: return removeAllButton;
    default: return nullptr;
    }
}

Parameter* LockedParametersDialog::treeParameter(const wxTreeItemId& item) const {
    auto found = treeMap.find(item.GetID());
    return found == treeMap.end() ? nullptr : found->second;
}

std::vector<Parameter*> LockedParametersDialog::treeParameters() const {
    std::vector<Parameter*> out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(root, cookie); child.IsOk(); child = tree->GetNextChild(root, cookie))
        if (Parameter* parameter = treeParameter(child)) out.push_back(parameter);
    return out;
}

std::vector<Parameter*> LockedParametersDialog::listParameters() const {
    std::vector<Parameter*> out;
    for (long row = 0; row < list->GetItemCount(); ++row) {
        auto found = listMap.find(static_cast<long>(list->GetItemData(row)));
        if (found != listMap.end()) out.push_back(found->second);
    }
    return out;
}

void LockedParametersDialog::appendRow(Parameter* parameter) {
    const long row = list->InsertItem(list->GetItemCount(), shownText(parameter->getName()));
    list->SetItemData(row, nextListNumber);
    listMap[nextListNumber] = parameter;
    ++nextListNumber;
}

void LockedParametersDialog::moveToList(const wxTreeItemId& item) {
    Parameter* parameter = treeParameter(item);
    if (parameter == nullptr) return;
    appendRow(parameter);
    treeMap.erase(item.GetID());
    tree->Delete(item);
    locked.push_back(parameter);
}

void LockedParametersDialog::addSelected() {
    wxArrayTreeItemIds selected;
    tree->GetSelections(selected);
    for (wxTreeItemId item : selected) moveToList(item);
    if (list->GetItemCount() > 0) removeAllButton->Enable(true);
    if (tree->GetChildrenCount(root, false) == 0) addAllButton->Enable(false);
}

void LockedParametersDialog::OnAddAll(wxCommandEvent&) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(root, cookie); child.IsOk() && treeParameter(child);
         child = tree->GetFirstChild(root, cookie))
        moveToList(child);
    removeAllButton->Enable(true);
    addAllButton->Enable(false);
    addButton->Enable(false);
}

void LockedParametersDialog::insertInTree(Parameter* parameter) {
    size_t index = 0;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(root, cookie); child.IsOk();
         child = tree->GetNextChild(root, cookie), ++index) {
        Parameter* shown = treeParameter(child);
        if (shown != nullptr && shown->getId() > parameter->getId()) break;
    }
    const wxTreeItemId item = tree->InsertItem(root, index, shownText(parameter->getName()));
    treeMap[item.GetID()] = parameter;
}

void LockedParametersDialog::removeRow(long row) {
    auto found = listMap.find(static_cast<long>(list->GetItemData(row)));
    if (found != listMap.end()) {
        Parameter* parameter = found->second;
        auto inLocked = std::find(locked.begin(), locked.end(), parameter);
        if (inLocked != locked.end()) {
            locked.erase(inLocked);
            unlocked.push_back(parameter);
            insertInTree(parameter);
        }
        listMap.erase(found);
    }
    list->DeleteItem(row);
}

void LockedParametersDialog::removeSelected() {
    for (long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        removeRow(row);
    if (list->GetItemCount() == 0) removeAllButton->Enable(false);
    if (tree->GetChildrenCount(root, false) > 0) addAllButton->Enable(true);
}

void LockedParametersDialog::OnRemoveAll(wxCommandEvent&) {
    while (list->GetItemCount() > 0) removeRow(0);
    removeButton->Enable(false);
    removeAllButton->Enable(false);
    addAllButton->Enable(true);
}

void LockedParametersDialog::OnAdd(wxCommandEvent&) { addSelected(); }

void LockedParametersDialog::OnRemove(wxCommandEvent&) { removeSelected(); }

void LockedParametersDialog::OnTreeItemActivated(wxTreeEvent&) { addSelected(); }

void LockedParametersDialog::OnListItemActivated(wxListEvent&) { removeSelected(); }

void LockedParametersDialog::OnTreeSelectionChanged(wxTreeEvent&) {
    wxArrayTreeItemIds selected;
    tree->GetSelections(selected);
    for (wxTreeItemId item : selected) addButton->Enable(treeParameter(item) != nullptr);
}

void LockedParametersDialog::OnListItemSelected(wxListEvent&) { removeButton->Enable(true); }

void LockedParametersDialog::OnListItemDeselected(wxListEvent&) { removeButton->Enable(false); }

void LockedParametersDialog::OnOK(wxCommandEvent&) {
    bool changed = false;
    const auto lock = [&](Parameter* parameter, bool flag) {
        changed = changed || parameter->isLockedForRandom() != flag;
        parameter->setLockedForRandom(flag);
    };
    for (Parameter* parameter : unlocked) lock(parameter, false);
    for (Parameter* parameter : locked) lock(parameter, true);
    // The locks are saved with the patch: a changed one is an edit.
    DorvelContext* context = module != nullptr ? module->getContext() : nullptr;
    if (changed && context != nullptr) context->pushEvent(InstanceEvent::modifiedMark, nullptr);
    EndModal(wxID_OK);
}

void LockedParametersDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

}  // namespace quorel
