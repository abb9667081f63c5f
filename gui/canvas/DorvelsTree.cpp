/*
 * Offers the factory's module types as a tree built from tab-joined menu paths, beside a list of
 * how often types were created, and places a module on the canvas by activation or by dragging.
 * The tree is filled on demand: a category holds the indices of its types until something looks
 * below it, and pathMap knows only items already made. Factory and creation notices from other
 * threads are posted again to the main thread before they touch a control. A drag is in progress
 * exactly while dragged is non-empty, and the global Escape filter is installed for that same
 * span.
 */
#include "gui/canvas/DorvelsTree.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/thread.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "base/Translation.h"
#include "core/IdleListenerList.h"
#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "engine/HostGUITimerInterface.h"
#include "gui/canvas/Patchbay.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TreeSearcher.h"
#include "gui/windows/WindowHelpers.h"
#include "platform/cf/PreferenceDomain.h"
#include "registry/Factory.h"

namespace quorel {


int PaletteTreeCtrl::OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) {
    // std::string compares as unsigned bytes, the shorter first on a common prefix.
    const auto* a = static_cast<const StringTreeData*>(GetItemData(first));
    const auto* b = static_cast<const StringTreeData*>(GetItemData(second));
    // An item without data, such as the root, makes the comparison fall back to the shown texts.
    if (a == nullptr || b == nullptr) return GetItemText(first).utf8_string().compare(GetItemText(second).utf8_string());
    return a->label.compare(b->label);
}

wxTreeItemId PaletteTreeCtrl::GetFirstChild(const wxTreeItemId& item, wxTreeItemIdValue& cookie) const {
    // Children may not have been made yet. Asking the hook first lets a caller walk the tree as if
    // it were complete.
    if (makeChildren) makeChildren(item);
    return wxTreeCtrl::GetFirstChild(item, cookie);
}

wxTreeItemId PaletteTreeCtrl::GetLastChild(const wxTreeItemId& item) const {
    if (makeChildren) makeChildren(item);
    return wxTreeCtrl::GetLastChild(item);
}

size_t PaletteTreeCtrl::GetChildrenCount(const wxTreeItemId& item, bool recursively) const {
    if (!recursively) {
        if (makeChildren) makeChildren(item);
        return wxTreeCtrl::GetChildrenCount(item, false);
    }
    // Walks through this class's GetFirstChild, so each level is made before it is counted; the
    // base class would count only the items made so far. A recursive count therefore builds the
    // whole subtree.
    size_t count = 0;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie))
        count += 1 + GetChildrenCount(child, true);
    return count;
}

void PaletteTreeCtrl::Expand(const wxTreeItemId& item) {
    // An unopened category merely carries the mark that it has children, so they must exist before
    // the base class opens it.
    if (makeChildren) makeChildren(item);
    wxTreeCtrl::Expand(item);
}

wxBEGIN_EVENT_TABLE(DorvelsTree, wxPanel)
    EVT_CLOSE(DorvelsTree::OnClose)
    EVT_TREE_BEGIN_DRAG(DorvelsTree::treeId, DorvelsTree::OnTreeBeginDrag)
    EVT_LIST_BEGIN_DRAG(DorvelsTree::listId, DorvelsTree::OnListBeginDrag)
    EVT_TREE_ITEM_ACTIVATED(DorvelsTree::treeId, DorvelsTree::OnTreeItemActivated)
    EVT_LIST_ITEM_ACTIVATED(DorvelsTree::listId, DorvelsTree::OnListItemActivated)
    EVT_MENU(DorvelsTree::useNextId, DorvelsTree::OnUseNext)
    EVT_IDLE(DorvelsTree::OnIdle)
    EVT_TREE_KEY_DOWN(DorvelsTree::treeId, DorvelsTree::OnTreeKeyDown)
    EVT_MOTION(DorvelsTree::OnDragMotion)
    EVT_LEFT_UP(DorvelsTree::OnDragRelease)
    EVT_MOUSE_CAPTURE_LOST(DorvelsTree::OnDragCaptureLost)
