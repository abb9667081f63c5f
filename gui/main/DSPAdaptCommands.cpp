/*
 * Undoable steps that wrap a group in a DSPAdapter, so that it runs at one sample per block or at
 * scaled rates, and that unwrap it again. The shared base does the work in adapt and unadapt;
 * DSPAdaptCommand uses them as do and undo, DSPUnAdaptCommand the other way round. Between steps
 * the base keeps uids, the cables in the parent written in terms of the bare group, and the
 * parameter links that cross the group's border. Both directions follow one order: record the
 * links, cut them, swap the module in the parent, register parameters, then restore links and
 * cables. Two free functions at the end test whether a group can be adapted at all.
 */
#include "gui/main/DSPAdaptCommands.h"

#include <cmath>
#include <limits>

#include "base/Mutex.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/DorvelPorts.h"
#include "core/ModuleRetirement.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "engine/DSPAdapter.h"
#include "engine/DeviceManager.h"
#include "engine/DorvelInstance.h"
#include "gui/canvas/Scene.h"

namespace quorel {

namespace {

// Scales and cuts towards zero: 512 at ratio 0.3 gives 153. The negated test sends NaN to 0 along
// with zero and negative products, and large products stop at the int32_t maximum, because
// converting a double out of range is undefined.
int32_t truncated(uint32_t base, double ratio) {
    const double product = std::trunc(static_cast<double>(base) * ratio);
    if (!(product > 0.0)) return 0;
    return product >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                           : static_cast<int32_t>(product);
}

// Holds the instance's graph lock for a scope: the audio thread skips its blocks meanwhile.
class GraphLockScope {
public:
    explicit GraphLockScope(DorvelInstance* instance)
        : lock(instance != nullptr ? instance->getGraphLock() : nullptr) {
        // held records whether there is anything to unlock: with no instance, no lock or a failed
        // lock the destructor leaves the mutex alone.
        held = lock != nullptr && lock->lock();
        if (lock != nullptr && !held) logError() << "DSP adapter command: graph lock failed";
    }
    ~GraphLockScope() {
        if (held) lock->unlock();
    }
    // A copy would unlock the same mutex a second time.
    GraphLockScope(const GraphLockScope&) = delete;
    GraphLockScope& operator=(const GraphLockScope&) = delete;

private:
    MutexOLD* lock;
    bool held = false;
};

// The group's cables in the parent carried over to the adapter by port index; an output cable
// stays only where the adapter's output at that index has the group's kind.
std::vector<LinkInfo> linksOntoAdapter(const std::vector<LinkInfo>& links, const DorvelGroup& group,
                                       const DSPAdapter& adapter) {
    const std::vector<ChannelInfo>& groupOutputs = group.getPorts(portOutput);
    const std::vector<ChannelInfo>& adapterOutputs = adapter.getPorts(portOutput);
    std::vector<LinkInfo> moved;
    // Taken by value, so the caller's records keep the group's uid; undo connects those again.
    for (LinkInfo link : links) {
        if (link.producerId == group.getUID()) {
            // The port index must exist on both sides with the same kind, or the cable is left
            // out. The input end below is renamed without such a check.
            const uint32_t port = link.producerChannel;
            if (port >= adapterOutputs.size() || port >= groupOutputs.size() ||
                groupOutputs[port].kind != adapterOutputs[port].kind)
                continue;
            link.producerId = adapter.getUID();
        }
        // Tested separately from the producer, so a cable from the group to itself has both ends
        // moved.
        if (link.listenerId == group.getUID()) link.listenerId = adapter.getUID();
        moved.push_back(link);
    }
    return moved;
}

// The pool's links with one end on the group or inside it and the other outside it.
std::vector<SavedParameterLink> linksLeaving(const DorvelGroup& group) {
    // Ends are stored as uids and parameter ids, not pointers, so the records can be looked up
    // again after the modules have been swapped.
    std::vector<SavedParameterLink> saved;
    auto uidOf = [](const Parameter* end) {
        return end != nullptr && end->getOwner() != nullptr ? end->getOwner()->getSourceUID() : std::string();
    };
    auto inside = [&group](const std::string& uid) { return uid == group.getUID() || group.containsUID(uid, true); };
    for (const ParameterLink& link : ParameterPool::instance()->getLinkList()) {
        const std::string from = uidOf(link.first), to = uidOf(link.second);
        // Equal answers mean both ends are inside or both outside, and such links are not
        // recorded. An end without an owner has no uid to be found by later, so its link is
        // skipped too.
        if (from.empty() || to.empty() || inside(from) == inside(to)) continue;
        saved.push_back({from, link.first->getId(), to, link.second->getId()});
    }
    return saved;
}

}  // namespace

DSPAdaptCommandBase::DSPAdaptCommandBase(const std::string& name, DorvelGroup* parent, DorvelGroup* group,
                                         DorvelInstance* owner, bool resamplingMode, double rateRatio)
    : CommandBase(name, owner),
      parentUID(parent != nullptr ? parent->getUID() : std::string()),
      groupUID(group != nullptr ? group->getUID() : std::string()),
      resampling(resamplingMode),
      ratio(rateRatio) {}

// For a parent at 48000 with blocks of 512, resampling at ratio 0.5 asks for 24000 and 256;
// without resampling the ratio is ignored and the result is 48000 and 1.
DSPAdaptCommandBase::Rates DSPAdaptCommandBase::requestedRates(const DSPInfo& parent, bool resampling,
                                                                double ratio) {
    if (!resampling) return Rates{static_cast<int32_t>(parent.sampleRateInt), 1};
    return Rates{truncated(parent.sampleRateInt, ratio), truncated(parent.blockSize, ratio)};
}

// The caller owns the returned object; adapt deletes it once the adapter's init has run.
DSPInfo* DSPAdaptCommandBase::adapterSettings(const DSPInfo& parent, bool resampling, double ratio) {
    const Rates rates = requestedRates(parent, resampling, ratio);
    return new DSPInfo(rates.sampleRate, rates.blockSize, static_cast<int32_t>(parent.fftSize),
                       static_cast<int32_t>(parent.fftOverlap), parent.higherPrecision, resampling);
}

// Takes the group out of the parent, puts it inside a new adapter and adds the adapter in its
// place. The result is false either when something needed is not found, before any change, or when
// the adapter's init fails, after the group has been put back.
bool DSPAdaptCommandBase::adapt() {
    DorvelGroup* group = findGroupByUID(groupUID);
    DorvelGroup* parent = findGroupByUID(parentUID);
    if (group == nullptr || parent == nullptr || parent->findDorvel(groupUID) == nullptr ||
        parent->getDSPInfo() == nullptr)
        return false;
    Scene* scene = sceneShowing(parent);
    links.clear();
    // Collected before the cables are cut, since the parent's link list is the source. The records
    // name the group, so both the failure path here and unadapt can connect them unchanged.
    DorvelGroup::collectLinksOf(parent->getLinkList(), groupUID, links);
    disconnectLinks(*parent, links, scene);
    // Read while the group is still in the parent with its links in the pool.
    parameterLinks = linksLeaving(*group);
    parent->removeDorvel(groupUID, true, false);

    DSPInfo* settings = adapterSettings(*parent->getDSPInfo(), resampling, ratio);
    DSPAdapter* adapter = nullptr;
    bool ready = false;
    {
        GraphLockScope held(instance);
        adapter = new DSPAdapter(instance, group, settings, resampling ? 1 : 0, ratio);
        // A redo wraps under the former uid, so later steps of the history still find it.
        if (!adapterUID.empty() && Dorvel::findByUID(adapterUID) == nullptr) adapter->setUID(adapterUID);
        ready = adapter->init(instance, parent->getDSPInfo());
        // The group has to come out before the adapter is deleted below, as it goes back into the
        // parent.
        if (!ready) group = adapter->releaseGroup();
    }
    delete settings;
    if (!ready) {
        // Without ports the adapter would carry nothing: the group goes back as it was.
        delete adapter;
        // Mirrors the removal: parent, membership and pool first, then the links, whose ends must
        // be found by uid again.
        group->setParentGroup(parent);
        parent->addDorvel(group);
        registerModuleParameters(group);
        restoreParameterLinks(parameterLinks);
        connectLinks(*parent, links, scene);
        refreshCanvas();
        return false;
    }
    // Read back from the adapter because the former uid is not taken over when another module
    // holds it; unadapt finds the adapter by this value.
    adapterUID = adapter->getUID();
    // The members start before the audio thread can reach them.
    if (DeviceManager::instance()->isPlaying(instance, true))
        for (const auto& member : group->getMembers()) member.second->start();
    admitToAudioThread(*adapter);
    adapter->setParentGroup(parent);
    parent->addDorvel(adapter);
    ParameterPool::instance()->registerSource(adapter);
    restoreParameterLinks(parameterLinks);

    eraseModuleBoxes(scene, group);
    drawModule(scene, adapter, *parent, 100.0);
    // Works on renamed copies. A cable dropped here for a differing output kind remains in links
    // and returns with unadapt.
    connectLinks(*parent, linksOntoAdapter(links, *group, *adapter), scene);
    refreshCanvas();
    return true;
}

// Reverse of adapt: removes the adapter from the parent and puts the group it held back there. All
// lookups come before the first change, so an early false leaves the graph alone.
bool DSPAdaptCommandBase::unadapt() {
    auto* adapter = dynamic_cast<DSPAdapter*>(Dorvel::findByUID(adapterUID));
    DorvelGroup* parent = findGroupByUID(parentUID);
    if (adapter == nullptr || parent == nullptr || parent->findDorvel(adapterUID) == nullptr ||
        adapter->getGroup() == nullptr)
        return false;
    Scene* scene = sceneShowing(parent);
    parameterLinks = linksLeaving(*adapter->getGroup());
    ParameterPool::instance()->unregisterSource(adapter);
    // These are the adapter's present cables, needed just for cutting. What is connected at the
    // end is links, which names the group.
    std::vector<LinkInfo> local;
    DorvelGroup::collectLinksOf(parent->getLinkList(), adapterUID, local);
    disconnectLinks(*parent, local, scene);
    parent->removeDorvel(adapterUID, true, true);
    eraseModuleBoxes(scene, adapter);

    DorvelGroup* group = nullptr;
    {
        GraphLockScope held(instance);
        group = adapter->releaseGroup();
    }
    // The group was released above, so it outlives the adapter and can be used below.
    destroyModule(adapter);
    // Taken afresh from the group, so that a later adapt looks up the uid it has now.
    groupUID = group->getUID();
    group->setParentGroup(parent);
    parent->addDorvel(group);
    registerModuleParameters(group);
    restoreParameterLinks(parameterLinks);
    drawModule(scene, group, *parent, 100.0);
    connectLinks(*parent, links, scene);
    refreshCanvas();
    return true;
}

// ---- Adapt -------------------------------------------------------------------------------------

DSPAdaptCommand::DSPAdaptCommand(DorvelGroup* parent, DorvelGroup* group, DorvelInstance* owner, bool resamplingMode,
                                 double rateRatio)
    : DSPAdaptCommandBase("DSP Adapt", parent, group, owner, resamplingMode, rateRatio) {}

bool DSPAdaptCommand::doCommand() {
    CommandBase::doCommand();
    return adapt();
}

bool DSPAdaptCommand::undoCommand() {
    CommandBase::undoCommand();
    // undone() comes last, and only after a successful unadapt, because the graph edits in between
    // mark the patch modified again.
    return unadapt() && undone();
}

// ---- Unadapt -----------------------------------------------------------------------------------

DSPUnAdaptCommand::DSPUnAdaptCommand(DorvelGroup* parent, DSPAdapter* adapter, DorvelInstance* owner,
                                     bool resamplingMode, double rateRatio)
    : DSPAdaptCommandBase("DSP Unadapt", parent, nullptr, owner, resamplingMode, rateRatio) {
    // The group is not known to the base yet; doCommand fills groupUID from the adapter. With
    // adapterUID set from the start, undo builds the new adapter under the old uid if that is
    // free.
    if (adapter != nullptr) adapterUID = adapter->getUID();
}

bool DSPUnAdaptCommand::doCommand() {
    CommandBase::doCommand();
    links.clear();
    DorvelGroup* parent = findGroupByUID(parentUID);
    auto* adapter = dynamic_cast<DSPAdapter*>(Dorvel::findByUID(adapterUID));
    if (parent == nullptr || adapter == nullptr || adapter->getGroup() == nullptr) return false;
    groupUID = adapter->getGroup()->getUID();
    DorvelGroup::collectLinksOf(parent->getLinkList(), adapterUID, links);
    // unadapt connects links as they stand once the adapter is gone, so each end on the adapter is
    // renamed to the group first. This has to happen before unadapt cuts the cables.
    for (LinkInfo& link : links) {
        if (link.listenerId == adapterUID) link.listenerId = groupUID;
        if (link.producerId == adapterUID) link.producerId = groupUID;
    }
    return unadapt();
}

bool DSPUnAdaptCommand::undoCommand() {
    CommandBase::undoCommand();
    // adapt collects the links anew from the parent, replacing those that doCommand renamed.
    return adapt() && undone();
}

// ---- What the canvas checks first --------------------------------------------------------------

std::string oneSampleRefusal(const DorvelGroup& group) {
    // Stays empty when each direct member has flagValueSignal, or when there are no members; an
    // empty result means no refusal. Otherwise the names follow the message, one per line.
    std::string names;
    for (const auto& member : group.getMembers())
        if (!member.second->hasFlags(Dorvel::flagValueSignal)) names += member.second->getName() + "\n";
    if (names.empty()) return names;
    return translate("These dorvels cannot run at 1 sample. Please remove them from the group.") + "\n\n" + names;
}

// One input or output of another kind than sample or MIDI is enough for false; a group without
// ports passes.
bool resamplingAdaptable(const Dorvel& group) {
    for (int32_t direction : {portInput, portOutput})
        for (const ChannelInfo& port : group.getPorts(direction))
            if (port.kind != portSample && port.kind != portMIDI) return false;
    return true;
}

}  // namespace quorel
