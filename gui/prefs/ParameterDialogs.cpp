#include "gui/prefs/ParameterDialogs.h"

#include <wx/string.h>

#include <vector>

#include "base/MessageBox.h"
#include "base/Translation.h"
#include "core/DorvelGroup.h"
#include "devices/MIDIParamsSource.h"
#include "gui/prefs/DialogSupport.h"
#include "gui/prefs/LearnDialog.h"
#include "gui/prefs/LockedParametersDialog.h"
#include "gui/prefs/ParameterPoolGUI.h"
#include "gui/prefs/ParameterPropertiesDialog.h"
#include "gui/prefs/PolyphonyConfigDialog.h"
#include "gui/prefs/VirtualParametersDialog.h"
#include "gui/widgets/ChoiceDialogs.h"

namespace quorel {

void toggleParameterLinksWindow(wxWindow* mainWindow, ParameterPoolGUI*& window) {
    if (window == nullptr) {
        window = new ParameterPoolGUI(mainWindow);
        window->Show();
        return;
    }
    if (window->IsShown()) {
        window->Close();
        return;
    }
    window->Show();
    window->Raise();
}

void learnableMIDISources(std::vector<MIDIParamsSource*>& out) {
    for (MIDIParamsSource* source : MIDIParamsSource::allSources())
        if (source->isLearnable() && source->getParentGroup() != nullptr) out.push_back(source);
}

bool learnParameterFromMIDI(wxWindow* parent, Parameter* target) {
    if (target == nullptr) return false;
    std::vector<MIDIParamsSource*> sources;
    learnableMIDISources(sources);
    if (sources.empty()) {
        showMessage(translate("You need at least a MIDI input in the patchbay") + "\n" +
                        translate(" to control a parameter from a MIDI controller"),
                    MessageError);
        return false;
    }
    MIDIParamsSource* source = sources.front();
    if (sources.size() > 1) {
        std::vector<wxString> names;
        for (MIDIParamsSource* candidate : sources) names.push_back(paramdialogs::shownText(candidate->getName()));
        SingleCCChoiceDialog choice(parent, names);
        if (choice.ShowModal() != wxID_OK) return false;
        const int index = choice.getSelection();
        if (index < 0 || index >= static_cast<int>(sources.size())) return false;
        source = sources[size_t(index)];
    }
    LearnDialog dialog(parent, target, source);
    dialog.ShowModal();
    return true;
}

int showParameterProperties(wxWindow* parent, Dorvel* module) {
    ParameterPropertiesDialog dialog(parent, module);
    return dialog.ShowModal();
}

int showLockedParameters(wxWindow* parent, Dorvel* module) {
    LockedParametersDialog dialog(parent, module);
    return dialog.ShowModal();
}

bool editGroupParameters(wxWindow* parent, DorvelGroup* group) {
    if (group == nullptr || group->isReadOnly()) return false;
    VirtualParametersDialog dialog(parent, group);
    dialog.ShowModal();
    return true;
}

PolyphonyChoice choosePolyphony(wxWindow* parent, Dorvel* module) {
    PolyphonyConfigDialog dialog(parent, module);
    PolyphonyChoice choice;
    choice.result = dialog.ShowModal();
    choice.voices = dialog.getVoices();
    choice.noteProtection = dialog.getNoteProtection();
    choice.stealingPriority = dialog.getStealingPriority();
    choice.retrigger = dialog.getRetrigger();
    return choice;
}

}  // namespace quorel
