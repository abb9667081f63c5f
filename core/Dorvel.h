#pragma once
// The base of every processing module ("dorvel"): identity (a process-wide uid), standard
// parameters, typed ports with their buffers and cable entries, block evaluation by pulling
// outputs, processing modes with fades, meters, presets, commands and the module window.
//
// Threads: construction, ports, cables, uid changes and windows belong to the engine
// instance's thread; evaluation runs on the audio thread while the caller holds the graph
// lock, so the two never overlap.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "base/HugePageArena.h"
#include "core/DiscreteEvent.h"
#include "core/DorvelPorts.h"
#include "core/LaneKernel.h"
#include "core/LinkInfo.h"
#include "core/MIDIChannelActivity.h"
#include "core/MIDIEvent.h"
#include "core/OSCCallback.h"
#include "core/ParameterSource.h"
#include "core/SyncSource.h"
#include "core/SysExRecord.h"
#include "core/WindowPlacement.h"

class wxWindow;

namespace quorel {

class ContainedGUI;
class DorvelContext;
class DorvelGroup;
class DorvelGUI;
class DSPInfo;
class GUIContainer;
class Parameter;
struct ModulePreset;

// A module's tables of sample blocks that every block reads, beside its state on huge pages.
using SampleOutputTable = std::vector<double*, HugePageAllocator<double*>>;
using SampleInputTable = std::vector<const double*, HugePageAllocator<const double*>>;

class Dorvel : public SyncListener, public ParameterSource, public OSCCallback {
public:
    // Processing modes.
    static constexpr uint32_t modeProcessing = 0;
    static constexpr uint32_t modeMute = 1;
    static constexpr uint32_t modeBypass = 2;

    // Capability flags (hasFlags).
    static constexpr uint32_t flagIsSyncSource = 1;
    static constexpr uint32_t flagFollowsSync = 2;
    // The MIDI learn toggle of the module window and "Control from MIDI" of the canvas; default on,
    // cleared by meters and MIDI-to-parameter modules.
    static constexpr uint32_t flagMIDILearn = 4;
    static constexpr uint32_t flagModeParameters = 8;  // "Mode" and "Use fades"
    static constexpr uint32_t flagRandomizeParameters = 16;  // "Randomize" and "Mutate"
    static constexpr uint32_t flagPresets = 32;
    // The module may render faster than real time; default on; a group has it when every member has.
    static constexpr uint32_t flagRendersOffline = 64;
    static constexpr uint32_t flagValueSignal = 128;
    static constexpr uint32_t defaultFlags = 124;

    // Window kinds (getUIKind).
    static constexpr int32_t uiGeneric = 0;
    static constexpr int32_t uiOwnEditor = 1;
    static constexpr int32_t uiNone = 2;

    // Standard parameter ids.
    static constexpr int32_t idMode = -2;
    static constexpr int32_t idRandomize = -3;
    static constexpr int32_t idMutate = -4;
    static constexpr int32_t idPresetNumber = -5;
    static constexpr int32_t idSyncSource = -6;
    static constexpr int32_t idUseFades = -7;
    static constexpr int32_t idOpenUI = -8;
    static constexpr int32_t idNumColumns = -9;

    // Requests beyond these are refused (logged): they could only come from a damaged layout
    // or a faulty module, and would exhaust memory.
    static constexpr uint32_t maxPortsPerKind = 4096;
    static constexpr size_t maxPlacements = 1024;

    Dorvel();
    Dorvel(const Dorvel&) = delete;
    Dorvel& operator=(const Dorvel&) = delete;

    // Modules live in the huge-page arena (base/HugePageArena.h): the audio thread reaches every
    // one of them each block.
    static void* operator new(std::size_t bytes) { return hugePages::allocate(bytes); }
    static void* operator new(std::size_t bytes, std::align_val_t) { return hugePages::allocate(bytes); }
    // Unsized, as a constructor that throws gives its memory back only through these.
    static void operator delete(void* block) noexcept { hugePages::release(block); }
    static void operator delete(void* block, std::align_val_t) noexcept { hugePages::release(block); }

