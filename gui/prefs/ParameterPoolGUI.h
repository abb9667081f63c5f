#pragma once
// The "Parameters" window: every parameter the process-wide pool holds, once as a link source
// and once as a link target, under the items of the modules and groups that own them, and
// every link as a row. It follows the pool (as its listener) and every rename (through its
// name-change support) while it lives, shown or hidden. GUI thread: the pool and the
// broadcaster call it synchronously from the operation that changed them.

#include <wx/font.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/treectrl.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/NamedObject.h"
#include "core/ParameterPoolListener.h"

class StaticText;

namespace quorel {

class Parameter;
class ParameterSource;
class ParameterPoolGUI;
class QButton;

// The item data of a parameter item; root, module and group items carry none.
class ParameterTreeItemData : public wxTreeItemData {
public:
    explicit ParameterTreeItemData(Parameter* parameter) : parameter(parameter) {}
    Parameter* parameter;  // not owned
};

class NameChangeSupport : public NameChangeListener {
public:
    explicit NameChangeSupport(ParameterPoolGUI* window) : window(window) {}
    ~NameChangeSupport() override;
    void nameChanged(NamedObject* object, const std::string& oldName, const std::string& newName) override;

private:
    ParameterPoolGUI* window;
};

class ParameterPoolGUI : public wxFrame, public ParameterPoolListener {
public:
    enum {
        idLink = 10001,
        idList = 10200,
        idSourceTree = 10300,
        idTargetTree = 10400,
        idUnlink = 10500,
        idReplaceSource = 10501,
        idReplaceTarget = 10502,
    };

    ParameterPoolGUI(wxWindow* parent, const wxPoint& position = wxDefaultPosition,
                     const wxSize& size = wxSize(600, 600));
    ~ParameterPoolGUI() override;

    // ParameterPoolListener.
    void updateParameterItem(int32_t tree, Parameter* parameter, bool sorted) override;
    void addLinkItem(Parameter* from, Parameter* to) override;
    void removeLinkItem(Parameter* from, Parameter* to) override;
    void removeParameterItems(Parameter* parameter, bool alsoTrees) override;
    void removeParameterSource(ParameterSource* source) override;

    // Selects, shows and expands the module's item in the target or the source tree; the
    // window itself is not shown by it.
    void locate(const std::string& moduleUid, bool target);

    // "Voice.Filter 1 [Cutoff]": the groups above the module (outermost first, empty names
    // left out), the module, then the parameter in brackets.
    static void makeLinkLabel(Parameter* parameter, std::string& out);
    // The list's sort callback: the listener number finds the window through the pool.
    static int wxCALLBACK compareLinkRows(wxIntPtr key1, wxIntPtr key2, wxIntPtr listenerNumber);

    void OnClose(wxCloseEvent& event);
    void OnLink(wxCommandEvent& event);
    void OnUnlink(wxCommandEvent& event);
    void OnReplaceLinkSource(wxCommandEvent& event);
    void OnReplaceLinkTarget(wxCommandEvent& event);
    void OnListKeyDown(wxListEvent& event);
    void OnListColumnClick(wxListEvent& event);
    void OnListSelection(wxListEvent& event);
    void OnSourceSelChanged(wxTreeEvent& event);
    void OnTargetSelChanged(wxTreeEvent& event);
    void OnSourceTreeKeyDown(wxTreeEvent& event);
    void OnTargetTreeKeyDown(wxTreeEvent& event);
    void OnFullScreen(wxFullScreenEvent& event);

    // For tests and the main window.
    wxTreeCtrl* getSourceTree() const { return sourceTree; }
    wxTreeCtrl* getTargetTree() const { return targetTree; }
    wxListCtrl* getLinkList() const { return linkList; }
    QButton* getUnlinkButton() const { return unlinkButton; }
    QButton* getReplaceSourceButton() const { return replaceSourceButton; }
    QButton* getReplaceTargetButton() const { return replaceTargetButton; }
    wxString getSourcePathText() const;
    wxString getTargetPathText() const;
    // One "source -> target" line per row, in the order the rows were added.
    std::string linksText() const;
    // The module or group item of the uid in one tree, or an invalid item.
    wxTreeItemId findModuleItem(const std::string& uid, bool target) const;
    // The parameter's item under its module in one tree, or an invalid item.
    wxTreeItemId findParameterItem(Parameter* parameter, bool target) const;
    int32_t getListenerId() const { return listenerId; }

private:
    struct LinkEntry {
        Parameter* source = nullptr;
        Parameter* target = nullptr;
    };
    using ModuleItems = std::map<std::string, wxTreeItemId>;

