#pragma once
// The MIDI File Player: plays a MIDI file of the media pool block by block, all tracks merged on
// one output or track n on output n, with its own transport (play, stop, home, loop, seek) and a
// speed. Running free it follows the file's tempo map and publishes its transport as a sync
// source; following another source it takes that source's position, tempo and loop.
//
// Threads: the block is computed at the block start (broadcastSyncInfo, audio thread), and
// process only copies it out. File changes and seeks come from other threads and take "DMFP";
// the audio thread only try-locks it and skips its block while it is held. A new file is looked
// up and referenced before the lock is taken, so the lock is held only for the swap. Parameter
// changes the audio thread makes itself ("Play" at the file's end or when the followed transport
// starts or stops) reach the parameters and their links in that block, "Loop Mode" when the sync
// changes on the idle side (that change logs).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/Dorvel.h"
#include "core/MIDINoteMonitor.h"
#include "core/MusicalTime.h"
#include "core/SyncSource.h"
#include "engine/MediaPoolInterface.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

class MIDIFile;

class MIDIFilePlayer : public Dorvel, public SyncSource, public MediaPoolUser {
public:
    static constexpr int32_t idFilePath = 0;
    static constexpr int32_t idPlay = 1;
    static constexpr int32_t idSpeed = 2;
    static constexpr int32_t idLoopMode = 3;
    static constexpr int32_t idHome = 4;
    static constexpr int32_t idFileChoice = 5;
    static constexpr int32_t idShortcut = 6;
    static constexpr int32_t idFollowTransport = 7;
    static constexpr int32_t idResetAtEnd = 8;

    // Events one output can carry per block; more in one block are dropped (and counted).
    static constexpr size_t listCapacity = 256;

    // outputs: 1 (merged tracks), 32 or 64 (one track per output).
    explicit MIDIFilePlayer(int32_t outputs = 1);
    ~MIDIFilePlayer() override;

    void initialize() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;

    void broadcastSyncInfo() override;
    std::string getSyncSourceUID() override { return getUID(); }
    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;

    // Seeks to x times the file's length (x may lie outside 0 .. 1); nothing while synced.
    void seekNormalized(double x);
    std::string getInfoText();

    bool isPlaying() const { return playing.load(std::memory_order_relaxed); }
    bool hasFile() const { return file.load(std::memory_order_acquire) != nullptr; }
    double getPosition() const { return position; }
    double getTempo() const { return tempo; }
    uint32_t outputCount() const { return outputs; }
    // The panel's flags: 0 no file, 1 a file; raised by a reset at the end and by "Home".
    int32_t fileState() const { return hasFile() ? 1 : 0; }
    bool takePositionReset() { return positionReset.exchange(false); }
    bool takeHomePressed() { return homePressed.exchange(false); }

private:
    // Idle hand-over slots.
    static constexpr size_t slotPlay = 0;
    static constexpr size_t slotSynced = 1;

    void scheduleBlock();
    void finishBlock();
    void clearLists();
    void closeAllNotes();
    void dropClosedNoteOffs(size_t list, size_t from);
    void stopEdge();
    void usedRangeTo(double from, double to, double origin, double span, int32_t base);
    size_t usedLists() const;
    void publish(size_t slot, double value);
    void trackLists();

    // Control side.
    void loadFile(const std::string& name);
    void chooseFile(const std::string& uniqueName);
    // Looks the pool up by unique name or path, loading the path when asked; a referenced MIDI
    // file or null. path receives the pooled path.
    MIDIFile* referenceFile(const std::string& name, bool loadWhenMissing, std::string& path);
    void swapFile(MIDIFile* next, const std::string& nextPath, bool resetRecord = false);
    void setPosition(double quarters);
    void setInitialTempo();
    void postError(const std::string& message);

    const uint32_t outputs;
    const bool merged;

    // Audio thread, and the control side under "DMFP".
    bool synced = false;
    bool wasSynced = false;
    std::atomic<bool> playing{false};
    bool wasPlaying = false;
    std::atomic<double> speed{1.0};
    double tempo = 120.0;
    double position = 0.0;
    double sampleCounter = 0.0;
    std::atomic<bool> loopMode{false};
    bool wrappedLastBlock = false;
    uint64_t barIndex = 0;
    bool repositionPending = false;
    // While following: whether the block before played from a rolling upstream, and where the
    // upstream's position should stand now if it went on from there.
    bool upstreamRolled = false;
    double upstreamNext = 0.0;
    std::atomic<bool> followTransport{false};
    std::atomic<bool> resetAtEnd{false};
    std::atomic<MIDIFile*> file{nullptr};
    std::string filePath;  // the pooled path the module holds its reference on
    std::vector<std::vector<MIDIEvent>> lists;
    std::vector<size_t> tracked;  // per list: events the monitor has seen this block
    std::vector<std::unique_ptr<MIDINoteMonitor>> monitors;
    // Per list: the notes the player closed itself, until the file strikes or ends them.
    std::vector<std::unique_ptr<MIDINoteMonitor>> closedNotes;

    MutexOLD lock{"DMFP", false};
    MusicalTime musicalTime;
    IdleHandOver announcer;
    // A file change the record must show: a position jump, or back to the defaults.
    static constexpr int32_t changeNone = 0;
    static constexpr int32_t changeJump = 1;
    static constexpr int32_t changeReset = 2;
    std::atomic<int32_t> recordChange{changeNone};
    std::atomic<bool> positionReset{false};
    std::atomic<bool> homePressed{false};
    bool registeredSource = false;
    bool registeredUser = false;
};

}  // namespace quorel
