#pragma once
// "Exported group parameters": which parameters of a group's inner modules the group shows as
// its own, under which names, in which order (the order of their ids), with which control, and
// in how many columns the group's generic panel lays them out. The dialog works on its own copy
// of the exports; OK turns it into the group's virtual parameters and makes their links again.
// GUI thread.

#include <wx/string.h>
#include <wx/treectrl.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gui/widgets/EntryDialogs.h"

class Choice;
class StaticText;
class wxListCtrl;
class wxListEvent;

namespace quorel {

class DorvelGroup;
class Parameter;
class ParameterSource;
class QButton;

// The name of a GUI control kind, translated; "Unknown" outside 0 to 19.
wxString getGUIControlName(int32_t kind);
// The kinds the GUI control selection offers, in its order, with their labels there.
struct OfferedControl {
    int32_t kind;
    const char* label;
};
const std::vector<OfferedControl>& offeredGUIControls();

struct VirtualParameterEntry {
    Parameter* target = nullptr;         // the inner module's parameter, not owned
    ParameterSource* owner = nullptr;    // the group, not owned
    int32_t id = 0;                      // the id the export will have in the group
    std::string name;
    int32_t controlKind = 0;
};

// The id the next added export gets: 0 for the first, else one above the largest (a negative
// largest counting as 0).
int32_t nextExportId(const std::vector<VirtualParameterEntry>& entries);

class ParamItemData : public wxTreeItemData {
public:
    explicit ParamItemData(Parameter* parameter) : parameter(parameter) {}
    Parameter* parameter;  // not owned
};

class VirtualParametersDialog : public ModalDialog {
public:
    enum {
        idList = 10000,
        idTree = 10001,
        idAdd = 10002,
        idUp = 10003,
        idDown = 10004,
        idRemove = 10005,
        idRename = 10006,
        idGUIControl = 10007,
        idColumns = 10008,
    };

    VirtualParametersDialog(wxWindow* parent, DorvelGroup* group);
    ~VirtualParametersDialog() override = default;

    void add();
    void remove();
    void move(bool up);
    void rename();
    void selectGUIControl();
    // OK's work: the group takes the dialog's exports.
    void apply();

    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnCommand(wxCommandEvent& event);
    void OnListSelected(wxListEvent& event);
    void OnListDeselected(wxListEvent& event);
    void OnListActivated(wxListEvent& event);
    void OnListKeyDown(wxListEvent& event);
    void OnTreeSelChanged(wxTreeEvent& event);
    void OnTreeActivated(wxTreeEvent& event);
    void OnTreeKeyDown(wxTreeEvent& event);

    // For tests and the caller.
    const std::vector<VirtualParameterEntry>& getEntries() const { return entries; }
    wxTreeCtrl* getTree() const { return tree; }
    wxListCtrl* getList() const { return list; }
    Choice* getColumnChoice() const { return columnChoice; }
    QButton* getButton(int id) const;
    wxString getHint() const;
    bool isStructureChanged() const { return structureChanged; }
    bool isRefreshNeeded() const { return refreshNeeded; }
    bool usesSourceNames() const { return useSourceNames; }
    wxTreeItemId findTreeItem(Parameter* parameter) const;

private:
    void buildControls();
    void fillTree();
    void writeRow(long row, const VirtualParameterEntry& entry);
    void namingKey(int key);
    static Parameter* itemParameter(wxTreeCtrl* tree, const wxTreeItemId& item);

    std::map<void*, Parameter*> itemParameters;           // by tree item id
    std::map<ParameterSource*, wxTreeItemId> moduleItems;
    std::vector<VirtualParameterEntry> entries;            // row n is entry n
    DorvelGroup* group;                                    // not owned
    wxWindow* parentWindow;
    wxTreeCtrl* tree = nullptr;
    wxListCtrl* list = nullptr;
    QButton* addButton = nullptr;
    QButton* removeButton = nullptr;
    QButton* upButton = nullptr;
    QButton* downButton = nullptr;
    QButton* renameButton = nullptr;
    QButton* guiControlButton = nullptr;
    Choice* columnChoice = nullptr;
    bool structureChanged = false;
    bool refreshNeeded = false;
    bool useSourceNames = false;
    StaticText* hint = nullptr;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