wxEND_EVENT_TABLE()

namespace {

IdleListenerList* guiTimerListeners() {
    HostGUITimerInterface* timer = ensureHostGUITimer();
    return timer != nullptr ? timer->getGuiIdleListeners() : nullptr;
}

// The result points into the list passed in and is valid only as long as that list is neither
// changed nor destroyed.
const ModuleInfo* descriptorOf(const std::vector<ModuleInfo>& known, const std::string& typeId) {
    auto found = std::find_if(known.begin(), known.end(), [&](const ModuleInfo& info) { return info.typeId == typeId; });
    return found != known.end() ? &*found : nullptr;
}

// The list control passes the rows' item data, here the creation counts, not row numbers.
// Comparing instead of subtracting avoids squeezing a wide difference into an int.
int wxCALLBACK byCountDescending(wxIntPtr first, wxIntPtr second, wxIntPtr) {
    return first > second ? -1 : first < second ? 1 : 0;
}

}  // namespace

std::string DorvelsTree::historyFilePath() {
    // Beside the preferences file of the domain.
    std::string path = cf::preferencesFilePath(preferenceDomain);
    const size_t slash = path.rfind('/');
    // A path without a slash gives "./palette-history".
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/palette-history";
}

DorvelsTree::DorvelsTree(wxWindow* parent, const wxSize& size)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      parentWindow(parent) {
    applySkinBackground(this);
    auto* sizer = new wxFlexGridSizer(1);
    sizer->AddGrowableCol(0);
    sizer->AddGrowableRow(1);
    notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxSize(250, 400), 0, "notebook");
    const wxFont small = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Smaller();
    notebook->SetFont(small);
    tree = new PaletteTreeCtrl(notebook, treeId, wxSize(200, 300), wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE);
    tree->SetIndent(10);
    tree->SetSpacing(10);
    tree->SetFont(small);
    historyList = new wxListCtrl(notebook, listId, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL,
                                 wxDefaultValidator, "listCtrl");
    historyList->SetFont(small);
    searcher = new TreeSearcher(this, tree);
    searcher->addTool(new QButton(searcher, useNextId, wxString::FromUTF8(translate("Use Next")), false));
    historyList->InsertColumn(0, wxString::FromUTF8(translate("Dorvel")), wxLIST_FORMAT_LEFT, 190);
    historyList->InsertColumn(1, "#", wxLIST_FORMAT_LEFT, 40);
    notebook->AddPage(tree, wxString::FromUTF8(translate("Dorvels")));
    notebook->AddPage(historyList, wxString::FromUTF8(translate("History")));
    sizer->Add(searcher, 0, wxEXPAND, 0);
    sizer->Add(notebook, 1, wxEXPAND | wxALL | wxALIGN_CENTER_VERTICAL, 5);
    SetSizer(sizer);
    Fit();

    if (IdleListenerList* listeners = guiTimerListeners()) appendIfNotNull(listeners->listeners, this);

    root = tree->AddRoot(wxString::FromUTF8(translate("Available Dorvels")));
    groupFont = tree->GetFont();
    groupFont.SetFamily(wxFONTFAMILY_SWISS);
    groupFont.SetFaceName("Helvetica");
    groupFont.SetStyle(wxFONTSTYLE_ITALIC);

    // Also makes missing parent folders and accepts an existing one, so the history file has a
    // folder to be written to.
    wxFileName::Mkdir(wxFileName(wxString::FromUTF8(historyFilePath())).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    history = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, wxString::FromUTF8(historyFilePath()),
                                             wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    loadHistory();

    // Installed before the tree is filled, because fillTree makes the top level only and
    // everything deeper depends on this hook.
    tree->makeChildren = [this](const wxTreeItemId& item) { makeChildren(item); };
    ModuleInfoList types;
    Factory::instance()->getTypeIds(types);
    fillTree(std::move(types));
    Factory::instance()->addListener(this);
    tree->Expand(root);
}

