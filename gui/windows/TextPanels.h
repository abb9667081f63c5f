#pragma once
// Three small panels of labels, text boxes, a check box and a button: the plug-in device's
// latency and tail time, the comment's free text with clickable web addresses, and the log of
// the MIDI and discrete monitors with Freeze and clear. GUI thread.

#include <wx/panel.h>

#include <set>
#include <string>

#include "core/DorvelGUI.h"

class CheckBox;
class TextBox;
class wxTextCtrl;
class wxTextUrlEvent;

namespace quorel {

class ModuleWindow;

class PluginDeviceGUI : public wxPanel, public ContainedGUI {
public:
    static constexpr int32_t idLatency = 64000, idTail = 64001, idInSamples = 64002;

    PluginDeviceGUI(Dorvel& module, ModuleWindow& window);
    void updateParameters(const std::set<int>& parameterIds) override;
    void OnCommand(wxCommandEvent& event);

    TextBox* latencyBox = nullptr;
    TextBox* tailBox = nullptr;
    CheckBox* inSamplesBox = nullptr;

private:
    Dorvel& module;
    int latencyId, tailId, checkId;
};

class CommentGUI : public wxPanel, public ContainedGUI {
public:
    CommentGUI(Dorvel& module, ModuleWindow& window);
    void updateParameters(const std::set<int>& parameterIds) override;
    void OnText(wxCommandEvent& event);
    void OnURL(wxTextUrlEvent& event);

    TextBox* commentBox = nullptr;
    std::string lastOpened;  // the last address handed to the desktop

private:
    Dorvel& module;
    int commentId;
};

class MIDIMonitorGUI : public wxPanel, public ContainedGUI {
public:
    MIDIMonitorGUI(Dorvel& module, ModuleWindow& window);
    void updateParameters(const std::set<int>& parameterIds) override;
    void OnCommand(wxCommandEvent& event);

    CheckBox* freezeBox = nullptr;
    TextBox* logBox = nullptr;
    int buttonId = 0;

private:
    Dorvel& module;
    int freezeId, logId;
};

}  // namespace quorel
