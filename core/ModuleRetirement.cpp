#include "core/ModuleRetirement.h"

#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/DorvelGroup.h"
#include "core/GroupWrapperDorvel.h"
#include "core/SyncSource.h"

namespace quorel {

namespace {

// The members of the module when it is a group; nothing otherwise.
template <typename Visit>
void forEachMember(Dorvel& module, Visit visit) {
    auto* group = dynamic_cast<DorvelGroup*>(&module);
    if (group == nullptr) return;
    std::vector<std::string> uids;
    group->getDorvels(uids);
    for (const std::string& uid : uids)
        if (Dorvel* member = group->findDorvel(uid)) visit(*member);
}

// Takes one module, and the members of a group below it, off the lists the audio thread walks.
// Whatever stays in a list afterwards is passed by.
void leaveAudioLists(Dorvel& module, DorvelContext* context) {
    if (auto* listener = dynamic_cast<ClockListener*>(&module)) listener->stopTicks();
    if (module.getSyncSource() != nullptr) module.setSyncSource(nullptr);
    if (auto* source = dynamic_cast<SyncSource*>(&module); source != nullptr && context != nullptr)
        if (SyncSourceManager* manager = context->getSyncSourceManager()) manager->removeSyncSource(source);
    forEachMember(module, [context](Dorvel& member) { leaveAudioLists(member, context); });
}

void markRetired(Dorvel& module) {
    module.markRetiredFromBlocks();
    forEachMember(module, markRetired);
}

// Returns once the block that may be running has ended: every block holds the graph lock from
// its first value to its last clock tick, so having held it once is enough; later blocks find
// the module's ticks stopped.
void awaitSafePoint(DorvelContext* context) {
    MutexOLD* graph = context != nullptr ? context->getGraphLock() : nullptr;
    if (graph == nullptr || graph->heldByCaller()) return;
    if (graph->lock()) graph->unlock();
}

// The module's own part of its way in; the members of a group, or the group a wrapper holds,
// go first, so that nothing inside is ticked before it is whole.
void admitWhole(Dorvel& module) {
    forEachMember(module, admitWhole);
    if (auto* wrapper = dynamic_cast<GroupWrapperDorvel*>(&module))
        if (DorvelGroup* inner = wrapper->wrappedGroup()) admitWhole(*inner);
    std::vector<Parameter*> collected;
    module.collectParameters(collected);
    if (auto* listener = dynamic_cast<ClockListener*>(&module)) listener->startTicks();
}

}  // namespace

void holdFromAudioThread(Dorvel& module) {
    if (auto* listener = dynamic_cast<ClockListener*>(&module)) listener->holdTicks();
}

void admitToAudioThread(Dorvel& module) { admitWhole(module); }

void retireFromAudioThread(Dorvel& module) { retireFromAudioThread(std::vector<Dorvel*>{&module}); }

void retireFromAudioThread(const std::vector<Dorvel*>& modules) {
    DorvelContext* context = nullptr;
    bool waiting = false;
    for (Dorvel* module : modules) {
        if (module == nullptr || module->isRetiredFromBlocks()) continue;
        if (context == nullptr) context = module->getContext();
        leaveAudioLists(*module, module->getContext());
        waiting = true;
    }
    if (!waiting) return;
    awaitSafePoint(context);
    for (Dorvel* module : modules)
        if (module != nullptr) markRetired(*module);
}

void destroyModule(Dorvel* module) { destroyModules({module}); }

void destroyModules(const std::vector<Dorvel*>& modules) {
    retireFromAudioThread(modules);
    for (Dorvel* module : modules) delete module;
}

}  // namespace quorel
