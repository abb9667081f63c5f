// A group: members, pins and their connectors, evaluation of the inside, sync membership and
// the operations it forwards to its members. Cables are in DorvelGroupLinks.cpp, exposed
// parameters in DorvelGroupParameters.cpp.

#include "core/DorvelGroup.h"
#include "core/EvaluationSchedule.h"
#include "core/ModuleRetirement.h"
#include "core/VirtualSlots.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>
#include <typeinfo>
#include <unordered_map>

#include "base/Mutex.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DorvelContext.h"
#include "core/DorvelGUI.h"
#include "core/DorvelPoolModules.h"
#include "core/GroupConnector.h"
#include "core/InstanceEvent.h"
#include "core/ParameterPool.h"
#include "core/VirtualParameter.h"

namespace quorel {

namespace {

// The pool's view of modules, with groups known.
class DorvelGroupPoolModules : public DorvelPoolModules {
public:
    // Returns false for a source that is not a group and leaves both outputs untouched; for a
    // group the uids are appended to what the vector already holds.
    bool getGroupMembers(ParameterSource* source, bool& hasParentGroup, std::vector<std::string>& uids) override {
        auto* group = dynamic_cast<DorvelGroup*>(source);
        if (group == nullptr) return false;
        hasParentGroup = group->getParentGroup() != nullptr;
        group->getDorvels(uids);
        return true;
    }
    bool getGroupMemberSources(ParameterSource* source, bool& hasParentGroup,
                               std::vector<ParameterSource*>& sources) override {
        auto* group = dynamic_cast<DorvelGroup*>(source);
        if (group == nullptr) return false;
        hasParentGroup = group->getParentGroup() != nullptr;
        const auto& members = group->getMembers();
        sources.reserve(sources.size() + members.size());
        // The members themselves, which the registry holds under their uids.
        for (const auto& [uid, module] : members) sources.push_back(module);
        return true;
    }
};

// Replaces the module base's hook (or none), never one that somebody else installed.
void installPoolHook() {
    // One hook serves all groups. It is a function-local static, so the pool can keep the pointer
    // after the group that installed it is gone.
    static DorvelGroupPoolModules hook;
    ParameterPoolModules* current = ParameterPool::getModules();
    if (current == &hook) return;
    // typeid compares the exact class: a hook of a class derived from DorvelPoolModules counts as
    // somebody else's and stays.
    if (current == nullptr || typeid(*current) == typeid(DorvelPoolModules)) ParameterPool::setModules(&hook);
}

// A module with neither inputs nor outputs is not a sink. A group can pass this test, so callers
// that treat groups differently check for them first.
bool isSink(Dorvel* module) { return !module->getPorts(portInput).empty() && module->getPorts(portOutput).empty(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and destruction

DorvelGroup::DorvelGroup(DorvelGroup* parent) {
    installPoolHook();
    uiKind = uiNone;
    keepOpenUIParameter = true;
    parentGroup = parent;

    // Takes ownership. When the id is already taken the existing parameter stays and the new one
    // is deleted, so the pointer must not be used after this call; that is why the setters below
    // run before it.
    auto insert = [this](Parameter* parameter) {
        if (!parameters.emplace(parameter->getId(), parameter).second) delete parameter;
    };
    auto* setAsCurrent =
        new Parameter(this, idSetAsCurrent, translate("Set As Current"), false, 2, true, Parameter::curveLinear);
    setAsCurrent->setSaveable(false);
    setAsCurrent->setStrictBool(true);
    insert(setAsCurrent);
    auto* readOnly = new Parameter(this, idReadOnly, translate("Read Only"), false, 2, false, Parameter::curveLinear);
    readOnly->setHostListed(false);
    insert(readOnly);
}

DorvelGroup::~DorvelGroup() {
    logInfo() << "Group *" << getName() << "* dtor in";
    closeUI();
    activePreset = -1;

    ParameterPool* pool = ParameterPool::instance();
    // The ids are copied out first because the loop that follows erases from the map it would
    // otherwise be walking.
    std::vector<int32_t> exposed;
    for (const auto& [id, parameter] : parameters)
        if (id >= 0) exposed.push_back(id);
    // Exposed parameters go while the members still exist, since their targets belong to those
    // members. Preset values, the pool entry and the parent's own exposures are dropped before the
    // delete, so none of them is left with a dangling pointer.
    for (int32_t id : exposed) {
        Parameter* parameter = parameters[id];
        erasePresetValues(id, nullptr);
        if (pool) pool->removeParameter(parameter);
        parameters.erase(id);
        removeParentExposuresOf(parameter);
        delete parameter;
    }

    // Sinks first: the clock may tick them on their own, so their cables go under the lock.
    std::vector<std::string> sinks;
    // The uids are copies: removing a member erases the map entry whose key they came from.
    std::vector<std::string> others;
    for (const auto& [memberUID, module] : members) {
        if (dynamic_cast<DorvelGroup*>(module) == nullptr && module->getPorts(portOutput).empty())
            sinks.push_back(memberUID);
        else
            others.push_back(memberUID);
    }
    std::vector<Dorvel*> removed;
    // First tries as asked. A null result while the member is still listed means that its cables
    // were refused, not that it was unknown, and only then is the removal repeated without the
    // lock.
    auto take = [this, &removed](const std::string& memberUID, bool lock) {
        Dorvel* module = removeDorvel(memberUID, lock, true);
        // The graph lock failed: this group is being destroyed and its members go with it.
        if (module == nullptr && members.count(memberUID) != 0) module = removeDorvel(memberUID, false, true);
        if (module) removed.push_back(module);
    };
    if (listeners.empty()) {
        // Nobody watches the cable list, so the same cables go in the same order, but each
        // member's are found through an index built once and the list is rebuilt once at the
        // end: unlinking through removeDorvel scans and shifts the whole list for every cable.
        std::vector<LinkInfo> all = std::move(links);
        // A moved-from vector has unspecified contents, so it is emptied explicitly before links
        // is used as a one-record scratch list.
        links.clear();
        // The keys are views into the strings of all, so all must not be resized or have its
        // records moved until the last lookup is done.
        std::unordered_map<std::string_view, std::vector<size_t>> cablesOf;
        for (size_t i = 0; i < all.size(); ++i) {
            cablesOf[all[i].producerId].push_back(i);
            // A cable from a module to itself is entered once, otherwise it would be listed twice
            // under the same uid.
            if (all[i].listenerId != all[i].producerId) cablesOf[all[i].listenerId].push_back(i);
        }
        // A cable is indexed under both ends. For one from A to B, taking A marks it gone, and B
        // then skips it instead of unlinking it a second time.
        std::vector<bool> gone(all.size(), false);
        // Set on all members up front, before the first cable is cut; it is taken back below for a
        // member that has to stay.
        for (const auto& entry : members) entry.second->departing = true;
        // unlinkCable drops the record from the list when it undid the cable: with only that
        // record listed, whether it is still there tells a kept record from an unlinked one.
        auto unlinkCablesOf = [&](const std::string& memberUID, bool lock) {
            bool refused = false;
            auto found = cablesOf.find(memberUID);
            if (found == cablesOf.end()) return true;
            for (size_t i : found->second) {
                if (gone[i]) continue;
                links.assign(1, all[i]);
                if (!unlinkCable(all[i], lock, false))
                    refused = true;
                else if (links.empty())
                    gone[i] = true;
            }
            // Emptied again so that removeDorvel, called next, finds no cables to scan or unlink.
            links.clear();
            return !refused;
        };
        // As take does through removeDorvel: a refusal is retried without the lock, and a
        // member whose cables are still linked stays.
        auto unlinkOrKeep = [&](const std::string& memberUID, bool lock) {
            // A uid that is no longer a member counts as done, as there is no module left to keep.
            if (unlinkCablesOf(memberUID, lock) || members.count(memberUID) == 0) return true;
            logError() << "DorvelGroup::removeDorvel - cables of " << memberUID << " are still linked; " << getName()
                       << " keeps the module";
            return false;
        };
        auto takeQuickly = [&](const std::string& memberUID, bool lock) {
            if (!unlinkOrKeep(memberUID, lock)) {
                if (!unlinkOrKeep(memberUID, false)) {
                    if (Dorvel* kept = findDorvel(memberUID)) kept->departing = false;
                    return;
                }
                // Once the lock has been refused, taking the module out does not ask for it again.
                lock = false;
            }
            // None of the member's cables is listed now: this only takes the module out.
            if (Dorvel* module = removeDorvel(memberUID, lock, true)) removed.push_back(module);
        };
        for (const std::string& memberUID : sinks) takeQuickly(memberUID, true);
        for (const std::string& memberUID : others) takeQuickly(memberUID, false);
        // Cables that could not be undone return to the list in their old order. Their strings are
        // moved out here, which ends the use of the index.
        for (size_t i = 0; i < all.size(); ++i)
            if (!gone[i]) links.push_back(std::move(all[i]));
    } else {
        for (const std::string& memberUID : sinks) take(memberUID, true);
        for (const std::string& memberUID : others) take(memberUID, false);
    }
    // Runs after the last member has been unlinked and taken out, so no module is destroyed while
    // a later one still has to be uncabled from it. Members that were kept are not in this list.
    destroyModules(removed);

    // Comes after the members have gone, because their removal has already lowered the sync count
    // that this call looks at.
    uncountOnDestruction();

    if (pool) pool->unregisterSource(this);
    delete inputConnector;
    inputConnector = nullptr;
    delete outputConnector;
    outputConnector = nullptr;
    logInfo() << "Group *" << getName() << "* dtor out";
}

// ---------------------------------------------------------------------------------------------
// Forwarded operations

void DorvelGroup::nameChannels() {
    // Puts back the names that setDSPInfo saved before the ports were re-created. Indices beyond
    // the present ports are dropped: with names for 0 to 3 and two ports, 2 and 3 are lost. The
    // maps are then emptied, so a second call changes nothing.
    for (const auto& [index, name] : savedInputNames)
        if (index < inputPorts.size()) inputPorts[index].name = name;
    for (const auto& [index, name] : savedOutputNames)
        if (index < outputPorts.size()) outputPorts[index].name = name;
    savedInputNames.clear();
    savedOutputNames.clear();
}

void DorvelGroup::setParentGroup(DorvelGroup* group) {
    Dorvel::setParentGroup(group);
    // countSyncFollower stops before listing a group that has no parent. A group that got its
    // followers while it stood alone is therefore listed here, once it has a parent, and the
    // lookup keeps it from being added twice.
    if (group != nullptr && hasFlags(flagFollowsSync) && !isSyncSourceListed())
        if (SyncSourceManager* manager = syncSourceManager()) manager->addSyncSource(this);
}

WindowPlacement DorvelGroup::getPlacement(size_t index) const {
    // A group stores a placement for index 0 only; other indices get the default.
    if (index == 0 && !placements.empty()) return placements[0];
    return defaultPlacement;
}

void DorvelGroup::prepareSave() {
    Dorvel::prepareSave();
    for (const auto& entry : members) entry.second->prepareSave();
}

void DorvelGroup::completeLoad() {
    Dorvel::completeLoad();
    for (const auto& entry : members) entry.second->completeLoad();
}

void DorvelGroup::acquire() {
    for (const auto& entry : members) entry.second->acquire();
}

void DorvelGroup::release() {
    for (const auto& entry : members) entry.second->release();
}

void DorvelGroup::start() {
    for (const auto& entry : members) entry.second->start();
}

void DorvelGroup::stop() {
    clearChannels(true, portAllKinds);
    for (const auto& entry : members) entry.second->stop();
}

bool DorvelGroup::isActive() const {
    if (!active) return false;
    // One inactive member makes the whole group report inactive, and nested groups answer the same
    // way. process tests the plain active field instead, so such a group is still evaluated.
    for (const auto& entry : members)
        if (!entry.second->isActive()) return false;
    return true;
}

void DorvelGroup::setActive(bool flag) {
    Dorvel::setActive(flag);
    for (const auto& entry : members) entry.second->setActive(flag);
    // The connectors are not in members, so calls that must reach them are forwarded separately.
    // Either one is null when the group has no ports on that side.
    if (inputConnector) inputConnector->setActive(flag);
    if (outputConnector) outputConnector->setActive(flag);
}

void DorvelGroup::setMode(uint32_t newMode, bool notify) {
    Dorvel::setMode(newMode, notify);
    for (const auto& entry : members) {
        Dorvel* module = entry.second;
        // Other members keep their mode. Nested groups are passed the call so that it reaches the
        // sinks inside them, and notify is true for them whatever the caller gave.
        if (dynamic_cast<DorvelGroup*>(module) != nullptr || isSink(module)) module->setMode(newMode, true);
    }
}

void DorvelGroup::beginCycle() {
    for (const auto& entry : members) entry.second->beginCycle();
    // The counters restart at both ends of a cycle, here and in endCycle, so neither connector
    // carries a position over from the cycle before.
    if (inputConnector) inputConnector->setSampleCounter(0);
    if (outputConnector) outputConnector->setSampleCounter(0);
}

void DorvelGroup::endCycle() {
    for (const auto& entry : members) entry.second->endCycle();
    if (inputConnector) inputConnector->setSampleCounter(0);
    if (outputConnector) outputConnector->setSampleCounter(0);
}

bool DorvelGroup::init(DorvelContext* context, DSPInfo* settings) {
    setContext(context);
    // Elsewhere instance is preferred and getContext() is the fallback, so both must name the same
    // context after this.
    instance = context;
    // Kept because setChannels passes it to the connectors it builds.
    dspInfo = settings;
    setOwnSyncSource(this);
    setSyncOwner(this);
    return true;
}

void DorvelGroup::setOffline() {
    for (const auto& entry : members) entry.second->setOffline();
    if (inputConnector) inputConnector->setOffline();
    if (outputConnector) outputConnector->setOffline();
}

void DorvelGroup::resetStaticDSP() {
    for (const auto& entry : members) entry.second->resetStaticDSP();
    if (inputConnector) inputConnector->resetStaticDSP();
    if (outputConnector) outputConnector->resetStaticDSP();
}

bool DorvelGroup::setDSPInfo(DSPInfo* settings) {
    // Taken before the base call below re-creates the ports, which would lose the names;
    // nameChannels writes them back by channel id.
    for (const ChannelInfo& port : inputPorts) savedInputNames[port.channelId] = port.name;
    for (const ChannelInfo& port : outputPorts) savedOutputNames[port.channelId] = port.name;
    // The tables the input connector was handed point into the ports about to be re-created.
    if (inputConnector) inputConnector->clearFeed();
    bool succeeded = Dorvel::setDSPInfo(settings);
    // After the first failure the rest are skipped, connectors included. On false, the members
    // before the failing one have already taken the new settings.
    for (const auto& entry : members)
        if (succeeded) succeeded = entry.second->setDSPInfo(settings);
    if (succeeded && inputConnector) succeeded = inputConnector->setDSPInfo(settings);
    if (succeeded && outputConnector) succeeded = outputConnector->setDSPInfo(settings);
    return succeeded;
}

void DorvelGroup::openUI(wxWindow* parent) {
    // The kind of window is worked out late, on opening, so that a series of parameter changes
    // costs one pass and not one each.
    if (windowKindDirty) workOutWindowKind();
    Dorvel::openUI(parent);
}

bool DorvelGroup::hasFlags(uint32_t mask) {
    // These two bits describe the members, not the group, and are worked out afresh on each query
    // that asks for either. The result is written into flags, which is why this method is not
    // const.
    constexpr uint32_t derived = flagRendersOffline | flagValueSignal;
    if ((mask & derived) != 0) {
        // Both start true, so an empty group has the two flags. With three members of which one
        // lacks flagRendersOffline, that bit is cleared and the query answers false. Nested groups
        // work out their own answer in the same way.
        bool all64 = true;
        bool all128 = true;
        for (const auto& entry : members) {
            all64 = all64 && entry.second->hasFlags(flagRendersOffline);
            all128 = all128 && entry.second->hasFlags(flagValueSignal);
        }
        flags = all64 ? flags | flagRendersOffline : flags & ~flagRendersOffline;
        flags = all128 ? flags | flagValueSignal : flags & ~flagValueSignal;
    }
    // The whole mask must be present, not just one of its bits; a mask of 0 gives true.
    return (flags & mask) == mask;
}

void DorvelGroup::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != idSetAsCurrent || parameter == nullptr) return;
    // Without a context there is nobody to send the event to, and the change ends with the base
    // call above.
    DorvelContext* context = instance ? instance : getContext();
    if (context == nullptr) return;
    bool show = false;
    parameter->getValue(show);
    // Switching on asks for this group to be shown, by uid; switching off goes back to the root
    // group, which needs no uid.
    if (show) {
        InstanceEvent event(InstanceEvent::showGroup, uid);
        context->pushEvent(InstanceEvent::showGroup, &event);
    } else {
        InstanceEvent event(InstanceEvent::showRootGroup, "");
        context->pushEvent(InstanceEvent::showRootGroup, &event);
    }
}

void DorvelGroup::applyConfig(const std::string& key, const std::string& value) {
    for (const auto& entry : members) entry.second->applyConfig(key, value);
}

void DorvelGroup::sendParametersToOSC() {
    Dorvel::sendParametersToOSC();
    for (const auto& entry : members) entry.second->sendParametersToOSC();
}

void DorvelGroup::formatParameterValue(Parameter* parameter, std::string& text) {
    // A proxy shows the text its target's owner would give, so units and choice names match those
    // of the member.
    if (auto* proxy = dynamic_cast<VirtualParameter*>(parameter)) {
        Parameter* target = proxy->getTarget();
        if (target != nullptr && target->getOwner() != nullptr) {
            target->getOwner()->formatValue(target, text);
            return;
        }
    }
    // Named by class on purpose: an unqualified formatValue would come back to this method through
    // the override below and recurse without end.
    ParameterSource::formatValue(parameter, text);
}

void DorvelGroup::formatValue(Parameter* parameter, std::string& text) { formatParameterValue(parameter, text); }

// ---------------------------------------------------------------------------------------------
// Sync source part

void DorvelGroup::refreshSyncListeners() {
    // With a source of its own the group passes the sync on, otherwise it lets its listeners go.
    // The base version is called by class name because the group's broadcastSyncInfo leads
    // straight back here.
    if (getSyncSource() != nullptr)
        SyncSource::broadcastSyncInfo();
    else
        detachListeners();
}

void DorvelGroup::broadcastSyncInfo() { refreshSyncListeners(); }

std::string DorvelGroup::getSyncSourceUID() { return uid; }

SyncSourceManager* DorvelGroup::syncSourceManager() const {
    // Null until the group has a context, so callers test the result before use.
    DorvelContext* context = instance ? instance : getContext();
    return context ? context->getSyncSourceManager() : nullptr;
}

bool DorvelGroup::isSyncSourceListed() {
    SyncSourceManager* manager = syncSourceManager();
    if (manager == nullptr) return false;
    std::vector<SyncSource*> sources;
    manager->getSyncSources(sources);
    // The list holds SyncSource pointers, so this is converted to that base before the comparison.
    return std::find(sources.begin(), sources.end(), static_cast<SyncSource*>(this)) != sources.end();
}

void DorvelGroup::countSyncFollower() {
    // Counts direct members that follow sync; operator[] starts a missing entry at 0. A nested
    // group counts as one, however many followers it holds.
    int32_t& count = capabilityCounts[flagFollowsSync];
    ++count;
    // Only the step from 0 to 1 changes what others see. A second follower takes the count from 1
    // to 2 and ends here, without listing the group again or raising the parent's count.
    if (count != 1) return;
    flags |= flagFollowsSync;
    if (parentGroup == nullptr) return;
    if (SyncSourceManager* manager = syncSourceManager()) manager->addSyncSource(this);
    // Tells the parent only when it already lists this group. While the group is still being built
    // outside it, addDorvel does the counting later from the flag, and counting here as well would
    // give two.
    if (parentGroup->findDorvel(uid) == this) parentGroup->countSyncFollower();
}

void DorvelGroup::uncountSyncFollower() {
    auto found = capabilityCounts.find(flagFollowsSync);
    // Keeps an unmatched call from taking the count below zero, which would spoil the steps
    // between 0 and 1.
    if (found == capabilityCounts.end() || found->second <= 0) return;
    // Mirrors countSyncFollower: from 2 to 1 nothing else happens, from 1 to 0 the group gives up
    // its source, leaves the manager's list and is uncounted in its parent.
    if (--found->second != 0) return;
    flags &= ~flagFollowsSync;
    setSyncSource(nullptr);
    if (SyncSourceManager* manager = syncSourceManager()) manager->removeSyncSource(this);
    if (parentGroup != nullptr && parentGroup->findDorvel(uid) == this) parentGroup->uncountSyncFollower();
}

int32_t DorvelGroup::getSyncFollowerCount() const {
    // Uses find because operator[] would add an entry and is not available in a const method.
    auto found = capabilityCounts.find(flagFollowsSync);
    return found == capabilityCounts.end() ? 0 : found->second;
}

void DorvelGroup::uncountOnDestruction() {
    auto found = capabilityCounts.find(flagFollowsSync);
    if (found == capabilityCounts.end()) return;
    setSyncSource(nullptr);
    // Whatever the count says: the audio thread must never broadcast through a source that is gone.
    if (SyncSourceManager* manager = syncSourceManager()) manager->removeSyncSource(this);
    // A count of 0 means uncountSyncFollower has already told the parent. A group that was taken
    // out through removeDorvel is no longer found there, so it is not uncounted twice.
    if (found->second != 0 && parentGroup != nullptr && parentGroup->findDorvel(uid) == this)
        parentGroup->uncountSyncFollower();
}

// ---------------------------------------------------------------------------------------------
// Members

void DorvelGroup::addDorvel(Dorvel* module) {
    if (module == nullptr) return;
    auto* group = dynamic_cast<DorvelGroup*>(module);
    // Refuses a cycle. If A is inside B, adding B to A finds A's uid within B and stops. With a
    // cycle, the recursive walks over members, such as containsUID or start, would not end.
    if (group == this || (group != nullptr && group->containsUID(uid, true))) {
        logError() << "DorvelGroup::addDorvel - " << module->getName() << " would contain itself; not added to "
                   << getName();
        return;
    }
    members[module->getUID()] = module;
    if (DorvelContext* context = instance ? instance : getContext())
        context->pushEvent(InstanceEvent::modifiedMark, nullptr);
    module->setParentGroup(this);
    // Reads the flag after the module is listed and has its parent. Listeners are told last, when
    // the sync count is right as well.
    if (module->hasFlags(flagFollowsSync)) countSyncFollower();
    notifyListeners(DorvelGroupEvent::moduleAdded, module);
}

// Unlinks and takes out the member but does not delete it; the caller gets the module. Null means
// either an unknown uid or a cable that could not be undone, and findDorvel tells the two apart,
// since a refused module stays listed.
Dorvel* DorvelGroup::removeDorvel(const std::string& memberUID, bool lock, bool dropExposedParameters) {
    std::vector<LinkInfo> touching;
    // The records are copied because unlinkCable changes links while the loop runs.
    collectLinksOf(links, memberUID, touching);
    bool refused = false;
    for (const LinkInfo& link : touching)
        if (!unlinkCable(link, lock, false)) refused = true;

    auto found = members.find(memberUID);
    if (found == members.end()) return nullptr;
    if (refused) {
        // A cable left behind would point at the module once the caller deletes it.
        logError() << "DorvelGroup::removeDorvel - cables of " << memberUID << " are still linked; " << getName()
                   << " keeps the module";
        return nullptr;
    }
    Dorvel* module = found->second;
    members.erase(found);
    if (DorvelContext* context = instance ? instance : getContext())
        context->pushEvent(InstanceEvent::modifiedMark, nullptr);
    // Asked before any exposed parameter goes, because the window is closed below and its place
    // would then be unknown.
    WindowPlacement where;
    const bool shown = isWindowShown(where);

    // This lowers the count of this group. If the module is a group, its own count is unaffected.
    if (module->hasFlags(flagFollowsSync)) uncountSyncFollower();

    // When this is false the exposed parameters stay and still target the departing module.
    if (dropExposedParameters) {
        // Collected first, since removeExposedParameter changes the map being walked.
        std::vector<int32_t> exposedOfModule;
        for (const auto& [id, parameter] : parameters) {
            auto* proxy = dynamic_cast<VirtualParameter*>(parameter);
            if (id >= 0 && proxy != nullptr && proxy->getTarget() != nullptr &&
                proxy->getTarget()->getOwner() == static_cast<ParameterSource*>(module))
                exposedOfModule.push_back(id);
        }
        for (int32_t id : exposedOfModule) removeExposedParameter(id);
        // The open panel has controls for parameters that no longer exist, so it is closed and, if
        // it was showing, built again in the same place.
        if (!exposedOfModule.empty()) {
            closeUI();
            if (shown) reopenWindowAt(where);
        }
    }

    // Cleared after the sync count and the exposed parameters are settled; listeners then see a
    // module that has already left.
    module->setParentGroup(nullptr);
    notifyListeners(DorvelGroupEvent::moduleRemoved, module);
    return module;
}

Dorvel* DorvelGroup::findDorvel(const std::string& memberUID) const {
    auto found = members.find(memberUID);
    return found == members.end() ? nullptr : found->second;
}

bool DorvelGroup::containsUID(const std::string& memberUID, bool recursive) const {
    for (const auto& [key, module] : members) {
        if (key == memberUID) return true;
        if (!recursive) continue;
        // Goes down depth first and stops at the first match. It relies on addDorvel keeping
        // groups free of cycles.
        if (auto* group = dynamic_cast<DorvelGroup*>(module); group != nullptr && group->containsUID(memberUID, true))
            return true;
    }
    return false;
}

bool DorvelGroup::containsName(const std::string& text) const {
    // Empty text matches any group. The search is case-sensitive, and a nested group matches by
    // its own name or by that of anything inside it.
    if (text.empty() || getName().find(text) != std::string::npos) return true;
    for (const auto& entry : members) {
        if (auto* group = dynamic_cast<DorvelGroup*>(entry.second)) {
            if (group->containsName(text)) return true;
        } else if (entry.second->getName().find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void DorvelGroup::getDorvels(std::vector<std::string>& uids) const {
    // Appends to what the caller already has, so the existing size is included in the reservation.
    uids.reserve(uids.size() + members.size());
    for (const auto& entry : members) uids.push_back(entry.first);
}

void DorvelGroup::collectLinksOf(const std::vector<LinkInfo>& range, const std::string& memberUID,
                                 std::vector<LinkInfo>& out) {
    // A cable that runs from a module to itself passes both tests but is copied once.
    for (const LinkInfo& link : range)
        if (link.producerId == memberUID || link.listenerId == memberUID) out.push_back(link);
}

// ---------------------------------------------------------------------------------------------
// Pins

void DorvelGroup::setChannels(uint32_t sampleIn, uint32_t sampleOut, uint32_t midiIn, uint32_t midiOut,
                              uint32_t discreteIn, uint32_t discreteOut, uint32_t frequencyIn,
                              uint32_t frequencyOut, uint32_t magnitudeIn, uint32_t magnitudeOut) {
    MutexOLD* lock = graphLock();
    if (lock == nullptr) {
        // No engine instance, so no graph lock: whoever evaluates this group must be out of it.
        // A call from inside its own evaluation would wait for ever; give up instead.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Looks again every 10 ms. On giving up it returns before the first event, so listeners
        // never see an announced change without its end.
        while (isInProgress() || isProcessing()) {
            if (std::chrono::steady_clock::now() > deadline) {
                logError() << "DorvelGroup::setChannels - " << getName() << " stays busy; ports unchanged";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    channelsConfigured = true;
    // Paired with portsChanged, which is sent on the lock failure below as well, so a listener may
    // suspend its work between the two.
    notifyListeners(DorvelGroupEvent::portsAboutToChange, this);

    // The audio thread may be evaluating the group or its connectors: freeing ports is only
    // safe while it is kept out of the graph.
    if (lock != nullptr && !lock->lock()) {
        logError() << "DorvelGroup::setChannels graph lock failed; ports of " << getName() << " unchanged";
        notifyListeners(DorvelGroupEvent::portsChanged, this);
        return;
    }

    // The cables at the pins must go before freeChannels releases the ports they end in.
    unlinkPinCablesHeld();

    freeChannels();
    numSampleIn = sampleIn;
    numSampleOut = sampleOut;
    numMidiIn = midiIn;
    numMidiOut = midiOut;
    numDiscreteIn = discreteIn;
    numDiscreteOut = discreteOut;
    numFreqIn = frequencyIn;
    numFreqOut = frequencyOut;
    numMagIn = magnitudeIn;
    numMagOut = magnitudeOut;
    if (!createChannels()) logError() << "DorvelGroup::setChannels createChannels failure";

    // A connector's port counts are fixed when it is built here, so both are replaced and not
    // adjusted, still under the lock.
    delete inputConnector;
    inputConnector = nullptr;
    delete outputConnector;
    outputConnector = nullptr;
    if (!inputPorts.empty()) {
        inputConnector = new GroupConnector(true, this);
        // The counts alternate between inputs and outputs for each kind. What enters the group
        // leaves this connector towards the members: with 2 sample inputs it has 0 inputs and 2
        // outputs.
        inputConnector->setPortCounts({0, numSampleIn, 0, numMidiIn, 0, numDiscreteIn, 0, numFreqIn, 0, numMagIn});
        inputConnector->init(getContext(), dspInfo);
        inputConnector->createChannels();
    }
    if (!outputPorts.empty()) {
        // The mirror image: members feed this connector's inputs, and its input buffers are what
        // the group later copies to its own outputs.
        outputConnector = new GroupConnector(false, this);
        outputConnector->setPortCounts(
            {numSampleOut, 0, numMidiOut, 0, numDiscreteOut, 0, numFreqOut, 0, numMagOut, 0});
        outputConnector->init(getContext(), dspInfo);
        outputConnector->createChannels();
    }

    // Released before the listeners run, so the audio thread does not wait for them and a listener
    // may take the lock itself.
    if (lock != nullptr) lock->unlock();
    notifyListeners(DorvelGroupEvent::portsChanged, this);
}

bool DorvelGroup::setPortName(int32_t direction, uint32_t channelId, const std::string& name) {
    if (direction != portInput && direction != portOutput) return false;
    std::vector<ChannelInfo>& ports = direction == portOutput ? outputPorts : inputPorts;
    // The id is used as an index: with 2 ports, 0 and 1 are accepted and 2 is refused.
    if (channelId >= ports.size()) return false;
    ports[channelId].name = name;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Evaluation (audio thread)

void DorvelGroup::feedInputConnector(bool copy) {
    // The feed carries pointers into this group's input tables, not the data. They go stale when
    // the ports are re-created, which is why setDSPInfo clears the feed first.
    ConnectorFeed feed;
    feed.cycle = currentCycle;
    feed.samples = sampleInputs.data();
    feed.sampleCount = static_cast<uint32_t>(sampleInputs.size());
    feed.blockLength = portBlockSize;
    feed.midi = midiInputs.data();
    feed.midiCount = static_cast<uint32_t>(midiInputs.size());
    feed.discrete = discreteInputs.data();
    feed.discreteCount = static_cast<uint32_t>(discreteInputs.size());
    feed.magnitudeFrames = magnitudeInputs.data();
    // A count of ports, while the table has one pointer for each frame of each port: 2 ports with
    // 4 frames give 8 pointers and a count of 2.
    feed.magnitudeCount = numMagIn;
    feed.frequencyFrames = frequencyInputs.data();
    feed.frequencyCount = numFreqIn;
    feed.framesPerPort = portFrames;
    feed.binsPerFrame = portBins;
    if (copy)
        inputConnector->feedInputs(feed);
    else
        inputConnector->handOverInputs(feed);
}

void DorvelGroup::process() {
    // Raised even when the group is inactive, and lowered at the single exit. The release store
    // lets a thread that reads false with acquire ordering also see what this evaluation wrote.
    processing.store(true, std::memory_order_release);
    if (active) {
        // Must come before the pull, since the members evaluated by it read their input from this
        // connector.
        if (inputConnector) feedInputConnector(false);
        if (outputConnector) {
            // Pulls, through the cables inside, everything that feeds the group's outputs.
            if (compiledInside.schedule != nullptr)
                compiledInside.schedule->run(compiledInside.segment, currentCycle, nullptr, 0);
            else
                outputConnector->processAsSink(currentCycle, false);
            // Copied before the events are reset, or the MIDI and discrete events of this cycle
            // would be lost.
            copyOutputConnectorToOutputs();
            outputConnector->resetInputEvents();
        }
    }
    processing.store(false, std::memory_order_release);
}

// The class's own vtable, by its mangled name.
extern const char dorvelGroupVtable[] __asm__("_ZTVN6quorel11DorvelGroupE");

// The numbers in the symbol above are the lengths of the names quorel and DorvelGroup. Renaming
// either means changing that string too, or the program no longer links.
bool DorvelGroup::processesLikeGroup(DorvelGroup& group) {
    return vtables::callsOwn<DorvelGroup>(group, &Dorvel::process, dorvelGroupVtable);
}

void DorvelGroup::copyOutputConnectorToOutputs() {
    GroupConnector& from = *outputConnector;
    // Either side may have no buffers yet; the outputs are then left as they are.
    if (!hasBuffers() || !from.hasBuffers()) return;
    // The shorter block decides: 512 against 256 samples copies 256 doubles, 2048 bytes. The
    // counts below are limited in the same way, and ports beyond them are not touched.
    const size_t bytes = std::min(portBlockSize, from.portBlockSize) * sizeof(double);
    const uint32_t samples = std::min<uint32_t>(numSampleOut, from.numSampleIn);
    for (uint32_t i = 0; i < samples; ++i) std::memmove(m_sampleOut[i], from.sampleInputs[i], bytes);
    const uint32_t midi = std::min<uint32_t>(numMidiOut, from.numMidiIn);
    for (uint32_t i = 0; i < midi; ++i) midiOutputs[i].assign(from.midiInputs[i].begin(), from.midiInputs[i].end());
    const uint32_t discrete = std::min<uint32_t>(numDiscreteOut, from.numDiscreteIn);
    for (uint32_t i = 0; i < discrete; ++i)
        discreteOutputs[i].assign(from.discreteInputs[i].begin(), from.discreteInputs[i].end());

    const uint32_t frames = std::min(portFrames, from.portFrames);
    const size_t frameBytes = std::min(portBins, from.portBins) * sizeof(float);
    auto copyFrames = [&](std::vector<float*>& out, const std::vector<const float*>& in, uint32_t ports) {
        // Each side is indexed with its own frames per port. With 4 frames outside and 2 inside,
        // frame 0 of port 1 is entry 4 in the target and entry 2 in the source.
        for (uint32_t port = 0; port < ports; ++port)
            for (uint32_t f = 0; f < frames; ++f)
                std::memmove(out[static_cast<size_t>(port) * portFrames + f],
                             in[static_cast<size_t>(port) * from.portFrames + f], frameBytes);
    };
    copyFrames(m_magnitudeOut, from.magnitudeInputs, std::min<uint32_t>(numMagOut, from.numMagIn));
    copyFrames(m_frequencyOut, from.frequencyInputs, std::min<uint32_t>(numFreqOut, from.numFreqIn));
}

// The counterpart of process for single values: sample ports pass one number each instead of a
// block, and frequency and magnitude ports take no part.
void DorvelGroup::processDiscrete() {
    processing.store(true, std::memory_order_release);
    if (active) {
        if (inputConnector) {
            ConnectorFeed feed;
            feed.cycle = currentCycle;
            feed.sampleValues = sampleInputValues.data();
            feed.sampleCount = static_cast<uint32_t>(sampleInputValues.size());
            feed.midi = midiInputs.data();
            feed.midiCount = static_cast<uint32_t>(midiInputs.size());
            feed.discrete = discreteInputs.data();
            feed.discreteCount = static_cast<uint32_t>(discreteInputs.size());
            inputConnector->handOverDiscreteInputs(feed);
        }
        if (outputConnector) {
            // Pulls the members that feed the outputs, after the inputs were handed over; the
            // values are copied out before the connector is reset, as in process.
            outputConnector->pullDiscreteInputs(currentCycle);
            copyOutputConnectorValuesToOutputs();
            outputConnector->resetDiscreteInputs();
        }
    }
    processing.store(false, std::memory_order_release);
}

void DorvelGroup::copyOutputConnectorValuesToOutputs() {
    GroupConnector& from = *outputConnector;
    // Limited by the sizes of the two tables, so a difference between group and connector leaves
    // the surplus outputs unchanged.
    const size_t values = std::min(sampleOutputValues.size(), from.sampleInputValues.size());
    for (size_t i = 0; i < values; ++i) sampleOutputValues[i] = from.sampleInputValues[i];
    const size_t midi = std::min(midiOutputs.size(), from.midiInputs.size());
    for (size_t i = 0; i < midi; ++i) midiOutputs[i].assign(from.midiInputs[i].begin(), from.midiInputs[i].end());
    const size_t discrete = std::min(discreteOutputs.size(), from.discreteInputs.size());
    for (size_t i = 0; i < discrete; ++i)
        discreteOutputs[i].assign(from.discreteInputs[i].begin(), from.discreteInputs[i].end());
}

// ---------------------------------------------------------------------------------------------
// Listeners, windows, sinks

void DorvelGroup::addGroupListener(DorvelGroupListener* listener) {
    // Null and repeated listeners are ignored, so a listener is told once per event and one
    // removal is enough. The group does not own them.
    if (listener == nullptr) return;
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) listeners.push_back(listener);
}

void DorvelGroup::removeGroupListener(DorvelGroupListener* listener) {
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end()) listeners.erase(found);
}

void DorvelGroup::notifyListeners(int32_t kind, Dorvel* module) {
    DorvelGroupEvent event;
    event.kind = kind;
    event.module = module;
    event.group = this;
    // A listener may leave while it is told.
    const std::vector<DorvelGroupListener*> told = listeners;
    // Walks the copy but looks each one up in the live list before calling it, so a listener that
    // has left, and may be deleted, is not touched. One that joins meanwhile hears of the next
    // event.
    for (DorvelGroupListener* listener : told)
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end()) listener->groupChanged(event);
}

void DorvelGroup::closeWindows(std::vector<Dorvel*>& closed) {
    for (const auto& entry : members) {
        Dorvel* module = entry.second;
        // Nested groups come first, so the windows inside a group stand before the group's own in
        // the list.
        if (auto* group = dynamic_cast<DorvelGroup*>(module)) group->closeWindows(closed);
        // The place is stored before closeUI, while the window can still be asked. Hidden windows
        // are closed too but not listed, so reopening from the list does not bring them up.
        if (DorvelGUI* gui = module->getWindowGUI(); gui != nullptr && gui->isShown()) {
            module->setWindowPosition(gui->getWindowRect());
            closed.push_back(module);
        }
        module->closeUI();
    }
}

void DorvelGroup::setSinksProcessing() { setSinksMode(modeProcessing); }

void DorvelGroup::setSinksBypassed() { setSinksMode(modeBypass); }

void DorvelGroup::setSinksMode(uint32_t newMode) {
    for (const auto& entry : members) {
        // Unlike setMode, this leaves the mode of the groups themselves alone and sets the sinks
        // without notification.
        if (auto* group = dynamic_cast<DorvelGroup*>(entry.second))
            group->setSinksMode(newMode);
        else if (isSink(entry.second))
            entry.second->setMode(newMode, false);
    }
}

void DorvelGroup::workOutWindowKind() {
    if (!windowKindDirty) return;
    uiKind = uiNone;
    // A group with a single parameter gets no window.
    if (parameters.size() > 1) {
        for (const auto& [id, parameter] : parameters) {
            // One exposed parameter with a control is enough, so the search stops there. Ids below
            // 0 do not count.
            if (id >= 0 && parameter->getControlKind() != 0) {
                uiKind = uiGeneric;
                break;
            }
        }
    }
    windowKindDirty = false;
}

bool DorvelGroup::isWindowShown(WindowPlacement& where) {
    DorvelGUI* gui = getWindowGUI();
    // The caller's rectangle is written only when the result is true.
    if (gui == nullptr || !gui->isShown()) return false;
    where = gui->getWindowRect();
    return true;
}

void DorvelGroup::reopenWindowAt(const WindowPlacement& where) {
    // Does nothing unless the kind is marked dirty; openUI would do it as well, but here it is
    // settled before the position is stored.
    workOutWindowKind();
    // Set before opening, so that the window appears in its old place.
    setWindowPosition(where);
    openUI(nullptr);
}

bool DorvelGroup::isReadOnly() {
    Parameter* flag = getParameter(idReadOnly);
    bool on = false;
    // A missing parameter, or one whose value cannot be read, counts as not read-only.
    return flag != nullptr && flag->getValue(on) && on;
}

}  // namespace quorel
