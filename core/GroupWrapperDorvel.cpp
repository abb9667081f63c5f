// The relay of a group wrapper: everything the group answers for, sent to the wrapped group,
// and the module's own answers while there is none.

#include "core/GroupWrapperDorvel.h"

#include <algorithm>
#include <initializer_list>

#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/VirtualParameter.h"

namespace quorel {

namespace {

// Null gives false, so a null parameter counts as not the wrapper's own and takes the group branch
// in the callers whenever a group is there.
bool ownParameterWithoutFades(const Parameter* parameter) {
    return parameter && GroupWrapperDorvel::isOwnIdWithoutFades(parameter->getId());
}

// Drops from a collection the parameters of the given owner whose ids are listed.
void dropOwned(std::vector<Parameter*>& list, const ParameterSource* owner, std::initializer_list<int32_t> ids) {
    // Null entries stay in the list, and the order of what remains is unchanged.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](Parameter* parameter) {
                                  // The owner is compared as well as the id, because the group,
                                  // the wrapper and the modules inside can use the same ids. With
                                  // owner set to the group, an exposed parameter of another source
                                  // that happens to carry idMode stays, while the group's own
                                  // idMode goes.
                                  return parameter != nullptr && parameter->getOwner() == owner &&
                                         std::find(ids.begin(), ids.end(), parameter->getId()) != ids.end();
                              }),
               list.end());
}

}  // namespace

// The preset number is left out on purpose of routing: idPresetNumber gives false here, so with a
// group present its getter and setters reach the group. An id added here also moves its setters,
// its lookup and, by default, its updates to the wrapper.
bool GroupWrapperDorvel::isOwnId(int32_t id) {
    return id == idOpenUI || id == idUseFades || id == idMutate || id == idRandomize || id == idMode;
}

// Use fades is split between the two sides. With a group present, getParameter(idUseFades) and the
// value setters stay with the wrapper, while setParameterEditable, formatValue and the link target
// calls go to the group.
bool GroupWrapperDorvel::isOwnIdWithoutFades(int32_t id) { return id != idUseFades && isOwnId(id); }

// ---------------------------------------------------------------------------------------------
// What the subclasses share when they take a group over

size_t GroupWrapperDorvel::takeShapeOf(DorvelGroup& group, bool spectralPorts) {
    // linksOf reads the links from this pool, so a caller that wants to keep the group's links has
    // to gather them before this call. Without a pool the step is skipped and the rest still runs.
    if (ParameterPool* pool = ParameterPool::instance()) pool->unregisterDorvel(&group, false, true, false);
    typeName = group.getTypeName();
    size_t leftOut = 0;
    // The counters are added to, not reset, so a second call would count on top of the first. A
    // group with two sample inputs, one MIDI input and one magnitude output, taken with
    // spectralPorts false, adds 2 to numSampleIn and 1 to numMidiIn and returns 1.
    for (int32_t direction : {portInput, portOutput}) {
        const bool output = direction == portOutput;
        for (const ChannelInfo& port : group.getPorts(direction)) {
            switch (port.kind) {
                // In this switch "continue" goes on to the next port, while "break" leaves just
                // the switch and falls to the count of ports left out. A new port kind that is
                // counted has to end in "continue", or it is counted on both sides.
                case portSample: ++(output ? numSampleOut : numSampleIn); continue;
                case portMIDI: ++(output ? numMidiOut : numMidiIn); continue;
                case portDiscrete: ++(output ? numDiscreteOut : numDiscreteIn); continue;
                case portMagnitude:
                    if (!spectralPorts) break;
                    ++(output ? numMagOut : numMagIn);
                    continue;
                case portFrequency:
                    if (!spectralPorts) break;
                    ++(output ? numFreqOut : numFreqIn);
                    continue;
                default: break;
            }
            ++leftOut;
        }
    }
    uiKind = group.getUIKind();
    // This is a snapshot. While a group is wrapped, setPlacements and addPlacement write to the
    // group and leave this copy as it was.
    placements = group.getPlacements();
    return leftOut;
}

