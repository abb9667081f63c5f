// The common behaviour of in-process Audio Units.

#include "platform/audiounit/AUUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {


// Copies what fits of a value into the caller's room and reports the bytes written.
template <class T>
OSStatus answer(const T& value, void* data, uint32_t* size) {
    // Both pointers are needed because the size is read as the room offered and then written back
    // as the bytes copied.
    if (data == nullptr || size == nullptr) return paramErr;
    // Room smaller than the value is not an error: the copy is cut short and the call still
    // succeeds. A caller that needs the whole value has to compare the size it gets back, as the
    // parameter info case below does.
    const uint32_t n = std::min<uint32_t>(*size, sizeof(T));
    std::memcpy(data, &value, n);
    *size = n;
    return noErr;
}

// The strict counterpart of answer: a value shorter than T is refused and leaves the target
// untouched, while extra bytes are ignored. The copy by memcpy needs no alignment from the
// caller's pointer.
template <class T>
bool take(T& value, const void* data, uint32_t size) {
    if (data == nullptr || size < sizeof(T)) return false;
    std::memcpy(&value, data, sizeof(T));
    return true;
}

// One side of a channel-table entry: a count, -1 or -2 for any, -N for up to N.
bool channelsMatch(int16_t wanted, uint32_t channels) {
    // Zero and positive entries are exact, so 2 matches only 2 channels.
    if (wanted >= 0) return static_cast<uint32_t>(wanted) == channels;
    if (wanted >= -2) return true;
    // An entry of -8 gives 8 here, so 6 channels match and 9 do not.
    return channels <= static_cast<uint32_t>(-wanted);
}

}  // namespace

// Every bus starts with the same channel count at 44100 Hz. A host can change each one later
// through setStreamFormat.
AUUnit::AUUnit(const AudioComponentDescription& description, uint32_t inputBuses, uint32_t outputBuses,
               uint32_t channels)
    : codes(description) {
    inputs.resize(inputBuses);
    outputs.resize(outputBuses);
    for (Bus& bus : inputs) bus.format = floatStreamFormat(44100.0, channels);
    for (Bus& bus : outputs) bus.format = floatStreamFormat(44100.0, channels);
}

// Releases the last name string handed out for the current preset, which getProperty leaves owned
// by the unit.
AUUnit::~AUUnit() { plistRelease(currentPresetName); }

// The value starts at its default. The returned reference lets the caller fill in the rest, such
// as unit, flags, clump and value strings. The order of these calls matters: it is the order of
// the parameter list and of the values in saved state.
AUUnit::ParameterDef& AUUnit::addParameter(AudioUnitParameterID id, const std::string& name, float minValue,
                                           float maxValue, float defaultValue, AudioUnitScope scope,
                                           AudioUnitElement element) {
    ParameterDef& def = parameters.emplace_back();
    def.id = id;
    def.name = name;
    def.minValue = minValue;
    def.maxValue = maxValue;
    def.defaultValue = defaultValue;
    def.scope = scope;
    def.element = element;
    def.value.store(defaultValue);
    return def;
}

// All three of id, scope and element must agree, so the same id may exist on several elements as
// separate parameters.
AUUnit::ParameterDef* AUUnit::findParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element) {
    for (ParameterDef& def : parameters)
        if (def.id == id && def.scope == scope && def.element == element) return &def;
    return nullptr;
}

// A second call does nothing. The render memory is built from the formats and maxFrames as they
// stand now, which is why the setters refuse to change the sizes once the flag is up.
OSStatus AUUnit::initialize() {
    if (initialized) return noErr;
    makeRenderMemory();
    initialized = true;
    return noErr;
}

// Lowering the flag stops render and unlocks bus counts, channel counts and the slice size. The
// buffers stay allocated until the next initialize rebuilds them.
void AUUnit::uninitialize() { initialized = false; }

OSStatus AUUnit::reset(AudioUnitScope, AudioUnitElement) { return noErr; }

