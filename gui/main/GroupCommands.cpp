/*
 * Carries out three edits on groups: putting a selection into a new nested group, changing the
 * group on show, and inserting a loaded layout, with the capture, removal, loading and drawing
 * helpers they share. Grouping writes the selection to text, destroys the modules in one group and
 * loads the text into the other, and undo runs the same path backwards. Inserting moves the live
 * module objects between the loaded group and the target instead. The commands keep uids and look
 * the groups up on each run, apart from the loaded group, which its command owns. The scene is
 * null when there is nothing to draw on, and the helpers then change just the patch.
 */
#include "gui/main/GroupCommands.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/ModuleRetirement.h"
#include "core/SyncSource.h"
#include "engine/DorvelInstance.h"
#include "engine/HostGUITimerInterface.h"
#include "gui/windows/GroupConfigDialog.h"
#include "engine/EditorInterfaces.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/Connector.h"
#include "gui/canvas/Scene.h"
#include "gui/main/DorvelMainWindow.h"
#include "persistence/Selection.h"
#include "persistence/XMLSerializer.h"

namespace quorel {

namespace {

template <typename T>
bool contains(const std::vector<T>& list, const T& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <typename T>
void appendOnce(std::vector<T>& list, const T& item) {
    if (!contains(list, item)) list.push_back(item);
}

// The "Group Properties" dialog over the new group: its name, author, version, display path and
// the five pairs of port counts.
bool showPropertiesDialog(DorvelGroup& group, GroupProperties& properties) {
    GroupConfigDialog dialog(nullptr, &group);
    // Any answer but OK returns before the first write, so the caller's values stay as they were.
    // The values passed in are not read, as the dialog is built over the group.
    if (dialog.ShowModal() != wxID_OK) return false;
    uint32_t counts[10] = {};
    dialog.getValues(counts[0], counts[1], counts[2], counts[3], counts[4], counts[5], counts[6], counts[7],
                     counts[8], counts[9]);
    // The order must match the arguments of getValues: five inputs, then five outputs, each as
    // sample, midi, discrete, frequency, magnitude. counts[5], for example, lands in sampleOut.
    int32_t* fields[10] = {&properties.sampleIn,  &properties.midiIn,      &properties.discreteIn,
                           &properties.frequencyIn, &properties.magnitudeIn, &properties.sampleOut,
                           &properties.midiOut,   &properties.discreteOut, &properties.frequencyOut,
                           &properties.magnitudeOut};
    for (int i = 0; i < 10; ++i) *fields[i] = static_cast<int32_t>(counts[i]);
    properties.name = dialog.getGroupName();
    properties.author = dialog.getAuthor();
    properties.displayPath = dialog.getDisplayPath();
    properties.versionMajor = dialog.major;
    properties.versionMinor = dialog.minor;
    return true;
}

// The function-local static is set up on first use, so it holds the real dialog even when nothing
// has been assigned. The reference lets setGroupPropertiesAsker replace it.
GroupPropertiesAsker& asker() {
    static GroupPropertiesAsker current = showPropertiesDialog;
    return current;
}

Body* drawBox(Scene* scene, Dorvel* module, double width) {
    if (scene == nullptr) return nullptr;
    const WindowPlacement place = module->getPlacement(0);
    return createBody(scene, module, Point3{place.x, place.y, 0.0f}, width, 20.0 * scene->backingScale);
}

}  // namespace

// An empty function puts the real dialog back, so the stored one is not empty and
// askGroupProperties can call it without a test.
void setGroupPropertiesAsker(GroupPropertiesAsker next) { asker() = next ? std::move(next) : showPropertiesDialog; }

bool askGroupProperties(DorvelGroup& group, GroupProperties& properties) { return asker()(group, properties); }

std::string loginName() {
    // getpwuid returns a static buffer that a later call may overwrite, so the name is copied out
    // at once. A user without an entry gives an empty name.
    const passwd* entry = getpwuid(getuid());
    if (entry == nullptr || entry->pw_name == nullptr) return {};
    return std::string(entry->pw_name).substr(0, 255);
}

// Collects the uids, cables and canvas objects of a selection, each once and in the order met.
// Objects that are neither a module box nor a cable are ignored.
CapturedSelection captureSelection(const DorvelGroup& group, const std::vector<GLObject*>& selection,
                                   bool withModuleLinks, Scene* scene) {
    CapturedSelection captured;
    for (GLObject* node : selection) {
        if (auto* box = dynamic_cast<Body*>(node)) {
            const std::string uid = box->getModule()->getUID();
            if (contains(captured.memberUIDs, uid)) continue;
            captured.memberUIDs.push_back(uid);
            captured.objects.push_back(box);
            if (!withModuleLinks) continue;
            std::vector<LinkInfo> touching;
            // With A and B selected and cables A-B and B-C, both cables are captured although C is
            // not selected, and A-B is kept once although both modules find it.
            DorvelGroup::collectLinksOf(group.getLinkList(), uid, touching);
            for (const LinkInfo& link : touching) {
                if (contains(captured.links, link)) continue;
                captured.links.push_back(link);
                // A cable with no drawing in the scene is still listed in links, but adds nothing
                // to objects.
                if (Cable* cable = scene != nullptr ? scene->findCable(link) : nullptr) appendOnce<GLObject*>(captured.objects, cable);
            }
        } else if (auto* cable = dynamic_cast<Cable*>(node)) {
            appendOnce(captured.links, cable->link());
            appendOnce<GLObject*>(captured.objects, cable);
        }
    }
    return captured;
}

namespace {

std::string writeSelection(const std::vector<SelectedObject>& selected) {
    std::string text;
    // An empty selection gives an empty string rather than a document without content;
    // GroupSelectionCommand tests for that.
    if (selected.empty()) return text;
    SelectionSerializer writer;
    captureSelectionText([&](std::ostream& out) { writer.saveSelection(selected, out); }, text);
    return text;
}

}  // namespace

std::string selectionDocument(const std::vector<GLObject*>& objects) {
    std::vector<SelectedObject> selected;
    for (GLObject* node : objects) {
        SelectedObject item;
        if (auto* box = dynamic_cast<Body*>(node)) {
            item.kind = SelectedObject::Kind::moduleBox;
            item.module = box->getModule();
        } else if (auto* cable = dynamic_cast<Cable*>(node)) {
            item.kind = SelectedObject::Kind::cable;
            item.cable = cable->link();
        } else {
            continue;
        }
        selected.push_back(item);
    }
    return writeSelection(selected);
}

// Builds the same kind of text as selectionDocument without needing canvas objects: the modules
// first, then the cables, with null modules skipped.
std::string modulesDocument(const std::vector<Dorvel*>& modules, const std::vector<LinkInfo>& links) {
    std::vector<SelectedObject> selected;
    for (Dorvel* module : modules) {
        if (module == nullptr) continue;
        SelectedObject item;
        item.kind = SelectedObject::Kind::moduleBox;
        item.module = module;
        selected.push_back(item);
    }
    for (const LinkInfo& link : links) {
        SelectedObject item;
        item.kind = SelectedObject::Kind::cable;
        item.cable = link;
        selected.push_back(item);
    }
    return writeSelection(selected);
}

// On entry links may hold cables the caller already knows; on return it also holds each cable that
// touches a member. The modules are destroyed here, so a caller that wants them back must have
// their text beforehand.
void removeFromGroup(DorvelGroup& group, std::vector<LinkInfo>& links, const std::vector<std::string>& memberUIDs,
                     Scene* scene) {
    // Each member's cables in the group's order, each cable once, as a walk of the cable list per
    // member would give them, through one index of the list: a selection of hundreds of modules
    // would walk it hundreds of times.
    const std::vector<LinkInfo>& all = group.getLinkList();
    std::unordered_set<LinkInfo, LinkInfoHash> listed(links.begin(), links.end());
    // Mostly the caller has listed every cable of the members already; the index is only made
    // when one is missing.
    const std::unordered_set<std::string_view> members(memberUIDs.begin(), memberUIDs.end());
    const bool missing = std::any_of(all.begin(), all.end(), [&](const LinkInfo& link) {
        return (members.count(link.producerId) != 0 || members.count(link.listenerId) != 0) && listed.count(link) == 0;
    });
    if (missing) {
        // The keys are views of the uids inside the group's cable list, so this index must be gone
        // before the list changes; it ends with this block, ahead of the unlinking.
        std::unordered_map<std::string_view, std::vector<size_t>> cablesOf;
        for (size_t i = 0; i < all.size(); ++i) {
            cablesOf[all[i].producerId].push_back(i);
            // A cable from a module to itself is indexed once. With cables A-B, B-C and C-D in
            // that order, B gets the positions {0, 1}.
            if (all[i].listenerId != all[i].producerId) cablesOf[all[i].listenerId].push_back(i);
        }
        for (const std::string& uid : memberUIDs) {
            auto found = cablesOf.find(uid);
            if (found == cablesOf.end()) continue;
            // The insert both tests and marks the cable, so one between two members is added by
            // the first of them and skipped by the second.
            for (size_t i : found->second)
                if (listed.insert(all[i]).second) links.push_back(all[i]);
        }
    }
    // The drawings of the cables go while their links and modules still exist; the unlinking
    // follows, and the modules leave last.
    CommandBase::eraseCablesIn(scene, links);
    for (const LinkInfo& link : links) group.unlinkDorvels(link, true);
    std::vector<Dorvel*> removedModules;
    for (const std::string& uid : memberUIDs) {
        Dorvel* module = group.findDorvel(uid);
        if (module == nullptr) continue;
        // The box is erased and the window closed while the module is still in the group and
        // alive.
        eraseModuleBoxes(scene, module);
        module->release();
        closeModuleWindow(module);
        Dorvel* removed = group.removeDorvel(uid, true, true);
        unregisterModuleParameters(removed);
        removedModules.push_back(removed);
    }
    // Destruction waits until each member has left the group, so no module is destroyed while
    // others are still being taken out.
    destroyModules(removedModules);
}

// Finds out what was loaded by comparing the group before and after, not from the text: members
// {a, b} before and {a, b, c} after give newUIDs {c}. The lists are therefore filled, and new
// modules registered, even when the load returns false.
bool loadIntoGroup(DorvelGroup& group, const std::string& text, DorvelInstance* instance,
                   std::vector<std::string>& newUIDs, std::vector<LinkInfo>& newLinks, std::vector<Dorvel*>& windows) {
    std::vector<std::string> before;
    group.getDorvels(before);
    // This must be a copy, since the load adds to the group's own list and a reference would show
    // no difference.
    const std::vector<LinkInfo> beforeLinks = group.getLinkList();
    SelectionSerializer reader;
    const bool loaded = reader.loadSelection(text, group, instance, &windows, false, nullptr, false);
    newUIDs.clear();
    newLinks.clear();
    std::vector<std::string> after;
    group.getDorvels(after);
    for (const std::string& uid : after)
        if (!contains(before, uid)) {
            newUIDs.push_back(uid);
            registerModuleParameters(group.findDorvel(uid));
        }
    for (const LinkInfo& link : group.getLinkList())
        if (!contains(beforeLinks, link)) newLinks.push_back(link);
    return loaded;
}

void drawLoaded(Scene* scene, DorvelGroup& group, const std::vector<std::string>& newUIDs,
                const std::vector<LinkInfo>& newLinks, double width, bool select) {
    if (scene == nullptr) return;
    for (const std::string& uid : newUIDs)
        if (Dorvel* module = group.findDorvel(uid)) {
            // All boxes are drawn before the first cable, because a cable's ends are connectors
            // that may sit on them.
            Body* box = drawBox(scene, module, width);
            if (select && box != nullptr) {
                std::vector<Body*> boxes;
                // A module can have more than one box in the scene, and all of them are selected
                // together.
                scene->findBodiesOf(module, boxes);
                for (Body* each : boxes) each->setSelected(true);
            }
        }
    for (const LinkInfo& link : newLinks) {
        // A cable that could not be drawn has nothing to select, so it is skipped before the
        // lookup.
        if (!CommandBase::drawCableIn(scene, link) || !select) continue;
        Cable* cable = scene->findCable(link);
        cable->setSelected(true);
        for (Connector* end : {cable->getSource(), cable->getDestination()})
            if (end != nullptr && end->belongsToBox()) {
                end->setLitByCable(true);
                end->setHover(true);
            }
    }
}

// ---- Group Selection ---------------------------------------------------------------------------

GroupSelectionCommand::GroupSelectionCommand(DorvelGroup* parent, const std::vector<GLObject*>& selection,
                                             const WindowPlacement& place, DorvelInstance* owner)
    : CommandBase("Group Selection", owner), parentUID(parent != nullptr ? parent->getUID() : std::string()),
      position{place.x, place.y, 0.0f, 0.0f} {
    if (parent == nullptr) return;
    // Cables touching the modules are captured even when the user did not select them, so that the
    // text can restore them on undo.
    CapturedSelection captured = captureSelection(*parent, selection, true, sceneShowing(parent));
    links = std::move(captured.links);
    memberUIDs = std::move(captured.memberUIDs);
    // The text has to be written now, while the modules exist: do destroys them, and both
    // directions rebuild them from it.
    selectionText = selectionDocument(captured.objects);
}

bool GroupSelectionCommand::doCommand() {
    // Until the dialog is answered nothing is an edit: the group made to show it is not in the
    // patch yet, and a cancel leaves the patch, and what the host was told, as they were.
    std::optional<NotAnEdit> asking;
    // The guard covers the first run up to the answer. A redo asks nothing and goes without it.
    if (!dialogDone) asking.emplace();
    DorvelGroup* parent = findGroupByUID(parentUID);
    if (parent == nullptr) return false;
    if (selectionText.empty() && !memberUIDs.empty()) {
        // Without the text the modules would leave the graph and nothing could bring them back.
        logError() << "Group Selection: the selection could not be captured; nothing grouped";
        return false;
    }
    // The group belongs to this method until addDorvel hands it to the parent, so the cancel path
    // has to delete it.
    auto* group = new DorvelGroup(parent);
    group->init(instance, parent->getDSPInfo());
    group->setPlacement(position, 0);
    group->setAuthor(loginName());
    if (!dialogDone) {
        // The uid of the first group is kept for good. Each redo makes a new object and gives it
        // this uid below, so commands that refer to the group by uid still find it.
        groupUID = group->getUID();
        properties.author = group->getAuthor();
        properties.name = group->getName();
        if (!askGroupProperties(*group, properties)) {
            delete group;
            if (instance != nullptr) instance->modified = savedModified;
            return false;
        }
        dialogDone = true;
    }
    // The guard has to end before the base doCommand, since from here on the run is an edit.
    asking.reset();
    CommandBase::doCommand();
    group->setAuthor(properties.author);
    group->setDisplayPath(properties.displayPath);
    group->setChannels(properties.sampleIn, properties.sampleOut, properties.midiIn, properties.midiOut,
                       properties.discreteIn, properties.discreteOut, properties.frequencyIn, properties.frequencyOut,
                       properties.magnitudeIn, properties.magnitudeOut);
    // A name left blank in the dialog becomes the translated word for "Group".
    group->setName(properties.name.empty() ? translate("Group") : properties.name);
    group->setVersion(properties.versionMajor, properties.versionMinor);
    group->setUID(groupUID);
    // The uid is read back, so undo searches for the one the group really carries.
    groupUID = group->getUID();
    admitToAudioThread(*group);
    parent->addDorvel(group);
    registerModuleParameters(group);

    Scene* scene = sceneShowing(parent);
    // Emptied so that removeFromGroup collects the cables from the parent as it is now, not from
    // an earlier run.
    links.clear();
    // The originals leave the parent before their copies are loaded into the group, so the two
    // sets do not exist side by side.
    removeFromGroup(*parent, links, memberUIDs, scene);
    std::vector<std::string> inside;
    std::vector<LinkInfo> insideLinks;
    std::vector<Dorvel*> windows;
    if (!selectionText.empty()) loadIntoGroup(*group, selectionText, instance, inside, insideLinks, windows);
    registerModuleParameters(group);
    drawBox(scene, group, 30.0);
    reopenWindows(windows);
    refreshCanvas();
    return true;
}

bool GroupSelectionCommand::undoCommand() {
    CommandBase::undoCommand();
    DorvelGroup* group = findGroupByUID(groupUID);
    DorvelGroup* parent = findGroupByUID(parentUID);
    if (group == nullptr || parent == nullptr) return false;
    Scene* scene = sceneShowing(parent);
    std::vector<LinkInfo> none;
    // Removing the group destroys it together with its cables in the parent. Those cables go into
    // a throwaway list, because a redo makes the group afresh.
    removeFromGroup(*parent, none, {groupUID}, scene);
    std::vector<Dorvel*> windows;
    // memberUIDs and links are filled again with what was really loaded, so a redo removes these
    // modules and not the uids of the destroyed ones.
    loadIntoGroup(*parent, selectionText, instance, memberUIDs, links, windows);
    drawLoaded(scene, *parent, memberUIDs, links, 30.0, false);
    reopenWindows(windows);
    refreshCanvas();
    return undone();
}

// ---- Change active group -----------------------------------------------------------------------

ChangeGroupCommand::ChangeGroupCommand(DorvelGroup* from, DorvelGroup* to, DorvelInstance* owner)
    : CommandBase("Change active group", owner), fromUID(from != nullptr ? from->getUID() : std::string()),
      toUID(to != nullptr ? to->getUID() : std::string()) {}

bool ChangeGroupCommand::show(const std::string& uid) {
    DorvelGroup* current = instance != nullptr && instance->patchbay != nullptr ? instance->patchbay->getGroup() : nullptr;
    DorvelGroup* target = uid.empty() ? nullptr : findGroupByUID(uid);
    // The target is checked before anything changes, so an unknown or empty uid leaves the display
    // and the sync sources alone.
    if (target == nullptr) return false;
    SyncSourceManager* sources = instance != nullptr ? instance->getSyncSourceManager() : nullptr;
    if (sources != nullptr) {
        // A nested group with the sync source flag is listed as a source just while it is on show;
        // a top-level group is left alone both ways. Going from nested A to nested B removes A and
        // adds B, while going from the top level to A only adds A.
        if (current != nullptr && current->hasFlags(Dorvel::flagIsSyncSource) && current->getParentGroup() != nullptr)
            sources->removeSyncSource(current);
        if (target->hasFlags(Dorvel::flagIsSyncSource) && target->getParentGroup() != nullptr) {
            std::vector<SyncSource*> listed;
            sources->getSyncSources(listed);
            // The target may be listed already, and the test keeps it from being added twice.
            if (!contains<SyncSource*>(listed, target)) sources->addSyncSource(target);
        }
    }
    if (instance != nullptr && instance->patchbay != nullptr) instance->patchbay->setGroup(target);
    if (auto* main = instance != nullptr ? dynamic_cast<DorvelMainWindow*>(instance->mainWindow) : nullptr)
        main->updateParentButton();
    refreshCanvas();
    return true;
}

bool ChangeGroupCommand::doCommand() {
    CommandBase::doCommand();
    return show(toUID);
}

bool ChangeGroupCommand::undoCommand() {
    CommandBase::undoCommand();
    return show(fromUID);
}

// ---- Insert Layout -----------------------------------------------------------------------------

MergeGroupCommand::MergeGroupCommand(DorvelGroup* loaded, DorvelInstance* owner)
    : CommandBase("Insert Layout", owner), source(loaded) {
    // The target is the group on show when the command is built, so do and undo work on it even if
    // another group is shown by then.
    if (owner != nullptr && owner->patchbay != nullptr && owner->patchbay->getGroup() != nullptr)
        targetUID = owner->patchbay->getGroup()->getUID();
}

// The command owns the loaded group in every state. After a do its modules live in the target;
// after an undo they are back in source.
MergeGroupCommand::~MergeGroupCommand() { destroyModule(source); }

bool MergeGroupCommand::doCommand() {
    CommandBase::doCommand();
    if (source == nullptr) return false;
    memberUIDs.clear();
    source->getDorvels(memberUIDs);
    DorvelGroup* target = findGroupByUID(targetUID);
    if (target == nullptr) return false;
    // Copied before the modules leave, because source's own list may change as they go; undo links
    // the same records again.
    links = source->getLinkList();
    std::vector<std::string> moved;
    for (const std::string& uid : memberUIDs) {
        if (source->findDorvel(uid) == nullptr) continue;
        Dorvel* module = source->removeDorvel(uid, true, true);
        if (module == nullptr) continue;
        // A nested group keeps a pointer to its parent, which must follow the move. Other modules
        // have none to update here.
        if (auto* inner = dynamic_cast<DorvelGroup*>(module)) inner->setParentGroup(target);
        target->addDorvel(module);
        registerModuleParameters(module);
        moved.push_back(uid);
    }
    std::vector<LinkInfo> made;
    // Linking waits until all modules have moved, as a cable needs both ends in the target. Those
    // that link are drawn, while links keeps the full list for undo.
    for (const LinkInfo& link : links)
        if (target->linkDorvels(link, true)) made.push_back(link);
    drawLoaded(sceneShowing(target), *target, moved, made, 100.0, true);
    refreshCanvas();
    return true;
}

bool MergeGroupCommand::undoCommand() {
    CommandBase::undoCommand();
    DorvelGroup* target = findGroupByUID(targetUID);
    if (target == nullptr || source == nullptr) return false;
    Scene* scene = sceneShowing(target);
    for (const LinkInfo& link : links) {
        target->unlinkDorvels(link, true);
        CommandBase::eraseCableIn(scene, link);
    }
    for (const std::string& uid : memberUIDs) {
        Dorvel* module = target->findDorvel(uid);
        if (module == nullptr) continue;
        // Window, parameters and boxes are dealt with while the module is still in the target. The
        // module itself is not destroyed, so a redo moves the same object again.
        setModuleWindowOpen(module, false);
        unregisterModuleParameters(module);
        eraseModuleBoxes(scene, module);
        target->removeDorvel(uid, true, true);
        source->addDorvel(module);
        if (auto* inner = dynamic_cast<DorvelGroup*>(module)) inner->setParentGroup(source);
    }
    // source gets its full cable list back, including cables the target did not accept, which
    // leaves it ready for a redo.
    for (const LinkInfo& link : links) source->linkDorvels(link, true);
    refreshCanvas();
    return undone();
}

// Returns a group the caller owns, which MergeGroupCommand can take over, or null after logging
// when the file cannot be loaded.
DorvelGroup* loadFileForInsert(const std::string& path, DorvelInstance* instance) {
    std::vector<Dorvel*> shownWindows;
    XMLSerializer reader;
    DorvelGroup* loaded = reader.load(path, instance, &shownWindows);
    if (loaded == nullptr) {
        logError() << "cannot insert " << path;
        return nullptr;
    }
    loaded->applyStoredBodyColour();
    // This reaches the direct members of the loaded group; its own colour is applied on the line
    // before.
    for (const auto& [uid, member] : loaded->getMembers()) member->applyStoredBodyColour();
    for (Dorvel* module : shownWindows) setModuleWindowOpen(module, true);
    shownWindows.clear();
    return loaded;
}

}  // namespace quorel
