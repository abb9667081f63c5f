#pragma once
// One running copy of the environment: what one plug-in object owns to run and edit a patch.
// It holds the DSP settings, the FFT synchroniser, the per-block clock, the sync-source
// manager, the undo history and the patch document, the graph and event-queue locks, the
// event queues and the listener lists through which modules and windows get regular calls.
// Modules see it through DorvelContext; the shell, the device manager, the editor, the canvas
// and the document see the whole class.
//
// Threads: construction, init, teardown, the GUI idle list and idle processing run on the
// owner thread (the thread that ran init). pushEvent, handOver and the flag kinds may come from any
// thread; start and stop run inside the device manager's "psr" lock; setOffline may come from
// the host's audio callback.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/GuiIdleListener.h"
#include "core/InstanceEvent.h"
#include "core/NonGuiIdleListener.h"
#include "engine/EngineInstanceInterface.h"
#include "engine/InstanceEventQueue.h"

namespace quorel {

class Clock;
class Dorvel;
class DorvelGroup;
class DocumentInterface;
class DSPInfo;
class FFTReal;
class FFTSync;
class IdleListenerList;
class MainWindowInterface;
class MutexOLD;
class NonGuiIdleBroadcaster;
class PatchbayInterface;
class PluginDeviceInterface;
class PluginHostInterface;
class SyncSourceManager;
class UndoableCommand;
class UndoProcessor;

class DorvelInstance : public EngineInstanceInterface, public GuiIdleListener, public NonGuiIdleListener {
public:
    // Records queued from other threads beyond this many wait in a locked overflow list.
    static constexpr size_t eventQueueCapacity = 256;

    // Zeroes everything; the editor size comes from the preferences (800 by 600 by default).
    DorvelInstance();
    ~DorvelInstance() override;
    DorvelInstance(const DorvelInstance&) = delete;
    DorvelInstance& operator=(const DorvelInstance&) = delete;

    // Builds everything the instance owns and opens the default layout. Once, by the plug-in
    // shell after it set the host fields, on the thread that becomes the owner thread.
    void init();

    // ---- Context operations, in the context's table order ------------------------------------
    void addGuiIdleListener(GuiIdleListener* listener) override;
    void addNonGuiIdleListener(NonGuiIdleListener* listener) override;
    void addFFTSyncListener(FFTSyncListener* listener) override;
    void addPreClockListener(ClockListener* listener) override;
    void addPostClockListener(ClockListener* listener) override;
    bool removeGuiIdleListener(GuiIdleListener* listener) override;
    bool removeNonGuiIdleListener(NonGuiIdleListener* listener) override;
    bool removeFFTSyncListener(FFTSyncListener* listener) override;
    bool removePreClockListener(ClockListener* listener) override;
    bool removePostClockListener(ClockListener* listener) override;
    SyncSourceManager* getSyncSourceManager() override { return syncSourceManager.get(); }
    DSPInfo* getDSPInfo() override { return dspInfo.load(std::memory_order_acquire); }
    // Any thread: applied at once on the owner thread, else queued for OnIdle.
    void pushEvent(int32_t kind, const InstanceEvent* record) override;
    // Owner thread: applies the queued events in arrival order.
    void OnIdle() override;
    // Owner thread: what other threads queued so far, applied now as the next idle tick would (a
    // state saved after a block then holds what its host values did to the patch).
    void applyQueuedEvents();
    void notifyNonGuiIdleListeners() override;
    MutexOLD* getGraphLock() override { return graphLock.get(); }
    bool showsEditor() const override { return mainWindow != nullptr; }

    // ---- What the device manager and the device factories use -------------------------------
    // Only through the device manager's setPlaying.
    void start() override;
    void stop() override;
    Clock* getClock() override { return clock.get(); }
    int32_t getNumHostInputs() const override { return numHostInputs; }
    int32_t getNumHostOutputs() const override { return numHostOutputs; }
    int32_t getNumHostMidiInputs() const override { return numHostMidiInputs; }
    int32_t getNumHostMidiOutputs() const override { return numHostMidiOutputs; }

