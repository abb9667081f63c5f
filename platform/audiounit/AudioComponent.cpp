// The in-process component registry, the instance calls and the event listeners.

#include "platform/audiounit/AudioComponent.h"

#include <algorithm>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/audiounit/AUUnit.h"

// Keeps a process-wide list of components and makes units from them, forwards the C-style unit
// calls to AUUnit's methods, and delivers change events to listeners. A host finds an entry, makes
// an instance from it and then works through calls that turn a null unit into paramErr and
// otherwise return the unit's own answer. Events take two steps: a notification queues them on
// matching listeners, and AUEventListenerPump later runs the callbacks on the thread that calls
// it. The component list and the listener set each have their own mutex; the forwarding calls take
// neither.
struct AudioComponentEntry {
    AudioComponentRegistration registration;
    // Cleared by unregisterAudioComponent and read by AudioComponentFindNext. The entry itself
    // stays in the list, so an AudioComponent a caller already holds remains a valid pointer.
    bool registered = true;
};

namespace {

struct Registry {
    std::mutex lock;
    // Entries are never freed while the process lives: open instances and callers keep pointers.
    std::list<AudioComponentEntry> entries;
};

Registry& registry() {
    // Built on first use, so components can register from static initialisers in other source
    // files whatever order those run in. It is never deleted, so it also outlasts static
    // destructors at exit.
    static Registry* instance = new Registry;
    return *instance;
}

// Zero in the wanted code is a wildcard. A description with only componentType set therefore finds
// every subtype and manufacturer of that type.
bool matches(uint32_t wanted, uint32_t actual) { return wanted == 0 || wanted == actual; }

}  // namespace

AudioComponent registerAudioComponent(AudioComponentRegistration registration) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.entries.push_back({std::move(registration), true});
    // The address can be handed out because std::list never moves its elements; a std::vector here
    // would leave callers with dangling pointers as it grew.
    return &r.entries.back();
}

void unregisterAudioComponent(AudioComponent component) {
    if (component == nullptr) return;
    std::lock_guard<std::mutex> guard(registry().lock);
    component->registered = false;
}

// Iterates by passing the previous result back in; null starts from the beginning. With entries A,
// B and C where B is unregistered, null gives A and A gives C. Passing B still gives C, because
// the search for the starting point ignores the registered flag. An entry that is not in the list
// ends the search with null.
AudioComponent AudioComponentFindNext(AudioComponent after, const AudioComponentDescription* description) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.entries.begin();
    if (after != nullptr) {
        while (it != r.entries.end() && &*it != after) ++it;
        if (it != r.entries.end()) ++it;
    }
    for (; it != r.entries.end(); ++it) {
        if (!it->registered) continue;
        const AudioComponentDescription& codes = it->registration.description;
        if (description == nullptr ||
            (matches(description->componentType, codes.componentType) &&
             matches(description->componentSubType, codes.componentSubType) &&
             matches(description->componentManufacturer, codes.componentManufacturer)))
            return &*it;
    }
    return nullptr;
}

// A component without a name still returns noErr but sets the name to null, so callers check the
// pointer as well as the status.
OSStatus AudioComponentCopyName(AudioComponent component, CFStringRef* name) {
    if (component == nullptr || name == nullptr) return paramErr;
    *name = component->registration.name.empty() ? nullptr : PlistObject::makeString(component->registration.name);
    return noErr;
}

OSStatus AudioComponentGetDescription(AudioComponent component, AudioComponentDescription* description) {
    if (component == nullptr || description == nullptr) return paramErr;
    *description = component->registration.description;
    return noErr;
}

OSStatus AudioComponentGetVersion(AudioComponent component, uint32_t* version) {
    if (component == nullptr || version == nullptr) return paramErr;
    // Here the version output is left untouched, so it may be read only after noErr.
    if (!component->registration.versionReadable) return kAudioUnitErr_InvalidProperty;
    *version = component->registration.version;
    return noErr;
}