// Sizes the scratch and input buffers for the largest slice, so that rendering itself need not
// allocate. The input layout made here, bus after bus and channel after channel with maxFrames
// floats each, is recomputed in pullInput and must stay the same in both.
void AUUnit::makeRenderMemory() {
    uint32_t outChannels = 0;
    // The scratch is shared by the output buses, so it needs room for the widest one and not for
    // their sum.
    for (const Bus& bus : outputs) outChannels = std::max(outChannels, bus.format.mChannelsPerFrame);
    outputScratch.assign(static_cast<size_t>(outChannels) * maxFrames, 0.0f);
    uint32_t inChannels = 0;
    for (const Bus& bus : inputs) inChannels += bus.format.mChannelsPerFrame;
    // Must reach its full size before the loop below, which stores pointers into it.
    inputMemory.assign(static_cast<size_t>(inChannels) * maxFrames, 0.0f);
    inputLists.clear();
    size_t at = 0;
    for (const Bus& bus : inputs) {
        const uint32_t n = bus.format.mChannelsPerFrame;
        // A buffer list has a variable length, so each one lives in a byte vector sized for its
        // number of channels.
        std::vector<uint8_t>& bytes = inputLists.emplace_back(audioBufferListSize(n), 0);
        auto* list = reinterpret_cast<AudioBufferList*>(bytes.data());
        list->mNumberBuffers = n;
        for (uint32_t k = 0; k < n; ++k) {
            // One mono buffer for each channel, four bytes a sample. With maxFrames 512 and buses
            // of 2 and 1 channels, the three buffers start at floats 0, 512 and 1024.
            list->mBuffers[k] = {1, maxFrames * 4, inputMemory.data() + at};
            at += maxFrames;
        }
    }
}

// An empty table allows any count from 1 to 64. Otherwise one entry whose side for this scope
// matches is enough; the other side of that entry is not consulted here.
bool AUUnit::acceptsChannels(AudioUnitScope scope, AudioUnitElement, uint32_t channels) const {
    if (channels == 0 || channels > 64) return false;
    if (channelTable.empty()) return true;
    for (const AUChannelInfo& entry : channelTable) {
        const int16_t wanted = scope == kAudioUnitScope_Input ? entry.inChannels : entry.outChannels;
        if (channelsMatch(wanted, channels)) return true;
    }
    return false;
}

OSStatus AUUnit::setStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                 const AudioStreamBasicDescription& format) {
    // Any scope other than input picks the outputs here, so the scope check that follows must come
    // before the reference is used.
    std::vector<Bus>& buses = scope == kAudioUnitScope_Input ? inputs : outputs;
    if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output) return kAudioUnitErr_InvalidScope;
    if (element >= buses.size()) return kAudioUnitErr_InvalidElement;
    // Only 32-bit float PCM with a separate buffer for each channel passes, because the render
    // code counts four bytes a sample and one channel a buffer. Writing the rate test as a negated
    // comparison also turns away NaN.
    if (format.mFormatID != kAudioFormatLinearPCM || (format.mFormatFlags & kAudioFormatFlagIsFloat) == 0 ||
        (format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0 || format.mBitsPerChannel != 32 ||
        !(format.mSampleRate > 0.0) || !std::isfinite(format.mSampleRate))
        return kAudioUnitErr_FormatNotSupported;
    if (!acceptsChannels(scope, element, format.mChannelsPerFrame)) return kAudioUnitErr_FormatNotSupported;
    // The buffers were sized by channel count, so that is frozen while initialized. A new sample
    // rate alone is still accepted.
    if (initialized && format.mChannelsPerFrame != buses[element].format.mChannelsPerFrame)
        return kAudioUnitErr_Initialized;
    buses[element].format = format;
    return noErr;
}