    void buildPanel();
    wxTreeCtrl* treeFor(int32_t tree) const { return tree == toTree ? targetTree : sourceTree; }
    ModuleItems& itemsFor(wxTreeCtrl* tree) { return tree == targetTree ? targetModuleItems : sourceModuleItems; }
    const ModuleItems& itemsFor(wxTreeCtrl* tree) const {
        return tree == targetTree ? targetModuleItems : sourceModuleItems;
    }
    void updateParameterItem(wxTreeCtrl* tree, ModuleItems& items, Parameter* parameter, bool sorted);
    // A module or group item among its parent's children, by label (see the module item order).
    wxTreeItemId insertModuleItem(wxTreeCtrl* tree, const wxTreeItemId& parent, const wxString& label);
    // Before the item (and what it holds) is deleted.
    void forgetModuleItem(wxTreeCtrl* tree, const wxTreeItemId& item);
    void forgetModuleChildren(void* parent);
    void addParameterSource(ParameterSource* source);
    void removeParameterFromTree(wxTreeCtrl* tree, ModuleItems& items, Parameter* parameter);
    wxTreeItemId selectedSource() const;
    static Parameter* parameterOf(wxTreeCtrl* tree, const wxTreeItemId& item);
    bool isModuleItem(wxTreeCtrl* tree, const wxTreeItemId& item, std::string* uid) const;

    class LinkListCtrl;
    long findRow(int64_t key) const;
    void deleteRow(long row);
    void sortRows();
    void dropRow(long row);
    void relabelRow(long row, int64_t key);
    void enableRowButtons(bool enable);
    // Unlinks and drops every selected row; what each dropped row held goes to removed.
    void unlinkSelectedRows(const char* missingDataText, std::vector<LinkEntry>* removed);
    bool link(Parameter* from, Parameter* to);
    void replaceLinks(bool replaceSource);
    void copyLinksToClipboard();
    void collapseToRoot(wxTreeCtrl* tree);
    void showParameterInTree(wxTreeCtrl* tree, Parameter* parameter);
    wxString itemPath(wxTreeCtrl* tree, const wxTreeItemId& item) const;

    void sourceRenamed(ParameterSource* source, const std::string& newName);
    void parameterRenamed(Parameter* parameter, const std::string& newName);
    friend class NameChangeSupport;

    QButton* unlinkButton = nullptr;
    QButton* replaceSourceButton = nullptr;
    QButton* replaceTargetButton = nullptr;
    wxTreeCtrl* sourceTree = nullptr;
    wxTreeCtrl* targetTree = nullptr;
    wxListCtrl* linkList = nullptr;
    // The key of each row, top to bottom.
    std::vector<int64_t> rowKeys;
    ModuleItems sourceModuleItems;
    ModuleItems targetModuleItems;
    wxTreeItemId sourceRoot;
    wxTreeItemId targetRoot;
    NameChangeSupport* nameChangeSupport = nullptr;  // owned
    std::map<int64_t, LinkEntry> links;
    std::map<int64_t, std::pair<std::string, std::string>> linkLabels;
    std::map<Parameter*, int> linkUseCounts;
    int64_t nextLinkKey = 0;
    std::map<int, bool> sortAscending;
    int sortColumn = 0;
    bool loading = false;
    std::set<std::pair<Parameter*, wxTreeCtrl*>> loadedItems;
    int32_t listenerId = 0;
    wxFont groupFont;
    std::map<wxTreeCtrl*, wxTreeItemId> treeRoots;
    // The module and group items under each item (by its id), in tree order with their labels,
    // so that placing a new one reads no labels back from the tree.
    struct ModuleChild {
        std::string label;
        wxTreeItemId item;
    };
    std::map<void*, std::vector<ModuleChild>> moduleChildren;
    StaticText* sourcePathLabel = nullptr;
    StaticText* targetPathLabel = nullptr;
    bool hideAfterFullScreen = false;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