    // ---- Virtual operations, in the order of the module's virtual table ----------------------
    ~Dorvel() override;
    // (setSyncSource, getSyncSource come from SyncListener.)
    virtual void preSave() {}
    // A loaded module starts without a mode fade.
    virtual void postLoad();
    virtual void saveCustomState() {}
    virtual void loadCustomState() {}
    virtual void storeCurrentPreset();
    virtual void recallPreset(int32_t index);
    virtual void dspInfoChanged() {}
    // Called at the end of createChannels so that a module class can rename its ports.
    virtual void nameChannels() {}
    // Block-rate pull used by the plug-in device and the rate adapter. Evaluates the module for
    // the cycle if needed, then hands out the port's data through whichever out pointers are
    // not null: the sample buffer, the MIDI events (appended), the frame pointers of a
    // magnitude or frequency port (framesPerBlock entries stored).
    virtual void pullOutput(const ChannelInfo* port, int64_t cycle, const double** samples,
                            std::vector<MIDIEvent>* midi, const float** magnitudeFrames,
                            const float** frequencyFrames);
    // One block from the effective inputs into the outputs.
    virtual void process() = 0;
    virtual void setParentGroup(DorvelGroup* group);
    virtual ContainedGUI* createPanel(wxWindow* parent);
    // Deferred through the engine instance (applied at once on its thread, else queued).
    void setName(const std::string& newName) override;
    virtual void applyName(const std::string& newName);
    virtual void setUID(const std::string& newUID);
    virtual std::string getUID() const;
    // 1: outputs, anything else: inputs.
    virtual const std::vector<ChannelInfo>& getPorts(int32_t direction) const;
    // Appends copies of the descriptors of one direction (0 inputs, 1 outputs) and kind.
    virtual void getPortNames(int32_t direction, int32_t kind, std::vector<ChannelInfo>& out) const;
    virtual WindowPlacement getPlacement(size_t index) const;
    virtual void setPlacement(const WindowPlacement& placement, size_t index);
    virtual void addPlacement(const WindowPlacement& placement);
    virtual const std::vector<WindowPlacement>& getPlacements() const;
    virtual void setPlacements(const std::vector<WindowPlacement>& list);
    virtual int32_t getUIKind() const;
    virtual void setWindowPosition(const WindowPlacement& placement);
    virtual WindowPlacement getWindowPosition() const;
    virtual void prepareSave();
    // Takes a loaded "CustomBodyColour" attribute as the box colour (a damaged one is dropped);
    // completeLoad does it, and so does whoever inserts loaded modules by other ways.
    void applyStoredBodyColour();
    virtual void completeLoad();
    virtual void acquire() {}
    virtual void release() {}
    // Set once the module is out of the audio thread's reach and may be destroyed
    // (core/ModuleRetirement.h). Instance's thread.
    bool isRetiredFromBlocks() const { return retiredFromBlocks; }
    void markRetiredFromBlocks() { retiredFromBlocks = true; }
    virtual void start() {}
    // Leaves silent outputs behind.
    virtual void stop();
    virtual bool isActive() const;
    virtual void setActive(bool flag);
    virtual void setMode(uint32_t newMode, bool notify);
    // Discrete-rate evaluation: one value per sample port and cycle.
    virtual void processCycleFor(const ChannelInfo* port, int64_t cycle, double* value,
                                 std::vector<MIDIEvent>* midi, std::vector<DiscreteEvent>* discrete);
    virtual void processCycle(int64_t cycle);
    // The getters evaluate the module for the cycle if needed, then hand out the port.
    virtual void getSampleOutput(const ChannelInfo* port, int64_t cycle, const double*& samples);
    virtual void getMIDIOutput(const ChannelInfo* port, int64_t cycle, std::vector<MIDIEvent>& events);
    virtual void getMagnitudeOutput(const ChannelInfo* port, int64_t cycle, const float** frames);
    virtual void getFrequencyOutput(const ChannelInfo* port, int64_t cycle, const float** frames);
    virtual void getDiscreteOutput(const ChannelInfo* port, int64_t cycle, std::vector<DiscreteEvent>& events);
    virtual void evaluationHookA() {}
    virtual void evaluationHookB() {}
    virtual void evaluationHookC() {}
    virtual void evaluationHookD() {}
    virtual void evaluationHookE() {}
    // Around a run of discrete-rate evaluations (a module may hold a lock for the run).
    virtual void beginCycle() {}
    virtual void processDiscrete() {}
    virtual void endCycle() {}
    // Only the MIDI device module hands out a byte buffer; the base returns null.
    virtual uint8_t* getExternalBuffer(size_t& byteCount);
    virtual bool init(DorvelContext* instance, DSPInfo* settings);
    virtual void setOffline() {}
    virtual void resetStaticDSP() {}
    // Re-creates the ports for new settings, keeping every connection count.
    virtual bool setDSPInfo(DSPInfo* settings);
    // Called by init once the ports exist.
    virtual void initialize() {}
    virtual DorvelGUI* getWindowGUI();
    virtual void openUI(wxWindow* parent);
    virtual void hideUI();
    virtual void closeUI();
    // Whether the module's window is on screen, kept by the window (main thread) for readers on
    // the audio thread, which must never touch the window itself: it may be deleted meanwhile.
    void setWindowShown(bool shown) { windowShown.store(shown, std::memory_order_relaxed); }
    bool isWindowShown() const { return windowShown.load(std::memory_order_relaxed); }
    // Any thread (the audio, OSC and MIDI threads among them): marks the parameter's control for
    // the window's next refresh. The window is reached only once it is built, and is deleted only
    // once no mark is inside it.
    void markParameterInWindow(int32_t id);
    virtual bool hasFlags(uint32_t mask);
    virtual void setAttribute(const std::string& name, const std::string& value);
    // A missing name is inserted with an empty value.
    virtual std::string getAttribute(const std::string& name);
    virtual bool hasAttribute(const std::string& name) const;
    virtual void getAttributeNames(std::vector<std::string>& names) const;
    bool setParameter(int32_t id, const std::string& text) override;
    bool setParameterValue(Parameter* parameter, float value) override;
    bool setParameterValue(Parameter* parameter, int32_t value) override;
    bool setParameterValue(Parameter* parameter, const std::string& value) override;
    bool setParameterValue(Parameter* parameter, bool value) override;
    bool setParameterFrom(Parameter* parameter, Parameter* from) override;
    bool setParameterValue(Parameter* parameter, double value) override;
    bool setParameterIncremented(Parameter* parameter, int32_t steps, double value) override;
    bool setParameterDecremented(Parameter* parameter, int32_t steps, double value) override;
    void setParameterEditable(Parameter* parameter, bool flag) override;
    void parameterChoicesChanged(Parameter* parameter) override;
    virtual void randomize();
    virtual void mutate();
    void parameterChanged(int32_t id, Parameter* parameter) override;
    // A port gained its first cable (change 0) or lost its last (change 1).
    virtual void channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change);
    void collectParameters(std::vector<Parameter*>& list) override;
    void collectParametersForHost(std::vector<Parameter*>& list) override;
    // Every parameter, saved ones included: the standard ones the module lacks are gone first,
    // so a patch never carries a setting the module does not have.
    void collectAllParameters(std::vector<Parameter*>& list) override;
    virtual void getPresetNames(std::vector<std::string>& names);
    virtual void storePresetsAndState();
    virtual void loadPresetsState();
    virtual size_t addPreset(bool readonly, bool initFromModule);
    virtual void resetPreset(size_t index);
    virtual void copyPreset(size_t from, size_t to);
    virtual size_t removePreset(size_t index);
    virtual void renamePreset(size_t index, const std::string& newName);
    virtual void reorderPresets(const std::vector<size_t>& order, const std::map<size_t, bool>& readonlyFlags);
    virtual std::vector<ModulePreset*>& getPresets();
    virtual void setPresetParameter(size_t index, int32_t id, Parameter* parameter, const std::string& valueText,
                                    bool lockedForRandom, double userMin, double userMax, double mutationFactor);
    virtual void setParameterSettingsInPresets(int32_t id, bool lockedForRandom, double userMin, double userMax,
                                               double mutationFactor);
    virtual void setPresetAttribute(size_t index, const std::string& name, const std::string& value);
    virtual void clearPresets();
    virtual bool handleCommand(const std::string& command, const std::string& argument);
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;
    virtual bool reservedQuery() { return false; }
    // A named setting pushed to a module; the base ignores it.
    virtual void applyConfig(const std::string& key, const std::string& value);
    virtual void sendParametersToOSC();
    // ---- end of the module's virtual table ----------------------------------------------------