// Reports how much room getProperty needs and whether setProperty may be used. Properties that
// depend on a table or a flag are reported as invalid when that is empty or off, and then neither
// output is written.
OSStatus AUUnit::getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 uint32_t* size, bool* writable) {
    uint32_t bytes = 0;
    bool canWrite = false;
    switch (id) {
    case kAudioUnitProperty_ElementCount:
        bytes = 4;
        canWrite = (scope == kAudioUnitScope_Input && inputCountWritable) ||
                   (scope == kAudioUnitScope_Output && outputCountWritable);
        break;
    case kAudioUnitProperty_StreamFormat: bytes = sizeof(AudioStreamBasicDescription); canWrite = true; break;
    case kAudioUnitProperty_SupportedNumChannels:
        if (channelTable.empty()) return kAudioUnitErr_InvalidProperty;
        bytes = static_cast<uint32_t>(channelTable.size() * sizeof(AUChannelInfo));
        break;
    case kAudioUnitProperty_ParameterList: {
        // Four bytes for each id that belongs to exactly this scope and element; none gives a size
        // of 0 and still succeeds.
        for (const ParameterDef& def : parameters)
            if (def.scope == scope && def.element == element) bytes += 4;
        break;
    }
    case kAudioUnitProperty_HostCallbacks: bytes = sizeof(HostCallbackInfo); canWrite = true; break;
    case kAudioUnitProperty_MaximumFramesPerSlice:
    case kAudioUnitProperty_OfflineRender: bytes = 4; canWrite = true; break;
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_TailTime: bytes = 8; break;
    // The value is a pointer to a property-list object, hence 8 bytes whatever the size of the
    // object.
    case kAudioUnitProperty_ClassInfo:
    case kAudioUnitProperty_ContextName: bytes = 8; canWrite = true; break;
    case kAudioUnitProperty_PresentPreset:
        if (!presentPresetAnswered) return kAudioUnitErr_InvalidProperty;
        bytes = sizeof(AUPreset);
        canWrite = true;
        break;
    case kAudioUnitProperty_CurrentPreset: bytes = sizeof(AUPreset); canWrite = true; break;
    case kAudioUnitProperty_FactoryPresets:
        if (factoryPresets.empty()) return kAudioUnitErr_InvalidProperty;
        bytes = 8;
        break;
    case kAudioUnitProperty_MIDIOutputCallbackInfo:
        if (!publishesMIDIOutputs) return kAudioUnitErr_InvalidProperty;
        bytes = 8;
        break;
    case kAudioUnitProperty_MIDIOutputCallback: bytes = sizeof(AUMIDIOutputCallbackStruct); canWrite = true; break;
    case kAudioUnitProperty_SetRenderCallback: bytes = sizeof(AURenderCallbackStruct); canWrite = true; break;
    case kAudioUnitProperty_AUHostIdentifier: bytes = sizeof(AUHostIdentifier); canWrite = true; break;
    case kAudioUnitProperty_ParameterInfo: bytes = sizeof(AudioUnitParameterInfo); break;
    default: return kAudioUnitErr_InvalidProperty;
    }
    // Either output may be null when the caller wants only the other.
    if (size != nullptr) *size = bytes;
    if (writable != nullptr) *writable = canWrite;
    return noErr;
}

