/*
 * Steps through a tree control in pre-order, selecting the next label that holds the typed text.
 * The toolbar's command and its shortcuts lead to findNext, which picks a start item after the
 * current selection and tries one subtree after another. searchSubtree looks downwards from an
 * item, while nextAfterSubtree climbs to where the search goes on. The position is read from the
 * tree's selection at every step, so a click by the user moves the starting point.
 */
#include "gui/widgets/TreeSearcher.h"

#include <wx/accel.h>
#include <wx/sizer.h>

#include "base/Translation.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"

namespace quorel {

wxBEGIN_EVENT_TABLE(TreeSearcher, QToolBar)
    EVT_MENU(TreeSearcher::findNextId, TreeSearcher::onFindNext)
wxEND_EVENT_TABLE()

TreeSearcher::TreeSearcher(wxWindow* parent, wxTreeCtrl* searched)
    : QToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize), tree(searched) {
    // Accelerators arrive as menu events with findNextId, the same command the event table binds
    // to onFindNext.
    wxAcceleratorEntry entries[2];
    entries[0].Set(wxACCEL_CTRL, 'f', findNextId);
    entries[1].Set(wxACCEL_NORMAL, WXK_RETURN, findNextId);
    SetAcceleratorTable(wxAcceleratorTable(2, entries));
    const wxFont font(wxFontInfo(9).FaceName("Lucida Grande"));
    text = new TextBox(this, wxID_ANY, "", wxDefaultSize, 0);
    text->SetFont(font);
    text->SetMaxSize(wxSize(-1, 15));
    m_sizer->AddSpacer(5);
    m_sizer->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    Fit();
    m_sizer->AddSpacer(5);
    findButton = new QButton(this, findNextId, wxString::FromUTF8(translate("Find Next")), false);
    addTool(findButton);
    text->SetFocus();
}

void TreeSearcher::select(const wxTreeItemId& item) {
    tree->EnsureVisible(item);
    tree->SelectItem(item);
}

void TreeSearcher::findNext() {
    const wxTreeItemId root = tree->GetRootItem();
    if (!root.IsOk()) return;
    lastItem = tree->GetSelection();
    if (!lastItem.IsOk()) lastItem = root;
    wxTreeItemId start;
    if (lastItem == root) {
        // The search starts over below the root: a root whose own label matches would
        // otherwise be found again at every step and the search would never move on.
        wxTreeItemIdValue cookie;
        start = tree->GetFirstChild(root, cookie);
    } else {
        wxTreeItemIdValue cookie;
        // For a root with children A (holding A1) and B: from A the search starts at A1, from A1
        // it climbs to B, and from B nothing is left, so it starts again at the root, whose own
        // label then counts too.
        start = tree->ItemHasChildren(lastItem) ? tree->GetFirstChild(lastItem, cookie) : tree->GetNextSibling(lastItem);
        if (!start.IsOk()) start = nextAfterSubtree(lastItem);
        if (!start.IsOk()) start = root;
    }
    while (start.IsOk()) {
        const wxTreeItemId found = searchSubtree(start);
        if (found.IsOk()) {
            select(found);
            return;
        }
        const wxTreeItemId sibling = tree->GetNextSibling(start);
        start = sibling.IsOk() ? sibling : nextAfterSubtree(start);
    }
    // Nothing matched from the start item onwards. With the root selected, the next call begins at
    // its first child.
    select(root);
}

wxTreeItemId TreeSearcher::searchSubtree(const wxTreeItemId& item) {
    const wxString label = tree->GetItemText(item).Lower();
    // Both sides are lowered, so case is ignored. The item is tested before its children, which
    // gives pre-order; an empty search text matches every label.
    if (label.Find(text->GetValue().Lower()) != wxNOT_FOUND) {
        lastItem = item;
        return item;
    }
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk(); child = tree->GetNextChild(item, cookie)) {
        const wxTreeItemId found = searchSubtree(child);
        if (found.IsOk()) return found;
    }
    return {};
}

// Looks from the parent upwards only: the caller has to try the item's own next sibling first.
wxTreeItemId TreeSearcher::nextAfterSubtree(const wxTreeItemId& item) const {
    const wxTreeItemId parent = tree->GetItemParent(item);
    if (!parent.IsOk()) return {};
    const wxTreeItemId sibling = tree->GetNextSibling(parent);
    if (sibling.IsOk()) return sibling;
    if (parent == tree->GetRootItem()) return {};
    return nextAfterSubtree(parent);
}

}  // namespace quorel
