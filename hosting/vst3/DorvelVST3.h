#pragma once
// The module that hosts one class of one VST3 plug-in inside a patch: it loads the bundle through
// the bundle cache, creates and connects the component, processor and controller, turns the
// buses into ports (with a latency output), the parameters into module parameters and the
// program list and preset files into the preset list, runs the processor once per block with
// notes, parameter changes and a process context, keeps both states in the layout, reads and
// writes ".vstpreset" files and answers the controller's callbacks.
//
// Threads: construction, init, state, presets and destruction on the engine instance's thread;
// process on the audio thread, which only try-locks the set-up lock. start and stop hold that lock,
// so a block reaches the plug-in only once it is set up, active and processing; a block that
// cannot reach it (lock busy, module not started) gives silence and is logged at the GUI tick.
// Parameter changes made on other threads are staged under their own lock and taken over by the
// audio thread with a try-lock at the start of a block (busy: they wait for the next block);
// values the processor reports back are handed over the same way and reach the controller at the
// next GUI tick. A save delivers the staged points first, in a block of no samples. setOffline may
// come from the audio thread: it only notes the change, which the next non-GUI idle beat applies.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/GuiIdleListener.h"
#include "hosting/HostedPluginDorvel.h"
#include "hosting/vst3/DorvelVST3Lists.h"
#include "hosting/vst3/VST3RunLoop.h"
#include "platform/vst3/VST3Interfaces.h"

namespace quorel {

class VST3EditorWindow;
class Parameter;
namespace vst3 {
class Bundle;
}

// Told of the parameter the plug-in's own editor touched while MIDI learn is armed.
class VST3LearnListener {
public:
    virtual ~VST3LearnListener() = default;
    virtual void parameterTouched(Parameter* parameter) = 0;
};

class DorvelVST3;

// The host callbacks the module offers the plug-in: one object holding the five interfaces,
// which forwards every call to its module. It counts no references: it lives as long as the
// module. (It is apart from the module because the module base's own release() is not
// FUnknown's.)
class DorvelVST3Callbacks : public Steinberg::Vst::IComponentHandler,
                            public Steinberg::Vst::IComponentHandler2,
                            public Steinberg::Vst::IComponentHandler3,
                            public Steinberg::Vst::IUnitHandler,
                            public Steinberg::IPlugFrame {
public:
    explicit DorvelVST3Callbacks(DorvelVST3& module) : module(module) {}
    virtual ~DorvelVST3Callbacks() = default;

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return 1; }
    Steinberg::uint32 release() override { return 1; }
    Steinberg::tresult beginEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult endEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult restartComponent(Steinberg::int32 flags) override;
    Steinberg::tresult setDirty(Steinberg::TBool state) override;
    Steinberg::tresult requestOpenEditor(Steinberg::FIDString name) override;
    Steinberg::tresult startGroupEdit() override { return Steinberg::kResultOk; }
    Steinberg::tresult finishGroupEdit() override { return Steinberg::kResultOk; }
    Steinberg::Vst::IContextMenu* createContextMenu(Steinberg::IPlugView* view,
                                                    const Steinberg::Vst::ParamID* paramId) override;
    Steinberg::tresult notifyUnitSelection(Steinberg::Vst::UnitID) override { return Steinberg::kResultOk; }
    Steinberg::tresult notifyProgramListChange(Steinberg::Vst::ProgramListID listId, Steinberg::int32 program) override;
    Steinberg::tresult resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    // The frame's run loop, which Linux editors ask the frame for; ticked by the module.
    VST3RunLoop& runLoop() { return m_runLoop; }

private:
    DorvelVST3& module;
    VST3RunLoop m_runLoop;
};

class DorvelVST3 : public HostedPluginDorvel, public GuiIdleListener {
public:
    static constexpr int32_t eventCapacity = 256;
    // MIDI records gathered per block at most; more are dropped.
    static constexpr size_t midiCapacity = 4096;
    static constexpr const char* loadPresetCommand = "VST3_LoadPreset";
    static constexpr const char* latencyPortName = "Latency in samples";

    DorvelVST3(const std::string& classId, const std::string& pluginName, const std::string& vendor,
               const std::string& bundlePath);
    ~DorvelVST3() override;

