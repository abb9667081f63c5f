/*
 * Puts a group into a container of voices, takes it out again and edits the container's settings,
 * each as an undoable command. The commands keep uids instead of pointers and look the modules up
 * on every run, because doing and undoing replace the objects. Both conversions follow one path:
 * the links leave the parent and the scene, group and container change places, the newcomer's
 * parameters are registered and its box drawn, and the links are connected last. Editing works on
 * the container in place.
 */
#include "gui/main/PolyphonyCommands.h"

#include "base/PluginLog.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/ModuleRetirement.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "engine/DeviceManager.h"
#include "engine/DorvelInstance.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Scene.h"
#include "gui/main/ReplaceCommands.h"
#include "groups/PolyphonicDorvel.h"

namespace quorel {

PolyphonySettings PolyphonySettings::of(const PolyphonicDorvel& container) {
    return PolyphonySettings{container.getPolyphony(), container.getStealingPriority(), container.getNoteProtection(),
                             container.getRetrigger()};
}

// The voice count is not applied here: it is given to the container's constructor or to
// setPolyphony, which can refuse it.
void PolyphonySettings::applyTo(PolyphonicDorvel& container) const {
    container.setNoteProtection(noteProtection);
    container.setStealingPriority(stealingPriority);
    container.setRetrigger(retrigger);
}

namespace {

// Null when the uid names nothing or names a module that is not a container.
PolyphonicDorvel* findContainer(const std::string& uid) { return dynamic_cast<PolyphonicDorvel*>(Dorvel::findByUID(uid)); }

// The links of the pool that name the container's parameters, by uid and id; the container's
// parameter source leaves the pool.
std::vector<SavedParameterLink> takeParameterLinks(PolyphonicDorvel& container) {
    std::vector<SavedParameterLink> saved;
    ParameterPool* pool = ParameterPool::instance();
    if (pool == nullptr) return saved;
    std::vector<ParameterLink> links;
    // The links are collected before the container's source is unregistered below, while the pool
    // still has them.
    pool->findLinks(&container, links);
    // The container shows voice 0's parameters as its own: either owner stands for the container.
    auto uidOf = [&container](Parameter* parameter) {
        // Any other owner keeps its own uid, and a parameter without such an owner gets an empty
        // one. Storing uids and ids instead of pointers lets the links be restored after the
        // container is gone.
        auto* owner = dynamic_cast<Dorvel*>(parameter->getOwner());
        if (owner == &container || (owner != nullptr && owner == container.getVoice(0))) return container.getUID();
        return owner != nullptr ? owner->getUID() : std::string();
    };
    for (const ParameterLink& link : links)
        if (link.first != nullptr && link.second != nullptr)
            saved.push_back({uidOf(link.first), link.first->getId(), uidOf(link.second), link.second->getId()});
    pool->unregisterSource(&container);
    return saved;
}

// Starts every member of every voice, but only while the instance is playing.
void startVoices(DorvelInstance* instance, PolyphonicDorvel& container) {
    if (!DeviceManager::instance()->isPlaying(instance, true)) return;
    for (size_t index = 0; index < container.getVoiceCount(); ++index)
        for (const auto& member : container.getVoice(index)->getMembers()) member.second->start();
}

// The links of the parent that name the uid, unlinked and erased from the scene.
std::vector<LinkInfo> takeLinks(DorvelGroup& parent, const std::string& uid, Scene* scene) {
    std::vector<LinkInfo> links;
    // The records are gathered into a separate list first, since disconnecting changes the
    // parent's own list.
    DorvelGroup::collectLinksOf(parent.getLinkList(), uid, links);
    disconnectLinks(parent, links, scene);
    return links;
}

}  // namespace

// ---- Polyphonize -------------------------------------------------------------------------------

PolyphonizeCommand::PolyphonizeCommand(DorvelGroup* parent, DorvelGroup* group, const PolyphonySettings& chosen,
                                       DorvelInstance* owner)
    : CommandBase("Polyphonize", owner),
      parentUID(parent != nullptr ? parent->getUID() : std::string()),
      groupUID(group != nullptr ? group->getUID() : std::string()),
      settings(chosen) {}

// Replaces the group by a new container that holds it. A redo runs the same steps and builds
// another container, so containerUID is set again each time.
bool PolyphonizeCommand::doCommand() {
    CommandBase::doCommand();
    DorvelGroup* parent = findGroupByUID(parentUID);
    DorvelGroup* group = findGroupByUID(groupUID);
    if (parent == nullptr || group == nullptr || parent->findDorvel(groupUID) == nullptr) return false;
    Scene* scene = sceneShowing(parent);
    // Kept as they were before the change: undo connects exactly these, and so does the way back
    // from an unusable container.
    links = takeLinks(*parent, groupUID, scene);
    // The ports are read while the group still stands alone; movedLinks needs them below to match
    // the old ports to the container's.
    const std::vector<ChannelInfo> inputs = group->getPorts(0), outputs = group->getPorts(1);
    parent->removeDorvel(groupUID, true, false);
    eraseModuleBoxes(scene, group);

    auto* container = new PolyphonicDorvel(instance, group, settings.voices);
    if (!container->isUsable()) {
        // An unusable container renders nothing: the group goes back as it was.
        DorvelGroup* back = container->unpolyphonize();
        // The group has been taken out first, so it outlives the container. Nothing was started or
        // registered for the container yet, so membership, box and links are all there is to put
        // back.
        delete container;
        back->setParentGroup(parent);
        parent->addDorvel(back);
        drawModule(scene, back, *parent, 100.0);
        connectLinks(*parent, links, scene);
        refreshCanvas();
        return false;
    }
    settings.applyTo(*container);
    containerUID = container->getUID();
    container->init(instance, parent->getDSPInfo());
    // The voices start before the audio thread can reach them.
    startVoices(instance, *container);
    admitToAudioThread(*container);
    container->setParentGroup(parent);
    parent->addDorvel(container);
    registerModuleParameters(container);
    drawModule(scene, container, *parent, 100.0);
    // The links are connected in a rewritten form that names the container and its ports, while
    // the stored records go on naming the group for undo.
    connectLinks(*parent, movedLinks(links, groupUID, containerUID, inputs, container->getPorts(0), outputs,
                                     container->getPorts(1)),
                 scene);
    refreshCanvas();
    return true;
}

bool PolyphonizeCommand::undoCommand() {
    CommandBase::undoCommand();
    DorvelGroup* parent = findGroupByUID(parentUID);
    PolyphonicDorvel* container = findContainer(containerUID);
    if (parent == nullptr || container == nullptr) return false;
    Scene* scene = sceneShowing(parent);
    // Links made to the container's parameters since the command ran are saved before it goes, and
    // given to the group at the end.
    const std::vector<SavedParameterLink> saved = takeParameterLinks(*container);
    // The result is dropped on purpose: cables now at the container are removed, and those from
    // before the command come back instead.
    takeLinks(*parent, containerUID, scene);
    parent->removeDorvel(containerUID, true, true);
    eraseModuleBoxes(scene, container);
    DorvelGroup* group = container->unpolyphonize();
    destroyModule(container);
    group->setParentGroup(parent);
    parent->addDorvel(group);
    // Read again so that a redo finds the group under the uid it has now.
    groupUID = group->getUID();
    registerModuleParameters(group);
    drawModule(scene, group, *parent, 100.0);
    connectLinks(*parent, links, scene);
    restoreParameterLinks(saved, containerUID, group);
    refreshCanvas();
    return undone();
}

// ---- UnPolyphonize -----------------------------------------------------------------------------

UnPolyphonizeCommand::UnPolyphonizeCommand(DorvelGroup* parent, PolyphonicDorvel* container, DorvelInstance* owner)
    : CommandBase("UnPolyphonize", owner),
      parentUID(parent != nullptr ? parent->getUID() : std::string()),
      containerUID(container != nullptr ? container->getUID() : std::string()),
      settings(container != nullptr ? PolyphonySettings::of(*container) : PolyphonySettings{}) {}

bool UnPolyphonizeCommand::doCommand() {
    CommandBase::doCommand();
    DorvelGroup* parent = findGroupByUID(parentUID);
    PolyphonicDorvel* container = findContainer(containerUID);
    if (parent == nullptr || container == nullptr || parent->findDorvel(containerUID) == nullptr) return false;
    Scene* scene = sceneShowing(parent);
    // Read again on each run, because the settings may have been edited since the command was
    // made; undo rebuilds the container from these.
    settings = PolyphonySettings::of(*container);
    links = takeLinks(*parent, containerUID, scene);
    parameterLinks = takeParameterLinks(*container);
    parent->removeDorvel(containerUID, true, true);
    // Both port lists must be read before unpolyphonize takes the group out, since they describe
    // the container as the links knew it.
    const std::vector<ChannelInfo> inputs = container->getPorts(0), outputs = container->getPorts(1);
    DorvelGroup* group = container->unpolyphonize();
    groupUID = group->getUID();
    // The counterpart of startVoices: the voices the container still holds are stopped before it
    // is deleted.
    for (size_t index = 0; index < container->getVoiceCount(); ++index)
        for (const auto& member : container->getVoice(index)->getMembers()) member.second->stop();
    group->setParentGroup(parent);
    parent->addDorvel(group);
    registerModuleParameters(group);
    eraseModuleBoxes(scene, container);
    drawModule(scene, group, *parent, 100.0);
    connectLinks(*parent, movedLinks(links, containerUID, groupUID, inputs, group->getPorts(0), outputs,
                                     group->getPorts(1)),
                 scene);
    // Comes after the group's parameters are registered, so that the links find them; the
    // container's uid in the saved records now stands for the group.
    restoreParameterLinks(parameterLinks, containerUID, group);
    // Deleted last, since stopping the voices and erasing the box above still use it.
    delete container;
    refreshCanvas();
    return true;
}

// Builds a new container around the group with the settings, links and parameter links that
// doCommand saved. Cables drawn to the group in the meantime are taken out and not kept.
bool UnPolyphonizeCommand::undoCommand() {
    CommandBase::undoCommand();
    DorvelGroup* parent = findGroupByUID(parentUID);
    DorvelGroup* group = findGroupByUID(groupUID);
    if (parent == nullptr || group == nullptr || parent->findDorvel(groupUID) == nullptr) return false;
    Scene* scene = sceneShowing(parent);
    takeLinks(*parent, groupUID, scene);
    parent->removeDorvel(groupUID, true, true);
    eraseModuleBoxes(scene, group);
    auto* container = new PolyphonicDorvel(instance, group, settings.voices);
    // The new container takes the old one's uid before it joins the parent. The saved links name
    // that uid, so they can be connected below without being rewritten.
    container->setUID(containerUID);
    containerUID = container->getUID();
    settings.applyTo(*container);
    container->init(instance, parent->getDSPInfo());
    startVoices(instance, *container);
    admitToAudioThread(*container);
    container->setParentGroup(parent);
    parent->addDorvel(container);
    registerModuleParameters(container);
    drawModule(scene, container, *parent, 100.0);
    connectLinks(*parent, links, scene);
    restoreParameterLinks(parameterLinks, containerUID, container);
    refreshCanvas();
    return undone();
}

// ---- Edit --------------------------------------------------------------------------------------

EditPolyphonyCommand::EditPolyphonyCommand(PolyphonicDorvel* container, const PolyphonySettings& chosen,
                                           DorvelInstance* owner)
    : CommandBase("Polyphonic Adapter", owner),
      containerUID(container != nullptr ? container->getUID() : std::string()),
      next(chosen),
      previous(container != nullptr ? PolyphonySettings::of(*container) : PolyphonySettings{}) {}

// Serves both directions: doing goes from previous to next, undoing swaps the two. With 4 voices
// before and 8 chosen, doing sets 8 and undoing sets 4.
bool EditPolyphonyCommand::apply(const PolyphonySettings& target, const PolyphonySettings& from) {
    PolyphonicDorvel* container = findContainer(containerUID);
    if (container == nullptr) return false;
    // The voice count goes first because it is the step that can be refused; the other settings
    // are then still untouched. An equal count skips the call.
    if (target.voices != from.voices && !container->setPolyphony(target.voices)) return false;
    target.applyTo(*container);
    if (target.voices != from.voices) refreshCanvas();
    return true;
}

bool EditPolyphonyCommand::doCommand() {
    CommandBase::doCommand();
    return apply(next, previous);
}

bool EditPolyphonyCommand::undoCommand() {
    CommandBase::undoCommand();
    // undone() is reached only when the former settings were applied; otherwise the undo reports
    // failure.
    return apply(previous, next) && undone();
}

}  // namespace quorel
