/*
 * Builds the toolbar strip of a hosted plug-in window and keeps its sync choice in step with the
 * sources of the module's context. An entry carries its SyncSource pointer as client data, with
 * null behind "None" at entry 0; syncEntryOf finds entries by comparing uids, and a selection
 * becomes a source again by reading that pointer. buildModuleBar leaves the sync choice empty, so
 * fillSyncChoice has to run before the functions that add, remove, select or follow entries, which
 * count on "None" being first. No state is kept here: it lives in the choice and in the module.
 */
#include "gui/windows/WindowBars.h"

#include <wx/choice.h>

#include <algorithm>
#include <vector>

#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/DorvelGroup.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/SyncSource.h"
#include "devices/MIDIParamsSource.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/HostedPluginWindow.h"

namespace quorel {

bool isGroupSource(SyncSource* source) { return dynamic_cast<DorvelGroup*>(source) != nullptr; }

std::string syncSourceUID(SyncSource* source) { return source ? source->getSyncSourceUID() : std::string(); }

int32_t integerValueOf(Parameter* parameter) {
    // A null parameter reads as 0, so callers need no check of their own.
    int32_t value = 0;
    if (parameter != nullptr) parameter->getValue(value);
    return value;
}

int32_t markCapacityOf(Dorvel& module) {
    std::vector<Parameter*> all;
    module.collectAllParameters(all);
    int32_t highest = 0;
    for (Parameter* parameter : all) highest = std::max(highest, parameter->getId());
    // Ids from 0 to highest take highest + 1 bits, and the other 64 are the spare room: a highest
    // id of 20 gives 85, a module without parameters gives 65.
    return highest + 65;
}

void fitToolBar(QToolBar* bar) {
    const wxSize fitting = bar->m_sizer->ComputeFittingClientSize(bar);
    bar->SetClientSize(fitting);
    // The same size becomes the minimum, so that a later layout does not squeeze the bar below its
    // contents.
    bar->SetMinClientSize(fitting);
}

int syncEntryOf(wxChoice* choice, const std::string& uid) {
    // Entry 0 is skipped because its null source has an empty uid, which a search for an empty uid
    // would match.
    for (unsigned int i = 1; i < choice->GetCount(); ++i)
        if (syncSourceUID(static_cast<SyncSource*>(choice->GetClientData(i))) == uid) return static_cast<int>(i);
    return -1;
}

int fillSyncChoice(wxChoice* choice, Dorvel& module) {
    // The cast selects the Append overload for untyped client data; a bare nullptr would fit the
    // wxClientData overload just as well and not compile.
    choice->Append(wxString::FromUTF8(translate("None")), static_cast<void*>(nullptr));
    const std::string ownUID = module.getUID();
    DorvelGroup* parentGroup = module.getParentGroup();
    std::vector<SyncSource*> sources;
    if (SyncSourceManager* manager = module.getContext() ? module.getContext()->getSyncSourceManager() : nullptr)
        manager->getSyncSources(sources);
    const std::string followed = syncSourceUID(module.getSyncSource());
    int selection = 0;
    for (SyncSource* source : sources) {
        const std::string uid = syncSourceUID(source);
        bool listed = false;
        if (isGroupSource(source)) {
            if (parentGroup != nullptr && uid == parentGroup->getUID()) {
                choice->Append(wxString::FromUTF8(translate("Same as group")), static_cast<void*>(source));
                listed = true;
            }
        } else if (uid != ownUID) {
            choice->Append(wxString::FromUTF8(source->getName()), static_cast<void*>(source));
            listed = true;
        }
        // The entry just appended is the last one: with "None" and two sources already listed, a
        // followed third source makes the count 4 and the selection 3. A followed source that the
        // filter above left out, such as a group other than the parent, gives -1.
        if (!followed.empty() && uid == followed) selection = listed ? static_cast<int>(choice->GetCount()) - 1 : -1;
    }
    return selection;
}

Parameter* linkLearnedParameter(MIDIParamsSource* source, Parameter* target, bool quiet) {
    Parameter* learned = nullptr;
    // A source can answer true and still name no parameter, hence the separate null check.
    // Learning is stopped only further down, after the link has been made.
    if (source == nullptr || !source->takeLearnedParameter(learned) || learned == nullptr) return nullptr;
    // A refused link (circular or already there) keeps the target; the next tick arms again.
    if (!ParameterPool::instance()->linkParameters(learned, target, nullptr, quiet)) return nullptr;
    source->stopLearning();
    return learned;
}

// Applies the same filter as fillSyncChoice, so an entry added later matches one from a fresh
// fill. It does not look for an existing entry, so a source must be passed once only. The
// selection is not touched.
void addSyncEntry(wxChoice* choice, Dorvel& module, SyncSource* source) {
    if (choice == nullptr || source == nullptr) return;
    const std::string uid = syncSourceUID(source);
    if (isGroupSource(source)) {
        DorvelGroup* parentGroup = module.getParentGroup();
        if (parentGroup != nullptr && uid == parentGroup->getUID())
            choice->Append(wxString::FromUTF8(translate("Same as group")), static_cast<void*>(source));
        return;
    }
    if (uid != module.getUID()) choice->Append(wxString::FromUTF8(source->getName()), static_cast<void*>(source));
}

void removeSyncEntry(wxChoice* choice, SyncSource* source) {
    if (choice == nullptr || source == nullptr || isGroupSource(source)) return;
    const int entry = syncEntryOf(choice, syncSourceUID(source));
    if (entry < 0) return;
    choice->Delete(static_cast<unsigned int>(entry));
    // Entry 0 is there whichever entry went. SetSelection sends no command event, so this changes
    // the display and not the source the module follows.
    choice->SetSelection(0);
}

void renameSyncEntry(wxChoice* choice, NamedObject* object, const std::string& newName) {
    // An object that is no sync source gives null and is ignored. The cast matters for the client
    // data too: it is read back from void* as a SyncSource*, so that exact pointer has to be
    // stored, not the NamedObject one, whose address may differ.
    auto* source = dynamic_cast<SyncSource*>(object);
    // A group's entry reads "Same as group" whatever the group is called, so a new name changes
    // nothing there.
    if (choice == nullptr || source == nullptr || isGroupSource(source)) return;
    const int entry = syncEntryOf(choice, syncSourceUID(source));
    if (entry < 0) return;
    choice->SetString(static_cast<unsigned int>(entry), wxString::FromUTF8(newName));
    choice->SetClientData(static_cast<unsigned int>(entry), static_cast<void*>(source));
}

void selectFollowedSource(wxChoice* choice, Dorvel& module) {
    SyncSource* followed = module.getSyncSource();
    if (followed == nullptr) {
        choice->SetSelection(0);
        return;
    }
    const int entry = syncEntryOf(choice, syncSourceUID(followed));
    // A followed source without an entry (-1) leaves the selection as it is, and an entry already
    // selected is not set again.
    if (entry >= 0 && entry != choice->GetSelection()) choice->SetSelection(entry);
}

void followSelectedSource(wxChoice* choice, Dorvel& module, int selection) {
    // No selection (-1) is raised to 0, so it counts as "None" and the null source is passed on to
    // the module.
    auto* source = static_cast<SyncSource*>(choice->GetClientData(static_cast<unsigned int>(std::max(0, selection))));
    module.setSyncSource(source);
    if (source != nullptr) source->addListener(&module);
    if (DorvelContext* instance = module.getContext()) instance->pushEvent(InstanceEvent::redrawRequest, nullptr);
}

ModuleBar buildModuleBar(wxWindow* parent, int barId, Dorvel& module, ControlListener* listener, int syncLabelId,
                         int syncWidth) {
    auto label = [](const char* text) { return wxString::FromUTF8(translate(text)); };
    // The struct holds plain pointers: the controls belong to the bar and the bar to its parent,
    // so they are valid only while the bar exists.
    ModuleBar controls;
    QToolBar* bar = controls.bar = new QToolBar(parent, barId, wxDefaultPosition, wxSize(20, 24));
    bar->addTool(new QButton(bar, vstWindowIds::rename, label("Rename"), false));
    controls.midiLearn =
        static_cast<QToggleButton*>(bar->addTool(new QToggleButton(bar, vstWindowIds::midiLearn, label("MIDI Learn"), label("Learning"))));
    bar->m_sizer->AddSpacer(2);
    bar->addTool(new StaticText(bar, -1, label("Mode")));
    controls.mode = new Choice(bar, vstWindowIds::modeChoice, wxDefaultSize, 0, nullptr);
    controls.mode->listener = listener;
    if (Parameter* mode = module.getParameter(Dorvel::idMode)) {
        for (const std::string& text : mode->getChoices()) controls.mode->Append(wxString::FromUTF8(text));
        // The parameter's value is used directly as the entry index, which holds because the texts
        // were appended in the order getChoices gives them.
        controls.mode->SetSelection(integerValueOf(mode));
    }
    bar->addTool(controls.mode);
    bar->m_sizer->AddSpacer(2);
    controls.syncLabel = new StaticText(bar, syncLabelId, label("Sync"));
    bar->addTool(controls.syncLabel);
    controls.sync = new Choice(bar, vstWindowIds::syncChoice, wxSize(syncWidth, -1), 0, nullptr);
    bar->addTool(controls.sync);
    return controls;
}

void refreshModeChoice(wxChoice* choice, Parameter* mode) {
    const int32_t value = integerValueOf(mode);
    // A value without an entry keeps the old selection: with 3 entries only 0 to 2 are accepted,
    // and with an empty choice none is.
    if (value >= 0 && value < static_cast<int32_t>(choice->GetCount())) choice->SetSelection(value);
}

void refreshSyncControls(const ModuleBar& controls, Dorvel& module, Parameter* syncSource) {
    // Label and choice are shown together, so the choice's state stands for both and this block is
    // passed over once they are visible. Nothing here hides them again. The bar is fitted after
    // Show because a sizer gives hidden controls no room.
    if (syncSource->isEditable() && !controls.sync->IsShown()) {
        controls.syncLabel->Show();
        controls.sync->Show();
        controls.bar->Layout();
        fitToolBar(controls.bar);
    }
    selectFollowedSource(controls.sync, module);
}

}  // namespace quorel