DorvelsTree::~DorvelsTree() {
    // Takes the event filter out of the application's list; it holds a pointer to this object.
    cancelDrag();
    if (IdleListenerList* listeners = guiTimerListeners()) {
        auto& list = listeners->listeners;
        if (auto found = std::find(list.begin(), list.end(), this); found != list.end()) list.erase(found);
    }
    // The tree is a child window and outlives this destructor's body. The hook captures this, so
    // it is cleared before the items go and nothing can call it later.
    tree->makeChildren = nullptr;
    tree->DeleteAllItems();
    writeConfigInt(pref::paletteShown.name, open ? 1 : 0);
    Factory::instance()->removeListener(this);
    history->Flush();
}

void DorvelsTree::toggle() {
    if (!open) SetFocus();
    open = !open;
    Show(open);
    if (GetParent() != nullptr) GetParent()->Layout();
}

// ---- The tree --------------------------------------------------------------------------------

wxTreeItemId DorvelsTree::findPath(const std::string& path) {
    // A type in an unopened category has no item yet. Making the levels above it first means that
    // a miss in pathMap says the path is not in the tree.
    makeCategoriesAbove(path);
    auto found = pathMap.find(path);
    return found != pathMap.end() ? found->second : wxTreeItemId();
}

std::string DorvelsTree::typeIdOf(const wxTreeItemId& item) const {
    if (!item.IsOk()) return {};
    // The root has no data and a category is not a module type; both give an empty string.
    auto* data = dynamic_cast<StringTreeData*>(tree->GetItemData(item));
    return data != nullptr && data->moduleType ? data->text : std::string();
}

// Returns the path's item, making it and any missing ancestors. For a new type at "A\tB\tC" with
// only "A" present, the call for "A\tB" runs first with the same info; as that path differs from
// info.menuPath, it becomes a category whose text is its own path. The item for the full path then
// gets the type id.
wxTreeItemId DorvelsTree::insertPath(const std::string& path, const ModuleInfo& info) {
    if (auto found = pathMap.find(path); found != pathMap.end()) return found->second;
    auto* data = path == info.menuPath ? new StringTreeData(info.typeId, true) : new StringTreeData(path, false);
    const size_t tab = path.rfind('\t');
    wxTreeItemId parent = root, item;
    data->label = tab == std::string::npos ? path : path.substr(tab + 1);
    if (tab == std::string::npos) {
        item = tree->AppendItem(root, wxString::FromUTF8(data->label), -1, -1, data);
    } else {
        const std::string parentPath = path.substr(0, tab);
        auto found = pathMap.find(parentPath);
        parent = found != pathMap.end() ? found->second : insertPath(parentPath, info);
        item = tree->AppendItem(parent, wxString::FromUTF8(data->label), -1, -1, data);
        if (info.isGroup) tree->SetItemFont(item, groupFont);
    }
    // Items are appended at the end; the parent is noted so that sortPendingParents can order it
    // once after a whole batch.
    pendingParents.insert(parent.GetID());
    pathMap[path] = item;
    return item;
}

void DorvelsTree::fillTree(ModuleInfoList types) {
    wxWindowUpdateLocker frozen(tree);
    tree->DeleteChildren(root);
    // DeleteChildren has destroyed the items, so the ids in both containers would dangle.
    pathMap.clear();
    pendingParents.clear();
    // Must be in place before appendChildren. The indices kept in unopened categories refer to
    // this list, and typesAdded and typesRemoved leave it alone, so they stay right until the next
    // fill.
    offered = std::move(types);
    appendChildren(root, 0, nullptr);
}

