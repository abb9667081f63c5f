#pragma once
// "Locked Parameters": which parameters of one module Randomize and Mutate leave alone. The
// unlocked candidates stand in a tree under the module's name, the locked ones in a list; the
// buttons (or double clicks) move them across, and only OK changes the locks. GUI thread.

#include <wx/treectrl.h>

#include <map>
#include <vector>

#include "gui/widgets/EntryDialogs.h"

class wxListCtrl;
class wxListEvent;

namespace quorel {

class Dorvel;
class Parameter;
class QButton;

class LockedParametersDialog : public ModalDialog {
public:
    enum { idList = 10000, idTree = 10001, idAdd = 10002, idAddAll = 10003, idRemove = 10004, idRemoveAll = 10005 };

    LockedParametersDialog(wxWindow* parent, Dorvel* module);
    ~LockedParametersDialog() override = default;

    // What Randomize and Mutate touch: ids from 0, no texts or choices, no media-pool shortcuts.
    static bool isCandidate(const Parameter& parameter);

    void OnListItemSelected(wxListEvent& event);
    void OnListItemDeselected(wxListEvent& event);
    void OnListItemActivated(wxListEvent& event);
    void OnTreeSelectionChanged(wxTreeEvent& event);
    void OnTreeItemActivated(wxTreeEvent& event);
    void OnAdd(wxCommandEvent& event);
    void OnAddAll(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnRemoveAll(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxTreeCtrl* getTree() const { return tree; }
    wxListCtrl* getList() const { return list; }
    QButton* getButton(int id) const;
    // The parameters in tree order and in list order.
    std::vector<Parameter*> treeParameters() const;
    std::vector<Parameter*> listParameters() const;

private:
    void addSelected();
    void removeSelected();
    void moveToList(const wxTreeItemId& item);
    void removeRow(long row);
    void insertInTree(Parameter* parameter);
    void appendRow(Parameter* parameter);
    Parameter* treeParameter(const wxTreeItemId& item) const;

    Dorvel* module;  // not owned
    std::map<void*, Parameter*> treeMap;  // by tree item id
    std::map<long, Parameter*> listMap;   // by row data
    long nextListNumber = 0;
    std::vector<Parameter*> locked;
    std::vector<Parameter*> unlocked;
    wxTreeCtrl* tree = nullptr;
    wxTreeItemId root;
    wxListCtrl* list = nullptr;
    QButton* addButton = nullptr;
    QButton* addAllButton = nullptr;
    QButton* removeButton = nullptr;
    QButton* removeAllButton = nullptr;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