    std::string getSourceUID() override;
    using ParameterSource::setParameterValue;  // the const char* form

    // ---- Identity ----------------------------------------------------------------------------
    // A fresh uid, "UID_" and a number; not registered.
    static void makeUID(std::string& out);
    // The module registered under the uid, null when none.
    static Dorvel* findByUID(const std::string& uid);
    // An uid that is already registered keeps its module.
    static void registerUID(const std::string& uid, Dorvel* module);
    // Every registered module, in uid order (a snapshot).
    static std::vector<Dorvel*> registeredModules();

    const std::string& getTypeId() const { return typeId; }
    // Factories that make modules of types of their own (group files) name the type here.
    void setTypeId(const std::string& id) { typeId = id; }
    const std::string& getTypeName() const { return typeName; }
    void setTypeName(const std::string& name) { typeName = name; }
    uint32_t getFlags() const { return flags; }
    DorvelGroup* getParentGroup() const { return parentGroup; }
    DSPInfo* getDSPInfo() const { return dspInfo; }

    // Process-wide preference flags, read once by the first module constructed.
    static bool presetIntegerScaling();
    static bool mutateOverRange();

    // ---- Body colour -------------------------------------------------------------------------
    bool hasBodyColour() const { return hasCustomColour; }
    const float* getBodyColour() const { return customColour; }  // red, green, blue, alpha
    void setBodyColour(float red, float green, float blue, float alpha);
    void clearBodyColour();

