#pragma once
// The right-click menu that the slider, the choice and the check box share: reset, set value
// (slider only), link removal and the link manager, for the parameter the control's listener
// maps to its window id. GUI thread.

#include <vector>

class wxMenu;
class wxWindow;
class wxContextMenuEvent;

namespace quorel {

class ControlListener;

enum class ParameterMenuLayout { Slider, Choice };

struct ParameterMenuItem {
    int id;
    const char* label;  // translated when the menu is made
};

// The items in menu order; without links only the reset (and on a slider "Set value").
std::vector<ParameterMenuItem> parameterMenuItems(ParameterMenuLayout layout, bool hasLinks);

// The menu for the control, or null when it shows none (no listener, disabled, no parameter).
wxMenu* makeParameterMenu(wxWindow* control, ControlListener* listener, ParameterMenuLayout layout);
// The right-click handler's work: makes the menu and pops it up at the event's position.
void showParameterMenu(wxWindow* control, ControlListener* listener, ParameterMenuLayout layout,
                       wxContextMenuEvent& event);
// Runs the action of a menu id; the value actions' result (else noParameterChange).
double runParameterMenuCommand(ControlListener* listener, int controlId, ParameterMenuLayout layout, int menuId);

}  // namespace quorel
