#pragma once
// The calls through which the editor's main window, the patch canvas and the module windows
// open the parameter dialogs: each runs its dialog modally on the parent and destroys it, or,
// for the links window, keeps one window per main window. GUI thread.

#include <string>
#include <vector>

class wxWindow;

namespace quorel {

class Dorvel;
class DorvelGroup;
class MIDIParamsSource;
class Parameter;
class ParameterPoolGUI;

// The main window's "Parameters" command: the first call creates the window (hidden, then
// shown); later calls hide a shown window and show and raise a hidden one. The caller owns
// the window (delete it when the main window closes).
void toggleParameterLinksWindow(wxWindow* mainWindow, ParameterPoolGUI*& window);

// The canvas's "Control from MIDI" for one parameter: the learnable MIDI sources inside a
// group; with none an error message, with several a choice of device (cancelling it ends the
// command), then the learn dialog. False when no learn dialog was shown.
bool learnParameterFromMIDI(wxWindow* parent, Parameter* target);
// The candidate sources, in uid order.
void learnableMIDISources(std::vector<MIDIParamsSource*>& out);

// The module windows' "Params" and "Lock" buttons.
int showParameterProperties(wxWindow* parent, Dorvel* module);
int showLockedParameters(wxWindow* parent, Dorvel* module);

// The canvas's group parameters command; refused (false, nothing shown) for no group and for a
// group whose "Read Only" is set.
bool editGroupParameters(wxWindow* parent, DorvelGroup* group);

// The polyphony settings chosen in the dialog; result is 5100 (OK), 5101 (Cancel) or 1000
// ("UnPolyphonize"), and the settings count only with 5100.
struct PolyphonyChoice {
    int result = 5101;
    int voices = 12;
    int noteProtection = 0;
    int stealingPriority = 0;
    bool retrigger = false;
};
// For an adapter, or for a group about to become one.
PolyphonyChoice choosePolyphony(wxWindow* parent, Dorvel* module);

}  // namespace quorel
