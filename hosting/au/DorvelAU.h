#pragma once
// The module that hosts one Audio Unit inside a patch: it opens the unit of its component codes,
// maps the unit's buses onto sample and MIDI pins, renders it block by block with the host
// callbacks, mirrors its parameters both ways, keeps its state in the layout ("ClassInfo"),
// offers its factory presets, preset files and a User entry through "Preset Number", and
// answers two commands (also over OSC).
//
// Threads: construction, init, DSP changes, state, presets and the listener's notifications
// (pumped from the non-GUI idle pass) run on the engine instance's thread; process and the
// unit's callbacks (render input, MIDI output, host timing) on the audio thread, which never
// allocates or locks here. Parameter edits may come from any thread and reach the unit through
// its atomic parameter values.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/WorkerThreads.h"
#include "hosting/HostedPluginDorvel.h"
#include "platform/audiounit/AudioComponent.h"
#include "platform/vdsp/LineAligned.h"

namespace quorel {

class AUEditor;
class AUFactory;
class ParameterUpdateCallback;

struct BusChannels {
    uint32_t first = 0;
    uint32_t count = 0;
};

// Its bundle path is its component codes ("type subtype manufacturer"): a unit has no file of its own.
class DorvelAU : public HostedPluginDorvel, public WorkUnit {
public:
    // The speech-synthesis unit's parameters.
    static constexpr int32_t idVoice = -10010;
    static constexpr int32_t idPhoneme = -10011;
    static constexpr int32_t idPhonemeDuration = -10012;
    static constexpr int32_t idSinglePhonemeMode = -10013;
    static constexpr int32_t idSpeechText = -10014;
    static constexpr int32_t idSpeechPhonemes = -10015;
    static constexpr int32_t idDurationScale = -10016;
    static constexpr int32_t idOverridePitch = -10017;
    static constexpr int32_t idWordMode = -10018;

    static constexpr int32_t idSendNotesOff = -10000;
    static constexpr int32_t maxMIDIOutputEvents = 2048;
    static constexpr const char* savePresetCommand = "AU_SavePreset";
    static constexpr const char* impulseCommand = "AU_SIR2ImpulseSet";
    static constexpr const char* savePresetOSC = "aupreset_save";
    static constexpr const char* impulseOSC = "impulse_set";
    static constexpr uint32_t propertySIR2ImpulseURL = 164000;
    static constexpr uint32_t propertySIR2ImpulsePath = 164001;

    DorvelAU(const std::string& typeId, uint32_t componentType, uint32_t componentSubType,
             uint32_t componentManufacturer, const std::string& displayName, int32_t ins, int32_t outs,
             AUFactory* factory);
    ~DorvelAU() override;

    // ---- Module base ---------------------------------------------------------------------------
    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void start() override;
    void stop() override;
    void setOffline() override;
    void closeUI() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) override;
    void formatValue(Parameter* parameter, std::string& text) override;
    // Runs the listener's notifications (the unit's parameter and property changes) and posts
    // the sync announcement the audio thread asked for.
    void pluginIdle() override;
    // The speech work (worker thread): voice, transcription, the next utterance.
    void doWork() override { sendSpeechText(); }
    void sendSpeechText();
    bool isSpeechUnit() const { return componentSubType == auCode("ttsp"); }
    const std::vector<std::string>& getSpeechUnits() const { return speechUnits; }

    // ---- The unit's callbacks (audio thread, inside AudioUnitRender) ---------------------------
    static OSStatus renderInputCallback(void* module, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                                        uint32_t bus, uint32_t frames, AudioBufferList* data);
    static OSStatus midiOutputCallback(void* module, const AudioTimeStamp* timeStamp, uint32_t output,
                                       const AUMIDIPacketList* packets);
    static OSStatus getBeatAndTempo(void* module, double* beat, double* tempo);
    static OSStatus getMusicalTimeLocation(void* module, uint32_t* samplesToNextBeat, float* numerator,
                                           uint32_t* denominator, double* downBeat);
    static OSStatus getTransportState(void* module, uint8_t* playing, uint8_t* changed, double* sample,
                                      uint8_t* cycling, double* cycleStart, double* cycleEnd);
    static void eventListenerProc(void* reference, void* object, const AudioUnitEvent* event, uint64_t hostTime,
                                  float value);

