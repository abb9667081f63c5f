// The process-wide uid registry of modules and the uid counter.

#include <ctime>
#include <map>

#include "base/Mutex.h"
#include "core/Dorvel.h"

namespace quorel {

namespace {

// Never destroyed: modules may outlive static destruction in a host that unloads late.
struct UIDRegistry {
    MutexOLD mutex{"UIDs", false};
    // Holds plain pointers and never deletes a module; an entry goes only through unregisterUID.
    std::map<std::string, Dorvel*> modules;
    // Zero means not yet seeded; the first makeUID replaces it with the clock's seconds.
    int64_t counter = 0;
};

UIDRegistry& registry() {
    // Built on the first call, once even if several threads race to it.
    static UIDRegistry* instance = new UIDRegistry;
    return *instance;
}

// Seconds since 1 January 1970, local midnight; -1 when the calendar cannot be read.
int64_t seedCounter() {
    std::tm reference = {};
    reference.tm_year = 70;
    reference.tm_mon = 0;
    // The 5th, not the 1st: east of Greenwich local midnight on the 1st lies before the epoch,
    // where mktime may give a negative value. The four days skipped, 4 * 86400 = 345600, are added
    // back below.
    reference.tm_mday = 5;
    reference.tm_isdst = -1;
    const std::time_t start = std::mktime(&reference);
    const std::time_t now = std::time(nullptr);
    if (start == static_cast<std::time_t>(-1) || now == static_cast<std::time_t>(-1)) return -1;
    return static_cast<int64_t>(std::difftime(now, start)) + 345600;
}

}  // namespace

void Dorvel::makeUID(std::string& out) {
    UIDRegistry& r = registry();
    ScopedLock guard(r.mutex);
    if (r.counter == 0) r.counter = seedCounter();
    for (;;) {
        out = "UID_" + std::to_string(r.counter);
        // Advanced before the check, so a name handed out but not yet registered is not given to
        // the next caller.
        ++r.counter;
        auto found = r.modules.find(out);
        if (found == r.modules.end() || found->second == nullptr) return;
    }
}

Dorvel* Dorvel::findByUID(const std::string& uid) {
    UIDRegistry& r = registry();
    ScopedLock guard(r.mutex);
    auto found = r.modules.find(uid);
    return found == r.modules.end() ? nullptr : found->second;
}

std::vector<Dorvel*> Dorvel::registeredModules() {
    UIDRegistry& r = registry();
    ScopedLock guard(r.mutex);
    std::vector<Dorvel*> modules;
    // Map order is string order: UID_10 comes before UID_9.
    for (const auto& entry : r.modules)
        if (entry.second != nullptr) modules.push_back(entry.second);
    return modules;
}

void Dorvel::registerUID(const std::string& uid, Dorvel* module) {
    UIDRegistry& r = registry();
    ScopedLock guard(r.mutex);
    // With a uid already present, emplace changes nothing and the earlier module keeps it.
    r.modules.emplace(uid, module);
}

void Dorvel::unregisterUID(const std::string& uid, Dorvel* module) {
    UIDRegistry& r = registry();
    ScopedLock guard(r.mutex);
    auto found = r.modules.find(uid);
    // The pointer must match too, so a module whose registration lost to an earlier one cannot
    // remove that one's entry.
    if (found != r.modules.end() && found->second == module) r.modules.erase(found);
}

}  // namespace quorel