// Needs the wrapper's port lists to be filled and wrappedGroup() to answer already; without a
// group the names stay as they are.
void GroupWrapperDorvel::copyGroupPortNames() {
    DorvelGroup* group = wrappedGroup();
    if (group == nullptr) return;
    for (int32_t direction : {portInput, portOutput}) {
        std::vector<ChannelInfo>& own = direction == portOutput ? outputPorts : inputPorts;
        const std::vector<ChannelInfo>& theirs = group->getPorts(direction);
        for (ChannelInfo& port : own) {
            for (const ChannelInfo& other : theirs) {
                // Ports are matched by kind and index within the kind, not by position, since the
                // wrapper may lack some of the group's ports. If the group has sample 0, magnitude
                // 0, sample 1 and the wrapper just the two sample ports, its second port still
                // gets the name of the group's third. A port with no match keeps its name.
                if (other.kind == port.kind && other.indexInKind == port.indexInKind) {
                    port.name = other.name;
                    break;
                }
            }
        }
    }
}

// Appends to out without clearing it. Each inner group comes directly before its own members, and
// the group passed in is not added itself.
void GroupWrapperDorvel::collectMembers(const DorvelGroup& group, std::vector<Dorvel*>& out) {
    for (const auto& entry : group.getMembers()) {
        out.push_back(entry.second);
        if (auto* inner = dynamic_cast<DorvelGroup*>(entry.second)) collectMembers(*inner, out);
    }
}

// Works from the modules' side: the pool is asked for the links of each module in turn, and the
// pointers it gives are turned into uids and ids at once. The result is empty when there is no
// pool.
std::vector<GroupWrapperDorvel::KeptLink> GroupWrapperDorvel::linksOf(const std::vector<Dorvel*>& modules,
                                                                     const DorvelGroup* within) {
    std::vector<KeptLink> kept;
    ParameterPool* pool = ParameterPool::instance();
    if (pool == nullptr) return kept;
    for (Dorvel* module : modules) {
        std::vector<ParameterLink> pairs;
        pool->findLinks(module, pairs);
        for (const auto& [leader, follower] : pairs) {
            // A link is recorded by its owners' uids, so one with a missing end or an end without
            // an owner cannot be kept and is passed over.
            if (!leader || !follower || !leader->getOwner() || !follower->getOwner()) continue;
            KeptLink link{leader->getOwner()->getSourceUID(), leader->getId(), follower->getOwner()->getSourceUID(),
                          follower->getId()};
            // Both ends have to lie within the group. A link from a member to a module outside it
            // is dropped here, though findLinks reports it for that member.
            const bool inside =
                !within || (within->containsUID(link.leaderOwner, true) && within->containsUID(link.followerOwner, true));
            if (!inside) continue;
            // When both ends belong to modules in the list, the same link can turn up once for
            // each of them; the comparison of all four fields keeps the first. Links stay in the
            // order they were found.
            if (std::find(kept.begin(), kept.end(), link) == kept.end()) kept.push_back(link);
        }
    }
    return kept;
}

// ---------------------------------------------------------------------------------------------
// Names, windows, state hooks, attributes

void GroupWrapperDorvel::setName(const std::string& newName) {
    // The wrapper's own name is set too, even though getName answers with the group's, so that the
    // module has the same name to show when it has no group.
    Dorvel::setName(newName);
    if (DorvelGroup* group = wrappedGroup()) group->setName(newName);
}

void GroupWrapperDorvel::applyName(const std::string& newName) {
    Dorvel::applyName(newName);
    if (DorvelGroup* group = wrappedGroup()) group->applyName(newName);
}

std::string GroupWrapperDorvel::getName() const {
    DorvelGroup* group = wrappedGroup();
    return group ? group->getName() : Dorvel::getName();
}