    // ---- The editor window (main thread) -------------------------------------------------------
    // Makes the editor with the unit's view, fills its preset menu and shows it.
    void openEditor(wxWindow* parent) override;
    // From the editor's destructor: "Open UI" off and announced, the editor forgotten.
    void editorClosed();
    AUEditor* getEditor() const { return editor; }
    // Told of every parameter value the unit reports (MIDI learn in the editor); null: nobody.
    void setParameterUpdateCallback(ParameterUpdateCallback* callback) { parameterUpdateCallback = callback; }
    ParameterUpdateCallback* getParameterUpdateCallback() const { return parameterUpdateCallback; }
    // Names the User entry of the preset list (its "Preset Number" choice text too).
    void renameUserPreset(const std::string& name);
    // After a preset file was loaded into the unit: its "name" (else "User") becomes the User
    // entry's name and every parameter is announced as changed. Returns the name.
    std::string takeLoadedPresetName();

    // ---- Presets and state ----------------------------------------------------------------------
    // Saves the unit's state as a preset file of the user's preset folder; the written path.
    int32_t savePresetFile(const std::string& path);
    void addPresetFile(const std::string& path);
    int32_t findPresetIndex(int32_t number, const std::string& name) const;
    // What the last restore of a ClassInfo attribute found.
    enum class RestoreOutcome { none, restored, sumMismatch, damaged, refused };
    RestoreOutcome lastRestore() const { return restoreOutcome; }

    AudioUnit getAudioUnit() const { return audioUnit; }
    uint32_t getComponentType() const { return componentType; }
    uint32_t getComponentSubType() const { return componentSubType; }
    uint32_t getComponentManufacturer() const { return componentManufacturer; }
    const std::map<uint32_t, BusChannels>& getInputBuses() const { return inputBuses; }
    const std::map<uint32_t, BusChannels>& getOutputBuses() const { return outputBuses; }
    uint32_t getAudioOutputCount() const { return audioOutputCount; }
    double getLatencySamples() const { return latencySamples; }
    const AudioTimeStamp& getTimeStamp() const { return timeStamp; }
    bool notesOffPending() const { return notesOff.load(std::memory_order_relaxed); }
    bool isSyncAnnounced() const { return syncAnnounced.load(std::memory_order_relaxed); }
    bool isSIR2() const { return sir2; }
    const std::vector<std::string>& getMIDIOutputNames() const { return midiOutNames; }
    AUEventListenerRef getEventListener() const { return eventListener; }
    int32_t getCurrentPresetNumber() const { return currentPresetNumber; }
    bool isSettingPreset() const { return settingPreset; }
    int32_t getFactoryPresetCount() const { return factoryPresetCount; }
    const std::map<int32_t, std::string>& getPresetLabels() const { return presetLabelByIndex; }
    const std::map<int32_t, std::string>& getPresetFiles() const { return presetFileByIndex; }
    // The AU parameter behind a module parameter id.
    bool findAUParameter(int32_t id, AudioUnitParameter& out) const;
    int32_t moduleIdOf(AudioUnitScope scope, AudioUnitElement element, AudioUnitParameterID id) const;

    // The any-parameter announcement after the unit's state changed as a whole.
    void announceAnyParameter();

private:
    // The module a host callback was handed, announced as syncable by its first call; null
    // when the unit passed none.
    static DorvelAU* syncCaller(void* object);
    using ParameterKey = std::tuple<AudioUnitScope, AudioUnitElement, AudioUnitParameterID>;
    struct LinkRecord {
        std::string sourceUID;
        int32_t sourceId;
        std::string targetUID;
        int32_t targetId;
    };

