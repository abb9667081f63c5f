// Instance events: pushEvent applies a request at once on the owner thread and queues it from
// any other thread; OnIdle applies the queued requests in arrival order.

#include <cstring>
#include <new>
#include <string>

#include "base/MessageBox.h"
#include "base/Mutex.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "engine/DeviceManager.h"
#include "engine/DocumentInterface.h"
#include "engine/DorvelInstance.h"
#include "engine/HostGUITimerInterface.h"
#include "engine/PluginHostInterface.h"
#include "engine/EditingCommandMaker.h"
#include "engine/EditorInterfaces.h"
#include "engine/HostedPluginInterface.h"
#include "engine/MediaPoolInterface.h"
#include "engine/PluginDeviceModule.h"
#include "engine/UndoProcessor.h"

namespace quorel {

namespace {

// A record may come from anywhere: never read a text field past its own size.
std::string textOf(const char* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

// A uid that fills its whole field without a terminator comes out uidCapacity characters long
// instead of running on into the next field.
std::string uidOf(const InstanceEvent& record) { return textOf(record.uid, InstanceEvent::uidCapacity); }

std::string payloadText(const InstanceEvent& record) {
    return textOf(record.payload.text, InstanceEvent::textCapacity);
}

Dorvel* findModule(const InstanceEvent& record) { return Dorvel::findByUID(uidOf(record)); }

// A group without the parameter counts as writable, because the default stays false.
bool isReadOnly(DorvelGroup& group) {
    bool readOnly = false;
    if (Parameter* parameter = group.getParameter(DorvelGroup::idReadOnly)) parameter->getValue(readOnly);
    return readOnly;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pushing

void DorvelInstance::pushEvent(int32_t kind, const InstanceEvent* record) {
    // The kinds in this switch need no record, so callers may pass null for them. They all return
    // before the null check below.
    switch (kind) {
        case InstanceEvent::redrawRequest:
            // Only a flag is set, so ten requests before the next poll cost one redraw, and none
            // takes up room in the queue.
            redrawRequested.store(1, std::memory_order_relaxed);
            return;
        case InstanceEvent::modifiedMark:
            // The flag is read with acquire before the id, the reverse of the order in
            // carryHostValue. Just the carrying thread's marks are dropped; a mark raised by
            // another thread at the same moment still counts.
            if (carryingHostValue.load(std::memory_order_acquire) &&
                pthread_equal(hostValueCarrier.load(std::memory_order_relaxed), pthread_self()) != 0)
                return;
            // The two go different ways: the flag is raised from any thread, while noteEdit counts
            // only on the init thread outside NotAnEdit. A mark from a MIDI thread thus sets
            // modified to 1 and leaves the edit count alone.
            modified.store(1, std::memory_order_relaxed);
            noteEdit();
            return;
        // Queued even on the owner thread, since applying it stops playback and shows a message,
        // which belongs in idle processing and not in the code that noticed the crash.
        case InstanceEvent::audioThreadCrash: {
            InstanceEvent crash;
            crash.kind = kind;
            queue(crash);
            return;
        }
        case InstanceEvent::stopRequest:
        case InstanceEvent::startRequest: {
            const bool play = kind == InstanceEvent::startRequest;
            // A request for the state already reached is dropped early. This is a first filter
            // only: a queued request is checked again when it is applied, as the state may have
            // changed by then.
            if (isPlaying() == play) return;
            if (isOwnerThread()) {
                applyPlayRequest(play, false);
            } else {
                InstanceEvent request;
                request.kind = kind;
                queue(request);
            }
            return;
        }
        default:
            break;
    }

    if (record == nullptr) {
        logError() << "bad event:" << kind;
        return;
    }
    InstanceEvent copy = *record;
    // The kind argument wins over whatever kind the caller's record carries.
    copy.kind = kind;
    // A DSP change waits for idle processing even on the owner thread, because it stops processing
    // and rebuilds the settings the caller may be using. Kinds out of range are queued too: a kind
    // of -1 travels through the queue and is then reported by apply.
    if (kind == InstanceEvent::dspChangeRequest || kind < 0 || kind > InstanceEvent::lastKind) {
        logInfo() << "DorvelInstance::pushEvent() id:" << kind;
        queue(copy);
        return;
    }
    // On the owner thread the request is finished when pushEvent returns. A state chunk is then
    // read straight from the caller's buffer, so no copy is made.
    if (isOwnerThread()) {
        apply(copy, false);
        return;
    }
    if (kind == InstanceEvent::errorMessage) logInfo() << "DorvelInstance::pushEvent() id:" << kind;
    if (kind == InstanceEvent::openStateChunk) {
        logInfo() << "DorvelInstance::pushEvent() id:" << kind;
        const InstanceEvent::Chunk& chunk = record->payload.chunk;
        if (chunk.chunk == nullptr || chunk.chunkSize == 0) {
            logError() << "DorvelInstance::pushEvent: state chunk without bytes, ignored";
            return;
        }
        // The caller may free its buffer as soon as we return: keep a copy of our own.
        std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[chunk.chunkSize]);
        // The allocation doesn't throw, so a chunk too large for memory is logged and dropped here
        // and the caller sees no exception.
        if (!bytes) {
            logError() << "DorvelInstance::pushEvent: no memory for a state chunk of " << chunk.chunkSize << " bytes";
            return;
        }
        std::memcpy(bytes.get(), chunk.chunk, chunk.chunkSize);
        if (!eventQueueLock) {
            logError() << "DorvelInstance::pushEvent: state chunk before init, ignored";
            return;
        }
        {
            // Pointer and size change together under the lock, so applyChunk can't pair the bytes
            // of one chunk with the size of another.
            ScopedLock guard(*eventQueueLock);
            pendingChunk.swap(bytes);
            pendingChunkSize = chunk.chunkSize;
        }
        // bytes now holds the replaced chunk, freed here, outside the lock.
    }
    // For a state chunk the queued record still carries the caller's pointer, which may be stale
    // by the time it is applied. applyChunk ignores it for queued records and uses pendingChunk.
    queue(copy);
}

void DorvelInstance::queue(const InstanceEvent& record) {
    // The usual path takes no lock. Once overflowing is set, records skip the ring even if it has
    // room again; a later record would otherwise overtake older ones still waiting in the list.
    if (!overflowing.load(std::memory_order_acquire) && pendingEvents.tryPush(record)) return;
    // Only reached when OnIdle has not run for eventQueueCapacity records.
    if (!eventQueueLock) {
        logError() << "DorvelInstance: event queue full before init, event " << record.kind << " dropped";
        return;
    }
    ScopedLock guard(*eventQueueLock);
    // Logged by the push that starts the overflow and not by those that follow. With 256 records
    // waiting in the ring, the next one logs this line and the one after it joins the list
    // quietly.
    if (!overflowing.load(std::memory_order_relaxed))
        logError() << "DorvelInstance: event queue full, further events wait in the overflow list";
    try {
        overflowEvents.push_back(record);
    } catch (const std::bad_alloc&) {
        logError() << "DorvelInstance: no memory to queue event " << record.kind << ", dropped";
    }
    // Set after the record is in the list and while the lock is held, so whoever takes the list
    // under the same lock sees flag and contents agree.
    overflowing.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Idle processing

void DorvelInstance::takeQueuedEvents() {
    InstanceEvent record;
    while (pendingEvents.tryPop(record)) workingEvents.push_back(record);
    // Without overflow the work ends here, and the owner thread has taken no lock.
    if (!overflowing.load(std::memory_order_acquire) || !eventQueueLock) return;
    // A push still being written holds back the records behind it; the overflow list, which
    // is newer, waits for the next tick so that nothing overtakes.
    if (!pendingEvents.isDrained()) return;
    // A thread that saw no overflow may have pushed into the ring since the first pass. Those
    // records are collected again under the lock, so that they go ahead of the overflow list.
    ScopedLock guard(*eventQueueLock);
    while (pendingEvents.tryPop(record)) workingEvents.push_back(record);
    if (!pendingEvents.isDrained()) return;
    for (const InstanceEvent& waiting : overflowEvents) workingEvents.push_back(waiting);
    overflowEvents.clear();
    // Pushes may use the ring again only now that the older records are all in workingEvents.
    // Cleared any earlier, a new record could be applied before them.
    overflowing.store(false, std::memory_order_release);
}

void DorvelInstance::OnIdle() {
    // Applying an event can show a message or run a command that leads back here. The nested call
    // returns at once, so a later record is not applied in the middle of an earlier one.
    if (inOnIdle) return;
    inOnIdle = true;
    {
        // Queued records come from other threads (a state, DSP changes, remote control).
        const NotAnEdit queued;
        applyTakenEvents();
        // While the editor is open its own timers tick these listeners, so ticking here as well
        // would be extra.
        if (mainWindow == nullptr) tickGuiIdleListeners();
    }
    // Compares counts, so several edits lead to one call: with edits at 5 and editsTold at 2 the
    // host is told once and editsTold becomes 5. Without a host link the difference stays until
    // there is one.
    if (edits != editsTold && hostLink != nullptr) {
        // Updated before the call, so an edit noted while the host handles it makes the counts
        // differ again and is told on the next tick.
        editsTold = edits;
        hostLink->patchEdited();
    }
    inOnIdle = false;
}

void DorvelInstance::applyQueuedEvents() {
    // Shares the guard with OnIdle, so the two can't run inside each other. It neither ticks
    // listeners nor tells the host about edits; that stays with OnIdle.
    if (inOnIdle || !isOwnerThread()) return;
    inOnIdle = true;
    {
        const NotAnEdit queued;
        applyTakenEvents();
    }
    inOnIdle = false;
}

void DorvelInstance::applyTakenEvents() {
    // The queue is taken once, up front. What a handler queues while this loop runs, such as a DSP
    // change, waits for the next call.
    takeQueuedEvents();
    while (!workingEvents.empty()) {
        // A copy, because pop_front destroys the element. The record leaves the list before it is
        // applied, so it can't be applied twice.
        const InstanceEvent record = workingEvents.front();
        workingEvents.pop_front();
        apply(record, true);
    }
}

// ---------------------------------------------------------------------------------------------
// Applying

bool DorvelInstance::isPlaying() {
    // An instance without a registration can't play, so the answer is false without asking for the
    // manager.
    if (!registeredWithDeviceManager) return false;
    DeviceManager* manager = DeviceManager::instance();
    return manager != nullptr && manager->isPlaying(this, true);
}

void DorvelInstance::togglePlay(bool play) {
    if (mainWindow != nullptr) {
        // The editor's handler is a toggle and doesn't receive the wanted state. Callers must
        // therefore check isPlaying first, as both of them do; a stop sent to a stopped instance
        // would start it.
        mainWindow->onPlayToggleKey();
        return;
    }
    if (!registeredWithDeviceManager) return;
    if (DeviceManager* manager = DeviceManager::instance()) manager->setPlaying(this, play);
}

void DorvelInstance::applyPlayRequest(bool play, bool fromQueue) {
    // Two start requests can be queued while the instance is stopped. The first starts it and the
    // second ends here; with the editor open it would otherwise toggle playback off again.
    if (isPlaying() == play) return;
    const char* what = play ? "OnIdle: start request apply" : "OnIdle: stop request apply";
    if (fromQueue) logInfo() << what << " in";
    togglePlay(play);
    if (fromQueue) logInfo() << what << " out";
}

void DorvelInstance::applyCrash() {
    logError() << "OnIdle: Got Audio Thread crash flag, stopping audio!!";
    // Only a stop: a toggle on an instance that is stopped by now would start it again.
    if (isPlaying()) togglePlay(false);
    // The shared message box has no caption of its own: the caption leads the text.
    showMessage(translate("Audio thread processing error!") + " " +
                    translate("We strongly encourage you to save your work now and restart Dorvel."),
                MessageError);
    logInfo() << "OnIdle: user has dismissed crash dialog";
}

void DorvelInstance::applyChunk(const InstanceEvent& record, bool fromQueue) {
    // Owns a queued chunk until the method returns, so the bytes outlive the call that opens the
    // document.
    std::unique_ptr<uint8_t[]> queued;
    const uint8_t* bytes = record.payload.chunk.chunk;
    uint64_t size = record.payload.chunk.chunkSize;
    if (fromQueue) {
        if (!eventQueueLock) return;
        // Taken out under the lock: a newer push may replace the copy while it is being read.
        ScopedLock guard(*eventQueueLock);
        // Taking the chunk leaves null behind. If chunks A and B are pushed before the next tick,
        // B replaces A: the first record opens B and the second finds nothing and returns.
        queued = std::move(pendingChunk);
        size = pendingChunkSize;
        pendingChunkSize = 0;
        bytes = queued.get();
        if (bytes == nullptr) return;  // an earlier record already opened the newest chunk
    } else if (bytes == nullptr || size == 0) {
        logError() << "DorvelInstance: state chunk without bytes, ignored";
        return;
    }
    if (document == nullptr) {
        logError() << "DorvelInstance: no document to open a state chunk into";
        return;
    }
    // Reached with the queue lock already released, so other threads can go on queueing while the
    // document loads.
    document->openDocumentChunk(bytes, size);
}

// Takes over the command: it goes to the undo processor, or is deleted here when there is none. A
// null command, from a maker that had nothing to do, is passed over silently.
void DorvelInstance::submitCommand(UndoableCommand* command) {
    if (command == nullptr) return;
    if (undoProcessor == nullptr) {
        logError() << "DorvelInstance: no undo processor for the command " << command->getName();
        delete command;
        return;
    }
    undoProcessor->submit(command, true);
}

void DorvelInstance::apply(const InstanceEvent& record, bool fromQueue) {
    const int32_t kind = record.kind;
    // The first switch handles kinds that concern the whole instance. Those that address one
    // module fall through to the uid lookup and the second switch.
    switch (kind) {
        // pushEvent turns both kinds into flags and never queues them, so one arriving here did
        // not take the normal way.
        case InstanceEvent::redrawRequest:
        case InstanceEvent::modifiedMark:
            logError() << "this event (" << kind << ") shouldn't get here";
            return;
        case InstanceEvent::audioThreadCrash:
            applyCrash();
            return;
        case InstanceEvent::stopRequest:
            applyPlayRequest(false, fromQueue);
            return;
        case InstanceEvent::startRequest:
            applyPlayRequest(true, fromQueue);
            return;
        case InstanceEvent::dspChangeRequest:
            logInfo() << "OnIdle: DSP change request apply in";
            // Only sample rate and block size come from the record. The zeros and the -1 keep the
            // current FFT size, overlap and precision.
            resetStaticDSP(record.payload.dsp.sampleRate, record.payload.dsp.blockSize, 0, 0, -1);
            logInfo() << "OnIdle: DSP change request apply out";
            return;
        case InstanceEvent::errorMessage:
            showMessage(payloadText(record), MessageError);  // the box logs the text as an error line
            return;
        case InstanceEvent::mediaFileLoad:
            if (MediaPoolInterface* pool = ensureMediaPool())
                pool->load(payloadText(record));
            else
                logError() << "DorvelInstance: no media pool to load " << payloadText(record);
            return;
        case InstanceEvent::openStateChunk:
            applyChunk(record, fromQueue);
            return;
        case InstanceEvent::midiDeviceAdded:
            if (DeviceManager* manager = DeviceManager::instance()) manager->addMIDIDevice(record.payload.device.deviceId);
            return;
        case InstanceEvent::midiDeviceRemoved:
            if (DeviceManager* manager = DeviceManager::instance())
                manager->removeMIDIDevice(record.payload.device.deviceId);
            return;
        case InstanceEvent::midiDeviceRenamed:
            if (DeviceManager* manager = DeviceManager::instance())
                manager->renameMIDIDevice(record.payload.device.deviceId,
                                          textOf(record.payload.device.deviceName, InstanceEvent::deviceNameCapacity));
            return;
        case InstanceEvent::showRootGroup: {
            if (patchbay == nullptr || document == nullptr) return;
            // While a layout is being read, a direct request is dropped so the view doesn't change
            // in the middle of loading. A queued one is let through.
            if (!fromQueue && documentOpening > 0) return;
            DorvelGroup* root = getRootGroup();
            if (root == nullptr) return;
            if (EditingCommandMaker* maker = editingCommandMaker())
                submitCommand(maker->makeChangeGroupCommand(patchbay->getGroup(), root, *this));
            else
                logError() << "DorvelInstance: no editing commands to show the root group";
            return;
        }
        case InstanceEvent::applyConfiguration: {
            DorvelGroup* root = getRootGroup();
            if (root == nullptr) return;
            // Key and value share one record, so each is cut at half the text capacity.
            const std::string key = textOf(record.payload.texts.text1, InstanceEvent::halfTextCapacity);
            const std::string value = textOf(record.payload.texts.text2, InstanceEvent::halfTextCapacity);
            for (const auto& entry : root->getMembers()) entry.second->applyConfig(key, value);
            return;
        }
        case InstanceEvent::errorLogLine:
            logError() << payloadText(record);
            return;
        default:
            break;
    }

    // This is where the out-of-range kinds that pushEvent queued are reported, before the record's
    // uid is read.
    if (kind < 0 || kind > InstanceEvent::lastKind) {
        logError() << "Unknown event! (" << kind << ")";
        return;
    }

    // The remaining kinds address one module by uid; an unknown uid does nothing.
    Dorvel* module = findModule(record);
    if (module == nullptr) return;
    switch (kind) {
        case InstanceEvent::showModuleWindow:
            // Without an editor the module gets null as its parent window.
            module->openUI(mainWindow ? mainWindow->getParentWindow() : nullptr);
            return;
        case InstanceEvent::hideModuleWindow:
            module->hideUI();
            return;
        case InstanceEvent::renameModule: {
            // The name given again (a rename dialog left with OK) is no edit.
            const bool renamed = module->getName() != payloadText(record);
            // The old name was compared above because this call overwrites it. A redraw is asked
            // for only when the module's group is the one on show, and an unchanged name redraws
            // without marking the patch modified.
            module->applyName(payloadText(record));
            if (patchbay != nullptr && module->getParentGroup() == patchbay->getGroup())
                pushEvent(InstanceEvent::redrawRequest, nullptr);
            if (renamed) pushEvent(InstanceEvent::modifiedMark, nullptr);
            return;
        }
        case InstanceEvent::replaceModule: {
            // The replace command works within the parent group, so a module without one, such as
            // a root group, can't be replaced.
            DorvelGroup* parent = module->getParentGroup();
            if (parent == nullptr) {
                logError() << "DorvelInstance: " << uidOf(record) << " has no group to be replaced in";
                return;
            }
            if (EditingCommandMaker* maker = editingCommandMaker())
                submitCommand(maker->makeReplaceDorvelCommand(parent, module, payloadText(record), *this));
            else
                logError() << "DorvelInstance: no editing commands to replace " << uidOf(record);
            return;
        }
        case InstanceEvent::moduleCommand:
            module->handleCommand(textOf(record.payload.texts.text1, InstanceEvent::halfTextCapacity),
                                  textOf(record.payload.texts.text2, InstanceEvent::halfTextCapacity));
            return;
        case InstanceEvent::pluginPinsChanged:
            // With the editor open the patchbay handles the pin change; otherwise the module does
            // it itself. A module that is no hosted plug-in is left alone in the second case.
            if (patchbay != nullptr)
                patchbay->onPluginPinsChanged(module, record.payload.values);
            else if (auto* hosted = dynamic_cast<HostedPluginInterface*>(module))
                hosted->applyIOChange();
            return;
        case InstanceEvent::showGroup: {
            auto* group = dynamic_cast<DorvelGroup*>(module);
            // Besides a uid that names no group, a read-only group is turned away here, so the
            // editor does not go into it.
            if (group == nullptr || patchbay == nullptr || isReadOnly(*group)) return;
            if (EditingCommandMaker* maker = editingCommandMaker())
                submitCommand(maker->makeChangeGroupCommand(patchbay->getGroup(), group, *this));
            else
                logError() << "DorvelInstance: no editing commands to show " << uidOf(record);
            return;
        }
        case InstanceEvent::pluginDevicePinsChanged:
            // The same split as for hosted plug-ins, for the plug-in's own device: without an
            // editor the device rebuilds its ports directly.
            if (patchbay != nullptr)
                patchbay->onDevicePinsChanged(module, record.payload.values);
            else if (auto* device = dynamic_cast<PluginDeviceModule*>(module))
                device->rebuildPorts();
            return;
        // A kind within range but without a handler ends here and does nothing, even when its uid
        // names a module.
        default:
            return;
    }
}

}  // namespace quorel