    // ---- Ports -------------------------------------------------------------------------------
    // Builds descriptors, names and buffers of all ports from the counts and the current
    // settings. False, with no ports, when there are no settings or the counts are absurd.
    bool createChannels();
    void freeChannels();
    // outputs false: inputs. kind 0 to 4, or 5 for every kind.
    void clearChannels(bool outputs, int32_t kind);
    // Input i to output i below the pass-through count; the other outputs cleared.
    void bypassChannels(int32_t kind);
    uint32_t getPortCount(int32_t direction, int32_t kind) const;
    uint32_t getPassThroughCount(int32_t kind) const;
    // The descriptor with that channelId, null when out of range.
    const ChannelInfo* getPort(int32_t direction, uint32_t channelId) const;
    // False when a buffer could not be allocated: the module then stays silent.
    bool hasBuffers() const { return buffersReady; }

    // Posts an event of the kind to the module's engine instance, when it has one (a modified mark:
    // what the patch saves of the module changed besides its parameters).
    void postInstanceEvent(int32_t kind);

    // ---- Cables ------------------------------------------------------------------------------
    // On the destination module. Refused (logged) when the record names ports that do not
    // exist or of different kinds. Both post a modified mark.
    void addCable(Dorvel* source, const LinkInfo& link);
    void removeCable(const LinkInfo& link);
    // direction 0 input / 1 output; operation 0 connect / 1 disconnect.
    void channelConnectionOperation(int32_t direction, uint32_t channelId, int32_t operation);
    const std::vector<CableEntry>& getCableEntries() const { return cables; }

    // ---- Evaluation --------------------------------------------------------------------------
    // The work of a module whose caller does its processing: fills the inputs, never runs
    // process and leaves the mode alone.
    void processAsSink(int64_t cycle, bool resetInputs);
    void processAsSinkForAdapter(int64_t cycle);
    // Merges every discrete input into one list sorted by time, port and arrival, and cuts it
    // into time slices (for modules with at most 15 discrete inputs).
    void mergeDiscreteInputs();
    void resetInputEvents();
    void resetDiscreteInputs();
    void pullDiscreteInputs(int64_t cycle);

    // Counts every change of ports, cables or connection counts of any module (any thread).
    static uint64_t currentWiringEpoch() { return wiringEpoch.load(std::memory_order_relaxed); }

    int64_t getLastCycle() const { return lastCycle; }
    int64_t getCurrentCycle() const { return currentCycle; }
    bool isInProgress() const { return inProgress != 0; }
    // The mode asked for; whether a block has taken it yet or not.
    uint32_t getMode() const { return mode.load(std::memory_order_relaxed) & ~modeChangeAsked; }
    // A mode setMode asked for that no block has taken yet (the block then fades as it asks).
    bool isModeChangePending() const { return (mode.load(std::memory_order_relaxed) & modeChangeAsked) != 0; }
    uint32_t getPreviousMode() const { return previousMode; }
    int32_t getEffectiveMode() const { return effectiveMode; }
    uint32_t getFadeCounter() const { return fadeCounter; }
    bool usesFades() const { return useFades; }
    // The fades switch itself, leaving the "Use fades" parameter as it is.
    void setUseFadesState(bool on) { useFades = on; }