WindowPlacement GroupWrapperDorvel::getPlacement(size_t index) const {
    DorvelGroup* group = wrappedGroup();
    return group ? group->getPlacement(index) : Dorvel::getPlacement(index);
}

// Unlike the name, a placement is written to one side: the group if there is one, else the module.
// The getters choose by the same test and so read back what was set.
void GroupWrapperDorvel::setPlacement(const WindowPlacement& placement, size_t index) {
    if (DorvelGroup* group = wrappedGroup())
        group->setPlacement(placement, index);
    else
        Dorvel::setPlacement(placement, index);
}

void GroupWrapperDorvel::addPlacement(const WindowPlacement& placement) {
    if (DorvelGroup* group = wrappedGroup())
        group->addPlacement(placement);
    else
        Dorvel::addPlacement(placement);
}

// The reference points into whichever object answered, so it must not be held across a change of
// the wrapped group.
const std::vector<WindowPlacement>& GroupWrapperDorvel::getPlacements() const {
    DorvelGroup* group = wrappedGroup();
    return group ? group->getPlacements() : Dorvel::getPlacements();
}

void GroupWrapperDorvel::setPlacements(const std::vector<WindowPlacement>& list) {
    if (DorvelGroup* group = wrappedGroup())
        group->setPlacements(list);
    else
        Dorvel::setPlacements(list);
}

int32_t GroupWrapperDorvel::getUIKind() const {
    DorvelGroup* group = wrappedGroup();
    return group ? group->getUIKind() : Dorvel::getUIKind();
}

void GroupWrapperDorvel::setWindowPosition(const WindowPlacement& placement) {
    if (DorvelGroup* group = wrappedGroup())
        group->setWindowPosition(placement);
    else
        Dorvel::setWindowPosition(placement);
}

WindowPlacement GroupWrapperDorvel::getWindowPosition() const {
    DorvelGroup* group = wrappedGroup();
    return group ? group->getWindowPosition() : Dorvel::getWindowPosition();
}

// Saving and loading hooks have no fallback: without a group, neither this nor completeLoad does
// anything.
void GroupWrapperDorvel::prepareSave() {
    if (DorvelGroup* group = wrappedGroup()) group->prepareSave();
}

void GroupWrapperDorvel::completeLoad() {
    if (DorvelGroup* group = wrappedGroup()) group->completeLoad();
}

// The mode is kept on both sides, the wrapper's first. The group is passed false for notify
// whatever the caller asked, so a request to notify is carried out by the wrapper's call alone.
void GroupWrapperDorvel::setMode(uint32_t newMode, bool notify) {
    Dorvel::setMode(newMode, notify);
    if (DorvelGroup* group = wrappedGroup()) group->setMode(newMode, false);
}

DorvelGUI* GroupWrapperDorvel::getWindowGUI() {
    DorvelGroup* group = wrappedGroup();
    return group ? group->getWindowGUI() : Dorvel::getWindowGUI();
}

// The three window calls do nothing without a group, whereas getWindowGUI falls back to the
// module's own answer.
void GroupWrapperDorvel::openUI(wxWindow* parent) {
    if (DorvelGroup* group = wrappedGroup()) group->openUI(parent);
}

void GroupWrapperDorvel::hideUI() {
    if (DorvelGroup* group = wrappedGroup()) group->hideUI();
}

void GroupWrapperDorvel::closeUI() {
    if (DorvelGroup* group = wrappedGroup()) group->closeUI();
}

bool GroupWrapperDorvel::hasFlags(uint32_t mask) {
    DorvelGroup* group = wrappedGroup();
    return group ? group->hasFlags(mask) : Dorvel::hasFlags(mask);
}

// The attribute calls all choose their side by the same test. A value set while a group is wrapped
// is therefore stored in the group and is not among the module's own attributes.
void GroupWrapperDorvel::setAttribute(const std::string& name, const std::string& value) {
    if (DorvelGroup* group = wrappedGroup())
        group->setAttribute(name, value);
    else
        Dorvel::setAttribute(name, value);
}

