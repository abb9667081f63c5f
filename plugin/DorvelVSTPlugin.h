#pragma once
// The effect a VST 2.4 host loads: one object per effect instance. It carries the build's
// identity, owns the engine instance and the block adapter (both made lazily, see init), answers
// the host's property and parameter queries, and reaches the patch only through the engine
// instance's plug-in device.
//
// Threads: the host's main thread constructs, destroys, resumes, suspends and makes the state
// calls; the host's audio thread makes the process calls. Parameters may come from any thread:
// one set off the instance's thread waits in a ParameterRelay for the device's next block, which
// applies it on the process thread, or for the heartbeat while no block comes; the heartbeat
// also makes the OSC sends of the values a block applied.

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/TransportInfo.h"
#include "engine/PluginHostInterface.h"
#include "platform/vst2/AudioEffectX.h"
#include "plugin/AdapterListener.h"
#include "plugin/BuildIdentity.h"
#include "plugin/HostMidiEvent.h"

class Adapter;

namespace quorel {
class DorvelInstance;
class NonGuiIdleListener;
class ParameterRelay;
class PluginDeviceInterface;
}  // namespace quorel

class DorvelVSTPlugin : public AudioEffectX, public AdapterListener, public quorel::PluginHostInterface {
public:
    static constexpr VstInt32 numHostParameters = 512;
    static constexpr int32_t scratchFrames = 2048;      // samples per scratch channel
    static constexpr int32_t outEventCapacity = 1353;   // outgoing MIDI pointers and records
    static constexpr VstInt32 vendorVersion = 9767;

    DorvelVSTPlugin(audioMasterCallback audioMaster, const BuildIdentity& identity);
    ~DorvelVSTPlugin() override;

