#pragma once
// The module that runs one VST 2.4 plug-in inside a patch: it loads the plug-in's shared object
// through the bundle cache, negotiates rate, block size, precision, channels and capabilities,
// answers the plug-in through the host callback, shows its parameters and programs as module
// parameters, runs it once per block with MIDI and time information, and keeps its state in
// the layout.
//
// Threads: loading, DSP changes, I/O rebuilds, state and program walks run on the engine
// instance's thread; process and the clock tick on the audio thread. A program walk holds the
// module's walk lock, which process only try-locks (that block's outputs are silent). Every call
// into the plug-in is guarded: an exception it throws is logged once per text and the call
// yields 0; a fault that is not an exception (a crash) is not contained.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/ClockListener.h"
#include "core/GuiIdleListener.h"
#include "core/SyncSource.h"
#include "engine/HostedPluginInterface.h"
#include "hosting/HostedPluginDorvel.h"
#include "platform/vst2/VstInterface.h"

class PluginBundle;

namespace quorel {

class IdleHandOver;
class VSTFxBank;
class VSTGUIBase;
class VSTPluginWindow;
struct CompressedBlob;

class DorvelVST : public HostedPluginDorvel,
                  public ClockListener,
                  public SyncSource,
                  public GuiIdleListener,
                  public HostedPluginInterface {
public:
    static constexpr int32_t idSendNotesOff = -10000;
    static constexpr int32_t maxEvents = 2048;
    static constexpr int32_t notesOffEvents = 32;
    static constexpr const char* loadCommand = "VST_LoadFX";
    static constexpr const char* saveCommand = "VST_SaveFX";

    // The four texts of the scan record; the factory then sets the I/O configuration and the
    // context and names the module.
    DorvelVST(const std::string& typeId, const std::string& displayName, const std::string& vendor,
              const std::string& bundlePath);
    ~DorvelVST() override;

    // ---- Module base ---------------------------------------------------------------------------
    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void start() override;
    void stop() override;
    // The open editor window comes to the front; hideUI hides both windows.
    void openUI(wxWindow* parent) override;
    void hideUI() override;
    void closeUI() override;
    // Before the plug-in's parameters exist, a plug-in parameter's text is kept for the load.
    bool setParameter(int32_t id, const std::string& text) override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) override;
    bool handleCommand(const std::string& command, const std::string& argument) override;
    void formatValue(Parameter* parameter, std::string& text) override;

    void clockTick(int64_t cycleId, int32_t phase) override;
    void broadcastSyncInfo() override;
    std::string getSyncSourceUID() override { return getUID(); }
    void onGuiIdle(double elapsedMilliseconds) override;
    void pluginIdle() override;
    void applyIOChange() override;