    // ---- Module base ----------------------------------------------------------------------------
    void dspInfoChanged() override;
    void process() override;
    void start() override;
    void stop() override;
    void setOffline() override;
    // ---- The editor window (GUI thread) ------------------------------------------------------------
    // Opens the plug-in's editor view in a new window (hideUI leaves the view attached).
    void openEditor(wxWindow* parent) override;
    // Ends the editor: the view is removed and released, the window closed and deleted.
    void closeUI() override;
    // The window's destructor: "Open UI" false, the view removed and released.
    void onEditorWindowClosed();
    // The plug-in asks for a new size of its view: the window follows, then the view is told.
    Steinberg::tresult resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize);
    VST3EditorWindow* editorWindow() const { return m_editorWindow.load(std::memory_order_acquire); }
    Steinberg::IPlugView* plugView() const { return m_plugView; }
    VST3LearnListener* learnListener() const { return m_learnListener; }

    void parameterChanged(int32_t id, Parameter* parameter) override;
    void formatValue(Parameter* parameter, std::string& text) override;

    void onGuiIdle(double elapsedMilliseconds) override;
    // Applies a process level the engine changed since the last beat.
    void pluginIdle() override;

    // ---- Host callbacks (through callbacks()) -----------------------------------------------------
    DorvelVST3Callbacks& callbacks() { return m_callbacks; }
    Steinberg::tresult performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);
    Steinberg::tresult restartComponent(Steinberg::int32 flags);
    Steinberg::tresult setDirty(Steinberg::TBool state);

    // ---- Presets ----------------------------------------------------------------------------------
    // The preset folder of a scope (0 user, 1 local, 2 network; other values the user's), made
    // when missing; always true.
    bool presetFolder(int32_t scope, std::string& out);
    // Writes the plug-in's state to the user folder as <name>.vstpreset and lists it; false, with
    // a log line, when the name is refused or the file could not be written (nothing is listed).
    bool saveVSTPreset(const std::string& name);
    // Applies a preset file of this plug-in class; false when it was not applied.
    bool loadVSTPreset(const std::string& path);
    // Brings the plug-in parameters in line with the controller's values.
    void syncParametersFromController();

    // ---- What tests and windows read ------------------------------------------------------------
    bool isLoaded() const { return loaded; }
    const std::string& getClassId() const { return m_classId; }
    const std::string& getPluginName() const { return m_pluginName; }
    Steinberg::Vst::IComponent* component() const { return m_component; }
    Steinberg::Vst::IEditController* controller() const { return m_controller; }
    Steinberg::Vst::IAudioProcessor* processor() const { return m_processor; }
    bool controllerIsComponent() const { return m_controllerIsComponent; }
    bool uses32BitSamples() const { return m_use32BitSamples; }
    bool terminateQuirk() const { return m_terminateQuirk; }
    uint32_t latencySamples() const { return m_latencySamples; }
    double latencyValue() const { return m_latencyValue.load(std::memory_order_relaxed); }
    uint32_t outputsBeforeLatency() const { return static_cast<uint32_t>(m_outputsBeforeLatency); }
    const std::map<uint32_t, std::pair<uint32_t, uint32_t>>& audioInputBuses() const { return m_audioInputBuses; }
    const std::map<uint32_t, std::pair<uint32_t, uint32_t>>& audioOutputBuses() const { return m_audioOutputBuses; }
    const Steinberg::Vst::ProcessData& processData() const { return m_processData; }
    const std::map<uint64_t, int32_t>& ccToParam() const { return m_ccToParam; }
    const std::map<uint64_t, int32_t>& pbToParam() const { return m_pbToParam; }
    const std::map<uint64_t, int32_t>& cpToParam() const { return m_cpToParam; }
    const std::map<uint64_t, int32_t>& pcToParam() const { return m_pcToParam; }
    const std::map<int32_t, int32_t>& presetPrograms() const { return m_presetPrograms; }
    const std::map<int32_t, std::string>& presetNames() const { return m_presetNames; }
    const std::map<int32_t, std::string>& presetPaths() const { return m_presetPaths; }
    const std::map<int32_t, std::string>& presetDisplayNames() const { return m_presetDisplayNames; }
    Parameter* programChangeParameter() const { return m_programChangeParameter; }
    // Values waiting for the controller (taken over from the audio side first).
    std::map<uint32_t, double> pendingControllerValues();
    // Points waiting for the next block, as (id, offset, value).
    struct StagedPoint {
        uint32_t id;
        int32_t offset;
        double value;
    };
    std::vector<StagedPoint> stagedChanges();
    void setLearnListener(VST3LearnListener* listener) { m_learnListener = listener; }
    // Blocks whose plug-in call threw (counted on the audio thread, logged on the GUI tick).
    uint32_t processFailures() const { return m_processFailures.load(std::memory_order_relaxed); }
    // Blocks that did not reach the plug-in because it was being set up or not started.
    uint32_t unreachedBlocks() const { return m_unreachedBlocks.load(std::memory_order_relaxed); }

    // A value reported by the processor, on its way to the controller.
    struct OutputValue {
        uint32_t id;
        double value;
    };

    // Key of the MIDI assignment maps: port in bits 0-31, channel in 32-39, controller in 40-47.
    static uint64_t midiKey(uint32_t port, uint32_t channel, uint32_t controller = 0) {
        return uint64_t(port) | (uint64_t(channel & 0xFF) << 32) | (uint64_t(controller & 0xFF) << 40);
    }