std::string GroupWrapperDorvel::getAttribute(const std::string& name) {
    DorvelGroup* group = wrappedGroup();
    return group ? group->getAttribute(name) : Dorvel::getAttribute(name);
}

bool GroupWrapperDorvel::hasAttribute(const std::string& name) const {
    DorvelGroup* group = wrappedGroup();
    return group ? group->hasAttribute(name) : Dorvel::hasAttribute(name);
}

void GroupWrapperDorvel::getAttributeNames(std::vector<std::string>& names) const {
    if (DorvelGroup* group = wrappedGroup())
        group->getAttributeNames(names);
    else
        Dorvel::getAttributeNames(names);
}

// ---------------------------------------------------------------------------------------------
// Parameters: the standard parameters that make the wrapper a module of its own stay here,
// everything else (exposed parameters, presets, the preset number) is the group's.

template <typename Own, typename Relay>
bool GroupWrapperDorvel::relaySetter(Parameter* parameter, Own own, Relay relay) {
    // Exactly one of the two callables runs, if any. With a group, idMode runs own() and
    // idPresetNumber runs relay(); without one, both run own(). A null parameter is passed on to
    // the group, and gives false when there is none.
    DorvelGroup* group = wrappedGroup();
    if (parameter != nullptr && (isOwnId(parameter->getId()) || group == nullptr))
        return ownParameterSet(parameter->getId(), own());
    return group != nullptr && relay(*group);
}

bool GroupWrapperDorvel::setParameter(int32_t id, const std::string& text) {
    DorvelGroup* group = wrappedGroup();
    // The same choice as in relaySetter, made from the id alone, as there is no parameter pointer
    // to test for null.
    if (isOwnId(id) || group == nullptr) return ownParameterSet(id, Dorvel::setParameter(id, text));
    return group->setParameter(id, text);
}

bool GroupWrapperDorvel::setParameterValue(Parameter* parameter, float value) {
    // The call is qualified with Dorvel:: because a plain setParameterValue would dispatch to this
    // override again and recurse without end. Each overload has its own pair of lambdas so that
    // the value reaches either side in the type it came in.
    return relaySetter(
        parameter, [&] { return Dorvel::setParameterValue(parameter, value); },
        [&](DorvelGroup& group) { return group.setParameterValue(parameter, value); });
}

bool GroupWrapperDorvel::setParameterValue(Parameter* parameter, int32_t value) {
    return relaySetter(
        parameter, [&] { return Dorvel::setParameterValue(parameter, value); },
        [&](DorvelGroup& group) { return group.setParameterValue(parameter, value); });
}

bool GroupWrapperDorvel::setParameterValue(Parameter* parameter, const std::string& value) {
    return relaySetter(
        parameter, [&] { return Dorvel::setParameterValue(parameter, value); },
        [&](DorvelGroup& group) { return group.setParameterValue(parameter, value); });
}

bool GroupWrapperDorvel::setParameterValue(Parameter* parameter, bool value) {
    return relaySetter(
        parameter, [&] { return Dorvel::setParameterValue(parameter, value); },
        [&](DorvelGroup& group) { return group.setParameterValue(parameter, value); });
}

bool GroupWrapperDorvel::setParameterFrom(Parameter* parameter, Parameter* from) {
    // The side is chosen by the parameter being set; where "from" belongs plays no part.
    return relaySetter(
        parameter, [&] { return Dorvel::setParameterFrom(parameter, from); },
        [&](DorvelGroup& group) { return group.setParameterFrom(parameter, from); });
}

bool GroupWrapperDorvel::setParameterValue(Parameter* parameter, double value) {
    return relaySetter(
        parameter, [&] { return Dorvel::setParameterValue(parameter, value); },
        [&](DorvelGroup& group) { return group.setParameterValue(parameter, value); });
}

