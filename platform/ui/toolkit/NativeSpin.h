#pragma once
// What wxWidgets does not offer for its spin controls on GTK 3. GUI thread.

#include <wx/spinctrl.h>

#include <functional>

namespace quorel::ui {

// Calls typed with the field's text each time the toolkit takes the text in as a number (the
// field losing the focus, Enter, an arrow, a read of the value), before it holds the number to
// the control's range: the only moment a typed count outside the range can still be seen.
void watchSpinInput(wxSpinCtrl& spin, std::function<void(const wxString& text)> typed);

// The number the control holds now (the toolkit's own value, not a reading of the field's text).
double spinHeldValue(wxSpinCtrl& spin);

}  // namespace quorel::ui
