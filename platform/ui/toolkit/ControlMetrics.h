#pragma once
// What GTK knows of a control and wxWidgets does not report right: a text box's height (asked
// before the box is shown, the toolkit answers less than GTK draws; after, its answer grows with
// every size the box was given), and scrollbars that show only while the pointer hovers. GUI
// thread.

class wxWindow;

namespace quorel::ui {

// The height GTK gives the control's widget on its own, whatever size it was given so far; 0
// without a native widget.
int naturalHeight(const wxWindow& control);

// Makes the window's native scrolled area draw classic scrollbars, which take room and always
// show, rather than overlay ones that show while hovered; nothing for a window without one.
void keepScrollbarsShown(wxWindow& window);

}  // namespace quorel::ui
