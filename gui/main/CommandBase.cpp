/*
 * Gives the editor's commands their shared base: modified-flag handling, canvas drawing, and
 * helpers for parameters, windows and uid lookup. It also holds the commands that add a module and
 * that make or remove bundles of cables. Graph changes come first and drawing follows, with a null
 * scene whenever the group is not on view, so edits work without a canvas. Derived commands call
 * the base do or undo at their start, and many end an undo with undone() to restore the flag again
 * after their own steps.
 */
#include "gui/main/CommandBase.h"

#include <wx/cursor.h>

#include <sstream>
#include <utility>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/ModuleRetirement.h"
#include "core/OSCClientInterface.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "persistence/Selection.h"
#include "engine/DeviceManager.h"
#include "engine/DorvelInstance.h"
#include "engine/EditorInterfaces.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/Patchbay.h"
#include "gui/canvas/Scene.h"

namespace quorel {

CommandBase::CommandBase(const std::string& name, DorvelInstance* owner)
    : UndoableCommand(translate(name)), instance(owner), savedModified(owner != nullptr ? owner->modified.load() : 0) {}

bool CommandBase::doCommand() {
    // The mark goes through the instance's event path instead of setting the flag here.
    if (instance != nullptr) instance->pushEvent(InstanceEvent::modifiedMark, nullptr);
    return true;
}

// An undo is an edit too, also one back to the saved patch: the host's copy of it changes.
bool CommandBase::undoCommand() {
    if (instance != nullptr) {
        // The value is the one read when the command was made, so undoing the first edit of an
        // unmodified patch makes it unmodified again.
        instance->modified = savedModified;
        instance->noteEdit();
    }
    return true;
}

bool CommandBase::undone() const {
    if (instance != nullptr) {
        // Repeats the restore at the end of an undo, because steps since undoCommand() may have
        // marked the patch again.
        instance->modified = savedModified;
        instance->noteEdit();
    }
    return true;
}

Scene* CommandBase::sceneShowing(const DorvelGroup* group) const {
    if (instance == nullptr || instance->patchbay == nullptr) return nullptr;
    Scene* scene = instance->patchbay->getScene();
    // Null unless the canvas shows exactly this group. The drawing helpers do nothing with a null
    // scene, so boxes never appear in another group's view.
    return scene != nullptr && scene->getGroup() == group ? scene : nullptr;
}

void CommandBase::refreshCanvas() const {
    if (instance != nullptr && instance->patchbay != nullptr) instance->patchbay->refreshCanvas();
}

Body* CommandBase::drawModule(Scene* scene, Dorvel* module, const DorvelGroup& group, double width,
                              SpareCables* spare) const {
    if (scene == nullptr) return nullptr;
    const WindowPlacement place = module->getPlacement(0);
    Body* box = createBody(scene, module, Point3{place.x, place.y, 0.0f}, width, 20.0 * scene->backingScale);
    std::vector<LinkInfo> touching;
    // Only links that touch this module matter. One whose other end has no box yet is not kept,
    // and is tried again when that end is drawn.
    DorvelGroup::collectLinksOf(group.getLinkList(), module->getUID(), touching);
    for (const LinkInfo& link : touching) drawMissingCable(scene, link, spare);
    return box;
}

void CommandBase::drawMissingCable(Scene* scene, const LinkInfo& link, SpareCables* spare) {
    // The check for an existing cable prevents doubles: a link between two new modules is met once
    // from each end.
    if (scene == nullptr || scene->findCable(link) != nullptr) return;
    if (spare == nullptr || spare->cables.empty()) {
        drawCableIn(scene, link);
        return;
    }
    // Taken off the spare list before use, so its owner cannot delete it as well. From here the
    // scene keeps it or it is deleted below.
    Cable* cable = spare->cables.back();
    spare->cables.pop_back();
    // As drawCableIn, a cable without its pins is not kept.
    if (cable->reuseFor(link))
        scene->appendChild(cable);
    else
        delete cable;
}

bool CommandBase::drawCableIn(Scene* scene, const LinkInfo& link) {
    if (scene == nullptr) return false;
    // The new cable joins the scene as it is made, which is why failure takes it out again before
    // deleting it.
    auto* cable = new Cable(scene, link);
    // A cable just made has looked for its pins already.
    if (cable->hasBothPins()) return true;
    // A cable without its pins would only log on every frame.
    delete scene->removeChild(cable);
    return false;
}

void CommandBase::eraseCableIn(Scene* scene, const LinkInfo& link) {
    if (scene == nullptr) return;
    if (Cable* cable = scene->findCable(link)) delete scene->removeChild(cable);
}

void CommandBase::eraseCablesIn(Scene* scene, const std::vector<LinkInfo>& links) {
    if (scene == nullptr) return;
    std::vector<Cable*> cables;
    // Found in one pass and deleted together, instead of one scene search for each link.
    scene->findCables(links, cables);
    scene->deleteChildren(std::vector<GLObject*>(cables.begin(), cables.end()));
}

void restoreParameterLinks(const std::vector<SavedParameterLink>& saved, const std::string& standInUID,
                           Dorvel* standIn) {
    ParameterPool* pool = ParameterPool::instance();
    if (pool == nullptr) return;
    auto find = [&](const std::string& uid, int32_t id) -> Parameter* {
        Dorvel* owner = standIn != nullptr && uid == standInUID ? standIn : Dorvel::findByUID(uid);
        return owner != nullptr ? owner->getParameter(id) : nullptr;
    };
    for (const SavedParameterLink& link : saved) {
        Parameter* from = find(link.fromUID, link.fromId);
        Parameter* to = find(link.toUID, link.toId);
        // A link is restored only if both parameters exist; the others are dropped without a
        // message.
        if (from != nullptr && to != nullptr) pool->linkParameters(from, to, nullptr, true);
    }
}

void eraseModuleBoxes(Scene* scene, const Dorvel* module) {
    if (scene == nullptr) return;
    std::vector<Body*> boxes;
    // Collected first, then removed, so the scene's children do not change during the search.
    scene->findBodiesOf(module, boxes);
    for (Body* box : boxes) delete scene->removeChild(box);
}

// Gives null both for an unknown uid and for a module that is not a group.
DorvelGroup* findGroupByUID(const std::string& uid) { return dynamic_cast<DorvelGroup*>(Dorvel::findByUID(uid)); }

bool captureSelectionText(const std::function<void(std::ostream&)>& writer, std::string& text) {
    std::ostringstream out;
    writer(out);
    std::string written = std::move(out).str();
    if (written.empty()) {
        logError() << "Selection capture wrote nothing";
        return false;
    }
    // The caller's text is replaced only on success, so an earlier capture survives a failed one.
    text = std::move(written);
    return true;
}

void setModuleWindowOpen(Dorvel* module, bool open) {
    if (module == nullptr) return;
    if (Parameter* openUI = module->getParameter(Dorvel::idOpenUI)) {
        // The window is driven by a parameter: the value is set first, then the update is fired
        // for its listeners. Modules without that parameter are passed over.
        module->setParameterValue(openUI, open);
        module->fireParameterUpdate(openUI, true);
    }
}

void closeModuleWindow(Dorvel* module) {
    if (module == nullptr) return;
    Parameter* openUI = module->getParameter(Dorvel::idOpenUI);
    if (openUI == nullptr) return;
    // Starts as true so that a value left unread counts as open and the close goes ahead.
    bool open = true;
    openUI->getValue(open);
    if (!open && !module->isWindowShown()) {
        std::vector<ParameterLink> linked;
        module->getLinks(Dorvel::idOpenUI, linked);
        const OSCClientInterface* osc = ensureOSCClient();
        // A closed window needs no update unless someone else would hear it: a linked parameter,
        // or an OSC client that might send.
        if (linked.empty() && (osc == nullptr || !osc->mightSend())) return;
    }
    setModuleWindowOpen(module, false);
}

void reopenWindows(const std::vector<Dorvel*>& modules) {
    for (Dorvel* module : modules) setModuleWindowOpen(module, true);
}

void registerModuleParameters(Dorvel* module) {
    ParameterPool* pool = ParameterPool::instance();
    if (pool == nullptr || module == nullptr) return;
    // Groups and single modules enter the pool by different calls, and
    // unregisterModuleParameters() must make the same distinction.
    if (dynamic_cast<DorvelGroup*>(module) != nullptr)
        pool->registerDorvel(module, false, true);
    else
        pool->registerSource(module);
}

void unregisterModuleParameters(Dorvel* module) {
    ParameterPool* pool = ParameterPool::instance();
    if (pool == nullptr || module == nullptr) return;
    if (auto* group = dynamic_cast<DorvelGroup*>(module))
        pool->unregisterDorvel(group, false, true, true);
    else
        pool->unregisterSource(module);
    // The links are copied to a local list first, so unlinking does not disturb the list being
    // walked.
    std::vector<ParameterLink> links;
    module->getAllLinks(links);
    for (const ParameterLink& link : links) pool->unlinkParameters(link.first, link.second, nullptr);
}

// ---- Add ---------------------------------------------------------------------------------------

AddDorvelCommand::AddDorvelCommand(DorvelGroup* group, Dorvel* made, DorvelInstance* owner)
    : CommandBase("Add dorvel", owner),
      groupUID(group != nullptr ? group->getUID() : std::string()),
      moduleUID(made != nullptr ? made->getUID() : std::string()),
      module(made) {}

AddDorvelCommand::~AddDorvelCommand() {
    // A module that never reached the graph (its init failed, or no do ran) is the command's.
    if (!added && selectionText.empty()) delete module;
}

bool AddDorvelCommand::doCommand() {
    CommandBase::doCommand();
    DorvelGroup* group = findGroupByUID(groupUID);
    if (group == nullptr) return false;
    // The original module is used until it has been added once. After an undo the pointer is null
    // and redo() builds the module from the saved text.
    return module != nullptr && !added ? firstDo(*group) : redo(*group);
}

bool AddDorvelCommand::firstDo(DorvelGroup& group) {
    // Initialisation and the default preset happen once; a run that failed to initialise tries
    // again here.
    if (!initialized) {
        refreshCanvas();
        auto* asGroup = dynamic_cast<DorvelGroup*>(module);
        // Compared before init, which is handed the target group's settings. A group that brought
        // different settings is given the target's explicitly afterwards.
        const bool otherSettings =
            asGroup != nullptr && asGroup->getDSPInfo() != nullptr && asGroup->getDSPInfo() != group.getDSPInfo();
        // The module takes no tick before it is whole, below.
        holdFromAudioThread(*module);
        initialized = module->init(instance, group.getDSPInfo());
        if (otherSettings) asGroup->setDSPInfo(group.getDSPInfo());
        if (!initialized) {
            logError() << "Add dorvel: " << module->getTypeId() << " could not be initialised";
            return false;
        }
        Patchbay::loadDefaultPreset(module);
    }
    // Held back until now, when initialisation and preset are complete. A failed init returns
    // earlier and leaves the module held.
    admitToAudioThread(*module);
    if (auto* asGroup = dynamic_cast<DorvelGroup*>(module)) asGroup->setParentGroup(&group);
    group.addDorvel(module);
    // This reference is given up by the release() in undoCommand(), so the two must stay paired.
    module->acquire();
    added = true;
    moduleUID = module->getUID();
    registerModuleParameters(module);
    // Drawn after joining the group, since drawing reads the group's links.
    drawModule(sceneShowing(&group), module, group, 100.0);
    refreshCanvas();
    // Started last, and only while the instance is already playing, so the module joins a running
    // patch.
    if (DeviceManager::instance()->isPlaying(instance, true)) module->start();
    return true;
}

bool AddDorvelCommand::redo(DorvelGroup& group) {
    // There is text only after a successful undo, so without one there is nothing to rebuild.
    if (selectionText.empty()) return false;
    std::vector<Dorvel*> windows;
    Dorvel* built = nullptr;
    SelectionSerializer reader;
    if (!reader.loadSelection(selectionText, group, instance, &windows, false, &built, false) || built == nullptr)
        return false;
    // This is a new object; the pointer and uid are replaced so that the next undo finds it.
    module = built;
    added = true;
    moduleUID = module->getUID();
    registerModuleParameters(module);
    reopenWindows(windows);
    drawModule(sceneShowing(&group), module, group, 100.0);
    refreshCanvas();
    return true;
}

bool AddDorvelCommand::undoCommand() {
    CommandBase::undoCommand();
    DorvelGroup* group = findGroupByUID(groupUID);
    if (!added || group == nullptr || group->findDorvel(moduleUID) == nullptr) return false;
    // Fetched from the group again, because the object may have been rebuilt since the do.
    module = group->findDorvel(moduleUID);
    std::string text;
    SelectionSerializer writer;
    // Captured before anything is taken apart. If this fails, the module stays in place and the
    // undo reports false.
    if (!captureSelectionText([&](std::ostream& out) { writer.saveSingleSelection(*module, out); }, text)) return false;
    selectionText = text;
    Scene* scene = sceneShowing(group);
    std::vector<LinkInfo> touching;
    // The touching links are collected before the removal, after which the group may no longer
    // list them.
    DorvelGroup::collectLinksOf(group->getLinkList(), moduleUID, touching);
    for (const LinkInfo& link : touching) eraseCableIn(scene, link);
    Dorvel* removed = group->removeDorvel(moduleUID, true, true);
    if (removed == nullptr) return false;
    removed->release();
    setModuleWindowOpen(removed, false);
    eraseModuleBoxes(scene, removed);
    unregisterModuleParameters(removed);
    refreshCanvas();
    // Comes last because the window, box and parameter steps above still use the pointer.
    destroyModule(removed);
    // Null and not added: together they send the next do to redo() and keep the destructor from
    // deleting a destroyed module.
    module = nullptr;
    added = false;
    return undone();
}

// ---- Cable bundles -----------------------------------------------------------------------------

namespace {

bool linkExists(const DorvelGroup& group, const LinkInfo& link) {
    for (const LinkInfo& existing : group.getLinkList())
        if (existing == link) return true;
    return false;
}

}  // namespace

SpareCables::~SpareCables() {
    // Spares that were never reused are owned here; reused ones have already left the list.
    for (Cable* cable : cables) delete cable;
}

std::vector<LinkInfo> connectLinks(DorvelGroup& group, const std::vector<LinkInfo>& links, Scene* scene) {
    std::vector<LinkInfo> made;
    made.reserve(links.size());
    for (const LinkInfo& link : links) {
        // A refused link is left out of the result, so undoing the command removes only cables it
        // made itself.
        if (!group.linkDorvels(link, true)) continue;
        made.push_back(link);
        CommandBase::drawMissingCable(scene, link, nullptr);
    }
    return made;
}

std::vector<LinkInfo> disconnectLinks(DorvelGroup& group, const std::vector<LinkInfo>& links, Scene* scene) {
    std::vector<LinkInfo> removed;
    for (const LinkInfo& link : links) {
        // Links that were already absent are not reported, or an undo would create cables that
        // this command never removed.
        if (!linkExists(group, link)) continue;
        group.unlinkDorvels(link, true);
        if (linkExists(group, link)) continue;  // refused (the graph lock was not to be had)
        removed.push_back(link);
        CommandBase::eraseCableIn(scene, link);
    }
    return removed;
}

LinkDorvelsBundleCommand::LinkDorvelsBundleCommand(DorvelGroup* group, const std::vector<LinkInfo>& records,
                                                   DorvelInstance* owner)
    : CommandBase("Multi-Link dorvels", owner), groupUID(group != nullptr ? group->getUID() : std::string()),
      links(records) {}

bool LinkDorvelsBundleCommand::doCommand() {
    CommandBase::doCommand();
    DorvelGroup* group = findGroupByUID(groupUID);
    if (group == nullptr || links.empty()) return false;
    // Replaced on each do, so the undo follows what the latest run achieved. Of three links with
    // one refused, two are kept here.
    made = connectLinks(*group, links, sceneShowing(group));
    if (made.empty()) return false;
    refreshCanvas();
    return true;
}

bool LinkDorvelsBundleCommand::undoCommand() {
    CommandBase::undoCommand();
    DorvelGroup* group = findGroupByUID(groupUID);
    if (group == nullptr) return false;
    // Redraws only if at least one cable was really taken out.
    if (!disconnectLinks(*group, made, sceneShowing(group)).empty()) refreshCanvas();
    return undone();
}

UnlinkDorvelsBundleCommand::UnlinkDorvelsBundleCommand(DorvelGroup* group, const std::vector<LinkInfo>& records,
                                                       DorvelInstance* owner)
    : CommandBase("Multi-Unlink dorvels", owner), groupUID(group != nullptr ? group->getUID() : std::string()),
      links(records) {}

bool UnlinkDorvelsBundleCommand::doCommand() {
    CommandBase::doCommand();
    DorvelGroup* group = findGroupByUID(groupUID);
    if (group == nullptr) return false;
    // Keeps just the links that disappeared, which may be fewer than were asked for; undo
    // reconnects exactly these.
    removed = disconnectLinks(*group, links, sceneShowing(group));
    if (!removed.empty()) refreshCanvas();
    return true;
}

bool UnlinkDorvelsBundleCommand::undoCommand() {
    CommandBase::undoCommand();
    DorvelGroup* group = findGroupByUID(groupUID);
    if (group == nullptr) return false;
    // Nothing was removed, so nothing is reconnected, but the modified flag is still restored.
    if (removed.empty()) return undone();
    if (!connectLinks(*group, removed, sceneShowing(group)).empty()) refreshCanvas();
    return undone();
}

}  // namespace quorel