// Mostly copies members out through answer. The size is the caller's room on entry and the bytes
// written on return, and strings, arrays and dictionaries are built anew for each call.
OSStatus AUUnit::getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                             uint32_t* size) {
    if (data == nullptr || size == nullptr) return paramErr;
    switch (id) {
    case kAudioUnitProperty_ElementCount:
        if (scope == kAudioUnitScope_Input) return answer(static_cast<uint32_t>(inputs.size()), data, size);
        if (scope == kAudioUnitScope_Output) return answer(static_cast<uint32_t>(outputs.size()), data, size);
        return answer(uint32_t{scope == kAudioUnitScope_Global ? 1u : 0u}, data, size);
    case kAudioUnitProperty_StreamFormat: {
        const std::vector<Bus>& buses = scope == kAudioUnitScope_Input ? inputs : outputs;
        if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output) return kAudioUnitErr_InvalidScope;
        if (element >= buses.size()) return kAudioUnitErr_InvalidElement;
        return answer(buses[element].format, data, size);
    }
    case kAudioUnitProperty_SupportedNumChannels: {
        if (channelTable.empty()) return kAudioUnitErr_InvalidProperty;
        const uint32_t n = std::min<uint32_t>(*size, static_cast<uint32_t>(channelTable.size() * sizeof(AUChannelInfo)));
        std::memcpy(data, channelTable.data(), n);
        *size = n;
        return noErr;
    }
    case kAudioUnitProperty_ParameterList: {
        std::vector<uint32_t> ids;
        for (const ParameterDef& def : parameters)
            if (def.scope == scope && def.element == element) ids.push_back(def.id);
        // Only whole ids are returned: room for 10 bytes yields at most 2 ids and a size of 8.
        const uint32_t n = std::min<uint32_t>(*size / 4, static_cast<uint32_t>(ids.size()));
        // With no ids the vector may have a null data pointer, so the copy is skipped.
        if (n > 0) std::memcpy(data, ids.data(), n * 4);
        *size = n * 4;
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo: {
        // For this property the element argument carries the parameter id. Element 0 is preferred;
        // failing that, the last parameter with this id and scope on some other element is used.
        ParameterDef* def = findParameter(element, scope, 0);
        if (def == nullptr) {
            for (ParameterDef& candidate : parameters)
                if (candidate.id == element && candidate.scope == scope) def = &candidate;
        }
        if (def == nullptr) return kAudioUnitErr_InvalidParameter;
        AudioUnitParameterInfo info{};
        // The struct was zeroed and one byte is held back, so a name that is too long is cut but
        // still terminated.
        std::strncpy(info.name, def->name.c_str(), sizeof(info.name) - 1);
        info.unit = def->unit;
        info.minValue = def->minValue;
        info.maxValue = def->maxValue;
        info.defaultValue = def->defaultValue;
        info.flags = def->flags;
        info.clumpID = def->clumpID;
        if (!def->cfName.empty()) {
            // The release flag tells the caller that it must release this string.
            info.cfNameString = PlistObject::makeString(def->cfName);
            info.flags |= kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_CFNameRelease;
        }
        if (!def->valueStrings.empty()) info.flags |= kAudioUnitParameterFlag_ValuesHaveStrings;
        const OSStatus status = answer(info, data, size);
        // If the struct was cut short the caller cannot be relied on to have received the string,
        // so it is released here.
        if (*size < sizeof(info)) plistRelease(info.cfNameString);
        return status;
    }
    case kAudioUnitProperty_ParameterValueStrings: {
        // The element argument is a parameter id again. The first match that has value strings
        // answers, and parameters without any are treated as not having the property.
        for (ParameterDef& def : parameters) {
            if (def.id != element || def.scope != scope || def.valueStrings.empty()) continue;
            PlistObject* array = PlistObject::makeArray();
            for (const std::string& text : def.valueStrings) array->appendTaking(PlistObject::makeString(text));
            return answer(array, data, size);
        }
        return kAudioUnitErr_InvalidProperty;
    }
    case kAudioUnitProperty_ParameterClumpName: {
        // The caller's struct serves both ways: it arrives with the clump id and goes back with
        // the name filled in.
        AudioUnitParameterNameInfo request{};
        if (!take(request, data, *size)) return paramErr;
        auto found = clumpNames.find(request.inID);
        if (found == clumpNames.end()) return kAudioUnitErr_InvalidPropertyValue;
        request.outName = PlistObject::makeString(found->second);
        std::memcpy(data, &request, sizeof(request));
        return noErr;
    }
    case kAudioUnitProperty_ParameterStringFromValue: {
        AudioUnitParameterStringFromValue request{};
        if (!take(request, data, *size)) return paramErr;
        for (ParameterDef& def : parameters) {
            if (def.id != request.inParamID || def.scope != scope || def.valueStrings.empty()) continue;
            // A null value pointer asks for the text of the parameter's current value.
            const float value = request.inValue != nullptr ? *request.inValue : def.value.load();
            // Rounds to the nearest index and holds it within the list. With three strings, 1.6
            // gives index 2, 7 also gives 2 and -1 gives 0. The size minus one cannot wrap because
            // empty lists were skipped above.
            const auto index = static_cast<size_t>(std::clamp<long>(std::lround(value), 0,
                                                                     static_cast<long>(def.valueStrings.size() - 1)));
            request.outString = PlistObject::makeString(def.valueStrings[index]);
            std::memcpy(data, &request, sizeof(request));
            return noErr;
        }
        return kAudioUnitErr_InvalidParameter;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: return answer(maxFrames, data, size);
    case kAudioUnitProperty_OfflineRender: return answer(offlineRender, data, size);
    case kAudioUnitProperty_Latency: return answer(latencySeconds, data, size);
    case kAudioUnitProperty_TailTime: return answer(tailSeconds, data, size);
    case kAudioUnitProperty_HostCallbacks: return answer(hostCallbackInfo, data, size);
    case kAudioUnitProperty_ClassInfo: {
        PlistObject* info = makeClassInfo();
        if (info == nullptr) return kAudioUnitErr_InvalidPropertyValue;
        return answer(info, data, size);
    }
    case kAudioUnitProperty_ContextName: {
        PlistObject* name = PlistObject::makeString(context);
        return answer(name, data, size);
    }
    case kAudioUnitProperty_PresentPreset:
    case kAudioUnitProperty_CurrentPreset: {
        if (id == kAudioUnitProperty_PresentPreset && !presentPresetAnswered) return kAudioUnitErr_InvalidProperty;
        AUPreset preset{presetNumber, PlistObject::makeString(presetName)};
        // The two preset properties differ in ownership: for the present preset the new string
        // goes to the caller. A name given out for the current preset stays valid only until this
        // property is read again or the unit is destroyed.
        if (id == kAudioUnitProperty_CurrentPreset) {
            // The unit keeps this name; the caller does not release it.
            plistRelease(currentPresetName);
            currentPresetName = preset.presetName;
        }
        return answer(preset, data, size);
    }
    case kAudioUnitProperty_FactoryPresets: {
        if (factoryPresets.empty()) return kAudioUnitErr_InvalidProperty;
        // Each entry is a dictionary of "presetNumber" and "presetName".
        PlistObject* array = PlistObject::makeArray();
        for (const auto& [number, name] : factoryPresets) {
            PlistObject* entry = PlistObject::makeDictionary();
            entry->setTaking("presetNumber", PlistObject::makeInteger(number));
            entry->setTaking("presetName", PlistObject::makeString(name));
            array->appendTaking(entry);
        }
        return answer(array, data, size);
    }
    case kAudioUnitProperty_MIDIOutputCallbackInfo: {
        if (!publishesMIDIOutputs) return kAudioUnitErr_InvalidProperty;
        PlistObject* array = PlistObject::makeArray();
        for (const std::string& name : midiOutputNames) array->appendTaking(PlistObject::makeString(name));
        return answer(array, data, size);
    }
    default: return kAudioUnitErr_InvalidProperty;
    }
}

// Values are read through take, so a block that is too short is refused before it changes
// anything; the host callbacks are the exception and accept a shorter struct.
OSStatus AUUnit::setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* data,
                             uint32_t size) {
    switch (id) {
    case kAudioUnitProperty_ElementCount: {
        uint32_t count = 0;
        if (!take(count, data, size)) return paramErr;
        // Render memory and input lists were laid out for the present number of buses.
        if (initialized) return kAudioUnitErr_Initialized;
        const bool input = scope == kAudioUnitScope_Input;
        if (!(input ? inputCountWritable : outputCountWritable) || count == 0 || count > 64)
            return kAudioUnitErr_PropertyNotWritable;
        std::vector<Bus>& buses = input ? inputs : outputs;
        // Copied by value, since the resize may move the buses and would leave a reference
        // dangling.
        const AudioStreamBasicDescription model = buses.empty() ? floatStreamFormat(44100.0, 2) : buses.front().format;
        buses.resize(count);
        // A zero format id marks a bus just added. Growing from one stereo bus to three gives the
        // two new ones the stereo format, while existing buses keep theirs. Shrinking drops the
        // last buses with their callbacks.
        for (Bus& bus : buses)
            if (bus.format.mFormatID == 0) bus.format = model;
        return noErr;
    }
    case kAudioUnitProperty_StreamFormat: {
        AudioStreamBasicDescription format{};
        if (!take(format, data, size)) return paramErr;
        return setStreamFormat(scope, element, format);
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
        uint32_t frames = 0;
        if (!take(frames, data, size) || frames == 0 || frames > 65536) return paramErr;
        // maxFrames is the stride between channels in the render buffers, so changing it after
        // they are built would put reads and writes in the wrong place.
        if (initialized) return kAudioUnitErr_Initialized;
        maxFrames = frames;
        return noErr;
    }
    case kAudioUnitProperty_OfflineRender: {
        uint32_t flag = 0;
        if (!take(flag, data, size)) return paramErr;
        offlineRender = flag;
        return noErr;
    }
    case kAudioUnitProperty_SetRenderCallback: {
        AURenderCallbackStruct callback{};
        if (scope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
        if (element >= inputs.size()) return kAudioUnitErr_InvalidElement;
        if (!take(callback, data, size)) return paramErr;
        // A callback with a null procedure is stored as well and disconnects the bus, as pullInput
        // then returns null.
        inputs[element].callback = callback;
        return noErr;
    }
    case kAudioUnitProperty_HostCallbacks: {
        if (data == nullptr) return paramErr;
        // Cleared first so that a host passing a shorter struct leaves the remaining callbacks
        // null and not at their earlier values.
        hostCallbackInfo = HostCallbackInfo{};
        std::memcpy(&hostCallbackInfo, data, std::min<uint32_t>(size, sizeof(HostCallbackInfo)));
        return noErr;
    }
    case kAudioUnitProperty_MIDIOutputCallback:
        if (!take(midiOutput, data, size)) return paramErr;
        return noErr;
    case kAudioUnitProperty_AUHostIdentifier: {
        if (!take(hostId, data, size)) return paramErr;
        // The text is kept in the unit's own string, because the pointer is dropped on the next
        // line.
        hostName = hostId.hostName != nullptr ? hostId.hostName->text() : std::string();
        hostId.hostName = nullptr;  // the host releases its string
        return noErr;
    }
    case kAudioUnitProperty_ContextName: {
        CFStringRef name = nullptr;
        if (!take(name, data, size)) return paramErr;
        // Null or an object that is not a string clears the context name and still succeeds.
        context = name != nullptr && name->is(PlistObject::Kind::string) ? name->text() : std::string();
        return noErr;
    }
    case kAudioUnitProperty_ClassInfo: {
        CFPropertyListRef info = nullptr;
        if (!take(info, data, size) || info == nullptr) return paramErr;
        return restoreClassInfo(*info);
    }
    case kAudioUnitProperty_PresentPreset:
    case kAudioUnitProperty_CurrentPreset: {
        if (id == kAudioUnitProperty_PresentPreset && !presentPresetAnswered) return kAudioUnitErr_InvalidProperty;
        AUPreset preset{};
        if (!take(preset, data, size)) return paramErr;
        // Only numbers from 0 up name factory presets. A negative one changes no parameter and is
        // just recorded with its name.
        if (preset.presetNumber >= 0) {
            const OSStatus status = applyFactoryPreset(preset.presetNumber);
            // Leaving here keeps the earlier number and name, and no listener is told.
            if (status != noErr) return status;
        }
        presetNumber = preset.presetNumber;
        // A null name leaves the stored name as it was, even though the number has changed.
        if (preset.presetName != nullptr) presetName = preset.presetName->text();
        notifyPropertyChanged(id, kAudioUnitScope_Global, 0);
        return noErr;
    }
    default: return kAudioUnitErr_InvalidProperty;
    }
}

// The load is relaxed: it yields a whole value but sets no order with other parameters or data.
OSStatus AUUnit::getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element, float* value) {
    ParameterDef* def = findParameter(id, scope, element);
    if (def == nullptr || value == nullptr) return kAudioUnitErr_InvalidParameter;
    *value = def->value.load(std::memory_order_relaxed);
    return noErr;
}