// The output is cleared before anything can fail, so past the argument check a failure leaves null
// there rather than a stale pointer. An absent factory and a factory that returns null give the
// same error.
OSStatus AudioComponentInstanceNew(AudioComponent component, AudioComponentInstance* instance) {
    if (component == nullptr || instance == nullptr) return paramErr;
    *instance = nullptr;
    if (!component->registration.make) return kAudioUnitErr_FailedInitialization;
    AUUnit* unit = component->registration.make();
    if (unit == nullptr) return kAudioUnitErr_FailedInitialization;
    // The owner is set only once make has returned, so a unit's constructor cannot count on
    // component().
    unit->setComponent(component);
    *instance = unit;
    return noErr;
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance) {
    if (instance == nullptr) return paramErr;
    // AUUnit's virtual destructor makes this run the derived unit's destructor too. The caller's
    // pointer is dead afterwards.
    delete instance;
    return noErr;
}

AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance instance) {
    return instance != nullptr ? instance->component() : nullptr;
}

OSStatus AudioUnitInitialize(AudioUnit unit) { return unit != nullptr ? unit->initialize() : paramErr; }

OSStatus AudioUnitUninitialize(AudioUnit unit) {
    if (unit == nullptr) return paramErr;
    unit->uninitialize();
    return noErr;
}

OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element) {
    return unit != nullptr ? unit->reset(scope, element) : paramErr;
}

OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, uint32_t* size, uint8_t* writable) {
    if (unit == nullptr) return paramErr;
    // AUUnit answers with a bool while this interface uses a uint8_t, hence the local. The
    // caller's flag is written only on success, and may be null when it is not wanted.
    bool canWrite = false;
    const OSStatus status = unit->getPropertyInfo(id, scope, element, size, &canWrite);
    if (status == noErr && writable != nullptr) *writable = canWrite ? 1 : 0;
    return status;
}

OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              void* data, uint32_t* size) {
    return unit != nullptr ? unit->getProperty(id, scope, element, data, size) : paramErr;
}

OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              const void* data, uint32_t size) {
    return unit != nullptr ? unit->setProperty(id, scope, element, data, size) : paramErr;
}

OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, float* value) {
    return unit != nullptr ? unit->getParameter(id, scope, element, value) : paramErr;
}

// The last argument, a buffer offset, is ignored: the value goes to the unit at once, not at a
// later frame in the buffer.
OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, float value, uint32_t) {
    return unit != nullptr ? unit->setParameter(id, scope, element, value) : paramErr;
}

OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                         uint32_t bus, uint32_t frames, AudioBufferList* data) {
    return unit != nullptr ? unit->render(flags, timeStamp, bus, frames, data) : paramErr;
}

OSStatus MusicDeviceMIDIEvent(AudioUnit unit, uint32_t status, uint32_t data1, uint32_t data2, uint32_t offset) {
    return unit != nullptr ? unit->midiEvent(status, data1, data2, offset) : paramErr;
}

// ---- Listeners ------------------------------------------------------------------------------------

struct AUEventListener {
    // The object and the event together identify a registration, so one listener can watch the
    // same parameter for several objects.
    struct Registration {
        void* object;
        AudioUnitEvent event;
    };
    struct Pending {
        void* object;
        AudioUnitEvent event;
        // Read when the event is queued, not when it is delivered. It stays 0 for property
        // changes.
        float value;
    };
    // The callback, its user data and the interval are set before the listener is published and
    // never change here, which lets the pump read proc and userData without the lock. The
    // registrations, the pending queue and lastRun are touched only under the Listeners lock.
    AUEventListenerProc proc = nullptr;
    void* userData = nullptr;
    std::chrono::duration<double> interval{0.0};
    std::chrono::steady_clock::time_point lastRun{};
    std::vector<Registration> registrations;
    std::vector<Pending> pending;  // in the order first queued; one entry per event and object
};

