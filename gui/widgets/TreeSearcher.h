#pragma once
// A search strip for a tree control: a text field and a "Find Next" button (command 10000,
// also Ctrl+F and Return). Each Find Next selects the next item after the selection, in tree
// order, whose label holds the text (case ignored); when no later item matches it selects the
// root, so the next search covers the whole tree.

#include <wx/treectrl.h>

#include "gui/widgets/QToggleButtons.h"

class TextBox;

namespace quorel {

class QButton;

class TreeSearcher : public QToolBar {
public:
    static constexpr int findNextId = 10000;

    TreeSearcher(wxWindow* parent, wxTreeCtrl* tree);
    ~TreeSearcher() override = default;

    void findNext();
    // The item, or the first of its descendants in pre-order, whose label holds the text.
    wxTreeItemId searchSubtree(const wxTreeItemId& item);
    // The next item in pre-order once the item's whole subtree is done; invalid at the end.
    wxTreeItemId nextAfterSubtree(const wxTreeItemId& item) const;

    TextBox* getTextField() const { return text; }
    QButton* getFindButton() const { return findButton; }

private:
    void onFindNext(wxCommandEvent& event) {
        (void)event;
        findNext();
    }
    void select(const wxTreeItemId& item);

    wxTreeCtrl* tree;  // not owned
    QButton* findButton = nullptr;
    TextBox* text = nullptr;
    wxTreeItemId lastItem;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