    // ---- Monitoring --------------------------------------------------------------------------
    bool isMetering() const { return (unsteady.load(std::memory_order_relaxed) & unsteadyMetering) != 0; }
    void setMetering(bool flag) {
        if (flag)
            unsteady.fetch_or(unsteadyMetering, std::memory_order_relaxed);
        else
            unsteady.fetch_and(static_cast<uint8_t>(~unsteadyMetering), std::memory_order_relaxed);
    }
    std::vector<MeterRecord>& getSampleInputMeters() { return sampleInputMeters; }
    std::vector<MeterRecord>& getSampleOutputMeters() { return sampleOutputMeters; }
    std::vector<MIDIChannelActivity>& getMIDIInputActivity() { return midiInputActivity; }
    std::vector<MIDIChannelActivity>& getMIDIOutputActivity() { return midiOutputActivity; }
    std::vector<SysExRecord>& getSysExOut() { return sysExOut; }

protected:
    // Stable sort by sample offset in place, without allocating (for the audio thread).
    static void sortMIDIByOffset(std::vector<MIDIEvent>& list);

    // Bits of unsteady.
    static constexpr uint8_t unsteadyMetering = 1;   // a monitor window meters the module
    static constexpr uint8_t unsteadyNewFactor = 4;  // a scaling type's new factor waits
    // The bit of the mode word that setMode stores with the mode it asks for, until a block takes
    // the change into its fade state: every steady test, (mode | previousMode) == modeProcessing,
    // then meets a change asked for as it meets any mode but steady processing, at no cost of its
    // own. What reads the mode as a mode reads getMode(), without it.
    static constexpr uint32_t modeChangeAsked = 0x80000000u;
    // A scaling type's new factor: whichever thread changed it asks after storing it; the audio
    // thread looks first (a plain load: nearly every block has none), then takes the request.
    void requestNewFactor() { unsteady.fetch_or(unsteadyNewFactor, std::memory_order_release); }
    bool newFactorRequested() const { return (unsteady.load(std::memory_order_relaxed) & unsteadyNewFactor) != 0; }
    bool takeNewFactorRequest() {
        const uint8_t bit = unsteadyNewFactor;
        return (unsteady.fetch_and(static_cast<uint8_t>(~bit), std::memory_order_acquire) & bit) != 0;
    }

    // Accessors for process implementations; port is the index within the kind.
    const double* sampleInput(uint32_t port) const { return sampleInputs[port]; }
    double* sampleOutput(uint32_t port) { return m_sampleOut[port]; }
    const float* const* magnitudeInputFrames(uint32_t port) const { return &magnitudeInputs[port * portFrames]; }
    const float* const* frequencyInputFrames(uint32_t port) const { return &frequencyInputs[port * portFrames]; }
    float* const* magnitudeOutputFrames(uint32_t port) const { return &m_magnitudeOut[port * portFrames]; }
    float* const* frequencyOutputFrames(uint32_t port) const { return &m_frequencyOut[port * portFrames]; }

    // ---- Evaluation state read by every pull --------------------------------------------------
    // Kept together at the start of the module's own data: every scalar an evaluation reads or
    // writes around process sits in the first cache line, the buffer tables in the second.
    alignas(64) int64_t lastCycle = INT64_MAX;
    int64_t currentCycle = INT64_MAX;
    int32_t inProgress = 0;
    // The mode asked for, by whichever thread, with modeChangeAsked until the audio thread takes
    // the change into the fade state (previousMode, effectiveMode, fadeCounter: its own) at the
    // module's next block.
    std::atomic<uint32_t> mode{modeProcessing};
    uint32_t previousMode = modeProcessing;  // the mode the outputs fully reflect
    bool active = true;
    bool buffersReady = false;
    // What other threads ask of the audio thread that takes a block off its steady path, a bit
    // each (unsteady*), so that a steady check reads them all at once.
    std::atomic<uint8_t> unsteady{0};
    std::atomic<bool> windowShown{false};
    int32_t effectiveMode = static_cast<int32_t>(modeProcessing);
    bool muteCleared = false;
    // The steady state of a type that scales (scalesWhenSteady), kept in this line for the walk
    // that reads it each block: whether a ramp is under way (whether a new factor is waiting is
    // unsteadyNewFactor) and (at the end of the line) the factor.
    bool scaleRamping = false;

private:
    uint8_t blockWork = 0;  // work* bits: per-block loops the module needs at all

protected:
    // Bits of sample inputs (the first 8) whose block holds one number in every sample in this
    // block: set by a compiled pull from a source that declares uniformWhenSteady and finished
    // steady, after the source's finish and before this module's, and cleared by the pull after
    // this module's finish. A process may take such an input's first sample for all of them.
    uint8_t uniformSampleInputs = 0;
    // Bits of sample outputs (the first 32) that nothing reads in this block: set only by a
    // compiled pull, around the process of a module that set outputsRewritten.
    uint32_t unreadSampleOutputs = 0;

private:
    // The wiring epoch the cable entries and blockWork were last resolved for.
    uint64_t resolvedEpoch = 0;

protected:
    double scaleFactor = 0.0;