private:
    // Loading, in loadPlugin's order.
    bool loadPlugin() override;
    bool loadBundleAndComponent(Steinberg::IPluginFactory*& factory);
    void applyWavesQuirk(Steinberg::IPluginFactory* factory);
    bool obtainController(Steinberg::IPluginFactory* factory, bool& soft);
    void setUpBuses();
    void setUpAudioBuses(Steinberg::Vst::BusDirection direction);
    void setUpEventBuses(Steinberg::Vst::BusDirection direction);
    void setUpProcessing();
    void buildProcessData();
    void freeProcessData();
    void allocateChannelBuffers(Steinberg::Vst::AudioBusBuffers& bus);
    void createPluginParameters();
    void readMIDIAssignments();
    void buildPresetList(std::vector<std::string>& choices);
    void finishPresetParameter(const std::vector<std::string>& choices);
    void releasePluginObjects();
    Steinberg::Vst::ProcessSetup processSetup() const;
    std::string unitPath(int32_t unit, const std::string& title, const std::map<int32_t, int32_t>& parents,
                         const std::map<int32_t, std::string>& names) const;
    void readUnits(std::map<int32_t, int32_t>& parents, std::map<int32_t, std::string>& names) const;

    // Processing.
    void fillProcessContext();
    void gatherMIDI(Steinberg::Vst::IParameterChanges& changes);
    void deliverOutputEvents();
    void takeOutputValues();
    // Hands the processor the module's own output blocks (64-bit), or its buffers back.
    void pointOutputs(bool toModule);
    // Hands the controller the values waiting for it (the instance's thread).
    void deliverControllerValues();
    // Hands the processor the staged points in a block of no samples, so that a state read next
    // has them although no block ran since; the component is activated for it if it is not.
    void flushStagedChanges();
    // Sets the plug-in up again for the engine's process level (never on the audio thread).
    void applyOffline();
    // Set up (from inactive), active, processing, latency read again; the caller holds m_mutex.
    void bringUp();
    // Processing off, then inactive; the caller holds m_mutex.
    void bringDown();
    // Zeroes the plug-in's outputs of a block it did not get (audio thread) and counts the block.
    void silenceUnreachedBlock(uint32_t n);
    // Non-audio threads: a point for the next block and the value for the controller.
    void stageChange(uint32_t id, double value, bool toController);
    // Marks the parameter's control in the module window, when it is open.
    void markChanged(Parameter* parameter);
    bool hasPluginWindow() const override { return true; }
    DorvelGUI* pluginWindowGUI() override;
    void pluginRenamed(const std::string& newName) override;

    // The preset command: a module command only (no OSC address).
    std::vector<PluginCommand> pluginCommands() const override;
    void runPluginCommand(const PluginCommand& command, const std::string& argument) override;

    // State.
    void savePluginState() override;
    void restorePluginState() override;
    void saveState(bool component);
    bool restoreState(bool component, bool& stop);
    // Detaches and releases the editor's view, when there is one.
    void releaseView();

    DorvelVST3Callbacks m_callbacks{*this};
    std::string m_classId;
    std::string m_pluginName;
    std::atomic<VST3EditorWindow*> m_editorWindow{nullptr};  // written on the GUI thread, read by markers
    vst3::Bundle* m_bundle = nullptr;
    VST3LearnListener* m_learnListener = nullptr;
    Steinberg::Vst::IComponent* m_component = nullptr;
    Steinberg::Vst::IEditController* m_controller = nullptr;
    Steinberg::Vst::IAudioProcessor* m_processor = nullptr;
    Steinberg::Vst::IMidiMapping* m_midiMapping = nullptr;
    Steinberg::Vst::IUnitInfo* m_unitInfo = nullptr;
    Steinberg::IPlugView* m_plugView = nullptr;
    bool m_controllerIsComponent = false;
    DorvelVST3ParameterChanges m_inputChanges;
    DorvelVST3ParameterChanges m_outputChanges;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> m_audioInputBuses;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> m_audioOutputBuses;
    Steinberg::Vst::ProcessData m_processData{};
    DorvelVST3EventList m_inputEvents{eventCapacity};
    DorvelVST3EventList m_outputEvents{eventCapacity};
    Steinberg::Vst::ProcessContext m_processContext{};
    std::vector<MIDIEvent> m_blockMidiEvents;
    std::map<uint64_t, int32_t> m_ccToParam;
    std::map<uint64_t, int32_t> m_pbToParam;
    std::map<uint64_t, int32_t> m_cpToParam;
    std::map<uint64_t, int32_t> m_pcToParam;
    std::map<uint32_t, double> m_pendingControllerValues;
    Parameter* m_programChangeParameter = nullptr;
    int32_t m_programChangeSteps = 0;
    std::map<int32_t, int32_t> m_presetPrograms;
    std::map<int32_t, std::string> m_presetNames;
    std::map<int32_t, std::string> m_presetPaths;
    std::map<int32_t, std::string> m_presetDisplayNames;
    int32_t m_nextPresetSlot = 0;
    int32_t m_outputsBeforeLatency = 0;
    uint32_t m_latencySamples = 0;
    // The latency output's value: set where the plug-in reports a new latency (its set-up, a
    // restart), read by the audio thread after the set-up lock is released.
    std::atomic<double> m_latencyValue{0.0};
    bool m_offline = false;  // the mode the plug-in was set up for; blocks carry it
    bool m_active = false;   // set up, active and processing: between start() and stop(), under m_mutex
    std::atomic<bool> m_offlineChanged{false};  // set by setOffline, taken by the idle beat
    MutexOLD m_mutex{"VST3P", false};
    bool m_use32BitSamples = false;
    bool m_terminateQuirk = false;

    bool loaded = false;
    bool idleRegistered = false;
    // The hand-over between the threads that change parameters and the audio thread. Writers
    // hold it (briefly) to add to m_stagedChanges and m_pendingControllerValues; the audio thread
    // only try-locks it, to move the staged points into m_inputChanges and its output values
    // (m_outputValues, fixed capacity) into the pending map. Busy: next block.
    MutexOLD m_handOver{"VST3H", false};
    DorvelVST3ParameterChanges m_stagedChanges;
    std::vector<OutputValue> m_outputValues;  // audio side, capacity fixed at init
    std::vector<OutputValue> m_handedValues;  // under m_handOver, capacity fixed at init
    // Moves the handed values into the pending map; the caller holds m_handOver.
    void collectHandedValues();
    std::vector<double*> m_ownedOutputs;  // the 64-bit output buffers of m_processData, bus by bus
    std::atomic<uint32_t> m_processFailures{0};
    uint32_t m_failuresLogged = 0;
    std::atomic<uint32_t> m_unreachedBlocks{0};  // counted on the audio thread, logged on the GUI tick
    uint32_t m_unreachedLogged = 0;
    // Attributes of a state the module could not apply: written back at saves until the plug-in's
    // state changes, so a failed restore never loses the stored state.
    std::map<std::string, std::string> m_keptState;
    std::atomic<bool> m_stateTouched{false};  // the plug-in's state changed since the last restore
};

}  // namespace quorel