// Makes one level: the labels that start at labelStart, for the given members or, with null, for
// all offered types. With "Fx\tDelay", "Fx\tEQ\tLow" and "Gain", the first call makes Fx, holding
// types 0 and 1, and Gain. Opening Fx runs again with labelStart 3 and members 0 and 1, which
// gives Delay and an unopened EQ holding type 1.
void DorvelsTree::appendChildren(const wxTreeItemId& parent, size_t labelStart, const std::vector<uint32_t>* members) {
    // The items are those that inserting the types one by one in the factory's order would
    // make: each made by the first type that reaches it, which decides its data and font.
    struct Child {
        // Views into the menu paths of offered, not copies.
        std::string_view label;
        uint32_t maker;
        std::vector<uint32_t> below;
    };
    std::vector<Child> children;
    std::unordered_map<std::string_view, uint32_t> byLabel;
    uint32_t last = 0;
    auto visit = [&](uint32_t index) {
        const std::string_view path = offered[index].menuPath;
        const size_t tab = path.find('\t', labelStart);
        const std::string_view label = path.substr(labelStart, tab == std::string_view::npos ? tab : tab - labelStart);
        // Types of one category mostly come one after another.
        if (children.empty() || children[last].label != label) {
            // The stored number is the place the new child is about to take, so found->second is
            // right whether the label is new or already known.
            auto [found, made] = byLabel.try_emplace(label, static_cast<uint32_t>(children.size()));
            if (made) children.push_back({label, index, {}});
            last = found->second;
        }
        // Only a path that goes on past this label is kept for the level below; a type that ends
        // here is the item itself.
        if (tab != std::string_view::npos) children[last].below.push_back(index);
    };
    if (members != nullptr) {
        for (uint32_t index : *members) visit(index);
    } else {
        for (size_t index = 0; index < offered.size(); ++index) visit(static_cast<uint32_t>(index));
    }
    // Compares bytes as OnCompareItems does, so a later SortChildren keeps this order among the
    // items already there.
    std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) { return a.label < b.label; });
    for (Child& child : children) {
        const ModuleInfo& info = offered[child.maker];
        const std::string_view path = std::string_view(info.menuPath).substr(0, labelStart + child.label.size());
        // True when the making type's path ends at this label; otherwise the item is a category
        // and its text is the path so far.
        const bool moduleType = path.size() == info.menuPath.size();
        auto* data = new StringTreeData(moduleType ? info.typeId : std::string(path), moduleType);
        data->label = child.label;
        const wxTreeItemId item =
            tree->AppendItem(parent, wxString::FromUTF8(child.label.data(), child.label.size()), -1, -1, data);
        if (info.isGroup && parent != root) tree->SetItemFont(item, groupFont);
        pathMap.emplace(path, item);
        if (child.below.empty()) continue;
        // The tree owns data since AppendItem, and the pointer stays valid as long as the item
        // does.
        data->unmade = std::move(child.below);
        // Skips the tab after this item's path: for "Fx" the next labels start at 3.
        data->unmadeLabelStart = path.size() + 1;
        // Shows the expand button although no child exists yet.
        tree->SetItemHasChildren(item, true);
    }
}

void DorvelsTree::makeChildren(const wxTreeItemId& item) {
    auto* data = item.IsOk() && item != root ? dynamic_cast<StringTreeData*>(tree->GetItemData(item)) : nullptr;
    if (data == nullptr || data->unmade.empty()) return;
    // Taken out before anything is appended, so a nested call for the same item finds an empty
    // list and the children are not made twice.
    const std::vector<uint32_t> members = std::move(data->unmade);
    data->unmade.clear();
    appendChildren(item, data->unmadeLabelStart, &members);
}

// For "A\tB\tC" this makes the children of "A", then those of "A\tB", but not those of the path
// itself. It stops at the first missing category, since nothing below that can have an item.
void DorvelsTree::makeCategoriesAbove(const std::string& path) {
    for (size_t tab = path.find('\t'); tab != std::string::npos; tab = path.find('\t', tab + 1)) {
        auto found = pathMap.find(path.substr(0, tab));
        if (found == pathMap.end()) return;
        makeChildren(found->second);
    }
}

void DorvelsTree::sortPendingParents() {
    for (void* id : pendingParents) {
        const wxTreeItemId parent(id);
        // A single child needs no sorting.
        if (tree->GetChildrenCount(parent, false) >= 2) tree->SortChildren(parent);
    }
    pendingParents.clear();
}