    // What every process reads, in the second line.
    SampleOutputTable m_sampleOut;
    SampleInputTable sampleInputs;  // effective: own block, the source's block or silence
    uint32_t portBlockSize = 0;  // the layout the buffers were made for (from dspInfo at createChannels)
    DSPInfo* dspInfo = nullptr;  // not owned
    // Incoming cables. Change them (and connection counts) only through addCable, removeCable
    // and channelConnectionOperation: pulls rely on what they resolved until told of a change.
    std::vector<CableEntry> cables;
    // The next three are contracts a type makes with the compiled walk, which takes them on trust
    // to skip work; nothing checks them while the plug-in runs, and a type that breaks one sounds
    // wrong only where the walk takes the shortcut. A new type leaves them off: it then runs as
    // any other. test_audiothread runs every type that sets one through the walk and through its
    // own process, and compares the blocks.
    //
    // The type's process writes every sample of every sample output in every block (it may leave
    // those sampleOutputUnread marks alone), never reads an output back and never points an
    // output elsewhere than the base's own buffers. The walk may then hand it a block of the
    // walk's own for an output nothing reads after the block: a type that keeps anything in its
    // output buffers from block to block (a hold, a delay reading its output back, an output
    // written only on a change) would find another module's samples there.
    bool outputsRewritten = false;
    // Besides outputsRewritten: in steady processing (mode and previous mode processing, no
    // meter, no events, no summed input) while no new factor waits and scaleRamping is false, the
    // type's process does nothing but vdsp::scaleSamples(input c, output c, scaleFactor, block)
    // for each sample output c (but those marked unread), with its factor kept in scaleFactor.
    // The walk then scales such blocks itself and does not call process at all: whatever else
    // process would do in those blocks (filter, clip, count, keep a state of its own) never
    // happens. Gain is such a type; a type that does more than scale must not set it.
    bool scalesWhenSteady = false;
    // In steady processing (mode and previous mode processing, no meter, no events, no summed
    // input) the type's process leaves its first sample output's own block holding one number
    // in every sample, and nothing else writes that block. The walk may then tell a reader's
    // process so (sampleInputUniform), which may skip reading the rest of the block. The
    // Constant is such a type; a type whose block may vary within a block must not set it.
    bool uniformWhenSteady = false;
    // Set by a type whose getters only hand out what it holds and never evaluate another module
    // (the plug-in device's host inputs): what it reads cannot run while others read it.
    bool gettersPullNothing = false;
    // Set by a type whose process reads and writes nothing but the module's own state, its
    // ports and shared data that does not change while the audio thread runs (tables, DSP
    // settings), so that modules of it may evaluate in any order among themselves, and which
    // can run several such blocks side by side (see LaneKernel). A type derived from one that
    // sets it and whose process differs clears it (the schedule also only puts modules of one
    // class side by side).
    LaneKernel laneKernel = nullptr;
    // Where the type can add its members' blocks into a sum as it makes them (see LaneSumKernel).
    LaneSumKernel laneSumKernel = nullptr;
    // The lane kernel of such a type whose blocks gain nothing from lanes (a fill, a scaling, event
    // handling), so that voices holding it may still run side by side: each member's own process.
    static void processEach(Dorvel* const* members, size_t count);
    bool sampleOutputUnread(uint32_t port) const { return port < 32 && ((unreadSampleOutputs >> port) & 1u) != 0; }
    bool sampleInputUniform(uint32_t port) const { return port < 8 && ((uniformSampleInputs >> port) & 1u) != 0; }

