#pragma once
// The Audio Unit component and instance calls, served by an in-process component registry:
// units are C++ classes (AUUnit) that register their codes, "Company: Name" and version; a
// host finds them, opens instances and drives them through the calls below with the status
// codes of the interface. Registration and lookup take the registry's lock; the instance
// calls go straight to the unit (the render calls on the audio thread take no lock).

#include <functional>
#include <string>

#include "platform/audiounit/AudioUnitTypes.h"

struct AudioComponentDescription {
    uint32_t componentType;
    uint32_t componentSubType;
    uint32_t componentManufacturer;
    uint32_t componentFlags;
    uint32_t componentFlagsMask;
};

struct AudioComponentEntry;
using AudioComponent = AudioComponentEntry*;

// What a unit class registers. make returns a new unit, or null when the unit cannot be opened.
struct AudioComponentRegistration {
    AudioComponentDescription description{};
    std::string name;  // "Company: Name"; empty for a component without a name
    uint32_t version = 0;
    bool versionReadable = true;
    std::function<AUUnit*()> make;
};

// Registers a component after those already present and returns it; it stays until
// unregistered (instances already open keep working).
AudioComponent registerAudioComponent(AudioComponentRegistration registration);
void unregisterAudioComponent(AudioComponent component);

// The next component after `after` (null: from the start) whose codes match the description's
// non-zero fields.
AudioComponent AudioComponentFindNext(AudioComponent after, const AudioComponentDescription* description);
// The name with a reference for the caller, or null; the status is noErr either way.
OSStatus AudioComponentCopyName(AudioComponent component, CFStringRef* name);
OSStatus AudioComponentGetDescription(AudioComponent component, AudioComponentDescription* description);
OSStatus AudioComponentGetVersion(AudioComponent component, uint32_t* version);
OSStatus AudioComponentInstanceNew(AudioComponent component, AudioComponentInstance* instance);
OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance);
AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance instance);

OSStatus AudioUnitInitialize(AudioUnit unit);
OSStatus AudioUnitUninitialize(AudioUnit unit);
OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element);
OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, uint32_t* size, uint8_t* writable);
OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              void* data, uint32_t* size);
OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              const void* data, uint32_t size);
OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, float* value);
OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, float value, uint32_t bufferOffset);
OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                         uint32_t bus, uint32_t frames, AudioBufferList* data);
OSStatus MusicDeviceMIDIEvent(AudioUnit unit, uint32_t status, uint32_t data1, uint32_t data2, uint32_t offset);

// ---- Parameter and event listeners ---------------------------------------------------------------
// Notifications are queued and coalesced per listener; they run on the thread that pumps the
// listener (the thread that made it, from its idle pass), at most once per interval.
struct AUEventListener;
using AUEventListenerRef = AUEventListener*;
using AUEventListenerProc = void (*)(void* userData, void* object, const AudioUnitEvent* event, uint64_t hostTime,
                                     float value);

OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* userData, void* runLoop, void* runLoopMode,
                               float notificationInterval, float granularity, AUEventListenerRef* listener);
OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* object, const AudioUnitEvent* event);
OSStatus AUEventListenerRemoveEventType(AUEventListenerRef listener, void* object, const AudioUnitEvent* event);
// Tells every listener registered for the event, except the sender's own registration.
OSStatus AUEventListenerNotify(AUEventListenerRef sendingListener, void* sendingObject, const AudioUnitEvent* event);
OSStatus AUParameterListenerNotify(AUEventListenerRef sendingListener, void* sendingObject,
                                   const AudioUnitParameter* parameter);
OSStatus AUParameterSet(AUEventListenerRef sendingListener, void* sendingObject, const AudioUnitParameter* parameter,
                        float value, uint32_t bufferOffset);
OSStatus AUListenerDispose(AUEventListenerRef listener);
// Runs the listener's pending notifications whose interval has passed (all of them with
// everything set); returns how many ran. The run loop of the platform: the owner pumps it.
int AUEventListenerPump(AUEventListenerRef listener, bool everything = false);
