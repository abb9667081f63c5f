/*
 * Keeps the registry of parameters, the links between them and the listeners that show both.
 * Parameters are found by owner uid and id, with a second index by address, and the two maps
 * change together in insertParameter and eraseEntry. Registering a source puts its parameters in
 * the registry first, then tells the listeners, then the OSC server; unregistering drops the links
 * before the entries. A link stands in two tables, the owner's targets and the pool's own list,
 * and linkParameters and dropLink keep them in step. Groups are resolved through the
 * ParameterPoolModules given to setModules, so without one registerDorvel and unregisterDorvel
 * just log an error.
 */
#include "core/ParameterPool.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/OSCServerInterface.h"
#include "core/Parameter.h"
#include "core/ParameterPoolListener.h"

namespace quorel {

namespace {

// Null until setModules is called. The release store pairs with the acquire load in getModules, so
// a thread that sees the pointer also sees the object as it was built before the store.
std::atomic<ParameterPoolModules*> g_modules{nullptr};

// The links windows do not use the flag of the tree updates; the pool always passes true.
constexpr bool treeFlag = true;

ParameterSource* findModule(const std::string& uid) {
    ParameterPoolModules* modules = ParameterPool::getModules();
    return modules ? modules->findModule(uid) : nullptr;
}

// Erases at most one equal link and keeps the order of the rest; a link that is absent changes
// nothing.
void removeFirst(std::vector<ParameterLink>& links, const ParameterLink& link) {
    auto found = std::find(links.begin(), links.end(), link);
    if (found != links.end()) links.erase(found);
}

// Compares uids, not owner addresses. A null parameter or one without owner belongs to nobody.
bool ownedBy(Parameter* parameter, const std::string& uid) {
    return parameter && parameter->getOwner() && parameter->getOwner()->getSourceUID() == uid;
}

// Only the return value of getGroupMembers answers the question; the member list and the parent
// flag are thrown away.
bool isGroup(ParameterPoolModules& modules, ParameterSource* source) {
    bool hasParentGroup = false;
    std::vector<std::string> ignored;
    return modules.getGroupMembers(source, hasParentGroup, ignored);
}

// "owner.name", or nothing for a parameter without owner.
std::string qualifiedName(Parameter* parameter) {
    ParameterSource* owner = parameter->getOwner();
    return owner ? owner->getName() + "." + parameter->getName() : std::string();
}

}  // namespace

// Appends to members without clearing it. A uid that findModule cannot resolve is left out
// silently, so true can come with fewer sources than uids; on false members is untouched.
bool ParameterPoolModules::getGroupMemberSources(ParameterSource* source, bool& hasParentGroup,
                                                 std::vector<ParameterSource*>& members) {
    std::vector<std::string> uids;
    if (!getGroupMembers(source, hasParentGroup, uids)) return false;
    members.reserve(members.size() + uids.size());
    for (const std::string& uid : uids)
        if (ParameterSource* member = findModule(uid)) members.push_back(member);
    return true;
}

ParameterPool::ParameterPool() : mutex("PPMutex", true) {}

ParameterPool::~ParameterPool() = default;

void ParameterPool::setModules(ParameterPoolModules* modules) { g_modules.store(modules, std::memory_order_release); }

ParameterPoolModules* ParameterPool::getModules() { return g_modules.load(std::memory_order_acquire); }

// ---------------------------------------------------------------------------------------------
// The registry

bool ParameterPool::makeKey(Parameter* parameter, Key& key) {
    // On false the key keeps its old content, so callers must test the result before using it.
    if (!parameter || !parameter->getOwner()) return false;
    key = Key(parameter->getOwner()->getSourceUID(), parameter->getId());
    return true;
}

// By owner uid and id; failing that by address, in case the owner's uid changed since the
// parameter registered (otherwise the entry would outlive the parameter).
template <class Pool>
auto ParameterPool::findIn(Pool& pool, Parameter* parameter) -> decltype(pool.parameters.begin()) {
    // One body for the const and the mutable lookup; the return type follows the constness of the
    // pool. A hit by key does not compare addresses, so the entry may hold another Parameter
    // object with the same uid and id.
    Key key;
    if (!makeKey(parameter, key)) return pool.parameters.end();
    auto found = pool.parameters.find(key);
    if (found != pool.parameters.end()) return found;
    auto byAddress = pool.entriesByAddress.find(parameter);
    if (byAddress == pool.entriesByAddress.end()) return pool.parameters.end();
    return byAddress->second;
}

ParameterPool::Registry::iterator ParameterPool::findEntry(Parameter* parameter) { return findIn(*this, parameter); }

ParameterPool::Registry::const_iterator ParameterPool::findEntry(Parameter* parameter) const {
    return findIn(*this, parameter);
}

bool ParameterPool::isRegistered(Parameter* parameter) const { return findEntry(parameter) != parameters.end(); }

bool ParameterPool::insertParameter(Parameter* parameter) {
    Key key;
    if (!makeKey(parameter, key)) {
        logError() << "ParameterPool: cannot register a parameter without owner";
        return false;
    }
    // Refused when registered under its key or its address, as findEntry would find it; the
    // key is looked up once, by the insertion itself.
    if (entriesByAddress.count(parameter) != 0) return false;
    // A second object with the same uid and id, say id 3 of the same owner, is refused here before
    // the address index is touched, so both maps stay as they were.
    const auto [entry, inserted] = parameters.try_emplace(std::move(key), parameter);
    if (!inserted) return false;
    // The index stores the registry iterator itself, which therefore has to stay valid while other
    // entries come and go.
    entriesByAddress.emplace(parameter, entry);
    return true;
}

void ParameterPool::eraseEntry(Registry::iterator entry) {
    // The address is read from the entry, so this must come before the entry is erased. Using
    // entry->second rather than the caller's pointer keeps the maps in step when the entry was
    // found by key for another object.
    entriesByAddress.erase(entry->second);
    parameters.erase(entry);
}

void ParameterPool::getParameters(std::vector<Parameter*>& list) const {
    for (const auto& entry : parameters) list.push_back(entry.second);
}

template <class Fn>
void ParameterPool::forEachListener(ParameterPoolListener* except, Fn fn) {
    // A window may close (and leave) while it is told something.
    std::vector<int32_t> ids;
    // Ids are copied and looked up again before each call. With listeners 1, 2 and 3, if 1 removes
    // 2 while being told, the lookup of 2 fails and 3 is still told. A listener that joins during
    // the round is not told.
    for (const auto& entry : listeners) ids.push_back(entry.first);
    for (int32_t id : ids) {
        auto found = listeners.find(id);
        if (found == listeners.end() || !found->second || found->second == except) continue;
        fn(found->second);
    }
}

void ParameterPool::registerDorvel(ParameterSource* group, bool flag, bool lock) {
    // Remembers whether the lock was really taken, so the unlock at the end matches it. A return
    // added in between would have to unlock too.
    bool locked = lock && mutex.lock();
    std::vector<ParameterSource*> members;
    bool hasParentGroup = false;
    ParameterPoolModules* modules = getModules();
    if (!group || !modules || !modules->getGroupMemberSources(group, hasParentGroup, members)) {
        logError() << "ParameterPool::registerDorvel: not a group";
    } else {
        // A group's own parameters are registered only when it lies inside another group; for an
        // outermost group just the members are.
        if (hasParentGroup) registerSource(group);
        for (ParameterSource* member : members) {
            // Subgroups are walked recursively with lock false, because the outermost call has
            // already dealt with the mutex. A plain member goes straight to registerSource.
            if (isGroup(*modules, member))
                registerDorvel(member, flag, false);
            else
                registerSource(member);
        }
    }
    if (locked) mutex.unlock();
}

void ParameterPool::unregisterDorvel(ParameterSource* group, bool flag, bool includeSelf, bool lock) {
    bool locked = lock && mutex.lock();
    std::vector<ParameterSource*> members;
    bool hasParentGroup = false;
    ParameterPoolModules* modules = getModules();
    if (!group || !modules || !modules->getGroupMemberSources(group, hasParentGroup, members)) {
        logError() << "ParameterPool::unregisterDorvel: not a group";
    } else {
        // includeSelf also takes out the parameters of an outermost group. The recursion below
        // passes false, which leaves a subgroup's own parameters to its hasParentGroup answer.
        if (includeSelf || hasParentGroup) unregisterSource(group);
        for (ParameterSource* member : members) {
            if (isGroup(*modules, member))
                unregisterDorvel(member, flag, false, false);
            else
                unregisterSource(member);
        }
    }
    if (locked) mutex.unlock();
}

void ParameterPool::registerSource(ParameterSource* source) {
    if (!source) return;
    std::vector<Parameter*> listed;
    source->collectParameters(listed);
    for (Parameter* parameter : listed) {
        // Parameters already registered are skipped, so registering a source twice does not make
        // the listeners hear of them twice.
        if (!parameter || !insertParameter(parameter)) continue;
        forEachListener(nullptr, [parameter](ParameterPoolListener* listener) {
            listener->updateParameterItem(ParameterPoolListener::fromTree, parameter, treeFlag);
            listener->updateParameterItem(ParameterPoolListener::toTree, parameter, treeFlag);
        });
    }

    OSCServerInterface* server = ensureOSCServer();
    if (!server || !server->isRunning()) return;
    // Unlike the listeners, the server gets the whole list, including parameters that were
    // registered before this call.
    for (Parameter* parameter : listed)
        if (parameter) server->addParameter(parameter);

    ParameterPoolModules* modules = getModules();
    std::vector<std::string> commands;
    // A null callback means there are no commands to add, and the method ends there.
    OSCCallback* callback = modules ? modules->getCommands(source, commands) : nullptr;
    if (!callback) return;
    const std::string uid = source->getSourceUID();
    for (const std::string& command : commands) server->addMethod(uid, command, callback);
}

void ParameterPool::unregisterSource(ParameterSource* source) {
    if (!source) return;
    // The links are collected into a separate list first, because dropLink erases from the pool's
    // own list and would upset a loop over it. No removeLinkItem is sent for them; the listeners
    // hear of the whole source further down.
    std::vector<ParameterLink> found;
    findLinks(source, found);
    for (const ParameterLink& link : found) dropLink(link);

    std::vector<Parameter*> listed;
    source->collectParameters(listed);
    std::set<std::string> uids;
    for (Parameter* parameter : listed) {
        auto entry = findEntry(parameter);
        if (entry == parameters.end()) continue;
        // getOwner cannot be null here, since findEntry finds nothing for a parameter without
        // owner. The uids come from the owners of the entries removed, so a source with nothing
        // registered leaves the set empty and no listener is called with a source.
        uids.insert(parameter->getOwner()->getSourceUID());
        eraseEntry(entry);
    }

    forEachListener(nullptr, [&uids](ParameterPoolListener* listener) {
        // The source is looked up again by its uid, so it should still be known to the modules
        // when it is unregistered.
        for (const std::string& uid : uids) listener->removeParameterSource(findModule(uid));
    });

    OSCServerInterface* server = ensureOSCServer();
    if (!server || !server->isRunning()) return;
    ParameterPoolModules* modules = getModules();
    std::vector<std::string> commands;
    if (modules && modules->getCommands(source, commands)) {
        const std::string uid = source->getSourceUID();
        for (const std::string& command : commands) server->removeMethod(uid, command);
    }
    for (const std::string& uid : uids) server->removeDorvel(findModule(uid));
}

void ParameterPool::addParameter(Parameter* parameter) {
    // A parameter that is already registered stops here, and neither the listeners nor the server
    // is told again.
    if (!parameter || !insertParameter(parameter)) return;
    forEachListener(nullptr, [parameter](ParameterPoolListener* listener) {
        listener->updateParameterItem(ParameterPoolListener::fromTree, parameter, treeFlag);
        listener->updateParameterItem(ParameterPoolListener::toTree, parameter, treeFlag);
    });
    if (OSCServerInterface* server = ensureOSCServer()) server->addParameter(parameter);
}

void ParameterPool::removeParameter(Parameter* parameter) {
    if (!parameter) return;
    // The links go whether or not the parameter is registered: its caller is about to delete it.
    if (ParameterSource* owner = parameter->getOwner()) {
        std::vector<ParameterLink> found;
        // findLinks gives the links of the whole owner; the loop then drops just those with this
        // very object at either end.
        findLinks(owner, found);
        for (const ParameterLink& link : found)
            if (link.first == parameter || link.second == parameter) dropLink(link);
    }
    auto entry = findEntry(parameter);
    if (entry == parameters.end()) return;
    // The entry goes before the listeners are told, so one that asks the pool no longer finds the
    // parameter, while the pointer it receives is still usable during the call.
    eraseEntry(entry);
    forEachListener(nullptr, [parameter](ParameterPoolListener* listener) {
        listener->removeParameterItems(parameter, treeFlag);
    });
    if (OSCServerInterface* server = ensureOSCServer()) server->removeParameter(parameter);
}

bool ParameterPool::isSourceRegistered(ParameterSource* source) {
    if (!source) return false;
    std::vector<Parameter*> listed;
    source->collectParameters(listed);
    // The first listed parameter speaks for the whole source. A source that lists none counts as
    // not registered.
    return !listed.empty() && isRegistered(listed.front());
}

// ---------------------------------------------------------------------------------------------
// Links

void ParameterPool::findLinks(ParameterSource* source, std::vector<ParameterLink>& list) const {
    if (!source) return;
    const std::string uid = source->getSourceUID();
    // One test for both ends, so a link between two parameters of the same source is listed once.
    for (const ParameterLink& link : links)
        if (ownedBy(link.first, uid) || ownedBy(link.second, uid)) list.push_back(link);
}

void ParameterPool::getLinks(Parameter* parameter, std::vector<ParameterLink>& list) const {
    if (!parameter || !parameter->getOwner()) return;
    const std::string uid = parameter->getOwner()->getSourceUID();
    const int32_t id = parameter->getId();
    // Matches by id and owner uid rather than by address, and accepts the parameter at either end
    // of the link.
    auto matches = [&](Parameter* end) { return end && end->getId() == id && ownedBy(end, uid); };
    for (const ParameterLink& link : links)
        if (matches(link.first) || matches(link.second)) list.push_back(link);
}

int32_t ParameterPool::addListener(ParameterPoolListener* listener) {
    if (!listener) return 0;
    // Ids count upward and are not handed out again, so an id copied by forEachListener cannot
    // lead to a newcomer. 0 is the answer for a null listener.
    const int32_t id = ++lastListenerId;
    listeners.emplace(id, listener);
    // A copy: the window may link or unlink while it fills its list.
    const std::vector<ParameterLink> existing = links;
    for (const ParameterLink& link : existing) {
        // The listener may remove itself while the existing links are replayed to it; it must not
        // be called after that.
        if (listeners.find(id) == listeners.end()) break;
        listener->addLinkItem(link.first, link.second);
    }
    return id;
}

void ParameterPool::removeListener(ParameterPoolListener* listener) {
    for (auto it = listeners.begin(); it != listeners.end(); ++it) {
        // Removes a single entry: a listener added twice needs two calls. The return follows at
        // once because the erase has ended the iterator.
        if (it->second == listener) {
            listeners.erase(it);
            return;
        }
    }
}

ParameterPoolListener* ParameterPool::getListener(int32_t id) const {
    auto found = listeners.find(id);
    return found == listeners.end() ? nullptr : found->second;
}

bool ParameterPool::isLinkedTo(Parameter* x, Parameter* y) {
    // Depth first along the owners' link targets. The visited set changes no answer, but keeps
    // the search short on shared sub-paths and finite on a cycle made outside the pool.
    std::vector<Parameter*> pending{x};
    std::set<Parameter*> visited;
    while (!pending.empty()) {
        Parameter* current = pending.back();
        pending.pop_back();
        // Compared before anything else, so a parameter counts as linked to itself and
        // linkParameters refuses a link from a parameter to itself.
        if (current == y) return true;
        if (!current || !visited.insert(current).second) continue;
        ParameterSource* owner = current->getOwner();
        if (!owner) continue;
        const int32_t id = current->getId();
        std::vector<ParameterLink> targets;
        owner->getLinks(id, targets);
        // Pushed in reverse, so that the first target is on top of the stack and is followed
        // first.
        for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
            if (!it->first || it->first->getId() != id) continue;
            // Compares y with the parameter the owner holds under this id, which may be another
            // object than current.
            if (owner->getParameter(id) == y) return true;
            if (it->second) pending.push_back(it->second);
        }
    }
    return false;
}

