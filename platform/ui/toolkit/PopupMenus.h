#pragma once
// Our pop-up menus. A host on the same toolkit may show the editor from a modal dialog of its own
// (Audacity applies an effect from one): while any modal dialog is open the toolkit drops the
// choice made in a menu whose window is not inside a dialog, and ours (the editor's frame, a
// module's window) never are. Every menu of ours pops up through here so that its choices are
// made there too. GUI thread.

class wxMenu;
class wxPoint;
class wxWindow;

namespace quorel::ui {

// Pops MENU up at POSITION in WINDOW (the pointer for wxDefaultPosition) until it closes, as
// wxWindow::PopupMenu does; a choice the toolkit dropped is sent to the menu as the toolkit would
// have sent it.
bool popUpMenu(wxWindow& window, wxMenu& menu, const wxPoint& position);

}  // namespace quorel::ui