// Stores the value clamped to the parameter's range and sends no notification itself; that is left
// to notifyParameterChanged.
OSStatus AUUnit::setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element, float value) {
    ParameterDef* def = findParameter(id, scope, element);
    if (def == nullptr) return kAudioUnitErr_InvalidParameter;
    // Clamping would let NaN through, since its comparisons are false, so it has to be caught
    // first.
    if (!std::isfinite(value)) return kAudioUnitErr_InvalidPropertyValue;
    // The bounds are sorted because clamp requires the low one first. A parameter declared from 1
    // down to 0 is still clamped to 0 through 1.
    def->value.store(std::clamp(value, std::min(def->minValue, def->maxValue), std::max(def->minValue, def->maxValue)),
                     std::memory_order_relaxed);
    return noErr;
}

// Checks the request and makes the output buffers usable before renderBus does the work, so
// renderBus can count on a valid bus, at most maxFrames frames and enough bytes in each buffer
// that is not null.
OSStatus AUUnit::render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, uint32_t bus,
                        uint32_t frames, AudioBufferList* data) {
    if (!initialized) return kAudioUnitErr_Uninitialized;
    if (data == nullptr || timeStamp == nullptr) return paramErr;
    if (bus >= outputs.size()) return kAudioUnitErr_InvalidElement;
    // Both the scratch and the input buffers hold only maxFrames samples a channel.
    if (frames > maxFrames) return kAudioUnitErr_TooManyFramesToProcess;
    const uint32_t n = std::min(data->mNumberBuffers, outputs[bus].format.mChannelsPerFrame);
    for (uint32_t k = 0; k < data->mNumberBuffers; ++k) {
        AudioBuffer& buffer = data->mBuffers[k];
        // A null buffer asks the unit to supply the memory. With 4 buffers on a 2-channel bus, the
        // first two get scratch and the others stay null. The scratch is used again by the next
        // render, so its contents last only until then.
        if (buffer.mData == nullptr && k < n && !outputScratch.empty()) {
            buffer.mData = outputScratch.data() + static_cast<size_t>(k) * maxFrames;
            buffer.mDataByteSize = frames * 4;
        }
        // Sizes are in bytes: 512 frames need at least 2048 in each buffer.
        if (buffer.mData != nullptr && buffer.mDataByteSize < frames * 4) return paramErr;
    }
    return renderBus(flags, timeStamp, bus, frames, data);
}

