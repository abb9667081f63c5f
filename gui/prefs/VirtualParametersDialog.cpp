/*
 * Edits which module parameters a group exports, in what order, and under which names and GUI
 * controls. The dialog works on entries, a copy of the exports: list row n shows entries[n], so
 * code that changes one must change the other at the same index. The tree offers parameters that
 * are not exported yet. The group stays untouched until OK runs apply, which compares the copy
 * with the live exports by target, then removes, renumbers, updates and adds what differs. The
 * edits also leave flags that help apply decide whether to rebuild the group's window.
 */
#include "gui/prefs/VirtualParametersDialog.h"

#include <wx/accel.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include <algorithm>
#include <utility>

#include "base/PluginLog.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/DorvelGUI.h"
#include "core/DorvelGroup.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/VirtualParameter.h"
#include "gui/prefs/DialogSupport.h"
#include "gui/widgets/ChoiceDialogs.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"

namespace quorel {

using paramdialogs::shownText;
using paramdialogs::tr;

namespace {

// Indexed by control kind, so the position is the kind's number: 10 is "Label", 13 "Label
// (Large)". Reordering the names would mislabel the rows.
const char* const controlNames[] = {"No GUI",        "Slider",         "Checkbox",           "Choice",
                                    "Text Box",      "Text Area",      "Button",             "File Selector",
                                    "MediaPool Shortcut", "Toggle Button", "Label",          "LED",
                                    "Command Button", "Label (Large)", "Knob",               "Vertical Slider",
                                    "LED (Gate)",    "Switch Button",  "Label (Medium)",     "Slider (No Text Box)"};
constexpr int32_t controlNameCount = static_cast<int32_t>(sizeof controlNames / sizeof controlNames[0]);

const char* const parameterNamesHint = "Defaults to parameter names, press s for source names";
const char* const sourceNamesHint = "Defaults to source names, press p for parameter names";

// Compares owner and id instead of pointers, so two objects standing for the same parameter match.
// Null matches nothing, not even another null.
bool sameTarget(Parameter* a, Parameter* b) {
    return a != nullptr && b != nullptr && a->getOwner() == b->getOwner() && a->getId() == b->getId();
}

// The module's name goes first, then the owner's; empty for a null parameter or one without an
// owner.
std::string ownerName(Parameter* parameter) {
    if (parameter == nullptr) return std::string();
    if (Dorvel* module = parameter->getModule()) return module->getName();
    return parameter->getOwner() ? parameter->getOwner()->getName() : std::string();
}

// Prefers the group's instance and falls back to its context. The result may be null, which apply
// checks for.
DorvelContext* contextOf(DorvelGroup* group) {
    return group->getInstance() ? group->getInstance() : group->getContext();
}

}  // namespace

// Kinds outside the table, such as -1 or 20, give "Unknown".
wxString getGUIControlName(int32_t kind) {
    return kind >= 0 && kind < controlNameCount ? tr(controlNames[kind]) : tr("Unknown");
}

// The order is that of the selection dialog, not of the kinds: position 12 holds kind 4. Kinds 7,
// 8, 9 and 12 are not offered, though a row can still show them through controlNames. Some labels
// differ from that table, so kind 13 is picked as "Large Label" and listed as "Label (Large)".
const std::vector<OfferedControl>& offeredGUIControls() {
    static const std::vector<OfferedControl> offered = {
        {0, "No GUI"},      {1, "Slider"},          {2, "Checkbox"},    {3, "Choice"},
        {6, "Button"},      {10, "Label"},          {11, "LED"},        {13, "Large Label"},
        {14, "Knob"},       {15, "Vertical Slider"}, {16, "LED (Gate)"}, {17, "Switch Button"},
        {4, "Text Box"},    {5, "Text Area"},       {18, "Medium Label"}, {19, "Slider (No Text Box)"}};
    return offered;
}

// Goes one above the largest id and leaves gaps alone: 0, 2 and 5 give 6. A new entry therefore
// gets a higher id than the rows already there.
int32_t nextExportId(const std::vector<VirtualParameterEntry>& entries) {
    if (entries.empty()) return 0;
    int32_t largest = 0;
    for (const VirtualParameterEntry& entry : entries) largest = std::max(largest, entry.id);
    return largest + 1;
}

wxBEGIN_EVENT_TABLE(VirtualParametersDialog, ModalDialog)
    EVT_MENU(wxID_OK, VirtualParametersDialog::OnOK)
    EVT_MENU(wxID_CANCEL, VirtualParametersDialog::OnCancel)
    EVT_MENU(VirtualParametersDialog::idAdd, VirtualParametersDialog::OnCommand)
    EVT_MENU(VirtualParametersDialog::idRemove, VirtualParametersDialog::OnCommand)
    EVT_MENU(VirtualParametersDialog::idRename, VirtualParametersDialog::OnCommand)
    EVT_MENU(VirtualParametersDialog::idGUIControl, VirtualParametersDialog::OnCommand)
    EVT_MENU(VirtualParametersDialog::idUp, VirtualParametersDialog::OnCommand)
    EVT_MENU(VirtualParametersDialog::idDown, VirtualParametersDialog::OnCommand)
    EVT_LIST_ITEM_SELECTED(VirtualParametersDialog::idList, VirtualParametersDialog::OnListSelected)
    EVT_LIST_ITEM_DESELECTED(VirtualParametersDialog::idList, VirtualParametersDialog::OnListDeselected)
    EVT_LIST_ITEM_ACTIVATED(VirtualParametersDialog::idList, VirtualParametersDialog::OnListActivated)
    EVT_LIST_KEY_DOWN(VirtualParametersDialog::idList, VirtualParametersDialog::OnListKeyDown)
    EVT_TREE_SEL_CHANGED(VirtualParametersDialog::idTree, VirtualParametersDialog::OnTreeSelChanged)
    EVT_TREE_ITEM_ACTIVATED(VirtualParametersDialog::idTree, VirtualParametersDialog::OnTreeActivated)
    EVT_TREE_KEY_DOWN(VirtualParametersDialog::idTree, VirtualParametersDialog::OnTreeKeyDown)
wxEND_EVENT_TABLE()

VirtualParametersDialog::VirtualParametersDialog(wxWindow* parent, DorvelGroup* group)
    : ModalDialog(parent, translate("Exported group parameters"),
                  wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      group(group), parentWindow(parent) {
    buildControls();
    int32_t columns = 1;
    if (Parameter* numColumns = group ? group->getParameter(Dorvel::idNumColumns) : nullptr) numColumns->getValue(columns);
    // The choice counts from 0 and the columns from 1, so 4 columns select index 3. Counts outside
    // 1 to 32 are shown as the nearest end.
    columnChoice->SetSelection(std::clamp(columns - 1, 0, 31));

    if (group != nullptr) {
        std::vector<Parameter*> all;
        group->collectAllParameters(all);
        for (Parameter* parameter : all) {
            // Only the proxies among the group's parameters are exports. Entry and row are added
            // together, which sets up the match between list rows and entries.
            auto* proxy = dynamic_cast<VirtualParameter*>(parameter);
            if (proxy == nullptr) continue;
            entries.push_back({proxy->getTarget(), group, proxy->getId(), proxy->getName(), proxy->getControlKind()});
            const long row = list->InsertItem(list->GetItemCount(), wxString());
            writeRow(row, entries.back());
        }
    }
    // Must follow the loop above, because fillTree leaves out what entries already holds.
    fillTree();
}

void VirtualParametersDialog::buildControls() {
    wxPanel* panel = paramdialogs::makeDialogPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);

    tree = new wxTreeCtrl(panel, idTree, wxDefaultPosition, wxSize(200, 300),
                          wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_MULTIPLE | wxTR_FULL_ROW_HIGHLIGHT,
                          wxDefaultValidator, "treeCtrl");
    tree->SetFont(dialogSmallFont());
    tree->SetIndent(10);
    tree->SetSpacing(10);
    row->Add(tree, 1, wxEXPAND | wxALL, 5);

    auto* treeButtons = new wxBoxSizer(wxVERTICAL);
    addButton = new QButton(panel, idAdd, tr("Add"), false);
    removeButton = new QButton(panel, idRemove, tr("Remove"), false);
    treeButtons->Add(addButton, 0, wxALL, 3);
    treeButtons->Add(removeButton, 0, wxALL, 3);
    row->Add(treeButtons, 0, wxALIGN_CENTER_VERTICAL);

    list = new wxListCtrl(panel, idList, wxDefaultPosition, wxSize(450, 300), wxLC_REPORT, wxDefaultValidator,
                          "listCtrl");
    list->SetFont(dialogSmallFont());
    list->InsertColumn(0, tr("Source"), wxLIST_FORMAT_LEFT, 120);
    list->InsertColumn(1, tr("Parameter"), wxLIST_FORMAT_LEFT, 120);
    list->InsertColumn(2, tr("GUI Control"), wxLIST_FORMAT_LEFT, 110);
    list->InsertColumn(3, tr("Original Name"), wxLIST_FORMAT_LEFT, 120);
    // The keys send menu events with these ids, which the event table routes to OnCommand.
    // wxACCEL_RAW_CTRL means the real Ctrl key on macOS too, where wxACCEL_CTRL would be Command.
    wxAcceleratorEntry keys[2];
    keys[0].Set(wxACCEL_NORMAL, WXK_F2, idRename);
    keys[1].Set(wxACCEL_RAW_CTRL, 'G', idGUIControl);
    list->SetAcceleratorTable(wxAcceleratorTable(2, keys));
    row->Add(list, 2, wxEXPAND | wxALL, 5);

    auto* listButtons = new wxBoxSizer(wxVERTICAL);
    upButton = new QButton(panel, idUp, tr("Up"), false);
    downButton = new QButton(panel, idDown, tr("Down"), false);
    renameButton = new QButton(panel, idRename, tr("Rename"), false);
    guiControlButton = new QButton(panel, idGUIControl, tr("GUI Control"), false);
    listButtons->Add(upButton, 0, wxALL, 3);
    listButtons->Add(downButton, 0, wxALL, 3);
    listButtons->AddSpacer(30);
    listButtons->Add(renameButton, 0, wxALL, 3);
    listButtons->Add(guiControlButton, 0, wxALL, 3);
    listButtons->Add(new StaticText(panel, wxID_ANY, tr("Columns")), 0, wxALL, 3);
    columnChoice = new Choice(panel, idColumns, wxSize(50, 20), 0, nullptr);
    for (size_t n = 1; n <= 32; ++n) columnChoice->Append(wxString::Format("%zu", n));
    // 50 by 20 is smaller than a GTK pop-up list with "32" and its arrow: grow to what it needs.
    columnChoice->InvalidateBestSize();
    const wxSize needed = columnChoice->GetBestSize();
    columnChoice->SetMinSize(wxSize(std::max(50, needed.x), std::max(20, needed.y)));
    listButtons->Add(columnChoice, 0, wxALL, 3);
    row->Add(listButtons, 0, wxALIGN_CENTER_VERTICAL);
    column->Add(row, 1, wxEXPAND);

    hint = new StaticText(panel, wxID_ANY, tr(parameterNamesHint));
    column->Add(hint, 0, wxALL, 5);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(new QButton(panel, wxID_CANCEL, tr("Cancel"), false), 0, wxALL, 5);
    bottom->Add(new QButton(panel, wxID_OK, tr("OK"), false), 0, wxALL, 5);
    column->Add(bottom, 0, wxALIGN_RIGHT | wxALL, 5);

    // Nothing is selected yet; the selection handlers enable the buttons when there is something
    // to act on.
    for (QButton* button : {addButton, removeButton, upButton, downButton, renameButton, guiControlButton})
        button->Enable(false);
    paramdialogs::fitDialogToPanel(this, panel, column);
}

// Builds the group, its modules and their parameters as three levels. A module gets its item, kept
// in moduleItems, even when its parameters are all exported, so that remove has a place to put one
// back. Without a group only an empty root is made.
void VirtualParametersDialog::fillTree() {
    const wxTreeItemId root = tree->AddRoot(shownText(group ? group->getName() : std::string()));
    if (group == nullptr) return;
    std::set<Parameter*> exported;
    for (const VirtualParameterEntry& entry : entries) exported.insert(entry.target);
    std::vector<std::string> uids;
    group->getDorvels(uids);
    for (const std::string& uid : uids) {
        Dorvel* module = Dorvel::findByUID(uid);
        // A uid for which no module is found is passed over.
        if (module == nullptr) continue;
        const wxTreeItemId moduleItem = tree->AppendItem(root, shownText(module->getName()));
        moduleItems[module] = moduleItem;
        std::vector<Parameter*> listed;
        module->collectParametersForHost(listed);
        for (Parameter* parameter : listed) {
            if (parameter == nullptr || exported.count(parameter) || parameter->getName().empty()) continue;
            // The tree owns the item data and deletes it with the item; the parameter it points to
            // is not deleted.
            const wxTreeItemId item = tree->AppendItem(moduleItem, shownText(parameter->getName()), -1, -1,
                                                       new ParamItemData(parameter));
            itemParameters[item.GetID()] = parameter;
        }
        tree->Expand(moduleItem);
    }
    tree->Expand(root);
}

QButton* VirtualParametersDialog::getButton(int id) const {
    switch (id) {
    case idAdd: return addButton;
    case idRemove: return removeButton;
    case idUp: return upButton;
    case idDown: return downButton;
    case idRename: return renameButton;
    case idGUIControl: return guiControlButton;
    default: return nullptr;
    }
}

wxString VirtualParametersDialog::getHint() const { return hint->GetLabel(); }

// The root and the module items carry no ParamItemData and give null, which is how callers tell
// them from parameters.
Parameter* VirtualParametersDialog::itemParameter(wxTreeCtrl* tree, const wxTreeItemId& item) {
    auto* data = item.IsOk() ? dynamic_cast<ParamItemData*>(tree->GetItemData(item)) : nullptr;
    return data ? data->parameter : nullptr;
}

// Looks through the direct children of the module items. The id returned is invalid when no item
// shows the parameter, as while it is exported.
wxTreeItemId VirtualParametersDialog::findTreeItem(Parameter* parameter) const {
    for (const auto& [module, moduleItem] : moduleItems) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(moduleItem, cookie); child.IsOk();
             child = tree->GetNextChild(moduleItem, cookie))
            if (itemParameter(tree, child) == parameter) return child;
    }
    return wxTreeItemId();
}

