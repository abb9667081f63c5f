#pragma once
// The process-wide registry of the parameters the user can link, watch and address, and the
// keeper of the parameter links. A link (from, to) is kept twice: as a link target in from's
// owner (what the update walk follows) and as a pair in the pool's own list (what the links
// windows show and layouts save); both change together, before anybody is told. Links that
// exist already or would close a cycle are refused. Registrations are mirrored into the OSC
// server and into every open links window.
//
// Main thread only: nothing here locks except registerDorvel/unregisterDorvel when asked to.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Mutex.h"
#include "core/ParameterSource.h"
#include "core/Singleton.h"

namespace quorel {

class Parameter;
class ParameterPoolListener;
class OSCCallback;

// What the pool needs of modules and groups, which are built on top of it. The module layer
// installs one (ParameterPool::setModules); without it no source counts as a module or group.
class ParameterPoolModules {
public:
    virtual ~ParameterPoolModules() = default;
    // The module registered under the uid, null when none.
    virtual ParameterSource* findModule(const std::string& uid) = 0;
    // For a module: appends its OSC command names and returns it as the OSC callback.
    // Null (names untouched) when the source is no module.
    virtual OSCCallback* getCommands(ParameterSource* source, std::vector<std::string>& names) = 0;
    // For a group: whether its parent group is set, and its members' uids in uid order.
    // False when the source is no group.
    virtual bool getGroupMembers(ParameterSource* source, bool& hasParentGroup, std::vector<std::string>& uids) = 0;
    // The same members as the modules registered under those uids (those that are), so that a
    // walk over a patch looks nothing up; a layer that holds its members may hand them at once.
    virtual bool getGroupMemberSources(ParameterSource* source, bool& hasParentGroup,
                                       std::vector<ParameterSource*>& members);
};

class ParameterPool : public Singleton<ParameterPool> {
public:
    ~ParameterPool() override;

    // Registers the group's own parameters when it has a parent group, then every member,
    // recursing into member groups. With lock, the whole walk holds "PPMutex". flag is unused.
    void registerDorvel(ParameterSource* group, bool flag, bool lock);
    // Registers the source's listed parameters and mirrors them (and a module's commands) to OSC.
    void registerSource(ParameterSource* source);
    // The reverse of registerDorvel; the group itself goes with includeSelf or when it has a parent.
    void unregisterDorvel(ParameterSource* group, bool flag, bool includeSelf, bool lock);
    // Drops the source's links and listed parameters; call it before the parameters are deleted.
    void unregisterSource(ParameterSource* source);
    // One parameter at a time (a group exposing or dropping a parameter, the preset number).
    void addParameter(Parameter* parameter);
    // Also drops every link of which the parameter is an end.
    void removeParameter(Parameter* parameter);

    // Whether the first listed parameter of the source is registered; false when it lists none.
    bool isSourceRegistered(ParameterSource* source);
    bool isRegistered(Parameter* parameter) const;
    // Appends every link with an end whose owner has the source's uid.
    void findLinks(ParameterSource* source, std::vector<ParameterLink>& list) const;
    // Appends every link with an end of the parameter's id and owner uid.
    void getLinks(Parameter* parameter, std::vector<ParameterLink>& list) const;

    // Stores the window, hands it every existing link in creation order and returns its id (from 1).
    int32_t addListener(ParameterPoolListener* listener);
    void removeListener(ParameterPoolListener* listener);
    // The window registered under the id, null when none (a sort callback finds its window so).
    ParameterPoolListener* getListener(int32_t id) const;

    // Whether y is x or can be reached from x along link targets.
    bool isLinkedTo(Parameter* x, Parameter* y);
    // The link that is made when one from `from` into `to` is asked for: into a parameter whose
    // links go out from it (a host parameter, which carries values both ways), that parameter's
    // link to `from`, the one layouts and selections keep; otherwise as asked.
    static ParameterLink linkAsMade(Parameter* from, Parameter* to);
    // False for an existing or circular link, with a message box unless quiet. Every listener
    // but origin (may be null) is told of a new link. The link made is linkAsMade's.
    bool linkParameters(Parameter* from, Parameter* to, ParameterPoolListener* origin, bool quiet);
    // False (and nothing touched) when the pool holds no such link (asked for as linkParameters).
    bool unlinkParameters(Parameter* from, Parameter* to, ParameterPoolListener* origin);

    // Every link in creation order.
    const std::vector<ParameterLink>& getLinkList() const { return links; }
    // The registered parameters, ordered by owner uid, then id.
    void getParameters(std::vector<Parameter*>& list) const;

    // Installs (or, with null, removes) the module layer's hook. Main thread, before modules exist.
    static void setModules(ParameterPoolModules* modules);
    static ParameterPoolModules* getModules();

private:
    friend class Singleton<ParameterPool>;
    ParameterPool();

    // A parameter's place in the registry: its owner's uid and its id, taken when it registers.
    using Key = std::pair<std::string, int32_t>;
    static bool makeKey(Parameter* parameter, Key& key);
    using Registry = std::map<Key, Parameter*>;
    template <class Pool>
    static auto findIn(Pool& pool, Parameter* parameter) -> decltype(pool.parameters.begin());
    Registry::iterator findEntry(Parameter* parameter);
    Registry::const_iterator findEntry(Parameter* parameter) const;
    bool insertParameter(Parameter* parameter);
    void eraseEntry(Registry::iterator entry);

    // Takes the link out of from's owner and out of the list; tells nobody.
    void dropLink(const ParameterLink& link);
    // Calls fn for every listener, skipping those that left meanwhile.
    template <class Fn>
    void forEachListener(ParameterPoolListener* except, Fn fn);

    Registry parameters;
    // The same entries by parameter address (an address is registered at most once), so that the
    // fallback lookup of a parameter whose owner's uid changed costs no walk over the registry.
    std::unordered_map<Parameter*, Registry::iterator> entriesByAddress;
    std::map<int32_t, ParameterPoolListener*> listeners;
    int32_t lastListenerId = 0;
    std::vector<ParameterLink> links;
    MutexOLD mutex;
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<ParameterPool>;

}  // namespace quorel