    // ---- The plug-in -----------------------------------------------------------------------------
    // The audioMaster callback of every hosted and every probed plug-in.
    static VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt);
    // Process-wide: what the callback answers a plug-in that is not attached to a module (being
    // created or probed), and whether it logs every call.
    static void setLoadingPlugin(int64_t id, const std::string& path);
    static void setDebugFlag(bool on);
    static bool debugFlag();

    // The file chooser a plug-in may ask for (the editor installs one); true when the user chose.
    using FileChooser = std::function<bool(const VstFileSelect& request, std::vector<std::string>& chosen)>;
    static void setFileChooser(FileChooser chooser);

    void setRequestedIOConfig(bool present, int32_t inputs, int32_t outputs);
    VstIntPtr safeDispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, bool rethrow = false,
                           float opt = 0.0f);
    float safeGetParameter(VstInt32 index);
    void safeSetParameter(VstInt32 index, float value);
    void checkPrograms(bool updateChoices);
    void loadFx(const std::string& path);
    void saveFx(const std::string& path);
    void setupIOBuffers();
    void updatePinNames();

    // ---- Windows (GUI thread) ----------------------------------------------------------------------
    // The plug-in's own editor in the editor window, or the generic window without an editor.
    void openEditor(wxWindow* parent) override;
    // The editor window's destructor: "Open UI" off, effEditClose when the editor is open.
    void onEditorWindowClosed();
    // Sets the parameter (marking it) and answers whether one was given.
    bool setBoolParameter(Parameter* parameter, bool value);
    // One addProgramName per program, the controls disabled without programs, the current one.
    void fillProgramList(VSTGUIBase& window);
    // The window that learns from the parameters the plug-in reports as automated; null when none.
    void setLearnListener(VSTGUIBase* listener) { learnListener = listener; }
    VSTGUIBase* getLearnListener() const { return learnListener; }
    // Whether the plug-in gets effEditKeyDown and effEditKeyUp.
    bool acceptsEditKeys() const { return editKeyOpcodes; }
    bool isEditorOpen() const { return editorOpen; }
    VSTPluginWindow* getEditorWindow() const { return editorWindow.load(); }
    VSTPluginWindow* getGenericWindow() const { return genericWindow.load(); }

    AEffect* getEffect() const { return effect; }
    bool isLoaded() const { return loaded; }
    bool usesDoublePrecision() const { return processDouble != nullptr; }
    int32_t getParameterCount() const { return parameterCount; }
    float getLatency() const { return latency; }
    uint32_t getPluginOutputCount() const { return pluginOutputs; }
    const std::map<int32_t, float>& getPendingValues() const { return pendingValues; }
    const VstTimeInfo& getTimeInfo() const { return timeInfo; }
    bool canDo(int index) const { return capabilities[index]; }
    bool needsNotesOff() const { return notesOffRequest; }

    // Capability indexes, in the order the plug-in is asked.
    enum Capability {
        sendVstEvents,
        sendVstMidiEvent,
        sendVstMidiEventWithPorts,
        sendVstTimeInfo,
        receiveVstEvents,
        receiveVstMidiEvent,
        receiveVstMidiEventWithPorts,
        receiveVstTimeInfo,
        capabilityCount
    };