// The row must already exist. The last column keeps the target's own name, so a renamed export can
// still be recognised.
void VirtualParametersDialog::writeRow(long row, const VirtualParameterEntry& entry) {
    list->SetItem(row, 0, shownText(ownerName(entry.target)));
    list->SetItem(row, 1, shownText(entry.name));
    list->SetItem(row, 2, getGUIControlName(entry.controlKind));
    list->SetItem(row, 3, shownText(entry.target ? entry.target->getName() : std::string()));
}

// ---------------------------------------------------------------------------------------------
// Editing the copy

void VirtualParametersDialog::add() {
    // Moves the selected parameters from the tree to the end of entries and of the list. The
    // selection is copied into an array first, so deleting tree items inside the loop does not
    // disturb the walk.
    wxArrayTreeItemIds selected;
    tree->GetSelections(selected);
    for (wxTreeItemId item : selected) {
        itemParameters.erase(item.GetID());
        Parameter* parameter = itemParameter(tree, item);
        if (parameter == nullptr) continue;
        Dorvel* module = parameter->getModule();
        std::string name = parameter->getName();
        if (module != nullptr) {
            std::vector<Parameter*> all;
            module->collectAllParameters(all);
            // Parameters with a negative id do not count. A module "Gain" whose single counted
            // parameter is "Value" is exported as "Gain"; with two such parameters the name stays
            // "Value" unless useSourceNames is set.
            const auto own = std::count_if(all.begin(), all.end(), [](Parameter* p) { return p && p->getId() >= 0; });
            if (own == 1 || useSourceNames) name = module->getName();
        }
        // The id is worked out from entries as they now stand, so several parameters added at once
        // get consecutive ids.
        VirtualParameterEntry entry{parameter, group, nextExportId(entries), name, parameter->getControlKind()};
        // Deleting the item frees its data too, so the parameter had to be taken out of it before.
        tree->Delete(item);
        entries.push_back(entry);
        const long row = list->InsertItem(list->GetItemCount(), wxString());
        writeRow(row, entries.back());
        structureChanged = true;
        // A new export makes apply rebuild the window by itself, so no separate refresh is asked
        // for.
        refreshNeeded = false;
    }
}