    // The unit opened; without it the module stays silent and inactive.
    bool loadPlugin() override;
    void savePluginState() override;
    void restorePluginState() override;
    bool openUnit();
    void setupBuses(bool input, uint32_t& samplePins);
    OSStatus setBusFormat(AudioUnitScope scope, uint32_t bus, uint32_t channels);
    // False, with "<failure><bus> : <status>" logged, when the unit gives no stream format.
    bool readBusFormat(AudioUnitScope scope, uint32_t bus, AudioStreamBasicDescription& format, const char* failure);
    void buildOutputBufferLists();
    void freeOutputBufferLists();
    void readLatencyAndTail(bool log);
    void applyOffline(bool flag);
    void rebuildParameters(AudioUnitScope scope, AudioUnitElement element, bool registerWithPool);
    void onPropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);
    void onParameterValue(const AudioUnitParameter& parameter, float value);
    void buildPresetList();
    void addUserPresets();
    void selectPreset(Parameter* parameter);
    // A standard parameter (negative id) in the open editor; not after increments and decrements.
    void markInPluginWindows(int32_t id) override;
    bool marksSteppedValues() const override { return false; }
    bool hasPluginWindow() const override { return true; }
    DorvelGUI* pluginWindowGUI() override;
    // The editor's title and the unit's context name.
    void pluginRenamed(const std::string& newName) override;
    std::vector<PluginCommand> pluginCommands() const override;
    void runPluginCommand(const PluginCommand& command, const std::string& argument) override;
    void presetChangedByUnit(AudioUnitPropertyID id);
    void saveNamedPreset(const std::string& name);
    void setImpulse(const std::string& path);
    std::string presetFolder(bool create, int32_t* status = nullptr) const;
    void createSpeechParameters();
    void speechMIDI();
    void speechParameterChanged(int32_t id, Parameter* parameter);
    void readSpeechUnits(bool wordMode);
    void queueSpeechWork();
    std::string convertSpeechLine(const std::string& line, const std::string& pitchTail) const;

    uint32_t componentType, componentSubType, componentManufacturer;
    int32_t numIns, numOuts;
    AUFactory* factory;
    AudioUnit audioUnit = nullptr;
    bool unitInitialized = false;
    std::string companyName;
    uint32_t numInputBuses = 0, numOutputBuses = 0;
    uint32_t inputBusChannels = 0, outputBusChannels = 0;
    std::map<uint32_t, BusChannels> inputBuses, outputBuses;
    uint32_t audioOutputCount = 0;
    std::vector<AudioBufferList*> outputBufferLists;
    std::vector<BusChannels> outputBusTable;  // outputBuses by bus index, for the audio thread
    std::vector<BusChannels> inputBusTable;   // inputBuses by bus index ({0, 0} for a gap), likewise
    std::vector<float, vdsp::LineAligned<float>> outputBlock;
    std::vector<float, vdsp::LineAligned<float>> midiProcessorBlock;
    AudioBufferList* midiProcessorList = nullptr;
    AudioTimeStamp timeStamp{};
    double latencySamples = 0.0, tailSamples = 0.0;
    std::vector<std::string> midiOutNames;
    // Per audio output pin: 0 nothing seen, 1 a null render buffer seen by the audio thread (the
    // idle side logs it once), 2 logged. Emptied by start.
    std::unique_ptr<std::atomic<uint8_t>[]> nullBufferMarks;
    std::atomic<bool> nullBufferSeen{false};
    std::atomic<int32_t> connectedAudioInputs{0};
    std::atomic<bool> notesOff{false};
    std::atomic<bool> sendNotesOff{true};
    bool offlineRender = false;
    std::atomic<bool> syncAnnounced{false};
    std::atomic<bool> syncAnnouncePending{false};
    bool loadWithEventLoop = false;
    bool sir2 = false;
    bool noParameterListListener = false;
    bool hasParametersOnOtherScopes = false;
    bool useCurrentPreset = false;
    AUEventListenerRef eventListener = nullptr;
    AUEditor* editor = nullptr;  // owned by the toolkit; it tells the module when it goes
    ParameterUpdateCallback* parameterUpdateCallback = nullptr;

    // Parameters.
    std::map<ParameterKey, int32_t> parameterByAUId;
    std::map<int32_t, AudioUnitParameter> auParameterById;
    std::set<int32_t> idsWithValueStrings;
    int32_t nextParameterId = 0;
    std::map<int32_t, std::vector<LinkRecord>> savedLinks;

    // Presets.
    std::map<int32_t, int32_t> presetNumberByIndex, indexByPresetNumber;
    std::map<int32_t, std::string> presetNameByNumber;
    std::map<int32_t, std::string> presetFileByIndex, fileNameByIndex;
    std::map<std::string, int32_t> indexByFileName, indexByInnerName;
    std::map<int32_t, std::string> presetLabelByIndex;
    std::string presetRoot;
    int32_t factoryPresetCount = 0;
    int32_t currentPresetNumber = 0;
    PlistObject* userState = nullptr;
    bool settingPreset = false;
    bool presetFromUnit = false;
    // Set once the layout's ClassInfo was parsed; cleared when the unit's state changes, so a
    // blob that could not be applied is written back unchanged instead of the default state.
    bool keepStoredClassInfo = false;
    RestoreOutcome restoreOutcome = RestoreOutcome::none;

    // Speech synthesis: flags shared by the audio thread, parameter edits and the worker thread.
    std::atomic<bool> speechVoiceChanged{false}, speechTextChanged{false}, speechPhonemesChanged{false};
    std::atomic<bool> speechTrigger{false}, speechStop{false}, speaking{false};
    std::atomic<bool> singlePhonemeMode{false}, speechWordMode{false}, speechOverridePitch{true};
    std::atomic<double> speechDurationScale{1.0}, speechNoteFrequency{0.0}, speechPitchBend{1.0};
    std::atomic<bool> speechWorkPending{false};  // set on the audio thread, queued by the idle side
    std::vector<std::string> speechUnits;  // worker thread and the initial exchange only
    std::atomic<uint32_t> speechUnitIndex{0};
};

}  // namespace quorel
