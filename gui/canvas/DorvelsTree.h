#pragma once
// The module palette: every module type the factory knows as a tree of palette categories
// (from the tab-joined menu paths), and a "History" page of the types created so far, most
// used first, with a search strip above. A type is dragged onto the patch canvas (the drag
// carries its type id as text) or activated (double-click, Return, "Use Next"), which adds it
// under the canvas's last mouse position and steps that position by 20, 20.
//
// A plain panel on the parent it is handed; whoever holds it shows and hides it (toggle). The
// canvas is looked for below the parent's top-level window. The counts live in their own file
// in the preferences folder ("/History" group), never in the toolkit's default configuration.
//
// GUI thread; factory notifications from other threads are handed over to it.

#include <wx/font.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/treectrl.h>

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

class TreeSearcher;

// The data of every tree item but the root: a type id (module type) or the category's own
// full palette path, and the item's label as UTF-8 (what the sort compares).
class StringTreeData : public wxTreeItemData {
public:
    StringTreeData(std::string text, bool moduleType) : text(std::move(text)), moduleType(moduleType) {}
    std::string text;
    bool moduleType;
    std::string label;
};

// Children sorted by label, byte by byte in UTF-8 (capitals before small letters).
class PaletteTreeCtrl : public wxTreeCtrl {
public:
    PaletteTreeCtrl() = default;
    PaletteTreeCtrl(wxWindow* parent, wxWindowID id, const wxSize& size, long style)
        : wxTreeCtrl(parent, id, wxDefaultPosition, size, style, wxDefaultValidator, "treeCtrl") {}
    int OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) override;

private:
    wxDECLARE_DYNAMIC_CLASS(PaletteTreeCtrl);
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

    // Every category and type item again from the types (the root stays).
    void fillTree(const ModuleInfoList& types);

    // The file that keeps the counts.
    static std::string historyFilePath();

    wxTreeCtrl* getTree() const { return tree; }
    wxListCtrl* getHistoryList() const { return historyList; }
    TreeSearcher* getSearcher() const { return searcher; }
    wxTreeItemId findPath(const std::string& path) const;
    // The type id of a tree item that is a module type; empty otherwise.
    std::string typeIdOf(const wxTreeItemId& item) const;
    // Adds the type through the canvas below the parent's top-level window; false without one.
    bool activate(const std::string& typeId);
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

    wxTreeItemId insertPath(const std::string& path, const ModuleInfo& info);
    void removeItem(const wxTreeItemId& item);
    void sortPendingParents();
    void loadHistory();
    void countCreation(const std::string& typeId);
    void dragText(const std::string& typeId);

    bool open = false;
    wxWindow* parentWindow;  // not owned
    PaletteTreeCtrl* tree = nullptr;
    wxListCtrl* historyList = nullptr;
    wxNotebook* notebook = nullptr;
    TreeSearcher* searcher = nullptr;
    wxTreeItemId root;
    std::map<std::string, wxTreeItemId> pathMap;
    std::map<std::string, ModuleInfo> historyMap;  // display name -> descriptor
    wxFont groupFont;
    std::set<void*> pendingParents;  // item ids
    bool historyResort = false;
    std::unique_ptr<wxFileConfig> history;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