void VirtualParametersDialog::remove() {
    // Searches from the top in each round, because deleting a row moves up those below it and
    // would make remembered numbers wrong. The loop ends once no selected row is left.
    for (long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        list->DeleteItem(row);
        if (row >= static_cast<long>(entries.size())) {
            logError() << "VirtualParametersDialog::remove - invalid ID!";
            return;
        }
        // A copy, because erase destroys the element while its target is still needed to restore
        // the tree item.
        const VirtualParameterEntry entry = entries[row];
        entries.erase(entries.begin() + row);
        // A null target is looked up as a null key, which fillTree never stores, so the block
        // below can use the target without another test.
        auto moduleItem = moduleItems.find(entry.target ? entry.target->getOwner() : nullptr);
        if (moduleItem != moduleItems.end()) {
            // Puts the parameter back in id order, before the first sibling with a larger id:
            // among siblings 1, 4 and 7 the id 5 gets index 2. Without a larger one the index ends
            // at the number of children, and the item goes last.
            size_t index = 0;
            wxTreeItemIdValue cookie;
            for (wxTreeItemId child = tree->GetFirstChild(moduleItem->second, cookie); child.IsOk();
                 child = tree->GetNextChild(moduleItem->second, cookie), ++index) {
                Parameter* shown = itemParameter(tree, child);
                if (shown != nullptr && shown->getId() > entry.target->getId()) break;
            }
            const wxTreeItemId item = tree->InsertItem(moduleItem->second, index, shownText(entry.target->getName()),
                                                       -1, -1, new ParamItemData(entry.target));
            itemParameters[item.GetID()] = entry.target;
        }
        structureChanged = true;
        refreshNeeded = false;
    }
}