// Climbs towards the root, so a parent left without children goes too: removing the only type
// under "A\tB" takes B with it, and A as well if B was all it held.
void DorvelsTree::removeItem(const wxTreeItemId& item) {
    if (!item.IsOk() || item == root) return;
    const wxTreeItemId parent = tree->GetItemParent(item);
    // A category's text is its path and so its key in pathMap. A type's text is its id, which is
    // why typesRemoved erases that key itself.
    if (auto* data = dynamic_cast<StringTreeData*>(tree->GetItemData(item)); data != nullptr && !data->moduleType)
        pathMap.erase(data->text);
    // Forgotten before the item is deleted, as sortPendingParents would otherwise use a dead id.
    pendingParents.erase(item.GetID());
    tree->Delete(item);
    if (parent.IsOk() && tree->GetChildrenCount(parent, false) == 0) removeItem(parent);
}

void DorvelsTree::typesAdded(const std::vector<ModuleInfo>& types) {
    if (!wxThread::IsMain()) {
        // The lambda copies the list, because the caller's reference may be gone by the time the
        // main thread runs it.
        CallAfter([this, types] { typesAdded(types); });
        return;
    }
    for (const ModuleInfo& info : types) {
        // An insertion into an unopened category would leave its stored types to be made
        // afterwards, behind the new item and possibly a second time.
        makeCategoriesAbove(info.menuPath);
        insertPath(info.menuPath, info);
    }
    sortPendingParents();
}

void DorvelsTree::typesRemoved(const std::vector<ModuleInfo>& types) {
    if (!wxThread::IsMain()) {
        CallAfter([this, types] { typesRemoved(types); });
        return;
    }
    for (const ModuleInfo& info : types) {
        // Opens the categories above if necessary; otherwise the type would still sit in a stored
        // list and appear once its category was opened.
        const wxTreeItemId item = findPath(info.menuPath);
        if (!item.IsOk()) continue;
        pathMap.erase(info.menuPath);
        removeItem(item);
    }
}

// ---- History ---------------------------------------------------------------------------------

void DorvelsTree::loadHistory() {
    ModuleInfoList known;
    Factory::instance()->getTypeIds(known);
    history->SetPath("/History");
    wxString name;
    long cookie = 0;
    for (bool more = history->GetFirstEntry(name, cookie); more; more = history->GetNextEntry(name, cookie)) {
        const ModuleInfo* info = descriptorOf(known, name.utf8_string());
        // A type the factory does not know gets no row, but its count stays in the file.
        if (info == nullptr) continue;
        long count = 0;
        if (!history->Read(name, &count)) count = 0;
        const long row = historyList->InsertItem(historyList->GetItemCount(), wxString::FromUTF8(info->displayName));
        historyMap[info->displayName] = *info;
        // The count as item data is what sorting compares; column 1 merely shows it.
        historyList->SetItemData(row, count);
        historyList->SetItem(row, 1, wxString::Format("%ld", count));
    }
    history->SetPath("/");
    sortHistory();
}

void DorvelsTree::dorvelCreated(const std::string& typeId) {
    if (!wxThread::IsMain()) {
        CallAfter([this, typeId] { countCreation(typeId); });
        return;
    }
    countCreation(typeId);
}

void DorvelsTree::countCreation(const std::string& typeId) {
    if (typeId.empty()) return;
    const wxString key = "/History/" + wxString::FromUTF8(typeId);
    const long count = history->ReadLong(key, 0) + 1;
    // Written before the type is looked up, so a creation counts even when the factory has no
    // information on it.
    history->Write(key, count);
    const std::optional<ModuleInfo> info = Factory::instance()->findModuleInfo(typeId);
    if (!info) return;
    const wxString name = wxString::FromUTF8(info->displayName);
    long row = -1;
    for (long i = 0; i < historyList->GetItemCount(); ++i)
        if (historyList->GetItemText(i).CmpNoCase(name) == 0) {
            row = i;
            break;
        }
    if (row < 0) {
        row = historyList->InsertItem(historyList->GetItemCount(), name);
        historyMap[info->displayName] = *info;
        historyList->SetItem(row, 1, "1");
        historyList->SetItemData(row, 1);
    } else {
        historyList->SetItem(row, 1, wxString::Format("%ld", count));
        historyList->SetItemData(row, count);
    }
    // Sorting waits for OnIdle, so a burst of creations costs one sort.
    historyResort = true;
}