    // ---- Port buffers (sized by createChannels from the cached layout below) ----------------
    // Port blocks live in the huge-page arena. Sample ports: one zeroed allocation per direction;
    // m_sampleIn[i] is port i's own block.
    double* sampleInStorage = nullptr;
    std::vector<double*> m_sampleIn;
    std::vector<double> sampleInputValues;    // discrete-rate value per port
    std::vector<MeterRecord> sampleInputMeters;
    std::vector<std::vector<MIDIEvent>> midiInputs;
    std::vector<MIDIChannelActivity> midiInputActivity;
    // Spectral ports: portFrames frames per port, port-major (port i, frame f at i * portFrames + f).
    float* magnitudeInStorage = nullptr;
    std::vector<float*> m_magnitudeIn;
    std::vector<const float*> magnitudeInputs;  // effective frames
    float* frequencyInStorage = nullptr;
    std::vector<float*> m_frequencyIn;
    std::vector<const float*> frequencyInputs;
    std::vector<std::vector<DiscreteEvent>> discreteInputs;
    std::vector<DiscreteEvent> discreteInputLatches;  // the last event per input; kind 999 before any
    std::vector<DiscreteEvent> mergedDiscreteInputs;
    std::vector<DiscreteTimeSlice> discreteTimeSlices;

    double* sampleOutStorage = nullptr;
    std::vector<double> sampleOutputValues;
    std::vector<MeterRecord> sampleOutputMeters;
    std::vector<std::vector<MIDIEvent>> midiOutputs;
    std::vector<MIDIChannelActivity> midiOutputActivity;
    float* magnitudeOutStorage = nullptr;
    std::vector<float*> m_magnitudeOut;
    float* frequencyOutStorage = nullptr;
    std::vector<float*> m_frequencyOut;
    std::vector<std::vector<DiscreteEvent>> discreteOutputs;

    // Scratch of cable pulls, reused every cycle.
    std::vector<MIDIEvent> scratchMIDI;
    std::vector<DiscreteEvent> scratchDiscrete;
    std::vector<const float*> scratchMagnitudeFrames;
    std::vector<const float*> scratchFrequencyFrames;

    uint32_t portBins = 0;
    uint32_t portFrames = 0;
    double meterDecay = 1.0;      // per block: halves every tenth of a second
    double meterBlockTime = 0.0;  // seconds per block

    std::vector<ChannelInfo> inputPorts;
    std::vector<WindowPlacement> placements;
    WindowPlacement windowPosition;
    std::string uid;
    std::string typeId;
    uint32_t flags = defaultFlags;
    std::string typeName;
    int32_t uiKind = uiGeneric;
    std::vector<ChannelInfo> outputPorts;
    GUIContainer* window = nullptr;  // owned; the instance's thread's
    // The window for other threads: published once built, taken back before it is deleted, and
    // the marks under way inside it, which its deletion waits out.
    std::atomic<GUIContainer*> publishedWindow{nullptr};
    std::atomic<uint32_t> windowMarks{0};

    // Port counts, set by the module class before init.
    uint32_t numSampleIn = 0;
    uint32_t numSampleOut = 0;
    uint32_t numMidiIn = 0;
    uint32_t numMidiOut = 0;
    uint32_t numMagIn = 0;
    uint32_t numMagOut = 0;
    uint32_t numFreqIn = 0;
    uint32_t numFreqOut = 0;
    uint32_t numDiscreteIn = 0;
    uint32_t numDiscreteOut = 0;
    // The smaller of the input and output count of each kind, by kind code.
    uint32_t passThroughCounts[portKindCount] = {};

    uint32_t fadeCounter = 0;  // samples of the running mode fade already done
    bool useFades = true;
    std::map<std::string, std::string> attributes;
    DorvelGroup* parentGroup = nullptr;
    std::vector<ModulePreset*> presets;  // owned
    int32_t activePreset = -1;
    std::vector<SysExRecord> sysExOut;
    bool keepOpenUIParameter = false;
    bool presetReorderInProgress = false;
    bool hasCustomColour = false;
    float customColour[4] = {};

private:
    // The compiled pull walks the same steps as the pull.
    friend class EvaluationSchedule;
    // So does the polyphonic container's lockstep of its voices.
    friend class VoiceLockstep;
    // A group being deleted marks the members it deletes with it.
    friend class DorvelGroup;

