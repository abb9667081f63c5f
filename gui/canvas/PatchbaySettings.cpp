// The canvas's module settings and group commands: processing mode and fades, MIDI learn,
// sync, MIDI feedback and OSC export act on the selected modules directly; entering and
// leaving groups, group properties and group files go through undoable commands or dialogs
// (the DSP adapter items are with the editing commands). The ids of the rebuilt submenus come back through the maps of the last popup.

#include <wx/msgdlg.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/DorvelPorts.h"
#include "core/Parameter.h"
#include "core/SyncSource.h"
#include "devices/MIDIDevice.h"
#include "engine/DSPAdapter.h"
#include "engine/DorvelInstance.h"
#include "engine/HostedPluginInterface.h"
#include "engine/MediaPoolInterface.h"
#include "engine/PluginDeviceModule.h"
#include "groups/CatalogEntry.h"
#include "groups/GroupFactory.h"
#include "gui/canvas/Body.h"
#include "gui/main/CommandBase.h"
#include "gui/canvas/Patchbay.h"
#include "gui/main/EditGroupCommand.h"
#include "gui/main/GroupCommands.h"
#include "gui/prefs/ParameterDialogs.h"
#include "osc/OSCClient.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"

namespace quorel {

namespace {

// Sets the module's sync-source parameter back to 0 once onSyncTo has set or cleared what it
// follows. A module that has no such parameter is left as it is, so the caller need not test for
// it.
void resetSyncParameter(Dorvel& module) {
    if (Parameter* source = module.getParameter(Dorvel::idSyncSource)) module.setParameterValue(source, int32_t{0});
}

}  // namespace

// Keeps the order of the objects and drops whatever is not a box with a module, so the handlers
// below may dereference getModule() on an entry unchecked. The pointers are borrowed from the
// scene and must not be held across a change that deletes boxes.
std::vector<Body*> Patchbay::bodiesOf(const std::vector<GLObject*>& objects) {
    std::vector<Body*> bodies;
    for (GLObject* node : objects)
        if (auto* box = dynamic_cast<Body*>(node); box != nullptr && box->getModule() != nullptr) bodies.push_back(box);
    return bodies;
}

std::vector<Body*> Patchbay::selectedBodies() { return bodiesOf(selection()); }

// ---- Module settings -----------------------------------------------------------------------------

void Patchbay::onProcessingMode(wxCommandEvent& event) {
    // Works from the event's id alone, which is what lets postCommand call it with an event of its
    // own making. An id that is neither the fades item nor in the mode range changes no module,
    // but the canvas is refreshed all the same.
    const int32_t id = event.GetId();
    for (Body* box : selectedBodies()) {
        Dorvel& module = *box->getModule();
        if (!module.hasFlags(Dorvel::flagModeParameters)) continue;
        if (id == menuid::useFades) {
            if (Parameter* fades = module.getParameter(Dorvel::idUseFades)) {
                // Each module flips its own state: with one module using fades and one not, the
                // two swap rather than end up alike.
                module.setParameterValue(fades, !module.usesFades());
                module.fireParameterUpdate(fades, true);
            }
            continue;
        }
        if (id >= menuid::modeProcessing && id <= menuid::modeBypass)
            module.setMode(static_cast<uint32_t>(id - menuid::modeProcessing), true);
    }
    refreshCanvas();
}

// Takes the same path as the menu by building the event it would send: mode 2 becomes the id
// modeProcessing + 2, from which onProcessingMode takes modeProcessing off again to get 2. The
// mode must lie between 0 and modeBypass - modeProcessing to count as a mode there.
void Patchbay::postCommand(int32_t mode) {
    wxCommandEvent event(wxEVT_MENU, menuid::modeProcessing + mode);
    onProcessingMode(event);
}

void Patchbay::onControlFromMIDI(wxCommandEvent& event) {
    const std::vector<Body*> bodies = selectedBodies();
    if (bodies.size() != 1) return;
    std::vector<Parameter*> parameters;
    bodies.front()->getModule()->collectParameters(parameters);
    // The id holds a position in the list that collectParameters fills: midiControlFirst + 3 means
    // parameters[3]. Whoever builds the menu must count in that same order. An id below the first
    // item or past the end of the list is refused before it is used as an index, and the sign is
    // tested before the cast to size_t.
    const int32_t index = event.GetId() - menuid::midiControlFirst;
    if (index < 0 || static_cast<size_t>(index) >= parameters.size()) return;
    learnParameterFromMIDI(GetParent(), parameters[static_cast<size_t>(index)]);
}

// Walks down from the module through those that follow it, and theirs in turn, looking for uid;
// the module itself counts as a hit. A module that cannot be a sync source has no followers and
// ends its branch with false. The recursion keeps no list of visited modules, so it ends only
// while the sync links form no circle, which is what onSyncTo's test guards.
bool Patchbay::syncTreeContains(Dorvel* module, const std::string& uid) {
    auto* source = dynamic_cast<SyncSource*>(module);
    if (source == nullptr) return false;
    if (module->getUID() == uid) return true;
    for (SyncListener* listener : source->getSyncListeners())
        if (auto* follower = dynamic_cast<Dorvel*>(listener); follower != nullptr && syncTreeContains(follower, uid))
            return true;
    return false;
}

void Patchbay::onSyncTo(wxCommandEvent& event) {
    const int32_t id = event.GetId();
    std::vector<SyncSource*> sources;
    if (instance != nullptr && instance->getSyncSourceManager() != nullptr)
        instance->getSyncSourceManager()->getSyncSources(sources);
    // An id that the last popup did not map leaves uid empty, and the loop over the sources skips
    // everything for an empty uid.
    const auto mapped = idMaps.sync.find(id);
    const std::string uid = mapped != idMaps.sync.end() ? mapped->second : std::string();
    for (Body* box : selectedBodies()) {
        Dorvel& module = *box->getModule();
        if (!module.hasFlags(Dorvel::flagFollowsSync)) continue;
        Dorvel* target = &module;
        // For a module that wraps a resampled group, that group does the following: it is entered
        // as the listener and holds the source. The sync parameter is still reset on the selected
        // module itself.
        if (DorvelGroup* inner = DSPAdapter::resampledGroupOf(&module)) target = inner;
        if (id == menuid::unSync && module.getSyncSource() != nullptr) {
            if (SyncSource* followed = target->getSyncSource()) followed->removeListener(target);
            target->setSyncSource(nullptr);
            resetSyncParameter(module);
            continue;
        }
        for (SyncSource* source : sources) {
            if (uid.empty() || source->getSyncSourceUID() != uid) continue;
            // Refuses a source that already follows the target, directly or further down. With B
            // following A and C following B, syncing A to C walks A, B, C, finds C's uid and
            // stops; syncing a module to itself is caught at the first step.
            if (syncTreeContains(target, uid)) {
                showMessage(translate("Circular link detected.\nNot Syncing dorvels"), 0);
                break;
            }
            // The previous source has to drop the target before setSyncSource overwrites the
            // pointer, since afterwards nothing here would know where the old listener entry is.
            if (SyncSource* previous = target->getSyncSource(); previous != nullptr && previous != source)
                previous->removeListener(target);
            target->setSyncSource(source);
            source->addListener(target);
            resetSyncParameter(module);
        }
    }
    refreshCanvas();
}

void Patchbay::onMIDIFeedback(wxCommandEvent& event) {
    const std::vector<Body*> bodies = selectedBodies();
    if (bodies.size() != 1) return;
    auto* output = dynamic_cast<MIDIDevice*>(bodies.front()->getModule());
    const auto mapped = idMaps.feedback.find(event.GetId());
    // The selected module is the end that receives the feedback, and the menu item names the MIDI
    // device that sends it. An unmapped id, a uid that no longer finds a module or a module of
    // another class ends in a null pointer, and nothing changes.
    auto* input = mapped != idMaps.feedback.end() ? dynamic_cast<MIDIDevice*>(Dorvel::findByUID(mapped->second)) : nullptr;
    if (output == nullptr || input == nullptr) return;
    std::vector<MIDIDevice*>& targets = input->feedbackTargets();
    std::vector<MIDIDevice*>& sources = output->feedbackSources();
    // The item is a toggle, and the pair is recorded on both devices: the output among the input's
    // targets, the input among the output's sources. Both lists have to change together. The test
    // before push_back keeps the input from being listed twice if it stands there already.
    if (std::find(targets.begin(), targets.end(), output) != targets.end()) {
        input->removeMIDIFeedback(output);
        sources.erase(std::remove(sources.begin(), sources.end(), input), sources.end());
        return;
    }
    input->addMIDIFeedback(output);
    if (std::find(sources.begin(), sources.end(), input) == sources.end()) sources.push_back(input);
}

// Flips the export of one module on one server, then goes through a group's members and, by
// recursion, through the groups among them. Each module is judged by its own present state, not by
// that of the group around it.
void Patchbay::toggleOSCExport(Dorvel* module, int32_t serverId) {
    if (module == nullptr) return;
    OSCClient& client = *OSCClient::instance();
    const std::string& uid = module->getUID();
    if (client.isExported(uid, serverId))
        client.removeExport(uid, serverId);
    else
        client.addExport(uid, serverId);
    if (auto* inner = dynamic_cast<DorvelGroup*>(module))
        for (const auto& [memberUID, member] : inner->getMembers()) toggleOSCExport(member, serverId);
}

void Patchbay::onOSCServer(wxCommandEvent& event) {
    // This map is keyed by the offset from oscFirst, whereas the sync and feedback maps take the
    // whole id. An offset that is not in the map falls back to server 0.
    const auto mapped = idMaps.osc.find(event.GetId() - menuid::oscFirst);
    const int32_t server = mapped != idMaps.osc.end() ? mapped->second : 0;
    for (Body* box : selectedBodies()) toggleOSCExport(box->getModule(), server);
}

// ---- Groups --------------------------------------------------------------------------------------

void Patchbay::onSaveCurrentGroup(wxCommandEvent& event) {
    (void)event;
    saveGroupFile(group);
}

void Patchbay::onSaveSelectedGroup(wxCommandEvent& event) {
    (void)event;
    const std::vector<Body*> bodies = selectedBodies();
    if (!bodies.empty()) saveGroupFile(dynamic_cast<DorvelGroup*>(bodies.front()->getModule()));
}

void Patchbay::editGroupProperties(wxCommandEvent& event) {
    (void)event;
    const std::vector<Body*> bodies = selectedBodies();
    DorvelGroup* target = nullptr;
    // With nothing selected the shown group is meant, unless it has no parent: the top group is
    // not edited from here. If the first selected module is not a group, target stays null and no
    // command is made.
    if (bodies.empty())
        target = group != nullptr && group->getParentGroup() != nullptr ? group : nullptr;
    else
        target = dynamic_cast<DorvelGroup*>(bodies.front()->getModule());
    if (target == nullptr || target->isReadOnly()) return;
    submitCommand(new EditGroupCommand(target, instance));
}

void Patchbay::onCurrentGroupProperties(wxCommandEvent& event) {
    (void)event;
    if (group == nullptr || group->isReadOnly()) return;
    submitCommand(new EditGroupCommand(group, instance));
}

void Patchbay::onExpandGroup(wxCommandEvent& event) {
    (void)event;
    const std::vector<Body*> bodies = selectedBodies();
    if (bodies.empty() || group == nullptr) return;
    Dorvel* module = bodies.front()->getModule();
    // A module that is a group itself ends here, opened or not, so the wrapped-group path below
    // sees only modules of other classes.
    if (auto* inner = dynamic_cast<DorvelGroup*>(module)) {
        if (!inner->isReadOnly()) submitCommand(new ChangeGroupCommand(group, inner, instance));
        return;
    }
    if (DorvelGroup* wrapped = DSPAdapter::resampledGroupOf(module))
        submitCommand(new ChangeGroupCommand(group, wrapped, instance));
}

void Patchbay::onParentGroup(wxCommandEvent& event) {
    (void)event;
    // The top group has no parent to go to, so the request does nothing there.
    if (group != nullptr && group->getParentGroup() != nullptr)
        submitCommand(new ChangeGroupCommand(group, group->getParentGroup(), instance));
}

void Patchbay::editGroupParameters(wxCommandEvent& event) {
    (void)event;
    const std::vector<Body*> bodies = selectedBodies();
    DorvelGroup* target = nullptr;
    if (bodies.empty()) {
        target = group != nullptr && group->getParentGroup() != nullptr ? group : nullptr;
    } else {
        Dorvel* module = bodies.front()->getModule();
        target = dynamic_cast<DorvelGroup*>(module);
        if (target == nullptr) target = DSPAdapter::resampledGroupOf(module);
    }
    // The dialog itself refuses a read-only group.
    if (target != nullptr) quorel::editGroupParameters(GetParent(), target);
}

// ---- Group files ---------------------------------------------------------------------------------

void Patchbay::saveGroupFile(DorvelGroup* target) {
    if (target == nullptr) return;
    std::string path;
    const std::string proposed = target->getName() + ".dgrp";
    const CanvasCommandHooks& hooks = canvasCommandHooks();
    // A chooseGroupFile set on the canvas takes the place of the shared hook. With neither set,
    // chosen is false and nothing is saved, just as when the user cancels.
    const bool chosen = chooseGroupFile ? chooseGroupFile(proposed, path)
                                        : hooks.chooseGroupFile && hooks.chooseGroupFile(this, proposed, path);
    if (!chosen) return;
    if (path.empty()) {
        showMessage(translate("Invalid file name"), 0);
        return;
    }
    bool keepPoolReferences = false;
    MediaPoolInterface* pool = ensureMediaPool();
    int32_t pooledFiles = 0;
    // The null test sits in the loop condition, so without a pool the count stays 0. The question
    // is asked only when the pool holds files; otherwise the references are not kept.
    for (int32_t kind = 0; pool != nullptr && kind < 3; ++kind) pooledFiles += pool->fileCount(kind);
    if (pooledFiles > 0) {
        const std::string question = translate("Keep references to Mediapool entries in the group?");
        keepPoolReferences = askYesNo ? askYesNo(question)
                                      : wxMessageBox(wxString::FromUTF8(question), wxString::FromUTF8(translate("Confirm")),
                                                     wxYES_NO | wxICON_QUESTION, this) == wxYES;
    }
    // What the file carries and what changes with it; all of it is put back when writing fails.
    const std::string oldTypeId = target->getTypeId(), oldName = target->getName();
    const std::string oldDisplayPath = target->getDisplayPath();
    // The file name becomes the group's identity: for "/sounds/Lead.dgrp" the stem is "Lead", the
    // type id "com.quorel.groups.Lead" and the name "Lead". This has to happen before the save,
    // because the file is written from the group as it stands.
    const std::string stem = std::filesystem::path(path).stem().string();
    target->setTypeId(std::string("com.quorel.groups.") + stem);
    target->setName(stem);
    // Two characters, a backslash and a t, not a tab. Only what follows the last separator is
    // replaced, so Synths\tOld becomes Synths\tLead; a display path without a separator is left
    // alone.
    const std::string separator = "\\t";
    if (const size_t last = oldDisplayPath.rfind(separator); last != std::string::npos)
        target->setDisplayPath(oldDisplayPath.substr(0, last + separator.size()) + stem);
    // The file carries the box colours and the modules' states as a layout does.
    target->prepareSave();
    XMLSerializer writer;
    if (!writer.save(target, path, instance, keepPoolReferences)) {
        target->setTypeId(oldTypeId);
        target->setName(oldName);
        target->setDisplayPath(oldDisplayPath);
        // The writer has told the user.
        logError() << "Patchbay: cannot write the group file " << path;
        return;
    }
    CatalogEntry entry;
    // Reached only after a successful write. The group keeps its new name and type id, and the
    // factory is given the file so that it can be offered as a group.
    if (GroupFactory* factory = GroupFactory::instance()) factory->addGroupFile(path, entry);
    refreshCanvas();
}

// ---- Pins changed --------------------------------------------------------------------------------

void Patchbay::rebuildModulePins(Dorvel* module, const std::function<void()>& rebuildPorts) {
    // Changes a module's pins while its box may be on the canvas: the cables and the box come off,
    // rebuildPorts changes the graph, then a box and cables are made for the new pins. The drawing
    // has to go first because it was built for the old pins. When the module lies in a group that
    // is not shown, only the graph and the mode change.
    if (module == nullptr) return;
    DorvelGroup* parent = module->getParentGroup();
    const bool shown = scene != nullptr && parent != nullptr && parent == group;
    Point3 place{};
    double width = 100.0, height = 20.0 * (scene ? scene->backingScale : 1.0);
    bool boxRemoved = false;
    if (shown) {
        makeCurrent();
        std::vector<LinkInfo> links;
        DorvelGroup::collectLinksOf(parent->getLinkList(), module->getUID(), links);
        for (const LinkInfo& link : links) CommandBase::eraseCableIn(scene.get(), link);
        std::vector<Body*> boxes;
        scene->findBodiesOf(module, boxes);
        for (Body* box : boxes) {
            // Position and size are read before the box is deleted, so that its successor stands
            // in the same place.
            place = box->getPosition();
            width = box->getWidth();
            height = box->getHeight();
            delete scene->removeChild(box);
            boxRemoved = true;
        }
    }
    // The graph's side: the old cables come off, the pins are made again and every cable
    // finds the new pin of its kind and channel (both ends of a cable to the module itself).
    rebuildPorts();
    if (shown) {
        if (boxRemoved) createBody(scene.get(), module, place, std::trunc(width), std::trunc(height));
        std::vector<LinkInfo> links;
        // The links are collected afresh, since rebuildPorts may have moved them to other channels
        // or dropped some; the list from before would describe cables that no longer exist. The
        // findCable test avoids drawing a link twice.
        DorvelGroup::collectLinksOf(parent->getLinkList(), module->getUID(), links);
        for (const LinkInfo& link : links)
            if (scene->findCable(link) == nullptr) CommandBase::drawCableIn(scene.get(), link);
    }
    // A module that reported new pins bypassed itself without fades: it processes again.
    module->setUseFadesState(true);
    module->setMode(0, false);
    refreshCanvas();
}

void Patchbay::onPluginPinsChanged(Dorvel* module, const int32_t (&values)[4]) {
    (void)values;
    // Only decides which call rebuilds the ports; rebuildModulePins does the rest. The lambda
    // holds a bare pointer, which is enough because it runs before this method returns.
    auto* hosted = dynamic_cast<HostedPluginInterface*>(module);
    if (hosted == nullptr) return;
    rebuildModulePins(module, [hosted] { hosted->applyIOChange(); });
}

void Patchbay::onDevicePinsChanged(Dorvel* module, const int32_t (&values)[4]) {
    (void)values;
    auto* device = dynamic_cast<PluginDeviceModule*>(module);
    if (device == nullptr) return;
    rebuildModulePins(module, [device] { device->rebuildPorts(); });
}

}  // namespace quorel
