/*
 * Narrows the MIDI sources down to one to learn from. It gathers the candidates, picks the dialog
 * by their number and by the advanced CC preference, and turns the chosen index back into a source
 * through its uid. The index is the link between the steps, so uids and names must stay in the
 * same order.
 */
#include "gui/windows/LearnSourceChoice.h"

#include <string>
#include <vector>

#include "base/MessageBox.h"
#include "base/Translation.h"
#include "core/PreferenceKeys.h"
#include "devices/MIDIParamsSource.h"
#include "gui/widgets/ChoiceDialogs.h"

namespace quorel {

MIDIParamsSource* chooseLearnSource(wxWindow* parent, int32_t& ccType) {
    // Set before any return, so the caller gets 0 whenever no dialog supplies a type.
    ccType = 0;
    std::vector<MIDIParamsSource*> candidates;
    for (MIDIParamsSource* source : MIDIParamsSource::allSources())
        if (source->isLearnable() && source->getParentGroup() != nullptr) candidates.push_back(source);
    if (candidates.empty()) {
        showMessage(translate("You need at least a MIDI input in the patchbay") + "\n" +
                        translate(" to control a parameter from a MIDI controller"),
                    0);
        return nullptr;
    }
    // Uids and names now: the dialogs run the event loop, and a source may go meanwhile.
    std::vector<std::string> uids;
    std::vector<wxString> names;
    for (MIDIParamsSource* source : candidates) {
        uids.push_back(source->getUID());
        names.push_back(wxString::FromUTF8(source->getName()));
    }
    const int32_t advanced = readPreference(pref::midiCCSourcesAdvancedCCTypes);
    // A lone candidate is taken without asking which source, so index 0 stands unless one of the
    // list dialogs replaces it. There, -1 marks a cancel.
    int chosen = 0;
    if (candidates.size() == 1) {
        if (advanced == 1) {
            // Cancelled, learning still goes on with the plain CC type.
            CCTypeChoiceDialog dialog(parent, names.front().utf8_string());
            if (dialog.ShowModal() == wxID_OK) ccType = dialog.getCCType();
        }
    } else if (advanced == 1) {
        SingleCCSourceChoiceDialog dialog(parent, names);
        if (dialog.ShowModal() == wxID_OK) {
            chosen = dialog.getSelection();
            ccType = dialog.getCCType();
        } else {
            chosen = -1;
        }
    } else {
        SingleCCChoiceDialog dialog(parent, names);
        chosen = dialog.ShowModal() == wxID_OK ? dialog.getSelection() : -1;
    }
    if (chosen < 0 || static_cast<size_t>(chosen) >= uids.size()) return nullptr;
    // The candidate pointers may dangle after a dialog, so the source is looked up afresh; the
    // cast passes a null on as null.
    return dynamic_cast<MIDIParamsSource*>(Dorvel::findByUID(uids[static_cast<size_t>(chosen)]));
}

}  // namespace quorel