    // Set on a module that its group deletes once its cables are gone: an input that loses its
    // last cable on the way out is never read again, so its own block is left as it is.
    bool departing = false;
    bool retiredFromBlocks = false;

    // Bits of blockWork.
    static constexpr uint8_t workSummedInputs = 1;   // an input sums two or more cables
    static constexpr uint8_t workMIDIInputs = 2;
    static constexpr uint8_t workDiscreteInputs = 4;
    static constexpr uint8_t workMIDIOutputs = 8;
    static constexpr uint8_t workDiscreteOutputs = 16;

    // Counts every change of ports or cables of any module; a module whose resolvedEpoch
    // differs resolves its cable entries again before it evaluates.
    static std::atomic<uint64_t> wiringEpoch;
    static void wiringChanged() { wiringEpoch.fetch_add(1, std::memory_order_relaxed); }

    // Erases the uid's entry only when it names this module.
    static void unregisterUID(const std::string& uid, Dorvel* module);
    void createStandardParameters();
    // Deletes the standard parameters the flags do not ask for (the flags are final only once
    // the module's own constructor has run); the first call fixes the set for good.
    void dropLackingStandardParameters();
    void destroyWindow();
    void zeroOwnInput(const ChannelInfo& port);
    void resetEffectiveInput(const ChannelInfo& port);

    // Evaluation steps (DorvelEvaluation.cpp; the inline ones are the hot path of a pull).
    inline bool mayEvaluate(int64_t cycle) const;
    inline void prepareCables();
    // The same with the wiring count a walk read once for its block.
    void prepareCables(uint64_t epoch) {
        if (epoch != resolvedEpoch) resolveCables(epoch);
    }
    void resolveCables(uint64_t epoch);
    // The looked-up fields of one of this module's cables, from its source and channels only;
    // nothing else changes, so the idle side may ask while the audio thread evaluates.
    void resolveEntry(CableEntry& entry);
    static bool pullsLikeBase(Dorvel& module, int32_t kind, bool viaPull);
    inline void beginBlockInputs(bool clearDiscrete);
    inline void openCycle(int64_t cycle, bool viaPull);
    inline void openCycle(int64_t cycle, bool viaPull, uint64_t epoch);
    [[gnu::always_inline]] inline void closeCycle(int64_t cycle, bool viaPull);
    void pullCables(int64_t cycle, bool viaPull);
    template <bool viaPull>
    void walkCables(int64_t cycle);
    inline void fillInput(const CableEntry& entry, int64_t cycle, bool viaPull, bool walked);
    void fillInputByKind(const CableEntry& entry, int64_t cycle, bool viaPull, bool walked);
    void fillSummedSamples(const CableEntry& entry, int64_t cycle, bool viaPull, bool walked);
    void fillFrames(const CableEntry& entry, int64_t cycle, bool viaPull, bool walked);
    inline void takeSamples(const CableEntry& entry, int64_t cycle, bool viaPull, bool walked, const double*& samples);
    void takeMIDI(const CableEntry& entry, int64_t cycle, bool viaPull, bool walked);
    void takeFrames(const CableEntry& entry, int64_t cycle, bool viaPull, bool walked, const float** frames);
    void takeDiscrete(const CableEntry& entry, int64_t cycle, bool walked);
    void fillDiscreteRateInput(const CableEntry& entry, int64_t cycle);
    void applyDiscreteRateMode();
    inline void clearOutputEvents(bool includeDiscrete);
    inline void sortInputEvents(bool includeDiscrete);
    inline void applyMode(bool clearMuteOnce);
    // Audio thread: the fade state for the mode setMode asked for since the last block.
    void takeModeChange();
    void applyModeChange(bool clearMuteOnce);
    void fadeOutputs(bool fadeIn);
    void mixInputs(bool fadeIn);
    void advanceFade();
    void updateMeters(bool inputs, bool outputs);
    inline void handOutSamples(const ChannelInfo& port, const double*& samples) const;
    inline void handOutSamplesAt(uint32_t index, const double*& samples) const;
    void handOutFrames(const ChannelInfo& port, const float** frames) const;
    void handOutFirstOutputs(const double** samples, const float** magnitudeFrames,
                             const float** frequencyFrames) const;
    bool sharesLayoutWith(const Dorvel& source, int32_t kind) const;
};

}  // namespace quorel
