#pragma once
// The MIDI File Looper: plays a MIDI file of the media pool in an endless loop on one output, at
// the file's tempo map times "Speed" while it runs free, or at the tempo of the source it
// follows, running while that source plays and starting again from the file's beginning after
// every stop. A file chosen while it plays takes over at the start of the next block, keeping the
// position when asked. Running free it publishes its transport as a sync source.
//
// Threads: no lock. A chosen file travels to the audio thread in one atomic hand-over slot, with
// its media-pool reference; the file it replaces comes back through a second slot and its
// reference is given up on the idle side. A module that is not being computed has its pending
// file taken over on the idle side, which then holds the block's own flag so the two never touch
// the module's state at once (the audio thread skips a block in the rare case it finds the flag
// held).

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Dorvel.h"
#include "core/MIDINoteMonitor.h"
#include "core/NonGuiIdleListener.h"
#include "core/SyncSource.h"
#include "engine/MediaPoolInterface.h"

namespace quorel {

class MIDIFile;

class MIDIFileLooper : public Dorvel, public SyncSource, public MediaPoolUser, public NonGuiIdleListener {
public:
    static constexpr int32_t idFile = 0;
    static constexpr int32_t idShortcut = 1;
    static constexpr int32_t idSpeed = 2;
    static constexpr int32_t idKeepPosition = 3;

    static constexpr size_t listCapacity = 256;

    explicit MIDIFileLooper(int32_t argument = 1);
    ~MIDIFileLooper() override;

    void initialize() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    void broadcastSyncInfo() override;
    std::string getSyncSourceUID() override { return getUID(); }
    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void onNonGuiIdle() override;

    // Audio-thread state, for tests and the window.
    double getPosition() const { return position; }
    double getTempo() const { return tempo; }
    bool hasFile() const { return current != nullptr && current->file != nullptr; }
    bool changePending() const { return pending.load() != nullptr; }

private:
    // A chosen file (or none) with the media-pool reference it holds on path.
    struct Choice {
        MIDIFile* file = nullptr;
        std::string path;
    };

    void setPendingFile(const std::string& uniqueName);
    // Audio thread (or idle side holding the block flag). False when the replaced file could not
    // be handed back yet; the choice then waits a block.
    bool applyPendingFile();
    void scheduleBlock();
    static void release(Choice* choice);
    void releaseRetired();

    std::atomic<double> speed{1.0};
    std::atomic<bool> keepPosition{false};
    std::atomic<Choice*> pending{nullptr};  // control side -> audio thread
    // Audio thread -> idle side; a take-over waits while every slot is still full.
    std::array<std::atomic<Choice*>, 4> retired{};
    std::atomic<bool> inBlock{false};
    std::atomic<uint64_t> blocksRun{0};
    uint64_t blocksSeenByIdle = 0;
    std::atomic<bool> syncChanged{false};
    std::atomic<double> takenTempo{0.0};  // for the idle side's log line: the new file's first tempo

    // Audio thread.
    Choice* current = nullptr;
    bool synced = false;
    bool wasSynced = false;
    bool running = true;
    bool wasRunning = false;
    double tempo = 120.0;
    double position = 0.0;
    double sampleCounter = 0.0;
    bool wrappedLastBlock = false;
    uint64_t barIndex = 0;
    std::vector<MIDIEvent> mergedEvents;
    MIDINoteMonitor notes{16};

    bool registeredSource = false;
    bool registeredUser = false;
    bool listening = false;
};

}  // namespace quorel