namespace {

struct Listeners {
    // One lock covers the set and also the contents of every listener in it, so a notification
    // sees no listener half changed or half removed.
    std::mutex lock;
    std::set<AUEventListener*> all;
};

Listeners& listeners() {
    static Listeners* instance = new Listeners;
    return *instance;
}

bool sameTarget(const AudioUnitEvent& a, const AudioUnitEvent& b) {
    // The type is compared first because it decides which member of mArgument holds the data.
    if (a.mEventType != b.mEventType) return false;
    if (a.mEventType == kAudioUnitEvent_PropertyChange) {
        const AudioUnitProperty& x = a.mArgument.mProperty;
        const AudioUnitProperty& y = b.mArgument.mProperty;
        return x.mAudioUnit == y.mAudioUnit && x.mPropertyID == y.mPropertyID && x.mScope == y.mScope &&
               x.mElement == y.mElement;
    }
    const AudioUnitParameter& x = a.mArgument.mParameter;
    const AudioUnitParameter& y = b.mArgument.mParameter;
    return x.mAudioUnit == y.mAudioUnit && x.mParameterID == y.mParameterID && x.mScope == y.mScope &&
           x.mElement == y.mElement;
}

// The caller must hold the Listeners lock. If a parameter goes to 0.2 and then 0.7 before a pump,
// one entry remains, with 0.7, in the place the first change took in the queue.
void queue(AUEventListener& listener, void* object, const AudioUnitEvent& event, float value) {
    for (AUEventListener::Pending& entry : listener.pending) {
        if (entry.object == object && sameTarget(entry.event, event)) {
            entry.value = value;  // coalesced: the latest value wins
            return;
        }
    }
    listener.pending.push_back({object, event, value});
}

// Queues the event for every matching registration but the sender's own. A parameter event
// for any parameter reaches each registered parameter of that unit and scope, with its value.
void notifyAll(AUEventListenerRef sender, void* senderObject, const AudioUnitEvent& event) {
    Listeners& l = listeners();
    std::lock_guard<std::mutex> guard(l.lock);
    // The type is tested first, since a property event has no parameter ID to compare with the
    // wildcard.
    const bool anyParameter = event.mEventType != kAudioUnitEvent_PropertyChange &&
                              event.mArgument.mParameter.mParameterID == kAUParameterListener_AnyParameter;
    for (AUEventListener* listener : l.all) {
        for (const AUEventListener::Registration& registration : listener->registrations) {
            // Both must match for the skip, so other objects on the sending listener still hear
            // the change. A null sender matches no listener, and everyone registered is told.
            if (listener == sender && registration.object == senderObject) continue;
            if (anyParameter) {
                const AudioUnitParameter& wanted = registration.event.mArgument.mParameter;
                const AudioUnitParameter& sent = event.mArgument.mParameter;
                // The element is not compared, so registrations on any element of the scope are
                // reached.
                if (registration.event.mEventType != event.mEventType || wanted.mAudioUnit != sent.mAudioUnit ||
                    wanted.mScope != sent.mScope)
                    continue;
                float value = 0.0f;
                // This runs with the Listeners lock held, and std::mutex is not recursive: reading
                // a parameter must never call back into the listener functions.
                AudioUnitGetParameter(wanted.mAudioUnit, wanted.mParameterID, wanted.mScope, wanted.mElement, &value);
                // Queues the registration's own event rather than the wildcard, so the callback
                // learns a real parameter ID and the entry merges with direct notifications.
                // Registrations for parameters 3 and 7 get one entry each from a single wildcard
                // event.
                queue(*listener, registration.object, registration.event, value);
                continue;
            }
            if (!sameTarget(registration.event, event)) continue;
            float value = 0.0f;
            if (event.mEventType == kAudioUnitEvent_ParameterValueChange) {
                const AudioUnitParameter& p = event.mArgument.mParameter;
                AudioUnitGetParameter(p.mAudioUnit, p.mParameterID, p.mScope, p.mElement, &value);
            }
            queue(*listener, registration.object, event, value);
        }
    }
}

}  // namespace

// The unnamed arguments are ignored. No thread or timer is started, so callbacks happen only when
// someone calls AUEventListenerPump.
OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* userData, void*, void*, float notificationInterval,
                               float, AUEventListenerRef* listener) {
    if (proc == nullptr || listener == nullptr) return paramErr;
    auto* made = new AUEventListener;
    made->proc = proc;
    made->userData = userData;
    // The interval is in seconds. A negative one becomes 0, which makes every pump with queued
    // events deliver them.
    made->interval = std::chrono::duration<double>(std::max(0.0f, notificationInterval));
    Listeners& l = listeners();
    std::lock_guard<std::mutex> guard(l.lock);
    // Inserted last, because from here on a notification on another thread can reach the listener.
    l.all.insert(made);
    *listener = made;
    return noErr;
}

OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* object, const AudioUnitEvent* event) {
    if (listener == nullptr || event == nullptr) return paramErr;
    std::lock_guard<std::mutex> guard(listeners().lock);
    // Adding the same object and event again succeeds without a second registration.
    for (const AUEventListener::Registration& registration : listener->registrations)
        if (registration.object == object && sameTarget(registration.event, *event)) return noErr;
    listener->registrations.push_back({object, *event});
    return noErr;
}

OSStatus AUEventListenerRemoveEventType(AUEventListenerRef listener, void* object, const AudioUnitEvent* event) {
    if (listener == nullptr || event == nullptr) return paramErr;
    std::lock_guard<std::mutex> guard(listeners().lock);
    auto& list = listener->registrations;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const AUEventListener::Registration& r) {
                                  return r.object == object && sameTarget(r.event, *event);
                              }),
               list.end());
    // Events already queued for the registration go too, so a later pump does not report something
    // the object no longer listens to. Removing what was never added also returns noErr.
    auto& pending = listener->pending;
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&](const AUEventListener::Pending& p) {
                                     return p.object == object && sameTarget(p.event, *event);
                                 }),
                  pending.end());
    return noErr;
}

OSStatus AUEventListenerNotify(AUEventListenerRef sendingListener, void* sendingObject, const AudioUnitEvent* event) {
    if (event == nullptr) return paramErr;
    notifyAll(sendingListener, sendingObject, *event);
    return noErr;
}

// Announces a change without setting anything; each listener gets the value the unit holds at this
// moment. The parameter ID may be kAUParameterListener_AnyParameter to refresh all registered
// parameters of that unit and scope.
OSStatus AUParameterListenerNotify(AUEventListenerRef sendingListener, void* sendingObject,
                                   const AudioUnitParameter* parameter) {
    if (parameter == nullptr) return paramErr;
    AudioUnitEvent event{};
    event.mEventType = kAudioUnitEvent_ParameterValueChange;
    event.mArgument.mParameter = *parameter;
    notifyAll(sendingListener, sendingObject, event);
    return noErr;
}

OSStatus AUParameterSet(AUEventListenerRef sendingListener, void* sendingObject, const AudioUnitParameter* parameter,
                        float value, uint32_t bufferOffset) {
    if (parameter == nullptr) return paramErr;
    const OSStatus status = AudioUnitSetParameter(parameter->mAudioUnit, parameter->mParameterID, parameter->mScope,
                                                  parameter->mElement, value, bufferOffset);
    // A refused value is not announced, so listeners hear only of sets the unit accepted.
    if (status != noErr) return status;
    return AUParameterListenerNotify(sendingListener, sendingObject, parameter);
}

// No pump of this listener may still be running, including one whose callback makes this call,
// because the pump reads the listener between callbacks.
OSStatus AUListenerDispose(AUEventListenerRef listener) {
    if (listener == nullptr) return paramErr;
    {
        std::lock_guard<std::mutex> guard(listeners().lock);
        // Taken out of the set under the lock before the delete, so notifyAll cannot walk onto
        // freed memory.
        listeners().all.erase(listener);
    }
    delete listener;
    return noErr;
}

int AUEventListenerPump(AUEventListenerRef listener, bool everything) {
    if (listener == nullptr) return 0;
    std::vector<AUEventListener::Pending> due;
    {
        std::lock_guard<std::mutex> guard(listeners().lock);
        const auto now = std::chrono::steady_clock::now();
        // With an interval of 0.25 and a last delivery at 2.00 s, a pump at 2.10 s returns 0 and
        // leaves the queue alone, while one at 2.25 s delivers. Passing everything as true skips
        // the wait.
        if (listener->pending.empty() || (!everything && now - listener->lastRun < listener->interval)) return 0;
        // The batch is moved out so the callbacks run without the lock and may notify, add or
        // remove registrations themselves. What they queue waits for a later pump, and removing a
        // registration no longer affects this batch.
        due.swap(listener->pending);
        listener->lastRun = now;
    }
    // The fourth callback argument is always 0, as no time is kept with a queued event.
    for (const AUEventListener::Pending& entry : due)
        listener->proc(listener->userData, entry.object, &entry.event, 0, entry.value);
    return static_cast<int>(due.size());
}
