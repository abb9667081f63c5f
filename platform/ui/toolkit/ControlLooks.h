#pragma once
// What GTK 3 draws of a control that wxWidgets leaves as it is. GUI thread.

class wxCheckBox;
class wxSlider;

namespace quorel::ui {

// The slider is drawn again each time GTK lays it out. GTK moves the thumb to a value set by the
// program only at the slider's next layout, and a paint forced before it (wxWindow::Update paints
// the whole native window: a status text, a button shown pressed at once) draws the thumb where it
// was; nothing else asks for the slider again, so it would show the previous value until its next
// change.
void redrawAfterEachLayout(wxSlider& slider);

// The check box is drawn faded while it is disabled: the default theme draws a disabled ticked box
// as an enabled one, and only its label (a generic panel's boxes have none) greys.
void fadeWhenDisabled(wxCheckBox& box);

}  // namespace quorel::ui