// The common behaviour is silence. Buffers left null by render are skipped.
OSStatus AUUnit::renderBus(AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t frames,
                           AudioBufferList* data) {
    for (uint32_t k = 0; k < data->mNumberBuffers; ++k)
        if (data->mBuffers[k].mData != nullptr) std::memset(data->mBuffers[k].mData, 0, frames * 4);
    return noErr;
}

// Asks the host for one input bus and returns the unit's own list, or null when the bus does not
// exist, has no callback or its callback fails. The list belongs to the unit and is refilled by
// the next pull of the same bus.
AudioBufferList* AUUnit::pullInput(uint32_t bus, uint32_t frames, const AudioTimeStamp* timeStamp,
                                   AudioUnitRenderActionFlags* flags) {
    // The second size check covers a bus that has no list yet, as the lists are built only in
    // initialize.
    if (bus >= inputs.size() || bus >= inputLists.size() || inputs[bus].callback.inputProc == nullptr) return nullptr;
    auto* list = reinterpret_cast<AudioBufferList*>(inputLists[bus].data());
    // A callback may replace the pointers and sizes: they are set again for every pull.
    size_t at = 0;
    // Skips the channels of the earlier buses, following the layout of makeRenderMemory. With
    // maxFrames 512 and two channels on bus 0, bus 1 begins at float 1024.
    for (uint32_t b = 0; b < bus; ++b) at += static_cast<size_t>(inputs[b].format.mChannelsPerFrame) * maxFrames;
    for (uint32_t k = 0; k < list->mNumberBuffers; ++k) {
        list->mBuffers[k].mNumberChannels = 1;
        // The byte size follows this request, while the distance between channels stays at
        // maxFrames.
        list->mBuffers[k].mDataByteSize = frames * 4;
        list->mBuffers[k].mData = inputMemory.data() + at + static_cast<size_t>(k) * maxFrames;
    }
    const OSStatus status =
        inputs[bus].callback.inputProc(inputs[bus].callback.inputProcRefCon, flags, timeStamp, bus, frames, list);
    // The list itself is returned, so if the callback swapped in its own pointers the caller reads
    // from those.
    return status == noErr ? list : nullptr;
}

