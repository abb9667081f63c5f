// What the module window's bars do: the preset choice and menu, the parameter buttons, Rename,
// Mode, Sync and MIDI learn. Main thread.

#include <wx/filedlg.h>
#include <wx/menu.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/ModulePreset.h"
#include "core/Parameter.h"
#include "core/Preferences.h"
#include "core/SerializerInterface.h"
#include "gui/prefs/ParameterDialogs.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/windows/LearnSourceChoice.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/PresetsDialogs.h"
#include "gui/windows/WindowBars.h"
#include "persistence/PresetSerializer.h"
#include "plugin/DorvelApp.h"

namespace quorel {

namespace {

wxString label(const char* text) { return wxString::FromUTF8(translate(text)); }
const char* presetsWildcard = "Dorvel Presets files (*.dprs)|*.dprs";

}  // namespace

// The error_code overload of is_directory reports a missing or unreadable path as false instead of
// throwing, so such a path gives an empty result, as do a missing app and an empty folder list.
std::string ModuleWindow::presetsFolder() {
    const DorvelApp* app = currentDorvelApp();
    if (app == nullptr || app->userDataFolders.empty() || app->userDataFolders.front().empty()) return {};
    const std::string folder = app->userDataFolders.front() + "/presets";
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder : std::string();
}

// The presets and the sync source are saved with the patch besides the values: a change of
// either is an edit.
void ModuleWindow::markEdited() {
    module.postInstanceEvent(InstanceEvent::modifiedMark);
}

namespace {

// What the patch saves of the presets that a dialog may reorder, rename or delete.
std::vector<std::pair<std::string, bool>> presetNames(Dorvel& module) {
    // Taken before and after a dialog and compared. The order counts as well as the content, so
    // [A, B] turned into [B, A] is a change; altered preset values do not show up here.
    std::vector<std::pair<std::string, bool>> names;
    for (const auto& preset : module.getPresets()) names.emplace_back(preset->name, preset->readonly);
    return names;
}

}  // namespace

// The caller has already stored the new value; this announces it. Null is accepted, so callers may
// pass a parameter the module lacks.
void ModuleWindow::fire(Parameter* parameter) {
    if (parameter == nullptr) return;
    if (learning) parameterEdited(parameter);
    module.fireParameterUpdate(parameter, true);
}

// Sets the preset number and lets the module react to the update. The choice control is not
// touched, so a caller that picks the index itself must move the selection too, as addPresets
// does. The index is not checked here.
void ModuleWindow::selectPreset(int32_t index) {
    Parameter* number = module.getParameter(Dorvel::idPresetNumber);
    if (number == nullptr) return;
    module.setParameterValue(number, index);
    fire(number);
}

// Module and choice grow by one entry each per turn, so an index means the same preset in both.
// The copy source is read once before the loop, which gives a whole batch the same origin; -1
// means no source and leaves the new presets as addPreset made them.
void ModuleWindow::addPresets(int count, bool copy, bool readonly) {
    if (count <= 0 || presetChoice == nullptr) return;
    // A copy starts from the selected preset, when the choice can be used.
    const int source = copy && presetChoice->IsEnabled() ? presetChoice->GetSelection() : -1;
    int first = -1;
    for (int i = 0; i < count; ++i) {
        // addPreset's result is the new number of presets, so the new one sits at that number
        // minus 1. With 3 presets and a count of 2 the loop gets 4 and 5, hence indices 3 and 4,
        // and first stays 3.
        const auto index = static_cast<int>(module.addPreset(readonly, true)) - 1;
        if (first < 0) first = index;
        if (source >= 0 && source != index) module.copyPreset(static_cast<size_t>(source), static_cast<size_t>(index));
        // Index 0 means there was no preset before, so the controls that need one are enabled now.
        if (index == 0) setPresetControlsEnabled(true);
        presetChoice->Append(wxString::FromUTF8(module.getPresets()[static_cast<size_t>(index)]->name));
    }
    markEdited();
    selectPreset(first);
    presetChoice->SetSelection(first);
}

// Deletes the same index from the module and the choice to keep them aligned. removePreset's
// result is taken as the number of presets left; at 0 the controls are disabled, the counterpart
// of index 0 in addPresets. Without a selection nothing happens.
void ModuleWindow::removeSelectedPreset() {
    if (presetChoice == nullptr) return;
    const int index = presetChoice->GetSelection();
    if (index < 0 || index >= static_cast<int>(module.getPresets().size())) return;
    const size_t left = module.removePreset(static_cast<size_t>(index));
    presetChoice->Delete(static_cast<unsigned int>(index));
    if (left == 0) setPresetControlsEnabled(false);
    markEdited();
}

// Returns true once the file was handed to the serializer for loading. The choice is refilled from
// the new presets before its entry 0 is selected, and the module hears of the new preset number
// last.
bool ModuleWindow::loadPresetFile(const std::string& path) {
    PresetSerializerInterface* serializer = presetSerializer();
    if (serializer == nullptr) return false;
    // The check reads the whole document: a file that does not parse, is cut short or was
    // written for another type is refused before anything is replaced.
    if (!serializer->presetsBelongsToDorvel(module, path)) {
        const std::string refusal = PresetSerializer::presetFileRefusal(module, path);
        showMessage(refusal.empty() ? translate("Presets are not for this type of dorvel") : refusal, 0);
        return false;
    }
    serializer->loadPresetsFromFile(module, path);
    markEdited();
    refreshPresetList();
    if (!module.getPresets().empty()) {
        if (presetChoice != nullptr) presetChoice->SetSelection(0);
        if (Parameter* number = module.getParameter(Dorvel::idPresetNumber)) {
            // Set and fired directly instead of through fire, so a running learn does not take the
            // preset number as its target.
            number->setValue(int32_t{0});
            module.fireParameterUpdate(number, true);
        }
    }
    return true;
}

void ModuleWindow::savePresetFile(const std::string& path) {
    if (PresetSerializerInterface* serializer = presetSerializer()) serializer->savePresetsToFile(module, path);
}

void ModuleWindow::OnPresetsBarCommand(wxCommandEvent& event) {
    switch (event.GetId()) {
        case windowIds::presetChoice: {
            const int index = event.GetSelection();
            if (index >= 0 && index < static_cast<int>(module.getPresets().size())) selectPreset(index);
            break;
        }
        case windowIds::random:
        case windowIds::mutate:
            // Both buttons share one path: they set their parameter to true and fire it. No value
            // is randomized here; that is left to whatever reacts to the update.
            if (Parameter* parameter =
                    module.getParameter(event.GetId() == windowIds::random ? Dorvel::idRandomize : Dorvel::idMutate)) {
                module.setParameterValue(parameter, true);
                fire(parameter);
            }
            break;
        case windowIds::lock:
            showLockedParameters(this, &module);
            break;
        case windowIds::params:
            showParameterProperties(this, &module);
            break;
        case windowIds::presetOrganize: {
            const auto before = presetNames(module);
            PresetsDialog dialog(this, module);
            dialog.ShowModal();
            if (presetNames(module) != before) markEdited();
            break;
        }
        case windowIds::presetRemoveMultiple: {
            const size_t before = module.getPresets().size();
            DeletePresetsDialog dialog(this, module);
            dialog.ShowModal();
            if (module.getPresets().size() != before) {
                refreshPresetList();
                markEdited();
            }
            break;
        }
        case windowIds::presetRename: {
            if (presetChoice == nullptr) break;
            const int index = presetChoice->GetSelection();
            if (index < 0) break;
            RenameDialog dialog(this, presetChoice->GetString(static_cast<unsigned int>(index)));
            if (dialog.ShowModal() != wxID_OK) break;
            const std::string name = dialog.getValue().utf8_string();
            // Worked out before renamePreset replaces the old name. Confirming the dialog with the
            // same text is therefore no edit.
            const bool renamed = static_cast<size_t>(index) < module.getPresets().size() &&
                                 module.getPresets()[static_cast<size_t>(index)]->name != name;
            presetChoice->SetString(static_cast<unsigned int>(index), dialog.getValue());
            presetChoice->SetSelection(index);
            module.renamePreset(static_cast<size_t>(index), name);
            if (renamed) markEdited();
            break;
        }
        case windowIds::presetAdd: addPresets(1, false, false); break;
        case windowIds::presetAddCopy: addPresets(1, true, false); break;
        case windowIds::presetAddCopyReadOnly: addPresets(1, true, true); break;
        case windowIds::presetAddN:
        case windowIds::presetAddNCopies: {
            SelectedIntegerEntryDialog dialog(label("Number of presets"), label("Add Presets"));
            if (dialog.ShowModal() == wxID_OK) addPresets(dialog.getValue(), event.GetId() == windowIds::presetAddNCopies, false);
            break;
        }
        case windowIds::presetRemove: removeSelectedPreset(); break;
        case windowIds::presetLoad: {
            wxFileDialog dialog(this, label("Select a file"), wxString::FromUTF8(presetsFolder()), wxString(),
                                presetsWildcard, wxFD_OPEN, wxDefaultPosition, wxDefaultSize, "filedlg");
            if (dialog.ShowModal() == wxID_OK) loadPresetFile(dialog.GetPath().utf8_string());
            // Runs after a cancelled or refused load as well, since the state follows the module's
            // presets and not the outcome.
            setPresetControlsEnabled(!module.getPresets().empty());
            break;
        }
        case windowIds::presetSave: {
            wxFileDialog dialog(this, label("Select a file"), wxString::FromUTF8(presetsFolder()),
                                wxString::FromUTF8(module.getTypeId() + ".dprs"), presetsWildcard,
                                wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize, "filedlg");
            if (dialog.ShowModal() == wxID_OK) savePresetFile(dialog.GetPath().utf8_string());
            break;
        }
        default:
            break;
    }
}

// The order matters: parameterEdited(nullptr) reaches the source through learnSource to stop its
// learning, so the pointer is cleared after that call. The life listener has to go while the
// pointer is still known, too. startLearning also comes here when no source was chosen.
void ModuleWindow::endLearning() {
    if (contained != nullptr) contained->setOwner(nullptr);
    if (learnSource != nullptr) learnSource->removeLifeListener(this);
    parameterEdited(nullptr);
    learning = false;
    learnSource = nullptr;
    if (midiLearnToggle != nullptr) midiLearnToggle->setDown(false);
    SetStatusText(wxString(), 0);
}

// Without a chosen source endLearning resets the flag, the toggle and the status text. Otherwise
// the window listens for the end of the source, which it does not own, and becomes the panel's
// owner to hear of its edits.
void ModuleWindow::startLearning() {
    learning = true;
    learnSource = chooseLearnSource(this, learnCCType);
    if (learnSource == nullptr) {
        endLearning();
        return;
    }
    learnSource->addLifeListener(this);
    if (contained != nullptr) contained->setOwner(this);
    if (midiLearnToggle != nullptr) midiLearnToggle->setDown(true);
}

// Makes the parameter the learn target; null gives the target up. Repeating the current target
// does nothing. pollLearnedParameter may call back with null, which returns before another poll,
// so the recursion ends there.
void ModuleWindow::parameterEdited(Parameter* parameter) {
    if (parameter == currentParameter) return;
    currentParameter = parameter;
    if (parameter == nullptr) {
        if (learnSource != nullptr) learnSource->stopLearning();
        return;
    }
    SetStatusText(wxString::FromUTF8(parameter->getName()), 0);
    if (learnSource == nullptr) return;
    // The CC type applies to a MIDICCSource alone and is set before the poll, which may already
    // find a parameter to link.
    if (auto* ccSource = dynamic_cast<MIDICCSource*>(learnSource)) ccSource->setCCType(learnCCType);
    pollLearnedParameter();
}

void ModuleWindow::pollLearnedParameter() {
    // Kept in a local because parameterEdited(nullptr) clears currentParameter, while the status
    // text still needs the target's name.
    Parameter* target = currentParameter;
    Parameter* learned = linkLearnedParameter(learnSource, target, false);
    if (learned == nullptr) return;
    parameterEdited(nullptr);
    SetStatusText(wxString::FromUTF8(target->getName() + ": " + learned->getName()), 0);
}

// The source is going away, so unlike endLearning this neither stops it nor removes the life
// listener. A source other than the current one is ignored.
void ModuleWindow::midiParamsSourceDestroyed(MIDIParamsSource* source) {
    if (source != learnSource) return;
    // The target stays for the next learning run.
    if (contained != nullptr) contained->setOwner(nullptr);
    learnSource = nullptr;
    learning = false;
    if (midiLearnToggle != nullptr) midiLearnToggle->setDown(false);
    SetStatusText(wxString(), 0);
}

void ModuleWindow::OnModuleBarCommand(wxCommandEvent& event) {
    switch (event.GetId()) {
        case windowIds::modeChoice: {
            // A group inside a wrapper sets the wrapper's Mode.
            Dorvel* target = modeTarget();
            Parameter* mode = target != nullptr ? target->getParameter(Dorvel::idMode) : nullptr;
            if (mode == nullptr) break;
            mode->setValue(static_cast<int32_t>(event.GetSelection()));
            // Not done through fire, which tells the window's own module: this update has to go to
            // the owner of the Mode, which may be the wrapper.
            if (learning) parameterEdited(mode);
            target->fireParameterUpdate(mode, true);
            break;
        }
        case windowIds::syncChoice: {
            // A missing selection, reported as -1, counts as entry 0. Each entry's client data is
            // read as its source, which may be null.
            const int selection = std::max(0, event.GetSelection());
            auto* source = static_cast<SyncSource*>(syncChoice->GetClientData(static_cast<unsigned int>(selection)));
            // Who follows whom is saved with the patch: a new source is an edit.
            const bool moved = module.getSyncSource() != source;
            module.setSyncSource(source);
            if (moved) markEdited();
            if (source != nullptr) source->addListener(&module);
            // The canvas draws who follows whom.
            if (DorvelContext* instance = module.getContext()) instance->pushEvent(InstanceEvent::redrawRequest, nullptr);
            break;
        }
        case windowIds::rename: {
            RenameDialog dialog(this, wxString::FromUTF8(module.getName()));
            if (dialog.ShowModal() == wxID_OK) module.setName(dialog.getValue().utf8_string());
            break;
        }
        case windowIds::midiLearn:
            if (learning) endLearning();
            else startLearning();
            break;
        default:
            break;
    }
}

}  // namespace quorel