    // ---- Idle listener parts -----------------------------------------------------------------
    void onGuiIdle(double elapsedMilliseconds) override;
    void onNonGuiIdle() override;

    // Ticks the instance's own GUI idle listeners, at most 60 times a second. The editor's and
    // hosted plug-in editors' timers call it; OnIdle calls it while no editor is open.
    void tickGuiIdleListeners();

    // The host switched offline rendering on or off; also from the audio callback.
    void setOffline(bool on);

    // A DSP reset: processing stops, new settings are built, every module is brought over and
    // processing starts again when it was running. blockSize, fftSize or overlap 0 and
    // higherPrecision -1 keep the current value.
    void resetStaticDSP(int32_t newSampleRate, int32_t newBlockSize, int32_t newFFTSize, int32_t newOverlap,
                        int32_t newHigherPrecision);

    // ---- Owned objects -----------------------------------------------------------------------
    FFTSync* getFFTSync() const { return fftSync.get(); }
    // The instance's real FFT of fftSize points (main thread). Planned at its first request
    // after a DSP change, so an instance without spectral modules never plans one.
    FFTReal* getFFT();
    IdleListenerList* getGuiIdleListeners() const { return guiIdleListeners.get(); }
    NonGuiIdleBroadcaster* getNonGuiIdleBroadcaster() const { return nonGuiIdleListeners.get(); }
    // Listeners told on every beat of the plug-in's heartbeat (every 20 ms, where the non-GUI
    // idle side comes 10 times a second): what must not wait longer than a beat, such as the OSC
    // sends of values the audio thread moved. Main thread, or the heartbeat's stand-in for it.
    void addBeatListener(NonGuiIdleListener* listener) override;
    bool removeBeatListener(NonGuiIdleListener* listener) override;
    // Runs what other threads handed over, then tells the beat listeners.
    void onBeat();
    // Any thread: run by the next beat or non-GUI idle (see DorvelContext).
    bool handOver(std::function<void()> work) override;
    bool opensLayout() const override { return documentOpening > 0; }
    MutexOLD* getEventQueueLock() const { return eventQueueLock.get(); }
    DorvelGroup* getRootGroup() const;
    bool isOffline() const { return offline.load(std::memory_order_relaxed); }
    bool isInitialised() const { return initialised; }
    // The calling thread is the one that ran init.
    bool isOwnerThread() const;
    // The same without the heartbeat's stand-in, and without a thread-local read: the host's
    // audio thread may ask.
    bool isInitThread() const;

    // The patch was edited: a modified mark raised on the thread that ran init, outside what the
    // host set and the idle side's beat (NotAnEdit). Edits are counted, not flagged, since a
    // host that saves through the state chunk clears nothing here: the next idle tick after
    // one or more tells the host once (PluginHostInterface::patchEdited).
    void noteEdit();
    uint32_t editCount() const { return edits; }

    // While the plug-in device carries a value the host set into the patch (one thread at a time,
    // the host's audio thread among them), the modified marks raised on that thread are the
    // host's: the host keeps and sends its values itself, so they neither mark the patch
    // modified nor count as edits. No lock and no thread-local read.
    void carryHostValue(bool on);