private:
    friend struct HostCallbackAccess;

    // Every id in the generic window, standard ids only in the editor window (it shows no
    // plug-in parameter).
    void markInPluginWindows(int32_t id) override;
    std::vector<PluginCommand> pluginCommands() const override;
    void runPluginCommand(const PluginCommand& command, const std::string& argument) override;
    VSTPluginWindow* shownWindow() const;
    bool hasPluginWindow() const override { return true; }
    DorvelGUI* pluginWindowGUI() override;
    void pluginRenamed(const std::string& newName) override;
    void forgetWindow(std::atomic<VSTPluginWindow*>& slot);
    void sizeWindowRequest(int32_t width, int32_t height);
    void idleWindows(bool refreshed);

    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    void automate(VstInt32 index, float value);
    void startTimeInfo(const char* problem);
    VstIntPtr receiveMIDI(const VstEvents* events);
    VstIntPtr ioChanged();
    void applyLatencyOrIOChange();
    VstIntPtr parameterListRequest(const VstInt32* request);
    VstIntPtr pinConnected(VstInt32 index, VstIntPtr value);
    void updateDisplay();
    void announceSyncChange();
    void applyParameterList(int32_t first, int32_t count);
    // Audio path: remembers the problem for reportDeferredProblems; elsewhere reports it at once.
    void noteProblem(uint32_t problem);
    void reportDeferredProblems();

    bool loadPlugin() override;
    void savePluginState() override;
    void restorePluginState() override;
    void negotiateChannels(uint32_t& inputs, uint32_t& outputs);
    void readProgramsAtLoad();
    void createPluginParameters();
    Parameter* makePluginParameter(VstInt32 index, VstInt32 vstVersion);
    void buildExchangeBuffers();
    void freeExchangeBuffers();
    // Resumes the plug-in and reads its latency and tail again; the caller holds walkLock.
    void resumePlugin();
    void fillNotesOff(VstMidiEvent* records);
    void fillTimeInfo();
    void deliverEvents();
    // False, with nothing called, when the plug-in now counts more channels than its lists hold.
    bool runPlugin(uint32_t frames);
    void collectPluginMIDI();
    void refreshParameter(VstInt32 index);
    void refreshAllParameters();
    void applyParameterBank(const VSTFxBank& bank);
    bool buildParameterBank(VSTFxBank& bank, VstInt32 currentProgram);
    // Compresses and encodes a state for the layout, with the timing log lines; false stores nothing.
    bool encodeState(const void* data, size_t size, CompressedBlob& blob, const char* kind, const std::string& who);
    void setPresetListed(bool listed);
    std::string programName();
    void showError(const std::string& text);

    // Routine pointers copied from the effect record; processDouble null means single precision.
    AEffectDispatcherProc dispatcherProc = nullptr;
    AEffectGetParameterProc getParameterProc = nullptr;
    AEffectSetParameterProc setParameterProc = nullptr;
    AEffectProcessProc processAccumulating = nullptr;
    AEffectProcessProc processReplacing = nullptr;
    AEffectProcessDoubleProc processDouble = nullptr;

    VstTimeInfo timeInfo{};
    bool timeInfoMade = false;  // the plug-in gets the record only once the load sequence made it
    VstTimeInfo* pluginTimeInfo = nullptr;
    VstEventsBlock<maxEvents> eventList;
    std::vector<VstMidiEvent> midiStore;  // maxEvents records, made at load
    VstEventsBlock<maxEvents> notesOffList;
    std::vector<VstMidiEvent> notesOffStore;
    // Exchange buffers handed to the plug-in (sized by buildExchangeBuffers).
    std::vector<double*> doubleInputs;
    std::vector<double> doubleInputStore;
    std::vector<float*> floatInputs;
    std::vector<float> floatInputStore;
    std::vector<float*> floatOutputs;
    std::vector<float> floatOutputStore;
    // The pointer lists handed to the plug-in, filled every block and sized at set-up for every
    // channel count the plug-in may use (its own counts, the workarounds', ours).
    std::vector<double*> doubleInList, doubleOutList;
    std::vector<float*> floatInList, floatOutList;
    AEffect* effect = nullptr;
    float tempo = 120.0f;
    float lastTempo = 120.0f;
    PluginBundle* bundle = nullptr;
    bool loadWithEventLoop = false;
    bool editorOpen = false;
    bool mainsOn = false;  // resumed by start, suspended by stop; changed and read (by process) under walkLock
    bool crashReported = false;
    bool capabilities[capabilityCount] = {};
    bool wantsMIDI = false;
    int32_t parameterCount = 0;
    std::map<int32_t, float> pendingValues;
    bool parametersCreated = false;
    bool programParameterListed = false;
    bool forceProgramChange = false;
    std::atomic<bool> displayRefreshPending{false};
    std::atomic<bool> notesOffRequest{false};
    bool alwaysSendEvents = false;
    bool outputConnected = false;
    float latency = 0.0f;
    uint32_t pluginOutputs = 0;
    int32_t tailSize = 0;
    bool entry24 = false;
    bool hasIOConfig = false;
    int32_t configInputs = 0;
    int32_t configOutputs = 0;
    bool sendNotesOff = true;
    MutexOLD midiOutLock{"DVSTMIDV", false};
    std::vector<MIDIEvent> collectedMIDI;
    // Held by program walks, state restores, I/O rebuilds, start and stop; process only try-locks it.
    MutexOLD walkLock{"DVSTWALK", true};
    bool loaded = false;
    bool initialised = false;
    bool editKeyOpcodes = true;
    bool outputsWorkaround = false;
    int32_t outputsWorkaroundCount = 0;
    bool inputsWorkaround = false;
    int32_t inputsWorkaroundCount = 0;
    // Channels the plug-in uses beyond ours read silence and write into these (one block each).
    std::vector<double> spareDoubleIn, spareDoubleOut;
    std::vector<float> spareFloatIn, spareFloatOut;
    int32_t needsIdle = 0;
    bool pinConnectionReporting = false;
    bool needIdleLogged = false;
    std::vector<uint8_t> decodedState;
    bool barsWarned = false;
    std::atomic<uint32_t> deferredProblems{0};
    char crashText[256] = {};  // the description of the exception that set the module to Bypass
    bool timeInfoAnnouncePending = false;
    // Owned; made and deleted on the GUI thread, read by markers on any thread.
    std::atomic<VSTPluginWindow*> editorWindow{nullptr};
    std::atomic<VSTPluginWindow*> genericWindow{nullptr};
    VSTGUIBase* learnListener = nullptr;  // not owned
    // What the plug-in automates in its process call: one slot per parameter, made at load, and
    // published there unless a link edit is under way; the idle side makes the OSC sends.
    std::unique_ptr<IdleHandOver> automated;
};

}  // namespace quorel
