#pragma once
// The module palette: every module type the factory knows as a tree of palette categories
// (from the tab-joined menu paths), and a "History" page of the types created so far, most
// used first, with a search strip above. A type is dragged onto the patch canvas (the drag
// is tracked by the palette itself while it holds the pointer, and the module goes in where the
// button comes up on the canvas) or activated (double-click, Return, "Use Next"), which adds it
// under the canvas's last mouse position and steps that position by 20, 20.
//
// A plain panel on the parent it is handed; whoever holds it shows and hides it (toggle). The
// canvas is looked for below the parent's top-level window. The counts live in their own file
// in the preferences folder ("/History" group), never in the toolkit's default configuration.
//
// GUI thread; factory notifications from other threads are handed over to it.

#include <wx/eventfilter.h>
#include <wx/font.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/treectrl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/GuiIdleListener.h"
#include "registry/FactoryListener.h"
#include "registry/ModuleInfo.h"

class wxFileConfig;

namespace quorel {

class Patchbay;
class TreeSearcher;

// The data of every tree item but the root: a type id (module type) or the category's own
// full palette path, and the item's label as UTF-8 (what the sort compares).
class StringTreeData : public wxTreeItemData {
public:
    StringTreeData(std::string text, bool moduleType) : text(std::move(text)), moduleType(moduleType) {}
    std::string text;
    bool moduleType;
    std::string label;
    // While the item's children are not made yet: the offered types below it (indices into the
    // palette's list, in the factory's order) and where their labels start in their menu paths.
    std::vector<uint32_t> unmade;
    size_t unmadeLabelStart = 0;
};

// Children sorted by label, byte by byte in UTF-8 (capitals before small letters). A
// category's children are made the first time anyone asks for them or opens it (the item
// shows its expand button until then), so whoever walks the tree sees every item.
class PaletteTreeCtrl : public wxTreeCtrl {
public:
    PaletteTreeCtrl() = default;
    PaletteTreeCtrl(wxWindow* parent, wxWindowID id, const wxSize& size, long style)
        : wxTreeCtrl(parent, id, wxDefaultPosition, size, style, wxDefaultValidator, "treeCtrl") {}
    int OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) override;
    wxTreeItemId GetFirstChild(const wxTreeItemId& item, wxTreeItemIdValue& cookie) const override;
    wxTreeItemId GetLastChild(const wxTreeItemId& item) const override;
    size_t GetChildrenCount(const wxTreeItemId& item, bool recursively = true) const override;
    void Expand(const wxTreeItemId& item) override;

    // Makes the item's children when they are not made yet.
    std::function<void(const wxTreeItemId&)> makeChildren;
};

class DorvelsTree : public wxPanel, public FactoryListener, public GuiIdleListener {
public:
    static constexpr int treeId = 101, listId = 102, useNextId = 103;

    // size: the content size the holder gives the palette.
    DorvelsTree(wxWindow* parent, const wxSize& size);
    ~DorvelsTree() override;
    DorvelsTree(const DorvelsTree&) = delete;
    DorvelsTree& operator=(const DorvelsTree&) = delete;

    // Shows the palette when hidden (giving it the keyboard focus) and hides it when shown.
    virtual void toggle();
    bool isOpen() const { return open; }

    // ---- FactoryListener -------------------------------------------------------------------
    void typesAdded(const std::vector<ModuleInfo>& types) override;
    void typesRemoved(const std::vector<ModuleInfo>& types) override;
    void dorvelCreated(const std::string& typeId) override;

    // The GUI tick: the tree's deferred repaint, and the history's re-sort when due.
    void onGuiIdle(double elapsedMilliseconds) override;

    // "&Reset history": every count and every row goes.
    void resetHistory();

    // Every category and type item again from the types (the root stays); the palette keeps
    // the list for the categories' children, which are made when first asked for.
    void fillTree(ModuleInfoList types);

    // The file that keeps the counts.
    static std::string historyFilePath();

    wxTreeCtrl* getTree() const { return tree; }
    wxListCtrl* getHistoryList() const { return historyList; }
    TreeSearcher* getSearcher() const { return searcher; }
    // The item of a full palette path (making the children of the categories above it).
    wxTreeItemId findPath(const std::string& path);
    // The type id of a tree item that is a module type; empty otherwise.
    std::string typeIdOf(const wxTreeItemId& item) const;
    // Adds the type through the canvas below the parent's top-level window; false without one.
    bool activate(const std::string& typeId);
    // The type a drag from the palette carries while the button is held; empty otherwise.
    const std::string& draggedType() const { return dragged; }
    // The type of a tree item / history row when it is one that can be activated or dragged.
    std::string activatableType(const wxTreeItemId& item) const;
    std::string historyType(long row) const;
    // Sorts the history rows by count, highest first.
    void sortHistory();

private:
    void OnClose(wxCloseEvent& event) { (void)event; }
    void OnTreeBeginDrag(wxTreeEvent& event);
    void OnListBeginDrag(wxListEvent& event);
    void OnTreeItemActivated(wxTreeEvent& event);
    void OnListItemActivated(wxListEvent& event);
    void OnUseNext(wxCommandEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnTreeKeyDown(wxTreeEvent& event);
    void OnDragMotion(wxMouseEvent& event);
    void OnDragRelease(wxMouseEvent& event);
    void OnDragCaptureLost(wxMouseCaptureLostEvent& event);

    wxTreeItemId insertPath(const std::string& path, const ModuleInfo& info);
    // Appends the children of parent made by the offered types given (all of them when null)
    // in label order; their labels start at labelStart in the types' menu paths.
    void appendChildren(const wxTreeItemId& parent, size_t labelStart, const std::vector<uint32_t>* members);
    void makeChildren(const wxTreeItemId& item);
    void makeCategoriesAbove(const std::string& path);
    void removeItem(const wxTreeItemId& item);
    void sortPendingParents();
    void loadHistory();
    void countCreation(const std::string& typeId);
    // The canvas below the parent's top-level window; null without one.
    Patchbay* findCanvas() const;
    // The palette holds the pointer from here until the button comes up: a host's top-level
    // window takes no part in the toolkit's drag protocol, so a toolkit drag never finds the
    // canvas as its target.
    void startDrag(const std::string& typeId);
    void endDrag();
    // Escape: the drag ends with nothing dropped; the palette keeps the pointer until the button
    // comes up, so that the release lands nowhere.
    void cancelDrag();
    class EscapeFilter;

    bool open = false;
    std::string dragged;
    bool dragOnCanvas = false;  // the cursor shows whether a release there drops
    // Sees Escape wherever the editor's keyboard focus is, while a drag is under way.
    std::unique_ptr<wxEventFilter> escapeFilter;
    wxWindow* parentWindow;  // not owned
    PaletteTreeCtrl* tree = nullptr;
    wxListCtrl* historyList = nullptr;
    wxNotebook* notebook = nullptr;
    TreeSearcher* searcher = nullptr;
    wxTreeItemId root;
    ModuleInfoList offered;                      // what the tree was last filled from
    std::map<std::string, wxTreeItemId> pathMap;  // the items made so far
    std::map<std::string, ModuleInfo> historyMap;  // display name -> descriptor
    wxFont groupFont;
    std::set<void*> pendingParents;  // item ids
    bool historyResort = false;
    std::unique_ptr<wxFileConfig> history;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