OSStatus AUUnit::midiEvent(uint32_t, uint32_t, uint32_t, uint32_t) { return noErr; }

// Builds the saved state that restoreClassInfo reads back. Values are stored by position without
// ids, so adding, removing or reordering parameters changes what older saved data means.
PlistObject* AUUnit::makeClassInfo() {
    PlistObject* info = PlistObject::makeDictionary();
    info->setTaking("version", PlistObject::makeInteger(0));
    // The codes are unsigned and are stored as signed 32-bit integers; restoring casts them back
    // before comparing.
    info->setTaking("type", PlistObject::makeInteger(static_cast<int32_t>(codes.componentType)));
    info->setTaking("subtype", PlistObject::makeInteger(static_cast<int32_t>(codes.componentSubType)));
    info->setTaking("manufacturer", PlistObject::makeInteger(static_cast<int32_t>(codes.componentManufacturer)));
    info->setTaking("name", PlistObject::makeString(presetName));
    // Parameter values, big-endian floats in the order of the parameter list.
    std::vector<uint8_t> bytes;
    for (const ParameterDef& def : parameters) {
        uint32_t word = 0;
        const float value = def.value.load(std::memory_order_relaxed);
        std::memcpy(&word, &value, 4);
        // Highest byte first, whatever the machine's own order: 1.0 has the bits 0x3F800000 and is
        // written as 3F 80 00 00.
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
    }
    info->setTaking("data", PlistObject::makeData(bytes.data(), bytes.size()));
    return info;
}

