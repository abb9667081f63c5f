// Cables of a group: the link records it keeps, and the cable entries and connection counts
// of the modules at both ends. Editing side only. The module-side change is made under the
// engine instance's graph lock when asked (the audio thread only try-locks it and skips the
// block meanwhile); a change that needs the lock and cannot get it is not made at all.

#include <algorithm>

#include "base/Mutex.h"
#include "base/PluginLog.h"
#include "core/DorvelContext.h"
#include "core/DorvelGroup.h"
#include "core/GroupConnector.h"

namespace quorel {

MutexOLD* DorvelGroup::graphLock() const {
    DorvelContext* context = instance ? instance : getContext();
    return context ? context->getGraphLock() : nullptr;
}

bool DorvelGroup::linkDorvels(const LinkInfo& link, bool lock) {
    if (linkIndex.count(link) != 0) {
        logError() << "linkDorvels - link already exist";
        return false;
    }
    DorvelContext* context = instance ? instance : getContext();
    if (context == nullptr) logError() << "linkDorvels - no instance!";

    const bool toPins = link.listenerId == uid;
    const bool fromPins = link.producerId == uid;
    int32_t which = 0;
    Dorvel* source = nullptr;
    Dorvel* destination = nullptr;
    if (toPins && fromPins) {
        which = 1;
        source = inputConnector;
        destination = outputConnector;
    } else if (toPins) {
        which = 2;
        source = findByUID(link.producerId);
        if (source != nullptr && source->getParentGroup() != nullptr && source->getParentGroup() != this) {
            logError() << "attempted to link something outside of this to this?!";
            return false;
        }
        if (source == nullptr) {
            logError() << "linkDorvels - no callee";
            return false;
        }
        destination = outputConnector;
    } else {
        destination = findDorvel(link.listenerId);
        if (destination == nullptr) return false;
        if (fromPins) {
            which = 3;
            source = inputConnector;
        } else {
            which = 4;
            source = findDorvel(link.producerId);
            if (source == nullptr) {
                logError() << "linkDorvels - no callee";
                return false;
            }
        }
    }

    // A connector the group lacks (no pins on that side) has no ports at all.
    const int64_t outputs = source ? static_cast<int64_t>(source->getPorts(portOutput).size()) : 0;
    const int64_t inputs = destination ? static_cast<int64_t>(destination->getPorts(portInput).size()) : 0;
    if (link.listenerChannel >= inputs || link.producerChannel >= outputs) {
        logError() << "linkDorvels - invalid channel index " << which;
        logError() << "src: " << link.producerId << " dst: " << link.listenerId;
        logError() << "src: " << link.producerChannel << "vs " << outputs - 1;
        logError() << "dst: " << link.listenerChannel << "vs " << inputs - 1;
        return false;
    }
    const int32_t sourceKind = source->getPorts(portOutput)[link.producerChannel].kind;
    const int32_t destinationKind = destination->getPorts(portInput)[link.listenerChannel].kind;
    if (sourceKind != destinationKind) {
        logError() << "linkDorvels - non-matching channel types " << which;
        logError() << "src: " << sourceKind << " dst: " << destinationKind;
        return false;
    }

    LinkInfo translated = link;
    if (fromPins) translated.producerId = source->getUID();
    if (toPins) translated.listenerId = destination->getUID();

    MutexOLD* held = lock ? graphLock() : nullptr;
    if (held != nullptr && !held->lock()) {
        logError() << "linkDorvels mutex lock failed " << which;
        return false;
    }
    const size_t entries = destination->getCableEntries().size();
    destination->addCable(source, translated);
    const bool added = destination->getCableEntries().size() > entries;
    if (added) {
        destination->channelConnectionOperation(portInput, link.listenerChannel, 0);
        source->channelConnectionOperation(portOutput, link.producerChannel, 0);
    }
    if (held != nullptr) held->unlock();
    if (!added) return false;

    links.push_back(link);
    linkIndex.insert(link);
    return true;
}

void DorvelGroup::unlinkDorvels(const LinkInfo& link, bool lock) { unlinkCable(link, lock, false); }

bool DorvelGroup::unlinkCable(const LinkInfo& link, bool lock, bool lockHeld) {
    Dorvel* destination = findByUID(link.listenerId);
    Dorvel* source = findByUID(link.producerId);
    const bool toPins = destination == this;
    const bool fromPins = source == this;

    int32_t which = 0;
    Dorvel* from = nullptr;
    Dorvel* to = nullptr;
    if (toPins && fromPins) {
        which = 1;
        from = inputConnector;
        to = outputConnector;
    } else if (toPins) {
        which = 2;
        if (source == nullptr) return true;  // nothing to undo; the record stays
        from = source;
        to = outputConnector;
    } else if (fromPins) {
        which = 3;
        from = inputConnector;
        to = destination;
    } else {
        which = 4;
        if (source == nullptr || destination == nullptr) return true;  // the record stays
        from = source;
        to = destination;
    }

    if (from != nullptr && to != nullptr) {
        // A sink can be ticked by the clock on its own, so its cables always change under the lock.
        const bool wantLock = which <= 2 ? lock : lock || to->getPorts(portOutput).empty();
        MutexOLD* held = wantLock && !lockHeld ? graphLock() : nullptr;
        if (held != nullptr && !held->lock()) {
            logError() << "unlinkDorvels mutex lock failed " << which;
            return false;
        }
        LinkInfo translated = link;
        if (fromPins) translated.producerId = from->getUID();
        if (toPins) translated.listenerId = to->getUID();
        disconnect(from, to, translated);
        if (held != nullptr) held->unlock();
    }

    if (linkIndex.erase(link) != 0) links.erase(std::find(links.begin(), links.end(), link));
    return true;
}

void DorvelGroup::disconnect(Dorvel* source, Dorvel* destination, const LinkInfo& translated) {
    const size_t entries = destination->getCableEntries().size();
    destination->removeCable(translated);
    // No such cable: the counts belong to other cables and stay as they are.
    if (destination->getCableEntries().size() == entries) return;
    destination->channelConnectionOperation(portInput, translated.listenerChannel, 1);
    source->channelConnectionOperation(portOutput, translated.producerChannel, 1);
}

// With the graph lock held (or no lock to take): no cable may keep a connector or a pin that
// is about to go. Callers unlink these before re-creating the pins; this catches those that
// did not.
void DorvelGroup::unlinkPinCablesHeld() {
    std::vector<LinkInfo> inside;
    collectLinksOf(links, uid, inside);
    std::vector<LinkInfo> outside;
    if (parentGroup != nullptr) collectLinksOf(parentGroup->links, uid, outside);
    if (inside.empty() && outside.empty()) return;
    logError() << "DorvelGroup::setChannels - " << inside.size() + outside.size() << " cables still on the pins of "
               << getName() << "; unlinked";
    for (const LinkInfo& link : inside) unlinkCable(link, false, true);
    for (const LinkInfo& link : outside) parentGroup->unlinkCable(link, false, true);
}

}  // namespace quorel
