#pragma once
// What wxWidgets does not offer for its pop-up lists on GTK 3. GUI thread.

#include <wx/choice.h>

namespace quorel::ui {

// Fixes the list's size and has the toolkit measure only the entry it shows, not every entry,
// whenever the window lays out. GTK measures a pop-up list's whole model on each size request: a
// window of many long lists spends seconds in that. For lists whose size is known already.
void fixChoiceSize(wxChoice& choice, const wxSize& size);

// Appends the texts to the native list as one change per entry (the toolkit's own append makes
// two, and the list's pop-up menu follows each). Answers false, appending nothing, for a list it
// cannot fill this way (a sorted one); the caller then appends through the toolkit. The caller
// keeps the toolkit's own record of the entries in step.
bool appendChoiceTexts(wxChoice& choice, const wxString* texts, unsigned count);

}  // namespace quorel::ui