    // ---- The host's operations, in the interface's order -------------------------------------------
    void suspend() override;
    void resume() override;
    void setSampleRate(float newRate) override;
    void setBlockSize(VstInt32 newSize) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    // The three texts are cut to the interface's parameter-text length (kVstMaxParamStrLen).
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    VstPlugCategory getPlugCategory() override;
    bool setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output) override;
    bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) override;
    bool setProcessPrecision(VstInt32 precision) override;
    VstInt32 processEvents(VstEvents* events) override;
    VstInt32 getGetTailSize() override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(const char* text) override;
    VstInt32 fxIdle() override;
    bool keysRequired() override;
    void reportException(const char* operation, const char* what) override;
    std::recursive_mutex* hostCallLock(VstInt32 opcode) override;

    // ---- AdapterListener and PluginHostInterface -----------------------------------------------------
    // A direct block on host buffers that are not on a vector boundary: copied through scratch
    // buffers of the plug-in's own.
    void duplexCallbackDouble(double** inputs, double** outputs, int32_t sampleCount,
                              const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
                              const quorel::TransportInfo& transport);
    void duplexCallback(float** inputs, float** outputs, int32_t sampleCount, const std::vector<HostMidiEvent>& midiIn,
                        std::vector<HostMidiEvent>& midiOut, const quorel::TransportInfo& transport);
    // The adapter's blocks go to the device as they are (it takes any alignment).
    void duplexCallbackPieces(const BlockPieces<float>& inputs, const BlockPieces<float>& outputs, int32_t sampleCount,
                              const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
                              const quorel::TransportInfo& transport) override;
    void duplexCallbackPieces(const BlockPieces<double>& inputs, const BlockPieces<double>& outputs,
                              int32_t sampleCount, const std::vector<HostMidiEvent>& midiIn,
                              std::vector<HostMidiEvent>& midiOut, const quorel::TransportInfo& transport) override;
    void hostIdle() override;
    void automateWithGesture(int32_t index, float value) override;
    void automate(int32_t index, float value) override;
    void setLatencyMs(double milliseconds) override;
    void setTailMs(double milliseconds) override;
    bool sizeWindow(VstInt32 width, VstInt32 height) override;
    // audioMasterUpdateDisplay: hosts mark their project (and the plug-in's preset) changed.
    void patchEdited() override;
    // A patch replaced while the host may process: its process calls stay out meanwhile, as for a
    // rebuild, and what re-blocking had ready of the old patch is not played after it.
    bool holdProcessCalls() override;
    void releaseProcessCalls(bool held) override;

    // ---- Lazy start and release --------------------------------------------------------------------
    // Builds the engine instance (when none), scratch buffers, outgoing event storage and adapter.
    void init();
    // Frees what init built except the engine instance; leaves m_initialized to the caller.
    void clean();

    // Engine block size and direct mode for a host maximum block size.
    static int32_t engineBlockSizeFor(int32_t hostMaximum, bool& direct);
    // The whole part of a sample count, saturated to 0 .. INT32_MAX (NaN gives 0): latency and
    // tail come from patch parameters of any size.
    static int32_t toWholeSamples(double samples);

    // Applies the host parameter changes that arrived on other threads and no block has taken
    // yet, and makes the OSC sends of those a block took; does nothing off the main thread (the
    // instance's owner thread once it is initialised, or the heartbeat's stand-in for it).
    // Without waitForTurn it does nothing while another thread holds the relay's turn. A call of
    // the plug-in's own (leaveToBlocks: a beat, an idle call, the bridge's keeping of the state)
    // leaves the values to the next block while blocks come: applied here, one would act during
    // a block or after it.
    void applyPendingParameters(bool waitForTurn = true, bool leaveToBlocks = false);
    // The heartbeat's beat for the instance's beat listeners; main thread only, as above.
    void beatInstance();

    // ---- Read-only views (tests, editor) -------------------------------------------------------------
    const BuildIdentity& getIdentity() const { return m_identity; }
    quorel::DorvelInstance* getInstance() const { return m_instance; }
    int32_t getNumIns() const { return m_numIns; }
    int32_t getNumOuts() const { return m_numOuts; }
    bool isInitialized() const { return m_initialized; }
    bool isDirect() const { return m_direct; }
    bool isForcingAdapter() const { return m_forceAdapter; }
    bool usesInitialDelay() const { return m_useInitialDelay; }
    bool ignoresArrangement() const { return m_ignoreArrangement || m_arrangementDisabled; }
    bool isDoublePrecision() const { return m_doublePrecision; }
    const Adapter* getAdapter() const { return m_adapter; }
    const std::string& getHostProduct() const { return m_hostProduct; }
    const std::string& getHostVendor() const { return m_hostVendor; }
    // Channels the scratch buffers and the adapter were built for (0 before the lazy start).
    int32_t getPreparedIns() const { return m_scratchIns; }
    int32_t getPreparedOuts() const { return m_scratchOuts; }
    int32_t getPreparedBlockSize() const { return m_preparedBlockSize; }

    // ---- Process-wide state ----------------------------------------------------------------------------
    static int32_t objectCount();
    static bool startupSucceeded();
    // This object came up with the application started: an object whose start-up failed stays
    // inert, also once a later object's start-up succeeds.
    bool isLive() const;
    static const char* effectName();
    // The application's start and stop, replaceable for tests (null restores the real ones).
    using StartHook = bool (*)();
    using StopHook = void (*)();
    static void setApplicationHooks(StartHook start, StopHook stop);

