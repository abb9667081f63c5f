/*
 * Exchanges one module of a group for another and can reverse the exchange. Do and undo both run
 * through swap, which takes the outgoing module out, builds the incoming one from a type id or
 * saved text, moves cables, parameter links and box over, and destroys the outgoing module last.
 * Modules are therefore remembered by uid and looked up again at each step, never by pointer. Do
 * saves the old module before the swap and undo saves the replacement, so each direction has the
 * text the other one needs. The end of the code hooks these commands into the engine and the
 * canvas.
 */
#include "gui/main/ReplaceCommands.h"
#include "gui/main/DorvelMainWindow.h"

#include <algorithm>
#include <utility>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/ModuleRetirement.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/UnknownDorvel.h"
#include "devices/MIDIDevice.h"
#include "devices/MIDIParamsSource.h"
#include "engine/DeviceManager.h"
#include "engine/DorvelInstance.h"
#include "engine/EditingCommandMaker.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Patchbay.h"
#include "gui/canvas/Scene.h"
#include "gui/main/AlignCommand.h"
#include "gui/main/GroupCommands.h"
#include "persistence/Selection.h"
#include "registry/Factory.h"

namespace quorel {

namespace {

// Old port position -> new port position (-1: the new module has no port of that kind and
// channel).
std::vector<int64_t> portMap(const std::vector<ChannelInfo>& oldPorts, const std::vector<ChannelInfo>& newPorts) {
    // The result is indexed by position in oldPorts but holds channelId values of newPorts, so
    // oldPorts has to be in channel order for a link's channel to serve as index. Old ports A0,
    // A1, B0 (kind and index) against new ports A0, B0 numbered 0 and 1 give 0, -1, 1.
    std::vector<int64_t> map;
    map.reserve(oldPorts.size());
    for (const ChannelInfo& old : oldPorts) {
        auto match = std::find_if(newPorts.begin(), newPorts.end(), [&](const ChannelInfo& port) {
            return port.kind == old.kind && port.indexInKind == old.indexInKind;
        });
        map.push_back(match == newPorts.end() ? -1 : static_cast<int64_t>(match->channelId));
    }
    return map;
}

// A port beyond the old list counts as unmatched too. The signed 64-bit result leaves room for -1
// beside every 32-bit channel number.
int64_t mapped(const std::vector<int64_t>& map, uint32_t port) { return port < map.size() ? map[port] : -1; }

// Adding a module twice leaves one entry. swap keeps the outgoing module on this list from its
// removal until it is either put back or about to be destroyed.
void detach(DorvelInstance* instance, Dorvel* module) {
    auto& list = instance->detachedModules;
    if (std::find(list.begin(), list.end(), module) == list.end()) list.push_back(module);
}

void undetach(DorvelInstance* instance, Dorvel* module) {
    auto& list = instance->detachedModules;
    list.erase(std::remove(list.begin(), list.end(), module), list.end());
}

// The marker may stand anywhere in the unknown type id; a null module gives false.
bool isMIDIInputPlaceholder(Dorvel* module) {
    auto* unknown = dynamic_cast<UnknownDorvel*>(module);
    return unknown != nullptr && unknown->getUnknownTypeId().find("MidiInput_") != std::string::npos;
}

// The parameter links of the outgoing module onto the incoming one; a MIDI CC source's links
// move by the difference of the two CC parameter bases, so they keep channel and CC number.
void carryParameterLinks(Dorvel& from, Dorvel& to) {
    // Both ends must be a MIDI CC source or a placeholder for one; between other modules no
    // parameter link is carried.
    const bool fromCC = dynamic_cast<MIDICCSource*>(&from) != nullptr || isMIDIInputPlaceholder(&from);
    auto* toCC = dynamic_cast<MIDICCSource*>(&to);
    auto* toPlaceholder = isMIDIInputPlaceholder(&to) ? dynamic_cast<UnknownDorvel*>(&to) : nullptr;
    if (!fromCC || (toCC == nullptr && toPlaceholder == nullptr)) return;
    ParameterPool* pool = ParameterPool::instance();
    if (pool == nullptr) return;
    // A placeholder counts as base 0. With base 1000 on the old source and 200 on the new one,
    // parameter 1005 becomes 205; onto a placeholder it becomes 5.
    const int32_t base = dynamic_cast<MIDICCSource*>(&from) ? dynamic_cast<MIDICCSource*>(&from)->getCCBaseId() : 0;
    const int32_t toBase = toCC != nullptr ? toCC->getCCBaseId() : 0;
    std::vector<ParameterLink> links;
    from.getAllLinks(links);
    for (const ParameterLink& link : links) {
        const int32_t id = link.first->getId() - base + toBase;
        // A placeholder creates the parameter on demand, so the link is kept there; on a real
        // source a link whose shifted id has no parameter is skipped.
        Parameter* own = toPlaceholder != nullptr ? toPlaceholder->getOrCreateParameter(id) : to.getParameter(id);
        if (own != nullptr && link.second != nullptr) pool->linkParameters(own, link.second, nullptr, true);
    }
    if (from.hasAttribute("CCTypes") && toPlaceholder != nullptr) to.setAttribute("CCTypes", from.getAttribute("CCTypes"));
}

}  // namespace

// Only uids and type ids are kept, because the module itself is destroyed by the first successful
// swap. A null group or module leaves its strings empty.
ReplaceDorvelCommand::ReplaceDorvelCommand(DorvelGroup* group, Dorvel* module, const std::string& typeId,
                                           DorvelInstance* owner)
    : CommandBase("Replace Dorvel", owner),
      oldUID(module != nullptr ? module->getUID() : std::string()),
      oldTypeId(module != nullptr ? module->getTypeId() : std::string()),
      newTypeId(typeId),
      groupUID(group != nullptr ? group->getUID() : std::string()) {}

// The type id stays empty: pasteMode makes doCommand skip the factory lookup and swap read the
// text instead. The caller receives ownership of the command.
ReplaceDorvelCommand* ReplaceDorvelCommand::fromSelection(DorvelGroup* group, Dorvel* module, DorvelInstance* owner,
                                                          const std::string& text) {
    auto* command = new ReplaceDorvelCommand(group, module, std::string(), owner);
    command->selectionText = text;
    command->pasteMode = true;
    return command;
}

std::vector<LinkInfo> ReplaceDorvelCommand::remapLinks(const std::string& uid, const std::vector<ChannelInfo>& oldInputs,
                                                       const std::vector<ChannelInfo>& newInputs,
                                                       const std::vector<ChannelInfo>& oldOutputs,
                                                       const std::vector<ChannelInfo>& newOutputs,
                                                       const std::vector<LinkInfo>& links) {
    // With old inputs A0, A1, B0 and new inputs A0, B0, a link into input 2 moves to input 1 and a
    // link into input 1 is dropped. The uids stay as they are; movedLinks replaces them
    // afterwards.
    const std::vector<int64_t> inputs = portMap(oldInputs, newInputs);
    const std::vector<int64_t> outputs = portMap(oldOutputs, newOutputs);
    std::vector<LinkInfo> out;
    out.reserve(links.size());
    for (const LinkInfo& link : links) {
        // A link from the module to itself waits for the second pass, otherwise it would come out
        // twice. Links that do not touch the module fail the tests of both passes.
        if (link.producerId == uid || link.listenerId != uid) continue;
        const int64_t port = mapped(inputs, link.listenerChannel);
        if (port < 0) continue;
        LinkInfo moved = link;
        moved.listenerChannel = static_cast<uint32_t>(port);
        out.push_back(std::move(moved));
    }
    for (const LinkInfo& link : links) {
        if (link.producerId != uid) continue;
        const int64_t port = mapped(outputs, link.producerChannel);
        if (port < 0) continue;
        LinkInfo moved = link;
        moved.producerChannel = static_cast<uint32_t>(port);
        if (link.listenerId == uid) {
            // Left at its old number, the input end could land on another port of the new module.
            const int64_t input = mapped(inputs, link.listenerChannel);
            if (input < 0) continue;
            moved.listenerChannel = static_cast<uint32_t>(input);
        }
        out.push_back(std::move(moved));
    }
    return out;
}

// The cast is not checked here: doCommand calls this only for a group. The uids are collected
// first because each child's swap changes the group's contents.
bool ReplaceDorvelCommand::reinitChildren(Dorvel& old) {
    auto* oldGroup = dynamic_cast<DorvelGroup*>(&old);
    logInfo() << "Attempt to re-init newly created group";
    std::vector<std::string> children;
    oldGroup->getDorvels(children);
    // A command made for a nested group adds its children to the outermost command's list, so its
    // own list stays empty and one undo at the top reaches them all.
    auto& list = ownerList != nullptr ? *ownerList : subCommands;
    for (const std::string& uid : children) {
        Dorvel* child = oldGroup->findDorvel(uid);
        if (child == nullptr) continue;
        auto sub = std::make_unique<ReplaceDorvelCommand>(oldGroup, child, child->getTypeId(), instance);
        sub->ownerList = &list;
        list.push_back(std::move(sub));
    }
    refreshCanvas();
    // Children of nested groups join the list during the pass; only those present now run.
    const size_t count = subCommands.size();
    // Running by index matters, as a nested group's command can append to this same vector and
    // invalidate its iterators.
    for (size_t index = 0; index < count; ++index) subCommands[index]->doCommand();
    return true;
}

bool ReplaceDorvelCommand::doCommand() {
    CommandBase::doCommand();
    DorvelGroup* group = findGroupByUID(groupUID);
    Dorvel* old = Dorvel::findByUID(oldUID);
    if (group == nullptr || old == nullptr) return false;
    // A group whose type the factory does not know cannot be made afresh from its type id, so its
    // children are replaced one by one. Pasting needs no type id and skips this test.
    if (dynamic_cast<DorvelGroup*>(old) != nullptr && !pasteMode && !Factory::instance()->findModuleInfo(newTypeId)) {
        reinitialisesChildren = true;
        return reinitChildren(*old);
    }
    const char* failure = "ReplaceDorvel.do: cannot create dorvel ";
    // Collected anew at each Do and before swap, which cuts these cables.
    oldLinks.clear();
    DorvelGroup::collectLinksOf(group->getLinkList(), oldUID, oldLinks);
    std::string made;
    if (!newDocument.empty()) {
        // A redo: the replacement as the undo saved it, settings and name included.
        made = swap(*group, oldUID, true, newDocument, newTypeId, failure, newUID, true);
    } else {
        // The copy has to be taken before swap destroys the module; undo rebuilds from it.
        oldModule.emplace(*old);
        // The noModuleYet marker must not become a real module's uid, so a first Do passes an
        // empty one and the new module keeps its own.
        made = swap(*group, oldUID, pasteMode, selectionText, newTypeId, failure,
                    newUID == noModuleYet ? std::string() : newUID, false);
    }
    if (made.empty()) return false;
    newUID = made;
    return true;
}

bool ReplaceDorvelCommand::undoCommand() {
    CommandBase::undoCommand();
    // The pointer leads into another command's list, so it is dropped; a later Do of this command
    // would gather children in its own list.
    ownerList = nullptr;
    // The sub-commands are discarded once undone, since a redo goes through reinitChildren again
    // and makes new ones.
    if (!subCommands.empty()) {
        for (auto& sub : subCommands) sub->undoCommand();
        subCommands.clear();
        refreshCanvas();
        return undone();
    }
    // A re-init of a group without children made no sub-command: nothing to take back.
    if (reinitialisesChildren) return undone();
    DorvelGroup* group = findGroupByUID(groupUID);
    Dorvel* replacement = Dorvel::findByUID(newUID);
    if (group == nullptr || replacement == nullptr) return false;
    const char* failure = "ReplaceDorvel.undo: cannot create dorvel ";
    std::string made;
    if (oldModule) {
        // The old module as it was (its settings, its name, a group's contents), not a fresh
        // module of its type.
        newDocument = modulesDocument({replacement}, {});
        // The replacement was written to newDocument just before, because this swap destroys it.
        // The next Do finds that text and restores the same module.
        made = swap(*group, newUID, true, oldModule->text(), oldTypeId, failure, oldUID, true);
    } else {
        made = swap(*group, newUID, false, std::string(), oldTypeId, failure, oldUID, false);
    }
    if (made.empty()) return false;
    // The cables the replacement could not take (other pins, other kinds) go back on too.
    std::vector<LinkInfo> missing;
    // The full set of missing cables is gathered before connecting, since connecting adds to the
    // group's links. If the old module had three cables and the replacement took two, the third is
    // found here.
    const std::vector<LinkInfo>& present = group->getLinkList();
    for (LinkInfo link : oldLinks) {
        // The rebuilt module may have come back under another uid, so the saved ends are renamed
        // before the comparison.
        if (link.producerId == oldUID) link.producerId = made;
        if (link.listenerId == oldUID) link.listenerId = made;
        if (std::find(present.begin(), present.end(), link) == present.end()) missing.push_back(std::move(link));
    }
    if (!connectLinks(*group, missing, sceneShowing(group)).empty()) refreshCanvas();
    // The next Do looks the module up by this uid.
    oldUID = made;
    return undone();
}

// Works in two halves. Until the incoming module is ready, each failure goes through restore and
// returns an empty uid; after that nothing turns back. The outgoing module stays alive to the end
// because its placement, ports, parameters and box are still read while the incoming one takes
// over.
std::string ReplaceDorvelCommand::swap(DorvelGroup& group, const std::string& outgoingUID, bool paste,
                                       const std::string& text, const std::string& typeId, const char* failureText,
                                       const std::string& formerUID, bool restoring) {
    Dorvel* outgoing = group.findDorvel(outgoingUID);
    if (outgoing == nullptr) return {};
    Scene* scene = sceneShowing(&group);

    std::vector<LinkInfo> saved;
    DorvelGroup::collectLinksOf(group.getLinkList(), outgoingUID, saved);
    // Iterates over the saved copy, as unlinking shortens the group's own list. The same copy
    // later feeds restore and the remapping.
    for (const LinkInfo& link : saved) group.unlinkDorvels(link, true);
    // The scene keeps the box and cables until the incoming module is in: put back, the outgoing
    // module finds them still there.
    if (group.removeDorvel(outgoingUID, true, false) == nullptr) return {};
    detach(instance, outgoing);
    outgoing->release();

    // Put the outgoing module back as it was: the replacement could not be made.
    auto restore = [&] {
        // Reverses the removal: the module leaves the detached list, rejoins the group and is
        // acquired again, and the cables follow last because they name it by uid. The empty result
        // lets callers return restore() directly.
        if (auto* asGroup = dynamic_cast<DorvelGroup*>(outgoing)) asGroup->setParentGroup(&group);
        undetach(instance, outgoing);
        group.addDorvel(outgoing);
        outgoing->acquire();
        registerModuleParameters(outgoing);
        connectLinks(group, saved, scene);
        refreshCanvas();
        return std::string();
    };

    Dorvel* incoming = nullptr;
    if (paste) {
        // The reader receives the group itself; init, addDorvel and acquire below are for
        // factory-made modules only.
        SelectionSerializer reader;
        std::vector<Dorvel*> windows;
        if (!reader.loadSelection(text, group, instance, &windows, false, &incoming, true) ||
            incoming == nullptr) {
            logError() << "ReplaceDorvel.do: the clipboard holds no module selection";
            showMessage(translate("Cannot create dorvel"), MessageError);
            return restore();
        }
    } else {
        try {
            // Failure can arrive as an exception or as a null pointer, and both put the outgoing
            // module back.
            incoming = Factory::instance()->newInstance(instance, typeId, "");
        } catch (const InstantiationException& error) {
            showMessage(translate("Cannot create dorvel") + "\n" + error.what(), MessageError);
            logError() << failureText << typeId << " " << error.what();
            if (instance != nullptr && instance->mainWindow != nullptr)
                instance->mainWindow->postStatusMessage(translate("Cannot create dorvel"));
            return restore();
        }
        if (incoming == nullptr) {
            logError() << failureText << typeId;
            return restore();
        }
        // The module this one stands in for had the uid: the earlier steps of the history still
        // name it so.
        if (!formerUID.empty() && Dorvel::findByUID(formerUID) == nullptr) incoming->setUID(formerUID);
    }

    outgoing->hideUI();
    if (!paste) {
        auto* asGroup = dynamic_cast<DorvelGroup*>(incoming);
        // The comparison is by pointer and made before init; a group that brought a different DSP
        // info object is switched to the parent's afterwards.
        const bool otherSettings =
            asGroup != nullptr && asGroup->getDSPInfo() != nullptr && asGroup->getDSPInfo() != group.getDSPInfo();
        // The module takes no tick before it is whole, below.
        holdFromAudioThread(*incoming);
        const bool ok = incoming->init(instance, group.getDSPInfo());
        if (otherSettings) asGroup->setDSPInfo(group.getDSPInfo());
        if (!ok) {
            // A module that cannot run would stand outside the patch: keep the old one instead.
            logError() << failureText << typeId << " (init failed)";
            showMessage(translate("Cannot create dorvel"), MessageError);
            // Not yet added to the group or acquired, so a plain delete is enough here.
            delete incoming;
            return restore();
        }
        // The default preset is loaded while the module is still held, so the audio thread first
        // meets it with its settings in place.
        Patchbay::loadDefaultPreset(incoming);
        admitToAudioThread(*incoming);
        if (asGroup != nullptr) asGroup->setParentGroup(&group);
        group.addDorvel(incoming);
        incoming->acquire();
    }
    if (!outgoing->getPlacements().empty()) {
        // Only x and y carry over, the other two fields go in as 0. Without a placement on the
        // outgoing module the incoming one keeps its own.
        const WindowPlacement place = outgoing->getPlacement(0);
        incoming->setPlacement(WindowPlacement{place.x, place.y, 0, 0}, 0);
    }
    registerModuleParameters(incoming);

    // Both calls read the outgoing module and so must precede destroyModule.
    carryParameterLinks(*outgoing, *incoming);
    carryMIDIDeviceState(*outgoing, *incoming);

    // A module pasted by the user is not started here; a made or restored one is, if the device is
    // playing.
    if ((!paste || restoring) && DeviceManager::instance()->isPlaying(instance, true)) incoming->start();
    const std::string incomingUID = incoming->getUID();
    const std::vector<LinkInfo> links = movedLinks(saved, outgoingUID, incomingUID, outgoing->getPorts(0),
                                                   incoming->getPorts(0), outgoing->getPorts(1), incoming->getPorts(1));
    // No scene is passed, because the cables are dealt with below, either by handOver or by
    // drawModule.
    const std::vector<LinkInfo> made = connectLinks(group, links, nullptr);
    // A pasted module may have come with links of its own, which the outgoing module's cables
    // do not cover.
    auto onlyMadeLinks = [&] {
        // Comparing counts is enough: three cables made and four touching the module mean that one
        // came with the paste, and the box is then drawn anew.
        std::vector<LinkInfo> touching;
        DorvelGroup::collectLinksOf(group.getLinkList(), incomingUID, touching);
        return touching.size() == made.size();
    };
    if (scene != nullptr && !((!paste || onlyMadeLinks()) &&
                              scene->handOver(outgoing, incoming, made, 100.0, 20.0 * scene->backingScale))) {
        // The cables come back on the incoming module's pins.
        SpareCables spare;
        // The cables are taken from the scene before the boxes are erased, so drawModule can use
        // them again.
        scene->takeCables(saved, spare.cables);
        eraseModuleBoxes(scene, outgoing);
        drawModule(scene, incoming, group, 100.0, &spare);
    }

    // From here on the outgoing module is no longer needed; its parameters are unregistered while
    // it still exists.
    undetach(instance, outgoing);
    unregisterModuleParameters(outgoing);
    destroyModule(outgoing);
    refreshCanvas();
    return incomingUID;
}

std::vector<LinkInfo> movedLinks(const std::vector<LinkInfo>& links, const std::string& fromUID, const std::string& toUID,
                                 const std::vector<ChannelInfo>& oldInputs, const std::vector<ChannelInfo>& newInputs,
                                 const std::vector<ChannelInfo>& oldOutputs, const std::vector<ChannelInfo>& newOutputs) {
    std::vector<LinkInfo> moved =
        ReplaceDorvelCommand::remapLinks(fromUID, oldInputs, newInputs, oldOutputs, newOutputs, links);
    // The uids change only after the remapping, which finds the module's links by the old uid. A
    // link from the module to itself gets both ends renamed.
    for (LinkInfo& link : moved) {
        if (link.listenerId == fromUID) link.listenerId = toUID;
        if (link.producerId == fromUID) link.producerId = toUID;
    }
    return moved;
}

// ---- Makers ------------------------------------------------------------------------------------

namespace {

// Each maker returns a new command that the caller owns.
class GuiEditingCommandMaker : public EditingCommandMaker {
public:
    UndoableCommand* makeReplaceDorvelCommand(DorvelGroup* parent, Dorvel* module, const std::string& newTypeId,
                                              DorvelInstance& instance) override {
        return new ReplaceDorvelCommand(parent, module, newTypeId, &instance);
    }
    UndoableCommand* makeChangeGroupCommand(DorvelGroup* from, DorvelGroup* to, DorvelInstance& instance) override {
        return new ChangeGroupCommand(from, to, &instance);
    }
};

}  // namespace

void installEditingCommands() {
    // Static because the engine is handed its address and uses it after this function returns.
    static GuiEditingCommandMaker maker;
    setEditingCommandMaker(&maker);
    canvasCommandHooks().makeReplaceFromText = [](DorvelGroup* group, Dorvel* module, DorvelInstance* instance,
                                                  const std::string& text) -> UndoableCommand* {
        return ReplaceDorvelCommand::fromSelection(group, module, instance, text);
    };
    canvasCommandHooks().makeAlign = [](const std::vector<GLObject*>& selection, DorvelInstance* instance,
                                        int32_t kind) -> UndoableCommand* {
        return new AlignCommand(selection, instance, kind);
    };
    canvasCommandHooks().chooseGroupFile = [](wxWindow* canvas, const std::string& proposedName, std::string& path) {
        // Climbs from the canvas through its parents to the nearest main window and returns that
        // window's answer; without one the result is false and path is untouched.
        for (wxWindow* above = canvas; above != nullptr; above = above->GetParent())
            if (auto* main = dynamic_cast<DorvelMainWindow*>(above)) return main->showFileDialog(2, true, path, proposedName);
        return false;
    };
}

}  // namespace quorel