    // ---- Fields others set or read -----------------------------------------------------------
    UndoProcessor* undoProcessor = nullptr;      // owned; the document's command history
    MainWindowInterface* mainWindow = nullptr;   // set by the editor while it is open
    PatchbayInterface* patchbay = nullptr;       // set by the editor while it is open
    DocumentInterface* document = nullptr;       // owned; owns the root group
    PluginDeviceInterface* pluginDeviceLink = nullptr;  // set by the plug-in device module
    PluginHostInterface* hostLink = nullptr;     // set by the plug-in shell before init
    int32_t numHostInputs = 0;
    int32_t numHostOutputs = 0;
    int32_t numHostMidiInputs = 0;
    int32_t numHostMidiOutputs = 0;
    int32_t sampleRate = 0;  // host rate, truncated
    int32_t blockSize = 0;   // engine block size in samples
    int32_t editorWidth = 800;
    int32_t editorHeight = 600;
    // Flags polled by the canvas and the editor; plain stores from any thread.
    std::atomic<int32_t> redrawRequested{0};
    std::atomic<int32_t> modified{0};
    int32_t documentOpening = 0;  // 1 while the document reads a layout
    // Modules taken out of the patch by a module replacement and kept for undo (owned).
    std::vector<Dorvel*> detachedModules;

private:
    // Event application (DorvelInstanceEvents.cpp).
    void apply(const InstanceEvent& record, bool fromQueue);
    void applyPlayRequest(bool play, bool fromQueue);
    void applyCrash();
    void applyChunk(const InstanceEvent& record, bool fromQueue);
    void queue(const InstanceEvent& record);
    void takeQueuedEvents();
    void applyTakenEvents();  // takes the queued events and applies them, in order
    void submitCommand(UndoableCommand* command);
    bool isPlaying();
    void togglePlay(bool play);

    // DSP reset steps (DSPReset.cpp).
    bool saveForReload(std::string& folder, std::string& path);
    void preparePatchInPlace();
    void bringPatchOver(DSPInfo* fresh, DSPInfo* old, bool inPlace);
    void replaceFFT(uint32_t size);
    static void giveReWireAudioInfo(const DSPInfo& settings);

    std::unique_ptr<FFTSync> fftSync;
    FFTReal* fft = nullptr;  // one of transforms, or null until getFFT makes it
    uint32_t fftLength = 0;  // the length getFFT makes
    // Every length made, kept until teardown: a module a reset could not give new settings keeps
    // its old ones, and with them the transform of their length.
    std::vector<FFTReal*> transforms;
    std::unique_ptr<IdleListenerList> guiIdleListeners;
    std::unique_ptr<NonGuiIdleBroadcaster> nonGuiIdleListeners;
    std::unique_ptr<NonGuiIdleBroadcaster> beatListeners;
    std::unique_ptr<SyncSourceManager> syncSourceManager;
    std::unique_ptr<Clock> clock;
    // Owned; replaced as a whole by a DSP reset. Atomic because setOffline may read it from the
    // host's audio callback.
    std::atomic<DSPInfo*> dspInfo{nullptr};
    // Records a reset could not take every module off; kept until teardown rather than left dangling.
    std::vector<DSPInfo*> retiredSettings;
    std::atomic<bool> offline{false};
    bool inOnIdle = false;
    uint32_t edits = 0;      // owner thread only
    uint32_t editsTold = 0;  // the count the host was last told of
    std::atomic<bool> carryingHostValue{false};
    std::atomic<pthread_t> hostValueCarrier{pthread_t{}};
    std::deque<InstanceEvent> workingEvents;  // owner thread only
    // Filled by other threads without a lock; when it is full, records wait in
    // overflowEvents under eventQueueLock (and every later push goes there until OnIdle has
    // taken them, so a thread's records keep their order).
    InstanceEventQueue pendingEvents{eventQueueCapacity};
    std::deque<InstanceEvent> overflowEvents;
    std::atomic<bool> overflowing{false};
    std::unique_ptr<MutexOLD> eventQueueLock;  // guards overflowEvents and pendingChunk
    std::unique_ptr<MutexOLD> graphLock;
    std::unique_ptr<uint8_t[]> pendingChunk;
    uint64_t pendingChunkSize = 0;
    pthread_t ownerThread{};
    std::atomic<bool> ownerThreadKnown{false};
    bool initialised = false;
    bool registeredWithDeviceManager = false;
    bool registeredWithHostTimer = false;
    // Work other threads handed over; taken whole, run outside the lock.
    std::mutex handOverLock;
    std::vector<std::function<void()>> handedOver;  // guarded by handOverLock
    void runHandedOver();
};

}  // namespace quorel
