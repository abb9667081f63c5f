/*
 * Builds the context menu of a parameter control and runs the command picked from it. One table
 * gives each row its label, its action and a separate id for each layout; the menu is made from it
 * and the command is looked up in it. The two halves are joined only by the menu id, which the
 * control's event handler hands back, so both calls must use the same layout.
 */
#include "gui/widgets/ParameterMenu.h"

#include <wx/menu.h>
#include <wx/window.h>

#include "base/Translation.h"
#include "core/DorvelGUI.h"
#include "core/ParameterPool.h"
#include "gui/windows/ParameterActions.h"
#include "platform/ui/toolkit/PopupMenus.h"

namespace quorel {

namespace {

enum class Action { SetValue, Reset, RemoveTo, RemoveFrom, Manage };

struct Row {
    const char* label;
    int sliderId;
    int choiceId;  // 0: not in the choice layout
    Action action;
};

// The same id means different things in the two layouts: 4002 manages links on a slider but
// removes the links "to" on a choice.
constexpr Row rows[] = {
    {"Set value", 4001, 0, Action::SetValue},
    {"Reset to default value", 4000, 4000, Action::Reset},
    {"Remove all parameter links (to)", 4003, 4002, Action::RemoveTo},
    {"Remove all parameter links (from)", 4004, 4003, Action::RemoveFrom},
    {"Manage parameter links", 4002, 4001, Action::Manage},
};

int idIn(const Row& row, ParameterMenuLayout layout) { return layout == ParameterMenuLayout::Slider ? row.sliderId : row.choiceId; }

}  // namespace

std::vector<ParameterMenuItem> parameterMenuItems(ParameterMenuLayout layout, bool hasLinks) {
    std::vector<ParameterMenuItem> items;
    for (const Row& row : rows) {
        const int id = idIn(row, layout);
        const bool linkItem = row.action == Action::RemoveTo || row.action == Action::RemoveFrom || row.action == Action::Manage;
        // Link rows appear only when links exist. For a parameter without links a slider gets "Set
        // value" and "Reset to default value", a choice only the reset.
        if (id != 0 && (hasLinks || !linkItem)) items.push_back({id, row.label});
    }
    return items;
}

wxMenu* makeParameterMenu(wxWindow* control, ControlListener* listener, ParameterMenuLayout layout) {
    // Null means that no menu is to be shown; otherwise the caller owns the returned menu and must
    // delete it.
    if (listener == nullptr || control == nullptr || !control->IsEnabled()) return nullptr;
    Parameter* parameter = listener->getParameterForControl(control->GetId());
    // A control that stands for no parameter has nothing to reset or link.
    if (parameter == nullptr) return nullptr;
    std::vector<ParameterLink> links;
    if (ParameterPool* pool = ParameterPool::instance()) pool->getLinks(parameter, links);
    auto* menu = new wxMenu;
    for (const ParameterMenuItem& item : parameterMenuItems(layout, !links.empty()))
        menu->Append(item.id, wxString::FromUTF8(translate(item.label)), wxString());
    return menu;
}

void showParameterMenu(wxWindow* control, ControlListener* listener, ParameterMenuLayout layout,
                       wxContextMenuEvent& event) {
    wxMenu* menu = makeParameterMenu(control, listener, layout);
    if (menu == nullptr) return;
    wxPoint position = event.GetPosition();
    // The default position marks a request without a pointer location, such as one from the
    // keyboard. It is passed on as it is, since converting it would turn it into an ordinary
    // point.
    position = position == wxDefaultPosition ? wxDefaultPosition : control->ScreenToClient(position);
    ui::popUpMenu(*control, *menu, position);
    delete menu;
}

double runParameterMenuCommand(ControlListener* listener, int controlId, ParameterMenuLayout layout, int menuId) {
    if (listener == nullptr) return noParameterChange;
    for (const Row& row : rows) {
        // Id 0 marks a row absent from the layout, so without the second test a menuId of 0 would
        // run "Set value" for a choice.
        if (idIn(row, layout) != menuId || menuId == 0) continue;
        switch (row.action) {
            case Action::SetValue: return changeParameterValue(listener, controlId);
            case Action::Reset: return resetParameterToDefault(listener, controlId);
            case Action::RemoveTo: removeParameterLinksTo(listener, controlId); break;
            case Action::RemoveFrom: removeParameterLinksFrom(listener, controlId); break;
            case Action::Manage: manageParameterLinks(listener, controlId); break;
        }
        // Changing links leaves the control's position as it was, so these three actions report no
        // change.
        return noParameterChange;
    }
    return noParameterChange;
}

}  // namespace quorel
