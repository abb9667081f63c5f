#pragma once
// "Polyphonic Adapter": the voice count, note protection, stealing priority and retrigger of a
// polyphonic adapter, or of a group about to become one. It changes nothing itself: the caller
// reads the controls after the run and turns them into commands. Ends with 5100 (OK with 1 to
// 128 voices), 5101 (Cancel, or OK with another count) or 1000 ("UnPolyphonize"). GUI thread.

#include "gui/widgets/EntryDialogs.h"

class CheckBox;
class Choice;
class wxSpinCtrl;
class wxSpinEvent;

namespace quorel {

class Dorvel;

class PolyphonyConfigDialog : public ModalDialog {
public:
    // The toolkit takes window ids below 32767 only.
    static constexpr int voicesId = 20000;
    static constexpr int unpolyphonizeId = 1000;
    static constexpr int minVoices = 1;
    static constexpr int maxVoices = 128;

    PolyphonyConfigDialog(wxWindow* parent, Dorvel* module);
    ~PolyphonyConfigDialog() override = default;

    int getVoices() const;
    int getNoteProtection() const;
    int getStealingPriority() const;
    bool getRetrigger() const;

    wxSpinCtrl* voicesControl() const { return voices; }
    Choice* noteProtectionControl() const { return noteProtection; }
    Choice* stealingPriorityControl() const { return stealingPriority; }
    CheckBox* retriggerControl() const { return retrigger; }
    wxWindow* unpolyphonizeButton() const { return unpolyphonize; }

    void OnVoicesChanged(wxSpinEvent& event);
    void OnUnpolyphonize(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);

private:
    // The field's text as the user left it: a count outside 1 .. 128 (or no number) is noted
    // before the control holds it to its range, so that OK can still refuse it.
    void noteTyped(const wxString& text);
    void OnText(wxCommandEvent& event);

    Dorvel* module;  // not owned
    bool typedOutside = false;
    wxSpinCtrl* voices = nullptr;
    Choice* noteProtection = nullptr;
    Choice* stealingPriority = nullptr;
    CheckBox* retrigger = nullptr;
    wxWindow* unpolyphonize = nullptr;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