// Swaps the first selected row with its neighbour. Up on the first row and down on the last do
// nothing.
void VirtualParametersDialog::move(bool up) {
    const long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row == -1) return;
    if (up ? row == 0 : row >= list->GetItemCount() - 1) return;
    const long other = up ? row - 1 : row + 1;
    // Reduces a multiple selection to the row being moved.
    for (long i = 0; i < list->GetItemCount(); ++i)
        if (i != row) list->SetItemState(i, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    // The id belongs to the position: the ids keep following the list order.
    std::swap(entries[row], entries[other]);
    // Swaps the ids back after the entries changed places: A with id 3 above B with id 4 becomes B
    // with 3 above A with 4. apply sees both as renumbered.
    std::swap(entries[row].id, entries[other].id);
    writeRow(row, entries[row]);
    writeRow(other, entries[other]);
    // The selection follows the moved entry, so pressing the button again carries it further.
    // Deselecting comes first because OnListDeselected disables the buttons and OnListSelected
    // enables them for the new row.
    list->SetItemState(row, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list->SetItemState(other, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    structureChanged = true;
    refreshNeeded = false;
}

void VirtualParametersDialog::rename() {
    // The first selected row supplies the name shown in the dialog; the new name goes to every
    // selected row.
    const long first = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (first == -1 || first >= static_cast<long>(entries.size())) return;
    RenameDialog dialog(this, shownText(entries[first].name));
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string name = dialog.getValue().utf8_string();
    for (long row = first; row != -1; row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        if (row >= static_cast<long>(entries.size())) continue;
        entries[row].name = name;
        list->SetItem(row, 1, shownText(name));
    }
    // A new name alone gives apply no export to add or renumber, so it has to be told to rebuild
    // the window. After a structural edit the flag is left as it was.
    if (!structureChanged) refreshNeeded = true;
}

void VirtualParametersDialog::selectGUIControl() {
    const long first = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (first == -1 || first >= static_cast<long>(entries.size())) return;
    std::vector<wxString> labels;
    for (const OfferedControl& offered : offeredGUIControls()) labels.push_back(tr(offered.label));
    SingleChoiceDialog dialog(this, translate("GUI Control Selection"),
                              translate("Select GUI Control for ") + entries[first].name, labels);
    dialog.listControl()->SetSelection(0);
    if (dialog.ShowModal() != wxID_OK) return;
    // The labels were added in the order of offeredGUIControls, so the selected position indexes
    // that table: position 4 gives kind 6, "Button". A position outside it, such as -1 for no
    // selection, changes nothing.
    const int chosen = dialog.getSelection();
    if (chosen < 0 || chosen >= static_cast<int>(offeredGUIControls().size())) return;
    const int32_t kind = offeredGUIControls()[chosen].kind;
    for (long row = first; row != -1; row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        if (row >= static_cast<long>(entries.size())) continue;
        entries[row].controlKind = kind;
        list->SetItem(row, 2, getGUIControlName(kind));
    }
    refreshNeeded = true;
}

// ---------------------------------------------------------------------------------------------
// Apply

void VirtualParametersDialog::apply() {
    // Works in a fixed order: column count, names and controls, removals, renumbering with its
    // links, additions, and the window last. changed collects whether anything differed and
    // decides on the modified mark at the end.
    if (group == nullptr) return;
    bool changed = false;
    std::vector<Parameter*> current;
    group->collectAllParameters(current);
    std::vector<VirtualParameter*> exports;
    for (Parameter* parameter : current)
        if (auto* proxy = dynamic_cast<VirtualParameter*>(parameter)) exports.push_back(proxy);

    if (Parameter* numColumns = group->getParameter(Dorvel::idNumColumns)) {
        int32_t columns = 0;
        numColumns->getValue(columns);
        // Back from the choice's position to a count: index 3 means 4 columns.
        const int32_t chosen = columnChoice->GetSelection() + 1;
        if (chosen != columns) {
            group->setParameterValue(numColumns, chosen);
            group->fireParameterUpdate(numColumns, true);
            refreshNeeded = true;
            changed = true;
        }
    }

    // Writes only real differences, so pressing OK without an edit does not mark the group as
    // modified.
    auto bringOver = [&changed](VirtualParameter* proxy, const VirtualParameterEntry& entry) {
        if (proxy->getControlKind() != entry.controlKind) {
            proxy->setControlKind(entry.controlKind);
            changed = true;
        }
        if (proxy->getName() != entry.name) {
            proxy->setName(entry.name);
            changed = true;
        }
    };

    std::vector<VirtualParameter*> removals;
    for (VirtualParameter* proxy : exports) {
        // Matched by target, because after a move the id no longer tells which entry belongs to an
        // export. An export without an entry was removed in the dialog.
        auto entry = std::find_if(entries.begin(), entries.end(),
                                  [proxy](const VirtualParameterEntry& e) { return sameTarget(e.target, proxy->getTarget()); });
        if (entry == entries.end()) {
            removals.push_back(proxy);
            changed = true;
        } else {
            bringOver(proxy, *entry);
        }
    }

    std::vector<std::pair<VirtualParameter*, VirtualParameterEntry>> renumbered;
    std::vector<VirtualParameterEntry> additions;
    for (const VirtualParameterEntry& entry : entries) {
        auto proxy = std::find_if(exports.begin(), exports.end(),
                                  [&entry](VirtualParameter* p) { return sameTarget(p->getTarget(), entry.target); });
        if (proxy == exports.end()) {
            additions.push_back(entry);
            changed = true;
            continue;
        }
        // Swapping A with id 0 and B with id 1 puts both here, A with the new id 1 and B with 0.
        // The pair holds the old proxy next to a copy of the entry.
        if ((*proxy)->getId() != entry.id) {
            renumbered.emplace_back(*proxy, entry);
            changed = true;
        }
        // Finds no difference where the loop over the exports has already brought this proxy into
        // line.
        bringOver(*proxy, entry);
    }

    // Removals come first so that their ids are free: with A at 0 and B at 1, removing B and
    // adding C gives C the id 1. The proxies still have their old ids here.
    for (VirtualParameter* proxy : removals) group->removeExposedParameter(proxy->getId());

    bool reopen = false;
    if (!renumbered.empty()) {
        if (DorvelGUI* window = group->getWindowGUI()) {
            // Read before closeUI, so that a window that was open comes back at the end and a
            // hidden one stays hidden.
            reopen = window->isShown();
            group->closeUI();
        }
        // Turns an old id into the new one, and leaves out alone with false when the id does not
        // change. It asks the old proxies for their ids, so it can be used only before they are
        // replaced and deleted below.
        auto renumber = [&renumbered](int32_t id, int32_t& out) {
            for (const auto& [proxy, entry] : renumbered) {
                if (proxy->getId() == id) {
                    out = entry.id;
                    return true;
                }
            }
            return false;
        };
        ParameterPool* pool = ParameterPool::instance();
        std::vector<ParameterLink> found;
        // The links must be collected before exposeParameter replaces exports, because the
        // replacement drops them.
        pool->findLinks(group, found);
        std::vector<std::pair<int32_t, Parameter*>> outgoing;
        std::vector<std::pair<Parameter*, int32_t>> incoming;
        std::vector<std::pair<int32_t, int32_t>> inner;
        ParameterSource* self = group;
        for (const auto& [from, to] : found) {
            // An end inside this group is noted by its id, since the object behind the pointer is
            // about to be replaced. An end outside the group stays a pointer.
            const bool fromInside = from != nullptr && from->getOwner() == self;
            const bool toInside = to != nullptr && to->getOwner() == self;
            int32_t fromId = fromInside ? from->getId() : 0;
            int32_t toId = toInside ? to->getId() : 0;
            if (fromInside && toInside) {
                // Both calls stand before the test, because || would skip the second when the
                // first succeeds and leave its old id in place. With ids 0 and 1 swapped, a link
                // from 0 to 1 is noted as one from 1 to 0. An end that keeps its id holds the
                // value set above.
                const bool mappedFrom = renumber(from->getId(), fromId);
                const bool mappedTo = renumber(to->getId(), toId);
                if (mappedFrom || mappedTo) inner.emplace_back(fromId, toId);
            } else if (fromInside) {
                if (renumber(from->getId(), fromId)) outgoing.emplace_back(fromId, to);
            } else if (toInside) {
                if (renumber(to->getId(), toId)) incoming.emplace_back(from, toId);
            }
        }

        // Empties the lists of the group and its parents, so that what is taken from them after
        // the loop comes from this renumbering alone.
        std::vector<Parameter*> stale;
        for (DorvelGroup* level = group; level != nullptr; level = level->getParentGroup())
            level->takeReplacedParameters(stale);
        stale.clear();  // displaced earlier by someone else: not this dialog's to delete

        for (const auto& [proxy, entry] : renumbered) {
            // The target's owner must let go of the old proxy before that proxy is deleted.
            if (Parameter* target = proxy->getTarget(); target && target->getOwner())
                target->getOwner()->removeLinkTarget(target->getId(), proxy);
            // Under its new id: the export that stood there is displaced into the group's list
            // of replaced parameters (and its links dropped), which the steps below undo.
            auto* fresh = new VirtualParameter(group, entry.id, entry.target, entry.name, entry.controlKind);
            // In a swap of A at 0 and B at 1, the new A at 1 displaces the old B, and the new B at
            // 0 then displaces the old A. Both old proxies end up in the lists taken next.
            group->exposeParameter(entry.id, fresh);
        }

        std::vector<Parameter*> replaced;
        for (DorvelGroup* level = group; level != nullptr; level = level->getParentGroup())
            level->takeReplacedParameters(replaced);
        // Deletion waits until the fresh exports stand. From here on the proxy pointers in
        // renumbered must not be followed; the steps below use the noted ids and outer ends.
        for (Parameter* parameter : replaced) delete parameter;

        // Looks the exports up by their new ids, so the links now lead to the fresh objects.
        for (const auto& [id, other] : outgoing) pool->linkParameters(group->getParameter(id), other, nullptr, false);
        for (const auto& [other, id] : incoming) pool->linkParameters(other, group->getParameter(id), nullptr, false);
        for (const auto& [fromId, toId] : inner)
            pool->linkParameters(group->getParameter(fromId), group->getParameter(toId), nullptr, false);
    }

    bool added = false;
    // Runs after the removals and the renumbering, when the ids in entries no longer belong to
    // another export.
    for (const VirtualParameterEntry& entry : additions) {
        auto* fresh = new VirtualParameter(group, entry.id, entry.target, entry.name, entry.controlKind);
        ParameterPool::instance()->addParameter(fresh);
        group->insertVirtualParameter(fresh);
        added = true;
    }

    // From here added means that the window must be rebuilt. Changed names, controls or columns
    // need that too, even though no export was added.
    if (removals.empty() && renumbered.empty() && refreshNeeded) added = true;
    if (added) {
        DorvelGUI* window = group->getWindowGUI();
        // Read before closeUI. If the renumbering has already closed the window this may be false,
        // and reopen then remembers that it was open.
        const bool shownNow = window != nullptr && window->isShown();
        group->closeUI();
        // The window gets the dialog's parent and not the dialog, which ends right after apply.
        if (shownNow || reopen) group->openUI(parentWindow);
    } else if (reopen) {
        group->openUI(parentWindow);
    }

    // One mark is pushed however many changes were made.
    if (changed) {
        if (DorvelContext* context = contextOf(group)) context->pushEvent(InstanceEvent::modifiedMark, nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Events

void VirtualParametersDialog::OnOK(wxCommandEvent&) {
    apply();
    EndModal(wxID_OK);
}

// Nothing needs undoing, since the edits were made only to the dialog's copy.
void VirtualParametersDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

void VirtualParametersDialog::OnCommand(wxCommandEvent& event) {
    switch (event.GetId()) {
    case idAdd: add(); break;
    case idRemove: remove(); break;
    case idRename: rename(); break;
    case idGUIControl: selectGUIControl(); break;
    case idUp: move(true); break;
    case idDown: move(false); break;
    default: break;
    }
}

void VirtualParametersDialog::OnListSelected(wxListEvent&) {
    // Up and Down follow the first selected row, the one move acts on: Up is off for row 0 and
    // Down for the last row.
    const long first = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    upButton->Enable(first != 0);
    downButton->Enable(first != list->GetItemCount() - 1);
    for (QButton* button : {renameButton, removeButton, guiControlButton}) button->Enable(true);
}

void VirtualParametersDialog::OnListDeselected(wxListEvent&) {
    for (QButton* button : {upButton, downButton, renameButton, guiControlButton, removeButton}) button->Enable(false);
}

// Activating a row takes the export back, the counterpart of OnTreeActivated, which adds one.
void VirtualParametersDialog::OnListActivated(wxListEvent&) { remove(); }

// Serves the tree and the list alike. The choice affects only parameters added afterwards; names
// already in entries stay as they are.
void VirtualParametersDialog::namingKey(int key) {
    if (key == 'p' || key == 'P') {
        useSourceNames = false;
        hint->SetLabel(tr(parameterNamesHint));
    } else if (key == 's' || key == 'S') {
        useSourceNames = true;
        hint->SetLabel(tr(sourceNamesHint));
    }
}

void VirtualParametersDialog::OnListKeyDown(wxListEvent& event) {
    namingKey(event.GetKeyCode());
    // Lets the list handle the key as well, for instance to move the selection.
    event.Skip();
}

void VirtualParametersDialog::OnTreeSelChanged(wxTreeEvent&) {
    wxArrayTreeItemIds selected;
    tree->GetSelections(selected);
    for (wxTreeItemId item : selected) addButton->Enable(itemParameter(tree, item) != nullptr);
}

void VirtualParametersDialog::OnTreeActivated(wxTreeEvent&) { add(); }

void VirtualParametersDialog::OnTreeKeyDown(wxTreeEvent& event) {
    const wxKeyEvent& key = event.GetKeyEvent();
    // Shift+Home selects the root and opens the whole tree. It returns without Skip, so the key
    // counts as handled and does not reach namingKey.
    if (key.GetKeyCode() == WXK_HOME && key.ShiftDown()) {
        const wxTreeItemId root = tree->GetRootItem();
        tree->SelectItem(root);
        tree->ExpandAllChildren(root);
        tree->Expand(root);
        return;
    }
    namingKey(key.GetKeyCode());
    event.Skip();
}

}  // namespace quorel