// Checks everything before it changes anything, so a refused state leaves parameters, name and
// preset number as they were.
OSStatus AUUnit::restoreClassInfo(const PlistObject& info) {
    if (!info.is(PlistObject::Kind::dictionary)) return kAudioUnitErr_InvalidPropertyValue;
    int32_t version = -1, type = 0, subtype = 0, manufacturer = 0;
    if (!info.getInt32("version", version) || version != 0 || !info.getInt32("type", type) ||
        !info.getInt32("subtype", subtype) || !info.getInt32("manufacturer", manufacturer))
        return kAudioUnitErr_InvalidPropertyValue;
    // State saved by a different component is refused, as its values would land on unrelated
    // parameters.
    if (static_cast<uint32_t>(type) != codes.componentType || static_cast<uint32_t>(subtype) != codes.componentSubType ||
        static_cast<uint32_t>(manufacturer) != codes.componentManufacturer)
        return kAudioUnitErr_InvalidPropertyValue;
    const PlistObject* data = info.find("data");
    // The length must match exactly: three parameters need 12 bytes, neither more nor less.
    if (data == nullptr || !data->is(PlistObject::Kind::data) || data->bytes().size() != parameters.size() * 4)
        return kAudioUnitErr_InvalidPropertyValue;
    // Values are collected first so that a bad one late in the data cannot leave half of the
    // parameters restored.
    std::vector<float> values;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const uint8_t* p = data->bytes().data() + i * 4;
        const uint32_t word = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
        float value = 0.0f;
        std::memcpy(&value, &word, 4);
        if (!std::isfinite(value)) return kAudioUnitErr_InvalidPropertyValue;
        values.push_back(value);
    }
    size_t i = 0;
    // Goes through setParameter, so a finite value outside the present range is clamped instead of
    // refused.
    for (ParameterDef& def : parameters) setParameter(def.id, def.scope, def.element, values[i++]);
    if (const PlistObject* name = info.find("name"); name != nullptr && name->is(PlistObject::Kind::string))
        presetName = name->text();
    // A negative number marks the restored values as not coming from a factory preset.
    presetNumber = -1;
    return noErr;
}

// The number only has to appear in the list; whichever entry matches, the parameters return to
// their defaults. The caller records the number and name afterwards.
OSStatus AUUnit::applyFactoryPreset(int32_t number) {
    for (const auto& entry : factoryPresets) {
        if (entry.first != number) continue;
        for (ParameterDef& def : parameters) def.value.store(def.defaultValue);
        return noErr;
    }
    return kAudioUnitErr_InvalidPropertyValue;
}

// The event names this unit as its source, which lets listeners tell it from other instances.
void AUUnit::notifyPropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
    AudioUnitEvent event{};
    event.mEventType = kAudioUnitEvent_PropertyChange;
    event.mArgument.mProperty = {this, id, scope, element};
    AUEventListenerNotify(nullptr, nullptr, &event);
}

void AUUnit::notifyParameterChanged(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element) {
    AudioUnitParameter parameter{this, id, scope, element};
    AUParameterListenerNotify(nullptr, nullptr, &parameter);
}