namespace {

bool linksFromItself(const Parameter* parameter) {
    const ParameterSource* owner = parameter != nullptr ? parameter->getOwner() : nullptr;
    return owner != nullptr && owner->linksFromItself(parameter->getId());
}

}  // namespace

// Turns the pair round only when the target links from itself and the source does not; when both
// or neither do, it stays as asked. Linking and unlinking both pass through here, so the same
// request made either way round reaches the same link.
ParameterLink ParameterPool::linkAsMade(Parameter* from, Parameter* to) {
    if (linksFromItself(to) && !linksFromItself(from)) return ParameterLink(to, from);
    return ParameterLink(from, to);
}

bool ParameterPool::linkParameters(Parameter* asked, Parameter* into, ParameterPoolListener* origin, bool quiet) {
    const auto [from, to] = linkAsMade(asked, into);
    if (!from || !to || !from->getOwner()) {
        logError() << "ParameterPool::linkParameters: missing parameter or owner";
        return false;
    }
    ParameterSource* owner = from->getOwner();
    const ParameterLink link(from, to);
    std::vector<ParameterLink> existing;
    owner->getLinks(from->getId(), existing);
    // Both tables are searched, because an owner can hold targets that the pool did not make.
    if (std::find(existing.begin(), existing.end(), link) != existing.end() ||
        std::find(links.begin(), links.end(), link) != links.end()) {
        // quiet only suppresses the message box; the link is refused either way.
        if (!quiet) {
            showMessage(translate("Already linked") + "\n" + qualifiedName(from) + " to " + qualifiedName(to),
                        MessageError);
        }
        return false;
    }
    // Asks whether the target already leads back to the source. With A to B and B to C in place,
    // linking C to A searches from A, reaches C through B and is refused.
    if (isLinkedTo(to, from)) {
        if (!quiet)
            showMessage(translate("Circular link detected") + "\n" + translate("Will not link parameters"),
                        MessageError);
        return false;
    }
    // Both tables first, so that a window told of the link finds it everywhere.
    owner->addLinkTarget(from->getId(), to);
    links.push_back(link);
    forEachListener(origin,
                    [&link](ParameterPoolListener* listener) { listener->addLinkItem(link.first, link.second); });
    return true;
}

bool ParameterPool::unlinkParameters(Parameter* asked, Parameter* into, ParameterPoolListener* origin) {
    const auto [from, to] = linkAsMade(asked, into);
    const ParameterLink link(from, to);
    // Only links the pool made: a group's proxy is a link target too, and must stay one.
    if (std::find(links.begin(), links.end(), link) == links.end()) {
        logError() << "ParameterPool::unlinkParameters: no such link";
        return false;
    }
    // Both tables are cleared before the listeners are told, so none of them still finds the link.
    // The origin is left out of the round.
    dropLink(link);
    forEachListener(origin,
                    [&link](ParameterPoolListener* listener) { listener->removeLinkItem(link.first, link.second); });
    return true;
}

// Removes the link from the owner's targets and from the pool's list but tells no listener; that
// is left to the callers. A first parameter without owner has just the pool's entry removed.
void ParameterPool::dropLink(const ParameterLink& link) {
    if (link.first && link.first->getOwner()) link.first->getOwner()->removeLinkTarget(link.first->getId(), link.second);
    removeFirst(links, link);
}

}  // namespace quorel

// Instantiates the singleton's members for the pool in this unit, where the full class is known.
template class quorel::Singleton<quorel::ParameterPool>;