bool GroupWrapperDorvel::setParameterIncremented(Parameter* parameter, int32_t steps, double value) {
    // The step count and the value are passed through untouched, so the side that owns the
    // parameter works out the new value.
    return relaySetter(
        parameter, [&] { return Dorvel::setParameterIncremented(parameter, steps, value); },
        [&](DorvelGroup& group) { return group.setParameterIncremented(parameter, steps, value); });
}

bool GroupWrapperDorvel::setParameterDecremented(Parameter* parameter, int32_t steps, double value) {
    return relaySetter(
        parameter, [&] { return Dorvel::setParameterDecremented(parameter, steps, value); },
        [&](DorvelGroup& group) { return group.setParameterDecremented(parameter, steps, value); });
}

void GroupWrapperDorvel::setParameterEditable(Parameter* parameter, bool flag) {
    DorvelGroup* group = wrappedGroup();
    // Use fades goes to the group here, unlike in the value setters. A null parameter is ignored
    // when a group is present and handed to the base class when there is none.
    if (ownParameterWithoutFades(parameter) || group == nullptr) {
        Dorvel::setParameterEditable(parameter, flag);
        // The base setter returns nothing, so the hook is told true and its answer is dropped. A
        // subclass that overrides ownParameterSet thus hears of changes to the editable flag as
        // well as of values.
        if (parameter) ownParameterSet(parameter->getId(), true);
    } else if (parameter != nullptr) {
        group->setParameterEditable(parameter, flag);
    }
}

void GroupWrapperDorvel::parameterChoicesChanged(Parameter* parameter) {
    if (DorvelGroup* group = wrappedGroup())
        group->parameterChoicesChanged(parameter);
    else
        Dorvel::parameterChoicesChanged(parameter);
}

// Randomize and mutate act on the group's parameters; with no group there is nothing to change and
// both return at once.
void GroupWrapperDorvel::randomize() {
    if (DorvelGroup* group = wrappedGroup()) group->randomize();
}

void GroupWrapperDorvel::mutate() {
    if (DorvelGroup* group = wrappedGroup()) group->mutate();
}

Parameter* GroupWrapperDorvel::getParameter(int32_t id) {
    DorvelGroup* group = wrappedGroup();
    // Use fades and Mode give the wrapper's parameter, while idPresetNumber gives the group's. The
    // collect methods below drop their duplicates to agree with this lookup.
    if (isOwnId(id) || group == nullptr) return ParameterSource::getParameter(id);
    return group->getParameter(id);
}

// This test and the one in removeLinkTarget have to stay the same, or a target would be added to
// one source and removed from the other.
void GroupWrapperDorvel::addLinkTarget(int32_t id, Parameter* target) {
    DorvelGroup* group = wrappedGroup();
    if (isOwnIdWithoutFades(id) || group == nullptr)
        ParameterSource::addLinkTarget(id, target);
    else
        group->addLinkTarget(id, target);
}

void GroupWrapperDorvel::removeLinkTarget(int32_t id, Parameter* target) {
    DorvelGroup* group = wrappedGroup();
    if (isOwnIdWithoutFades(id) || group == nullptr)
        ParameterSource::removeLinkTarget(id, target);
    else
        group->removeLinkTarget(id, target);
}

void GroupWrapperDorvel::fireParameterUpdate(Parameter* parameter, bool notifySelf) {
    DorvelGroup* group = wrappedGroup();
    // The choice goes through the virtual keepsUpdateOf, so a subclass can keep more or fewer
    // updates than isOwnId names. A null parameter goes to the group when there is one.
    if ((parameter && keepsUpdateOf(parameter->getId())) || group == nullptr)
        ParameterSource::fireParameterUpdate(parameter, notifySelf);
    else
        group->fireParameterUpdate(parameter, notifySelf);
}

