#pragma once
// The base of every in-process Audio Unit: buses with their stream formats, the channel table,
// parameters in any scope, factory presets, class info, latency and tail, the host's render,
// MIDI output and host callbacks, and the notifications of its property and parameter changes.
// A unit class registers itself with the component registry (AudioComponent.h) and overrides
// what it renders and the few answers that differ.
//
// Threads: properties, initialisation and presets on the host's main thread; render and MIDI
// on the audio thread, which never allocates or locks here (render buffers are made by
// initialize). Parameter values are atomic, set from any thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/audiounit/AudioComponent.h"
#include "platform/audiounit/PropertyList.h"

class AUUnit {
public:
    // One parameter as the unit publishes it.
    struct ParameterDef {
        AudioUnitParameterID id = 0;
        AudioUnitScope scope = kAudioUnitScope_Global;
        AudioUnitElement element = 0;
        std::string name;    // the C name (at most 51 bytes are published)
        std::string cfName;  // published as the CF name when not empty
        AudioUnitParameterUnit unit = kAudioUnitParameterUnit_Generic;
        float minValue = 0.0f, maxValue = 1.0f, defaultValue = 0.0f;
        uint32_t flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
        uint32_t clumpID = 0;
        std::vector<std::string> valueStrings;
        std::atomic<float> value{0.0f};
    };

    explicit AUUnit(const AudioComponentDescription& description, uint32_t inputBuses = 1, uint32_t outputBuses = 1,
                    uint32_t channels = 2);
    virtual ~AUUnit();
    AUUnit(const AUUnit&) = delete;
    AUUnit& operator=(const AUUnit&) = delete;

    // ---- The calls of the interface --------------------------------------------------------
    virtual OSStatus initialize();
    virtual void uninitialize();
    virtual OSStatus reset(AudioUnitScope scope, AudioUnitElement element);
    virtual OSStatus getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     uint32_t* size, bool* writable);
    virtual OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                                 uint32_t* size);
    virtual OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 const void* data, uint32_t size);
    OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element, float* value);
    virtual OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element, float value);
    // Checks the state, gives null buffers the unit's own memory and calls renderBus.
    OSStatus render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, uint32_t bus, uint32_t frames,
                    AudioBufferList* data);
    virtual OSStatus midiEvent(uint32_t status, uint32_t data1, uint32_t data2, uint32_t offset);

    AudioComponent component() const { return owner; }
    void setComponent(AudioComponent component) { owner = component; }
    const AudioComponentDescription& description() const { return codes; }
    bool isInitialized() const { return initialized; }
    uint32_t maximumFrames() const { return maxFrames; }
    const std::string& contextName() const { return context; }
    bool isOffline() const { return offlineRender != 0; }
    const AUHostIdentifier& hostIdentifier() const { return hostId; }
    const std::string& hostIdentifierName() const { return hostName; }
    uint32_t inputBusCount() const { return static_cast<uint32_t>(inputs.size()); }
    uint32_t outputBusCount() const { return static_cast<uint32_t>(outputs.size()); }
    const AudioStreamBasicDescription& inputFormat(uint32_t bus) const { return inputs[bus].format; }
    const AudioStreamBasicDescription& outputFormat(uint32_t bus) const { return outputs[bus].format; }
    ParameterDef* findParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element);
    const std::deque<ParameterDef>& parameterDefs() const { return parameters; }

    // Tells the listeners (queued; they run on their own threads' pumps).
    void notifyPropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);
    void notifyParameterChanged(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element);

protected:
    struct Bus {
        AudioStreamBasicDescription format{};
        AURenderCallbackStruct callback{};
    };

    // What the unit renders into data for one output bus (every buffer has memory).
    virtual OSStatus renderBus(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, uint32_t bus,
                               uint32_t frames, AudioBufferList* data);
    // Whether a stream format with that many channels is accepted on the bus: by the channel
    // table when there is one (entries with -1 and -2 as the interface defines them), else any
    // count from 1 to 64.
    virtual bool acceptsChannels(AudioUnitScope scope, AudioUnitElement bus, uint32_t channels) const;
    // The class info: version, type, subtype, manufacturer, name and the parameter values as data.
    virtual PlistObject* makeClassInfo();
    // Takes a class info back; refuses one of another unit or damaged, changing nothing then.
    virtual OSStatus restoreClassInfo(const PlistObject& classInfo);
    // Sets the values of a factory preset (the base sets every parameter to its default).
    virtual OSStatus applyFactoryPreset(int32_t number);
    // Pulls the input of one bus through the host's render callback into the unit's own input
    // memory; null when the bus has no callback or the callback fails.
    AudioBufferList* pullInput(uint32_t bus, uint32_t frames, const AudioTimeStamp* timeStamp,
                               AudioUnitRenderActionFlags* flags);
    // The host's callbacks as it installed them.
    const HostCallbackInfo& hostCallbacks() const { return hostCallbackInfo; }
    const AUMIDIOutputCallbackStruct& midiOutputCallback() const { return midiOutput; }

    ParameterDef& addParameter(AudioUnitParameterID id, const std::string& name, float minValue, float maxValue,
                               float defaultValue, AudioUnitScope scope = kAudioUnitScope_Global,
                               AudioUnitElement element = 0);

    AudioComponentDescription codes;
    std::vector<Bus> inputs, outputs;
    std::vector<AUChannelInfo> channelTable;  // published when not empty
    bool inputCountWritable = false, outputCountWritable = false;
    std::deque<ParameterDef> parameters;
    std::map<uint32_t, std::string> clumpNames;
    std::vector<std::pair<int32_t, std::string>> factoryPresets;
    int32_t presetNumber = -1;
    std::string presetName = "Untitled";
    bool presentPresetAnswered = true;  // false: only kAudioUnitProperty_CurrentPreset
    std::vector<std::string> midiOutputNames;
    bool publishesMIDIOutputs = false;
    double latencySeconds = 0.0, tailSeconds = 0.0;

private:
    void makeRenderMemory();
    OSStatus setStreamFormat(AudioUnitScope scope, AudioUnitElement element, const AudioStreamBasicDescription& format);

    AudioComponent owner = nullptr;
    bool initialized = false;
    uint32_t maxFrames = 1156;
    uint32_t offlineRender = 0;
    std::string context;
    AUHostIdentifier hostId{};
    std::string hostName;
    HostCallbackInfo hostCallbackInfo{};
    AUMIDIOutputCallbackStruct midiOutput{};
    PlistObject* currentPresetName = nullptr;  // handed out by kAudioUnitProperty_CurrentPreset
    // Render memory, made by initialize: one block per channel for null output buffers and
    // for the pulled inputs, and the input buffer lists.
    std::vector<float> outputScratch;
    std::vector<float> inputMemory;
    std::vector<std::vector<uint8_t>> inputLists;
};