void DorvelsTree::sortHistory() { historyList->SortItems(byCountDescending, 0); }

void DorvelsTree::resetHistory() {
    // With the stored entries gone, the next creation of a type counts from 1 again.
    history->DeleteGroup("/History");
    history->Flush();
    historyList->DeleteAllItems();
}

void DorvelsTree::onGuiIdle(double elapsedMilliseconds) {
    (void)elapsedMilliseconds;
    // The timer does the same work as the toolkit's idle event; OnIdle ignores its argument, so an
    // empty event will do.
    wxIdleEvent idle;
    OnIdle(idle);
}

void DorvelsTree::OnIdle(wxIdleEvent& event) {
    (void)event;
    tree->Update();
    if (historyResort) {
        sortHistory();
        historyResort = false;
    }
}

// ---- Drag and activation ---------------------------------------------------------------------

std::string DorvelsTree::activatableType(const wxTreeItemId& item) const {
    // Unopened categories count as having children too, through the mark set in appendChildren.
    if (!item.IsOk() || tree->ItemHasChildren(item)) return {};
    return typeIdOf(item);
}

std::string DorvelsTree::historyType(long row) const {
    if (row < 0 || row >= historyList->GetItemCount()) return {};
    // Rows are matched to types by the shown name, the key under which both loadHistory and
    // countCreation store them.
    auto found = historyMap.find(historyList->GetItemText(row).utf8_string());
    return found != historyMap.end() ? found->second.typeId : std::string();
}

Patchbay* DorvelsTree::findCanvas() const {
    wxWindow* top = wxGetTopLevelParent(parentWindow);
    // Searches by window name below the palette's top-level window; a window of that name but
    // another class gives null.
    return dynamic_cast<Patchbay*>(wxWindow::FindWindowByName("Patchbay", top != nullptr ? top : parentWindow));
}

bool DorvelsTree::activate(const std::string& typeId) {
    // Categories and invalid rows arrive here as an empty id, so the event handlers need no check
    // of their own.
    if (typeId.empty()) return false;
    Patchbay* canvas = findCanvas();
    return canvas != nullptr && canvas->addDorvel(typeId, 20, 20);
}

namespace {

// The command an accelerator makes of Escape for the focused window (as the toolkit looks it up,
// from the window up); wxID_NONE for none.
int escapeCommand(wxWindow* focused) {
    wxKeyEvent escape(wxEVT_KEY_DOWN);
    escape.m_keyCode = WXK_ESCAPE;
    for (wxWindow* window = focused; window != nullptr; window = window->GetParent()) {
        const int command = window->GetAcceleratorTable()->GetCommand(escape);
        if (command != -1) return command;
        // Accelerators of windows above the top-level one do not count.
        if (window->IsTopLevel()) break;
    }
    return wxID_NONE;
}

}  // namespace

// While the pointer is held the toolkit sends no key hook, and an accelerator takes Escape before
// it is a key: the filter sees the key or the accelerator's command.
class DorvelsTree::EscapeFilter : public wxEventFilter {
public:
    explicit EscapeFilter(DorvelsTree* palette) : palette(palette) {}
    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        wxWindow* focused = wxWindow::FindFocus();
        bool escape = false;
        if (type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN)
            escape = static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE;
        else if (type == wxEVT_MENU)
            escape = focused != nullptr && event.GetId() != wxID_NONE && event.GetId() == escapeCommand(focused);
        // Only in the palette's own editor: another top-level's Escape (a host's window) is its own.
        if (!escape || focused == nullptr || wxGetTopLevelParent(focused) != wxGetTopLevelParent(palette))
            return Event_Skip;
        palette->cancelDrag();
        // Swallows the Escape, so it ends the drag and does nothing else.
        return Event_Processed;
    }

