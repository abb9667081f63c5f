#pragma once
// "Learning parameter...": waits until the user moves a controller on the chosen MIDI source,
// then links the source's parameter for that controller to the target parameter. A CC source
// learns only controllers whose messages fit the chosen CC type, which is also kept as the
// source's default. The dialog always ends with Cancel (5101), also after a learn. GUI thread;
// the source learns on the audio thread and the dialog polls it on idle.

#include <wx/string.h>

#include "gui/widgets/EntryDialogs.h"

class Choice;
class wxCloseEvent;
class wxIdleEvent;

namespace quorel {

class MIDICCSource;
class MIDIParamsSource;
class Parameter;

class LearnDialog : public ModalDialog {
public:
    static constexpr int ccTypeId = 30000;

    LearnDialog(wxWindow* parent, Parameter* target, MIDIParamsSource* source);
    ~LearnDialog() override = default;

    // One idle poll of the source (the first arms its learning).
    void poll();
    bool isDone() const { return done; }
    Choice* ccTypeControl() const { return ccTypeChoice; }

    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnCCType(wxCommandEvent& event);

private:
    void stopAndCancel();

    bool done = false;
    Parameter* target;          // not owned
    MIDIParamsSource* source;   // not owned
    MIDICCSource* ccSource;     // the same source when it takes CC types, else null
    Choice* ccTypeChoice = nullptr;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
