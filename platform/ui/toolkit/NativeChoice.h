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

// Has the toolkit build the list's pop-up menu (one item per entry) only when the user first
// opens it, by a press of the mouse or from the keyboard, instead of at each change of the
// entries: a window of many long lists spends most of its opening and closing in those items.
// The entries, the selection and stepping through them on the closed list are unchanged. Call
// it before the entries are added. Answers false for a list that shows no such menu.
bool deferChoiceMenu(wxChoice& choice);

// Gives the list the context-menu event of a right press on its button (the entry's text or the
// arrow), as every other control has it: the list's button takes right presses for itself and
// nothing reaches the list. Answers false for a list without such a button.
bool passContextClicks(wxChoice& choice);

// How many items the list's pop-up menu holds now; -1 for a list that shows no such menu.
int choiceMenuItemCount(wxChoice& choice);
// Where the menu's item of that entry lies on the screen; empty unless the menu is open.
wxRect choiceMenuItemRect(wxChoice& choice, unsigned index);

}  // namespace quorel::ui