void GroupWrapperDorvel::formatValue(Parameter* parameter, std::string& text) {
    DorvelGroup* group = wrappedGroup();
    if (ownParameterWithoutFades(parameter) || group == nullptr) {
        ParameterSource::formatValue(parameter, text);
        return;
    }
    // A virtual parameter stands for another one, so its text comes from the owner of that target,
    // which may be a module deep inside the group. Without a target, or with one that has no
    // owner, the general form below is used.
    if (auto* proxy = dynamic_cast<VirtualParameter*>(parameter)) {
        Parameter* target = proxy->getTarget();
        if (target != nullptr && target->getOwner() != nullptr) {
            target->getOwner()->formatValue(target, text);
            return;
        }
    }
    // The qualified name runs the ParameterSource version on the group directly and bypasses any
    // override of formatValue the group has.
    group->ParameterSource::formatValue(parameter, text);
}

void GroupWrapperDorvel::collectParameters(std::vector<Parameter*>& list) {
    DorvelGroup* group = wrappedGroup();
    if (group == nullptr) {
        Dorvel::collectParameters(list);
        return;
    }
    // Gathered in a separate vector so that dropOwned cannot touch entries the caller already had
    // in list.
    std::vector<Parameter*> collected;
    group->collectParameters(collected);
    // These ids of the group are dropped because the wrapper answers for its own versions of them,
    // or, for idSetAsCurrent, because it is not shown through the wrapper.
    dropOwned(collected, group, {DorvelGroup::idSetAsCurrent, idOpenUI, idMutate, idRandomize, idMode});
    Dorvel::collectParameters(collected);
    // The reverse case: the group's preset number stays and the wrapper's goes, since setters and
    // getParameter send that id to the group. If both sides give Mode and a preset number, the
    // list ends up with the group's preset number and the wrapper's Mode.
    dropOwned(collected, this, {idPresetNumber});
    list.insert(list.end(), collected.begin(), collected.end());
}

void GroupWrapperDorvel::collectParametersForHost(std::vector<Parameter*>& list) {
    DorvelGroup* group = wrappedGroup();
    if (group == nullptr) {
        Dorvel::collectParametersForHost(list);
        return;
    }
    // Same steps and same order as in collectParameters, the group's parameters before the
    // wrapper's; a change to the ids dropped in one most likely belongs in the other.
    std::vector<Parameter*> collected;
    group->collectParametersForHost(collected);
    dropOwned(collected, group, {DorvelGroup::idSetAsCurrent, idOpenUI, idMutate, idRandomize, idMode});
    Dorvel::collectParametersForHost(collected);
    dropOwned(collected, this, {idPresetNumber});
    list.insert(list.end(), collected.begin(), collected.end());
}

void GroupWrapperDorvel::collectAllParameters(std::vector<Parameter*>& list) {
    DorvelGroup* group = wrappedGroup();
    if (group == nullptr) {
        // Goes through the virtual hook with and without a group, so a subclass that adds or hides
        // parameters does it in one place.
        collectOwnParameters(list);
        return;
    }
    std::vector<Parameter*> collected;
    group->collectAllParameters(collected);
    // The group's Use fades is in this drop list too, which leaves that id to
    // collectOwnParameters.
    dropOwned(collected, group, {DorvelGroup::idSetAsCurrent, idOpenUI, idUseFades, idMutate, idRandomize, idMode});
    collectOwnParameters(collected);
    dropOwned(collected, this, {idPresetNumber});
    list.insert(list.end(), collected.begin(), collected.end());
}

void GroupWrapperDorvel::getAllLinks(std::vector<ParameterLink>& list) {
    // Both sides are asked, not one or the other, because addLinkTarget divides the targets
    // between them by id.
    if (DorvelGroup* group = wrappedGroup()) group->getAllLinks(list);
    ParameterSource::getAllLinks(list);
}

// ---------------------------------------------------------------------------------------------
// Presets: all the group's

void GroupWrapperDorvel::getPresetNames(std::vector<std::string>& names) {
    if (DorvelGroup* group = wrappedGroup())
        group->getPresetNames(names);
    else
        Dorvel::getPresetNames(names);
}