private:
    DorvelsTree* palette;
};

void DorvelsTree::startDrag(const std::string& typeId) {
    // The capture test also holds off a new drag after Escape until the button is released, and
    // keeps the filter from being added twice.
    if (typeId.empty() || HasCapture()) return;
    dragged = typeId;
    dragOnCanvas = false;
    SetCursor(wxCursor(wxCURSOR_NO_ENTRY));
    CaptureMouse();
    if (!escapeFilter) escapeFilter = std::make_unique<EscapeFilter>(this);
    wxEvtHandler::AddFilter(escapeFilter.get());
}

// Ends the drag but keeps the mouse capture, which OnDragRelease gives back when the button comes
// up. The filter is unlinked, not destroyed, because this can be running inside its own
// FilterEvent.
void DorvelsTree::cancelDrag() {
    if (dragged.empty()) return;
    dragged.clear();
    SetCursor(wxNullCursor);
    wxEvtHandler::RemoveFilter(escapeFilter.get());
}

void DorvelsTree::endDrag() {
    cancelDrag();
    // The capture may already be gone, as after a capture-lost event.
    if (HasCapture()) ReleaseMouse();
}

void DorvelsTree::OnDragMotion(wxMouseEvent& event) {
    event.Skip();
    if (dragged.empty()) return;
    Patchbay* canvas = findCanvas();
    const bool onCanvas = canvas != nullptr && canvas->dropPointOf(ClientToScreen(event.GetPosition()));
    // The cursor is set only when the pointer crosses the canvas's edge, not on every motion.
    if (onCanvas != dragOnCanvas) SetCursor(wxCursor(onCanvas ? wxCURSOR_HAND : wxCURSOR_NO_ENTRY));
    dragOnCanvas = onCanvas;
}

void DorvelsTree::OnDragRelease(wxMouseEvent& event) {
    event.Skip();
    if (dragged.empty()) {
        if (HasCapture()) ReleaseMouse();  // a drag Escape ended
        return;
    }
    // Copied because endDrag clears dragged. The capture and the filter are gone before the canvas
    // acts on the drop.
    const std::string typeId = dragged;
    endDrag();
    if (Patchbay* canvas = findCanvas()) canvas->dropDorvelAt(typeId, ClientToScreen(event.GetPosition()));
}

void DorvelsTree::OnDragCaptureLost(wxMouseCaptureLostEvent& event) {
    (void)event;
    endDrag();
}

void DorvelsTree::OnTreeBeginDrag(wxTreeEvent& event) { startDrag(activatableType(event.GetItem())); }

void DorvelsTree::OnListBeginDrag(wxListEvent& event) {
    // The row pressed on; the event's point is not in the coordinates HitTest takes.
    startDrag(historyType(event.GetIndex()));
}

void DorvelsTree::OnTreeItemActivated(wxTreeEvent& event) { activate(activatableType(event.GetItem())); }

void DorvelsTree::OnListItemActivated(wxListEvent& event) { activate(historyType(event.GetIndex())); }

void DorvelsTree::OnUseNext(wxCommandEvent& event) {
    (void)event;
    searcher->findNext();
    // Activates whatever is selected after the search step; with a category or nothing selected,
    // no module is added.
    activate(activatableType(tree->GetSelection()));
}

void DorvelsTree::OnTreeKeyDown(wxTreeEvent& event) {
    const wxKeyEvent& key = event.GetKeyEvent();
    // Only Shift+Home is taken, to fold the tree back to its first level; other keys keep the
    // tree's own behaviour.
    if (key.GetKeyCode() != WXK_HOME || !key.ShiftDown()) {
        event.Skip();
        return;
    }
    tree->SelectItem(root);
    tree->CollapseAll();
    // CollapseAll closes the root as well, so it is opened again to show the top categories.
    tree->Expand(root);
}

}  // namespace quorel