private:
    friend struct DorvelVSTPluginTestAccess;

    // Everything the process calls need exists and matches the live channel counts.
    bool readyToProcess() const;
    // 0 < n <= the host's maximum block size and <= the size the buffers were built for.
    template <typename T>
    void runPadded(T** inputs, T** outputs, int32_t n, int32_t engineBlock);
    bool blockFits(VstInt32 sampleFrames) const;
    // One host block in either precision (the two process calls differ only in their texts).
    template <typename T>
    void processBlock(T** inputs, T** outputs, VstInt32 sampleFrames, const char* badBlockText, const char* failedText);
    template <typename T>
    void writeSilence(T** outputs, VstInt32 sampleFrames) const;
    template <typename T>
    void runPieces(const BlockPieces<T>& inputs, const BlockPieces<T>& outputs, int32_t sampleCount,
                   const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
                   const quorel::TransportInfo& transport);
    // Hands m_midiOut to the host through m_outEvents (defined with the process calls).
    void sendMidiToHost();
    // The host's latency in samples for a patch latency in milliseconds: one engine block more
    // while the adapter re-blocks.
    int32_t latencySamples(double milliseconds) const;
    // Tells the host the latency of the current path (initial delay, then ioChanged).
    void reportLatencyToHost();
    // The engine runs at the engine block size the lazy start chose: new DSP settings now, on
    // the main thread, so that no process call meets settings of another size.
    void applyEngineBlockSize();

    quorel::PluginDeviceInterface* device() const;
    void createInstance();
    bool allocateScratch();
    void freeScratch();
    std::string hostPreferenceKey(const char* name) const;
    int32_t readHostPreference(const char* name, int32_t defaultValue) const;
    void readHostStrings();
    bool onMainThread() const;

    const BuildIdentity m_identity;

    // ---- Members of the plug-in object, in order ------------------------------------------------------
    std::string m_hostVendor;
    std::string m_hostProduct;
    int32_t m_hostVersion = 0;
    std::vector<HostMidiEvent> m_midiIn;
    std::vector<HostMidiEvent> m_midiOut;
    quorel::TransportInfo m_transport;
    VstEventsBlock<outEventCapacity>* m_outEvents = nullptr;
    VstMidiEvent* m_outMidiEvents = nullptr;  // outEventCapacity records
    float** m_inScratch = nullptr;            // m_scratchIns channels of scratchFrames
    float** m_outScratch = nullptr;           // m_scratchOuts channels
    float** m_accumulateScratch = nullptr;    // m_scratchOuts channels
    double** m_inScratchDouble = nullptr;
    double** m_outScratchDouble = nullptr;
    bool m_hostSendsTimeInfo = false;
    bool m_barsWarned = false;
    Adapter* m_adapter = nullptr;  // owned
    bool m_initialized = false;
    bool m_inert = false;
    uint64_t m_iter = 0;
    int32_t m_lastSizes[3] = {0, 0, 0};  // oldest first
    bool m_direct = false;
    bool m_useInitialDelay = true;
    bool m_forceAdapter = false;
    quorel::DorvelInstance* m_instance = nullptr;  // owned
    VstSpeakerArrangement* m_inArrangement = nullptr;   // owned
    VstSpeakerArrangement* m_outArrangement = nullptr;  // owned
    int32_t m_numIns = 0;
    int32_t m_numOuts = 0;
    bool m_ignoreArrangement = false;
    char m_hostString[256] = {};
    double m_lastLatencyMs = 0.0;
    double m_lastTailMs = 0.0;
    bool m_arrangementDisabled = false;
    bool m_doublePrecision = false;

    // What the lazy start sized for: the process calls never address more.
    int32_t m_scratchIns = 0;
    int32_t m_scratchOuts = 0;
    int32_t m_preparedBlockSize = 0;
    // A host may switch the effect off and on, or load a state, from another thread while a
    // process call still runs (Ardour switches it when an export starts). Process calls count
    // themselves in and stay out while a hold is on: suspend or resume freeing and rebuilding
    // what they use, a load replacing the patch. A hold waits for the calls under way on other
    // threads, up to two seconds: the answer is whether they all left (a thread never waits for
    // a call it is itself inside).
    std::atomic<int32_t> m_processCalls{0};
    std::atomic<int32_t> m_holds{0};
    bool holdCalls();
    void releaseCalls() { m_holds.fetch_sub(1); }
    // When the last process call began (steady clock, nanoseconds) and its block's length in time.
    std::atomic<int64_t> m_lastBlockAt{0};
    std::atomic<int64_t> m_lastBlockLength{0};
    bool blocksComing() const;
    // Main thread: the bridge's child keeps the state for itself (the values wait for the blocks).
    bool m_keepingQuietly = false;
    friend class ProcessCall;
    friend class RebuildGuard;
    std::unique_ptr<quorel::ParameterRelay> m_relay;
    // Drains m_relay on every beat of the heartbeat: many hosts send no effIdle.
    std::unique_ptr<quorel::NonGuiIdleListener> m_relayBeat;
    pthread_t m_mainThread;
};

template <typename T>
void DorvelVSTPlugin::writeSilence(T** outputs, VstInt32 sampleFrames) const {
    silencePieces(BlockPieces<T>::whole(outputs, sampleFrames, m_numOuts), sampleFrames);
}
