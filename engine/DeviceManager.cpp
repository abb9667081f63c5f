#include "engine/DeviceManager.h"

#include <algorithm>

#include "base/PluginLog.h"
#include "base/ProcessorFeatures.h"
#include "base/Translation.h"
#include "core/Clock.h"
#include "core/DSPInfo.h"
#include "core/Preferences.h"
#include "core/SyncSource.h"
#include "engine/EngineInstanceInterface.h"
#include "engine/PluginDeviceModule.h"
#include "engine/PluginTimer.h"
#include "engine/WorkerThreads.h"
#include "platform/cpu/FloatControl.h"
#include "platform/midi/MIDIDriver.h"

namespace quorel {

namespace {

// Check numbers of the null-instance assertions, one per operation.
constexpr int32_t checkBeginBlock = 525;
constexpr int32_t checkBlockStartTime = 552;
constexpr int32_t checkEndBlock = 572;
constexpr int32_t checkInstancesLeft = 624;
constexpr int32_t checkSetPluginDevice = 682;
constexpr int32_t checkStopTimer = 693;
constexpr int32_t checkDeviceReleased = 701;
constexpr int32_t checkAcquireDevice = 713;
constexpr int32_t checkIsPlaying = 1634;
constexpr int32_t checkSetPlaying = 1647;
constexpr int32_t checkStart = 1680;
constexpr int32_t checkStop = 1746;
constexpr int32_t checkGetLoads = 1841;
constexpr int32_t checkSetLoads = 1851;
constexpr int32_t checkTakeOverload = 1867;
constexpr int32_t checkSignalOverload = 1876;
constexpr int32_t checkAddInstance = 1900;
constexpr int32_t checkRemoveInstance = 1932;
constexpr int32_t checkResetCounter = 1946;
constexpr int32_t checkGetCounter = 1952;

void assertFailed(int32_t check) { logError() << "DeviceManager ASSERT failed " << check; }

PortNameMaps* deviceManagerPortNames() { return DeviceManager::instance(); }

void startDeviceManager() { DeviceManager::instance(); }

void postMIDIDeviceEvent(int32_t kind, int32_t id, const std::string& name) {
    if (DeviceManager* manager = DeviceManager::existingInstance()) manager->postMIDIDeviceEvent(kind, id, name);
}

}  // namespace

void installDeviceManagerHooks() {
    setPortNameMapsProvider(deviceManagerPortNames);
    setDeviceManagerStarter(startDeviceManager);
}

DeviceManager::InstanceRecord::InstanceRecord(EngineInstanceInterface* owner)
    : instance(owner), timer(new PluginTimer()), stateLock("psr", false) {}

DeviceManager::InstanceRecord::~InstanceRecord() {
    if (timer != nullptr) timer->release();
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

DeviceManager::DeviceManager() : instancesLock("DMInstances", false) {
    inSuffix = translate("(in)");
    outSuffix = translate("(out)");
    duplexSuffix = translate("(duplex)");
    int32_t warning = readPreference(pref::dspCpuOverloadWarning);
    logInfo() << "CPU Overload Warning at " << warning;
    cpuOverloadThreshold = warning * 0.01;
    // Placeholders made from now on find the port-name maps even without the start-up's hooks.
    setPortNameMapsProvider(deviceManagerPortNames);
    MIDIDriver::postDeviceEvent = quorel::postMIDIDeviceEvent;
}

DeviceManager::~DeviceManager() {
    logInfo() << "DeviceManager::close() in";
    pluginDevices.clear();
    pluginDeviceCount = 0;
    midiDevices.clear();
    inputDeviceNames.clear();
    outputDeviceNames.clear();
    if (!instances.empty()) assertFailed(checkInstancesLeft);
    slotsInUse.store(0, std::memory_order_release);
    instances.clear();
    for (RecordChunk* chunk = firstChunk.next.exchange(nullptr); chunk != nullptr;) {
        RecordChunk* next = chunk->next.load(std::memory_order_relaxed);
        delete chunk;
        chunk = next;
    }
    MIDIDriver::shutdown();
    MIDIDriver::postDeviceEvent = nullptr;
    logInfo() << "DeviceManager::close() out";
}

// ---------------------------------------------------------------------------------------------
// Instances

DeviceManager::InstanceRecord* DeviceManager::findRecord(DorvelContext* instance) const {
    const size_t used = slotsInUse.load(std::memory_order_acquire);
    const RecordChunk* chunk = &firstChunk;
    for (size_t index = 0; index < used; ++index) {
        const size_t inChunk = index % RecordChunk::slotCount;
        if (index != 0 && inChunk == 0) chunk = chunk->next.load(std::memory_order_acquire);
        const RecordSlot& slot = chunk->slots[inChunk];
        if (slot.instance.load(std::memory_order_acquire) == instance)
            return slot.record.load(std::memory_order_relaxed);
    }
    return nullptr;
}

// With instancesLock held; the chunk of a new index is made before the index is published.
DeviceManager::RecordSlot& DeviceManager::slotAt(size_t index) {
    RecordChunk* chunk = &firstChunk;
    for (size_t n = index / RecordChunk::slotCount; n > 0; --n) {
        RecordChunk* next = chunk->next.load(std::memory_order_acquire);
        if (next == nullptr) {
            next = new RecordChunk();
            chunk->next.store(next, std::memory_order_release);
        }
        chunk = next;
    }
    return chunk->slots[index % RecordChunk::slotCount];
}

void DeviceManager::addInstance(EngineInstanceInterface* instance) {
    if (instance == nullptr) {
        assertFailed(checkAddInstance);
        return;
    }
    // Made here, off the audio thread, so that the end of a block never constructs it.
    DSPWorkerThreadPool::instance();
    ScopedLock guard(instancesLock);
    DorvelContext* key = instance;
    if (instances.count(key) != 0) {
        logError() << "DeviceManager::addInstance: instance " << static_cast<const void*>(key)
                   << " is registered already";
        return;
    }
    auto made = std::make_unique<InstanceRecord>(instance);
    const size_t used = slotsInUse.load(std::memory_order_relaxed);
    size_t index = 0;
    while (index < used && slotAt(index).instance.load(std::memory_order_relaxed) != nullptr) ++index;
    RecordSlot& slot = slotAt(index);
    slot.record.store(made.get(), std::memory_order_relaxed);
    slot.instance.store(key, std::memory_order_release);
    if (index == used) slotsInUse.store(used + 1, std::memory_order_release);
    instances.emplace(key, std::move(made));
}

void DeviceManager::removeInstance(DorvelContext* instance) {
    if (instance == nullptr) {
        assertFailed(checkRemoveInstance);
        return;
    }
    std::unique_ptr<InstanceRecord> record;
    {
        ScopedLock guard(instancesLock);
        auto found = instances.find(instance);
        if (found == instances.end()) {
            logError() << "DeviceManager::removeInstance: instance " << static_cast<const void*>(instance)
                       << " is not registered";
            return;
        }
        record = std::move(found->second);
        instances.erase(found);
        const size_t used = slotsInUse.load(std::memory_order_relaxed);
        for (size_t index = 0; index < used; ++index) {
            RecordSlot& slot = slotAt(index);
            if (slot.instance.load(std::memory_order_relaxed) != instance) continue;
            slot.instance.store(nullptr, std::memory_order_release);
            slot.record.store(nullptr, std::memory_order_relaxed);
            break;
        }
    }
    if (record->timer != nullptr && record->timer->isRunning()) record->timer->stopTimer();
}

// ---------------------------------------------------------------------------------------------
// Block framing. Audio thread: no allocation, no lock but the clock's and the sync list's.

void DeviceManager::beginProcessBlock(DorvelContext* instance, uint64_t startNs) {
    if (instance == nullptr) {
        assertFailed(checkBeginBlock);
        return;
    }
    InstanceRecord* record = findRecord(instance);
    if (record == nullptr) return;
    if (processorFeatures().hasSSE2) record->savedFPControl = enableFlushDenormals();
    record->blockStartNs.store(startNs != 0 ? startNs : hostTimeNanos(), std::memory_order_relaxed);
    const auto cycle = static_cast<int64_t>(record->blockCounter.load(std::memory_order_relaxed));
    if (Clock* clock = record->instance->getClock()) clock->firePreClock(cycle);
    if (SyncSourceManager* sources = instance->getSyncSourceManager()) sources->broadcastSyncSources();
}

void DeviceManager::endProcessBlock(DorvelContext* instance) {
    if (instance == nullptr) {
        assertFailed(checkEndBlock);
        return;
    }
    InstanceRecord* record = findRecord(instance);
    if (record == nullptr) return;
    const uint64_t counter = record->blockCounter.load(std::memory_order_relaxed);
    if (Clock* clock = record->instance->getClock()) clock->firePostClock(static_cast<int64_t>(counter));
    if (DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance()) {
        if (WorkerThread* worker = pool->getWorkerThread(); worker != nullptr && worker->hasQueuedWork())
            worker->wake(static_cast<int64_t>(counter));
    }
    const DSPInfo* settings = instance->getDSPInfo();
    const uint64_t blockSize = settings != nullptr ? settings->blockSize : 0;
    record->blockCounter.store(counter + blockSize, std::memory_order_relaxed);
    if (processorFeatures().hasSSE2) writeFloatControl(record->savedFPControl);
}

uint64_t DeviceManager::getBlockCounter(DorvelContext* instance) {
    if (instance == nullptr) {
        assertFailed(checkGetCounter);
        return 0;
    }
    InstanceRecord* record = findRecord(instance);
    return record != nullptr ? record->blockCounter.load(std::memory_order_relaxed) : 0;
}

void DeviceManager::resetBlockCounter(DorvelContext* instance) {
    if (instance == nullptr) {
        assertFailed(checkResetCounter);
        return;
    }
    if (InstanceRecord* record = findRecord(instance)) record->blockCounter.store(0, std::memory_order_relaxed);
}

uint64_t DeviceManager::getBlockStartTime(DorvelContext* instance) {
    if (instance == nullptr) {
        assertFailed(checkBlockStartTime);
        return 0;
    }
    InstanceRecord* record = findRecord(instance);
    return record != nullptr ? record->blockStartNs.load(std::memory_order_relaxed) : 0;
}

// ---------------------------------------------------------------------------------------------
// Processor load

void DeviceManager::setCPULoads(DorvelContext* instance, const std::vector<float>& values) {
    if (instance == nullptr) {
        assertFailed(checkSetLoads);
        return;
    }
    InstanceRecord* record = findRecord(instance);
    if (record == nullptr) return;
    const size_t count = std::min(values.size(), cpuLoadCount);
    for (size_t i = 0; i < count; ++i) record->cpuLoads[i].store(values[i], std::memory_order_relaxed);
}

void DeviceManager::getCPULoads(DorvelContext* instance, std::vector<float>& out, int32_t count) {
    if (instance == nullptr) {
        assertFailed(checkGetLoads);
        return;
    }
    InstanceRecord* record = findRecord(instance);
    if (record == nullptr || count <= 0) return;
    // Only the entries that exist: a larger count would read past the loads.
    const size_t n = std::min(static_cast<size_t>(count), cpuLoadCount);
    for (size_t i = 0; i < n; ++i) out.push_back(record->cpuLoads[i].exchange(0.0f, std::memory_order_relaxed));
}

void DeviceManager::signalCPUOverload(DorvelContext* instance) {
    if (instance == nullptr) {
        assertFailed(checkSignalOverload);
        return;
    }
    if (InstanceRecord* record = findRecord(instance)) record->cpuOverload.store(true, std::memory_order_relaxed);
}

bool DeviceManager::takeCPUOverloadFlag(DorvelContext* instance) {
    if (instance == nullptr) {
        assertFailed(checkTakeOverload);
        return false;
    }
    InstanceRecord* record = findRecord(instance);
    return record != nullptr && record->cpuOverload.exchange(false, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Play and stop

bool DeviceManager::setPlaying(DorvelContext* instance, bool play) {
    if (instance == nullptr) {
        assertFailed(checkSetPlaying);
        return false;
    }
    InstanceRecord* record = findRecord(instance);
    if (record == nullptr) {
        logError() << "DeviceManager::setPlaying: instance " << static_cast<const void*>(instance)
                   << " is not registered";
        return false;
    }
    record->stateLock.lock();
    logInfo() << "###### PSR LOCK ACQUIRED ######";
    const bool changed = play ? startPlaying(*record) : stopPlaying(*record);
    logInfo() << "###### PSR LOCK RELEASED ###### sc:" << (changed ? 1 : 0);
    record->stateLock.unlock();
    return changed;
}

// With the record's "psr" lock held.
bool DeviceManager::startPlaying(InstanceRecord& record) {
    if (record.playing.load(std::memory_order_acquire)) {
        logError() << "no play when playing";
        return false;
    }
    logInfo() << "playReq 1";
    record.instance->start();
    logInfo() << "playReq 2";
    bool started = false;
    if (record.instance == nullptr) {
        assertFailed(checkStart);
    } else {
        logInfo() << "DeviceManager::privPlay()";
        if (record.pluginDevice != nullptr) {
            record.pluginDevice->onPlay();
            started = true;
        } else if (record.timer != nullptr) {
            started = record.timer->startTimer(record.instance);
        }
    }
    record.playing.store(started, std::memory_order_release);
    logInfo() << "playReq 3";
    return started;
}

// With the record's "psr" lock held.
bool DeviceManager::stopPlaying(InstanceRecord& record) {
    if (!record.playing.load(std::memory_order_acquire)) {
        logError() << "no stop when not playing";
        return false;
    }
    logInfo() << "stopReq 1";
    bool confirmed = false;
    if (record.instance == nullptr) {
        assertFailed(checkStop);
    } else {
        logInfo() << "DeviceManager::privStop()";
        if (record.pluginDevice != nullptr) {
            logInfo() << "calling plgDev->onStop()!";
            confirmed = record.pluginDevice->onStop();
        } else if (record.timer != nullptr && record.timer->isRunning()) {
            logInfo() << "privStop stopping timer";
            confirmed = record.timer->stopTimer();
        }
    }
    if (confirmed) {
        record.cpuLoads[0].store(0.0f, std::memory_order_relaxed);
        record.cpuOverload.store(false, std::memory_order_relaxed);
        record.playing.store(false, std::memory_order_release);
    }
    logInfo() << "DeviceManager::privStop(), exiting, stateChanged:" << (confirmed ? 1 : 0);
    logInfo() << "stopReq 2";
    // The modules stop even when the driver did not confirm.
    record.instance->stop();
    logInfo() << "stopReq 3";
    return confirmed;
}

bool DeviceManager::isPlaying(DorvelContext* instance, bool useLock) {
    if (instance == nullptr) {
        assertFailed(checkIsPlaying);
        return false;
    }
    InstanceRecord* record = findRecord(instance);
    if (record == nullptr) return false;
    if (!useLock) return record->playing.load(std::memory_order_acquire);
    ScopedLock guard(record->stateLock);
    return record->playing.load(std::memory_order_acquire);
}

Timer* DeviceManager::getTimer(DorvelContext* instance) {
    InstanceRecord* record = instance != nullptr ? findRecord(instance) : nullptr;
    return record != nullptr ? record->timer : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Plug-in device binding

bool DeviceManager::acquirePluginDevice(DorvelContext* instance, int32_t index) {
    if (instance == nullptr) {
        assertFailed(checkAcquireDevice);
        return false;
    }
    InstanceRecord* record = findRecord(instance);
    if (record == nullptr) {
        logError() << "DeviceManager::acquirePluginDevice: instance " << static_cast<const void*>(instance)
                   << " is not registered";
        return false;
    }
    if (record->pluginDeviceAcquired) return false;
    if (index < 0 || static_cast<size_t>(index) >= pluginDevices.size()) {
        logError() << "DeviceManager::acquirePluginDevice: no plug-in device descriptor " << index;
        return false;
    }
    if (pluginDevices[static_cast<size_t>(index)].numOutputs < 1) return false;
    record->pluginDeviceId = index;
    record->pluginDeviceAcquired = true;
    return true;
}

void DeviceManager::setPluginDevice(DorvelContext* instance, PluginDeviceModule* device) {
    if (instance == nullptr) {
        assertFailed(checkSetPluginDevice);
        return;
    }
    if (InstanceRecord* record = findRecord(instance)) record->pluginDevice = device;
}

PluginDeviceModule* DeviceManager::getPluginDevice(DorvelContext* instance) {
    InstanceRecord* record = instance != nullptr ? findRecord(instance) : nullptr;
    return record != nullptr ? record->pluginDevice : nullptr;
}

void DeviceManager::stopTimerIfRunning(DorvelContext* instance) {
    if (instance == nullptr) {
        assertFailed(checkStopTimer);
        return;
    }
    InstanceRecord* record = findRecord(instance);
    if (record == nullptr || record->timer == nullptr) return;
    if (record->playing.load(std::memory_order_acquire) && record->timer->isRunning()) record->timer->stopTimer();
}

void DeviceManager::pluginDeviceReleased(DorvelContext* instance, int32_t index) {
    if (instance == nullptr) {
        assertFailed(checkDeviceReleased);
        return;
    }
    InstanceRecord* record = findRecord(instance);
    if (record == nullptr || index != record->pluginDeviceId) return;
    record->pluginDeviceAcquired = false;
    if (record->playing.load(std::memory_order_acquire) && record->timer != nullptr)
        record->timer->startTimer(record->instance);
}

}  // namespace quorel

template class quorel::Singleton<quorel::DeviceManager>;
