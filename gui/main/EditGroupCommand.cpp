/*
 * Switches one group between two recorded states, the properties it had when the command was built
 * and those the user then gave. The constructor takes the snapshot of properties, ports and
 * cables; the first do asks for the new values, and each later do applies them again. For a nested
 * group both directions go through rebuildPorts, which unlinks the cables of the present state,
 * sets the port counts and links the cables of the other state. Do records the cables it carried
 * over, and undo needs exactly those lists to know what to unlink. The group is looked up by uid
 * on each run.
 */
#include "gui/main/EditGroupCommand.h"

#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "engine/DorvelInstance.h"
#include "engine/EditorInterfaces.h"
#include "groups/GroupProperties.h"

namespace quorel {

namespace {

// The port counts are read from the group itself, so the result serves both as the dialog's
// starting values and as the state undo goes back to.
GroupProperties propertiesOf(const DorvelGroup& group) {
    GroupProperties properties;
    properties.name = group.getName();
    properties.author = group.getAuthor();
    properties.displayPath = group.getDisplayPath();
    properties.versionMajor = group.getVersionMajor();
    properties.versionMinor = group.getVersionMinor();
    const GroupPortCounts counts = portCounts(group);
    properties.sampleIn = static_cast<int32_t>(counts.sampleIn);
    properties.midiIn = static_cast<int32_t>(counts.midiIn);
    properties.discreteIn = static_cast<int32_t>(counts.discreteIn);
    properties.frequencyIn = static_cast<int32_t>(counts.frequencyIn);
    properties.magnitudeIn = static_cast<int32_t>(counts.magnitudeIn);
    properties.sampleOut = static_cast<int32_t>(counts.sampleOut);
    properties.midiOut = static_cast<int32_t>(counts.midiOut);
    properties.discreteOut = static_cast<int32_t>(counts.discreteOut);
    properties.frequencyOut = static_cast<int32_t>(counts.frequencyOut);
    properties.magnitudeOut = static_cast<int32_t>(counts.magnitudeOut);
    return properties;
}

// A negative count becomes 0 before the unsigned cast; cast directly, -3 would ask for 4294967293
// ports.
uint32_t count(int32_t value) { return value > 0 ? static_cast<uint32_t>(value) : 0u; }

void setCounts(DorvelGroup& group, const GroupProperties& p) {
    // setChannels takes an input and an output count for each kind in turn, while GroupProperties
    // is filled inputs first. All ten arguments have the same type, so a swapped pair would still
    // compile.
    group.setChannels(count(p.sampleIn), count(p.sampleOut), count(p.midiIn), count(p.midiOut), count(p.discreteIn),
                      count(p.discreteOut), count(p.frequencyIn), count(p.frequencyOut), count(p.magnitudeIn),
                      count(p.magnitudeOut));
}

// Each new port that has a matching old one gets the old one's name.
void carryNames(DorvelGroup& group, int32_t direction, const std::vector<ChannelInfo>& oldPorts) {
    const std::vector<ChannelInfo> newPorts = group.getPorts(direction);
    const std::vector<int32_t> map = EditGroupCommand::portMap(oldPorts, newPorts);
    for (size_t i = 0; i < oldPorts.size(); ++i)
        if (map[i] >= 0) group.setPortName(direction, static_cast<uint32_t>(map[i]), oldPorts[i].name);
}

}  // namespace

// Build the command while the group is still in the state undo should restore. A top-level group
// returns before ports and cables are recorded: no parent holds cables to it, and its ports are
// not rebuilt.
EditGroupCommand::EditGroupCommand(DorvelGroup* group, DorvelInstance* owner)
    : CommandBase("Edit group properties", owner), groupUID(group != nullptr ? group->getUID() : std::string()) {
    if (group == nullptr) return;
    before = propertiesOf(*group);
    after = before;
    DorvelGroup* parent = group->getParentGroup();
    isTopLevel = parent == nullptr;
    if (isTopLevel) return;
    oldInputs = group->getPorts(portInput);
    oldOutputs = group->getPorts(portOutput);
    // The outer cables come from the parent's list and join the group to its siblings. The inner
    // ones come from the group's own list and name its own uid, so they end at its ports; cables
    // between two members are not recorded and stay linked.
    DorvelGroup::collectLinksOf(parent->getLinkList(), groupUID, outerLinks);
    DorvelGroup::collectLinksOf(group->getLinkList(), groupUID, innerLinks);
}

std::vector<int32_t> EditGroupCommand::portMap(const std::vector<ChannelInfo>& oldPorts,
                                               const std::vector<ChannelInfo>& newPorts) {
    // Old ports sample 0, sample 1, midi 0 against new ports sample 0, midi 0 give {0, -1, 1}: the
    // second sample port is gone and the midi port moved from position 2 to 1.
    std::vector<int32_t> map(oldPorts.size(), -1);
    for (size_t i = 0; i < oldPorts.size(); ++i)
        for (size_t j = 0; j < newPorts.size(); ++j)
            if (newPorts[j].kind == oldPorts[i].kind && newPorts[j].indexInKind == oldPorts[i].indexInKind) {
                map[i] = static_cast<int32_t>(j);
                break;
            }
    return map;
}

void EditGroupCommand::remapLinks(const DorvelGroup& group, const std::vector<ChannelInfo>& oldPorts,
                                  const std::vector<ChannelInfo>& newPorts, const std::vector<LinkInfo>& records,
                                  std::vector<LinkInfo>& out, bool outputs) {
    const std::vector<int32_t> map = portMap(oldPorts, newPorts);
    // A channel number beyond the old port list counts as a port that is gone.
    auto through = [&map](uint32_t port) { return port < map.size() ? map[port] : -1; };
    // Each record is copied, because the caller's list is the snapshot that undo links again and
    // must keep the old port numbers.
    for (LinkInfo record : records) {
        const bool fromGroup = record.producerId == group.getUID();
        if (fromGroup != outputs) continue;
        uint32_t& port = outputs ? record.producerChannel : record.listenerChannel;
        const int32_t mapped = through(port);
        if (mapped < 0) continue;
        port = static_cast<uint32_t>(mapped);
        out.push_back(record);
    }
}

void EditGroupCommand::rebuildPorts(DorvelGroup& group, DorvelGroup& parent, const GroupProperties& counts,
                                    const std::vector<LinkInfo>& innerBefore,
                                    const std::vector<LinkInfo>& outerBefore, bool forward) {
    // The group, its members and its connectors stay out of processing meanwhile.
    group.setActive(false);
    // Cables name ports by number, and a number can mean another port once the counts change, so
    // they are unlinked first.
    for (const LinkInfo& link : innerBefore) group.unlinkDorvels(link, true);
    for (const LinkInfo& link : outerBefore) parent.unlinkDorvels(link, true);
    setCounts(group, counts);
    // The names come from the snapshot in both directions, so undo also gives back the name of a
    // port that do had removed.
    carryNames(group, portInput, oldInputs);
    carryNames(group, portOutput, oldOutputs);
    if (forward) {
        // A redo fills these lists again; without the clearing they would hold the cables of both
        // runs.
        remappedOuterLinks.clear();
        remappedInnerLinks.clear();
        const std::vector<ChannelInfo>& newInputs = group.getPorts(portInput);
        const std::vector<ChannelInfo>& newOutputs = group.getPorts(portOutput);
        remapLinks(group, oldInputs, newInputs, outerLinks, remappedOuterLinks, false);
        remapLinks(group, oldOutputs, newOutputs, outerLinks, remappedOuterLinks, true);
        for (const LinkInfo& link : remappedOuterLinks) parent.linkDorvels(link, true);
        // Inside the group its own uid stands for the input side as a source and the output
        // side as a destination.
        const std::vector<int32_t> inputMap = portMap(oldInputs, newInputs);
        const std::vector<int32_t> outputMap = portMap(oldOutputs, newOutputs);
        auto through = [](const std::vector<int32_t>& map, uint32_t port) {
            return port < map.size() ? map[port] : -1;
        };
        // A cable that runs straight from an input of the group to one of its outputs names the
        // group at both ends. It passes both tests and is dropped when either port is gone.
        for (LinkInfo link : innerLinks) {
            if (link.producerId == groupUID) {
                const int32_t mapped = through(inputMap, link.producerChannel);
                if (mapped < 0) continue;
                link.producerChannel = static_cast<uint32_t>(mapped);
            }
            if (link.listenerId == groupUID) {
                const int32_t mapped = through(outputMap, link.listenerChannel);
                if (mapped < 0) continue;
                link.listenerChannel = static_cast<uint32_t>(mapped);
            }
            remappedInnerLinks.push_back(link);
        }
        for (const LinkInfo& link : remappedInnerLinks) group.linkDorvels(link, true);
    } else {
        // Undo links the snapshot rather than mapping back, which also returns the cables that do
        // had to drop.
        for (const LinkInfo& link : innerLinks) group.linkDorvels(link, true);
        for (const LinkInfo& link : outerLinks) parent.linkDorvels(link, true);
        // On undo these lists are innerBefore and outerBefore themselves, so they may be emptied
        // only after the unlinking above.
        remappedInnerLinks.clear();
        remappedOuterLinks.clear();
    }
    group.setActive(true);
    // The pins changed: the canvas builds its scene again from the group it shows.
    if (instance != nullptr && instance->patchbay != nullptr) instance->patchbay->setGroup(instance->patchbay->getGroup());
}

// The old values in from serve just for the comparison; undo passes the two states swapped.
void EditGroupCommand::applyProperties(DorvelGroup& group, const GroupProperties& to, const GroupProperties& from) {
    group.setAuthor(to.author);
    group.setVersion(to.versionMajor, to.versionMinor);
    if (to.name != from.name) group.setName(to.name);
    if (to.displayPath != from.displayPath) group.setDisplayPath(to.displayPath);
}

bool EditGroupCommand::doCommand() {
    // A pointer kept from the constructor could dangle: a redone Group Selection creates a new
    // group object under the same uid.
    DorvelGroup* group = findGroupByUID(groupUID);
    if (group == nullptr) return false;
    if (!dialogDone) {
        GroupProperties asked = before;
        // The dialog is no edit: a cancel leaves the patch and what the host was told as they were.
        if (!askGroupProperties(*group, asked)) return false;
        after = asked;
    }
    CommandBase::doCommand();
    DorvelGroup* parent = group->getParentGroup();
    if (!isTopLevel && parent != nullptr) rebuildPorts(*group, *parent, after, innerLinks, outerLinks, true);
    applyProperties(*group, after, before);
    refreshCanvas();
    dialogDone = true;
    return true;
}

bool EditGroupCommand::undoCommand() {
    CommandBase::undoCommand();
    DorvelGroup* group = findGroupByUID(groupUID);
    if (group == nullptr) return false;
    // Undo runs the steps of do in reverse, properties first and ports after.
    applyProperties(*group, before, after);
    DorvelGroup* parent = group->getParentGroup();
    if (!isTopLevel && parent != nullptr)
        rebuildPorts(*group, *parent, before, remappedInnerLinks, remappedOuterLinks, false);
    refreshCanvas();
    return undone();
}

}  // namespace quorel