void GroupWrapperDorvel::storePresetsAndState() {
    // Just one side is stored, the one the other preset calls work on; loadPresetsState picks by
    // the same test.
    if (DorvelGroup* group = wrappedGroup())
        group->storePresetsAndState();
    else
        Dorvel::storePresetsAndState();
}

void GroupWrapperDorvel::loadPresetsState() {
    if (DorvelGroup* group = wrappedGroup())
        group->loadPresetsState();
    else
        Dorvel::loadPresetsState();
}

size_t GroupWrapperDorvel::addPreset(bool readonly, bool initFromModule) {
    DorvelGroup* group = wrappedGroup();
    return group ? group->addPreset(readonly, initFromModule) : Dorvel::addPreset(readonly, initFromModule);
}

void GroupWrapperDorvel::resetPreset(size_t index) {
    if (DorvelGroup* group = wrappedGroup())
        group->resetPreset(index);
    else
        Dorvel::resetPreset(index);
}

void GroupWrapperDorvel::copyPreset(size_t from, size_t to) {
    if (DorvelGroup* group = wrappedGroup())
        group->copyPreset(from, to);
    else
        Dorvel::copyPreset(from, to);
}

size_t GroupWrapperDorvel::removePreset(size_t index) {
    DorvelGroup* group = wrappedGroup();
    return group ? group->removePreset(index) : Dorvel::removePreset(index);
}

void GroupWrapperDorvel::renamePreset(size_t index, const std::string& newName) {
    if (DorvelGroup* group = wrappedGroup())
        group->renamePreset(index, newName);
    else
        Dorvel::renamePreset(index, newName);
}

void GroupWrapperDorvel::reorderPresets(const std::vector<size_t>& order, const std::map<size_t, bool>& readonlyFlags) {
    if (DorvelGroup* group = wrappedGroup())
        group->reorderPresets(order, readonlyFlags);
    else
        Dorvel::reorderPresets(order, readonlyFlags);
}

// Callers get the group's list itself and can change it. As all preset calls choose the same side,
// an index into this list fits removePreset, renamePreset and the rest, as long as the wrapped
// group does not change in between.
std::vector<ModulePreset*>& GroupWrapperDorvel::getPresets() {
    DorvelGroup* group = wrappedGroup();
    return group ? group->getPresets() : Dorvel::getPresets();
}

void GroupWrapperDorvel::setPresetParameter(size_t index, int32_t id, Parameter* parameter,
                                            const std::string& valueText, bool lockedForRandom, double userMin,
                                            double userMax, double mutationFactor) {
    // The parameter pointer is passed on as it came, without the own-id test the value setters
    // make.
    if (DorvelGroup* group = wrappedGroup())
        group->setPresetParameter(index, id, parameter, valueText, lockedForRandom, userMin, userMax, mutationFactor);
    else
        Dorvel::setPresetParameter(index, id, parameter, valueText, lockedForRandom, userMin, userMax, mutationFactor);
}

void GroupWrapperDorvel::setParameterSettingsInPresets(int32_t id, bool lockedForRandom, double userMin,
                                                       double userMax, double mutationFactor) {
    if (DorvelGroup* group = wrappedGroup())
        group->setParameterSettingsInPresets(id, lockedForRandom, userMin, userMax, mutationFactor);
    else
        Dorvel::setParameterSettingsInPresets(id, lockedForRandom, userMin, userMax, mutationFactor);
}

void GroupWrapperDorvel::setPresetAttribute(size_t index, const std::string& name, const std::string& value) {
    if (DorvelGroup* group = wrappedGroup())
        group->setPresetAttribute(index, name, value);
    else
        Dorvel::setPresetAttribute(index, name, value);
}

void GroupWrapperDorvel::clearPresets() {
    if (DorvelGroup* group = wrappedGroup())
        group->clearPresets();
    else
        Dorvel::clearPresets();
}

}  // namespace quorel
