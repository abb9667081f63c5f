#pragma once
// The MIDI Buffer and the MIDI Synced Buffer: a MIDI tape loop with overdub. "Bypass" passes the
// input through, "Capture" passes it through and adds it to the store while the store plays
// back, "Playback" plays the store and drops the input. The MIDI Buffer counts in samples (loop
// length in milliseconds, with a speed); the synced one in quarter notes at the tempo of its
// sync source, running only while that source plays. The store can be cleared, and saved as a
// MIDI file (a take) on the idle side, which then loads it into the media pool.
//
// Storage is made with the module: the store holds storeCapacity events, in position order; an
// event captured while it is full passes through without being stored and is counted, for the
// idle side to log. The notes playback has switched on are held in a set of fixed size too.
// Threads: the store is touched only under the module's lock ("DMB" / "DMSB"), which the audio
// thread only try-locks (a busy lock costs the block) and the save polls for. Settings reach the
// audio thread as atomics.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/Dorvel.h"
#include "core/MIDINoteMonitor.h"
#include "core/NonGuiIdleListener.h"
#include "media/MIDIFileWriter.h"

namespace quorel {

class MIDIBufferBase : public Dorvel, public NonGuiIdleListener {
public:
    static constexpr int32_t idMode = 0;
    static constexpr int32_t idLength = 1;
    static constexpr int32_t idLoopIn = 2;
    static constexpr int32_t idLoopOut = 3;
    static constexpr int32_t idClear = 4;

    static constexpr int32_t modeBypass = 0;
    static constexpr int32_t modeCapture = 1;
    static constexpr int32_t modePlayback = 2;

    // Events the store holds (48 bytes each with their position).
    static constexpr size_t storeCapacity = 8192;

    ~MIDIBufferBase() override;

    void initialize() override;
    void start() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;
    // Serves a save request; logs what the store had to refuse.
    void onNonGuiIdle() override;

    // Store positions: samples (MIDI Buffer) or quarter notes (synced).
    double getPosition() const { return position; }
    double getLength() const { return length.load(); }
    double getLoopIn() const { return loopIn.load(); }
    double getLoopOut() const { return loopOut.load(); }
    size_t storedCount();
    int32_t getTake() const { return take; }

    // The ids of the parameters after "Clear Buffer", which differ between the two.
    struct FileIds {
        int32_t file, save, newFile, currentTake, neverOverwrite, type1;
    };

protected:
    struct Entry {
        double position;
        MIDIEvent event;
    };

    MIDIBufferBase(const char* lockName, const FileIds& ids);
    void makeParameters(const char* lengthUnit, double lengthDefault, double lengthUserMax, int32_t speedId);

    // Audio thread, lock held.
    void takeClearRequest();
    // Plays [from, to) from offset c; unit: store positions per output sample.
    void playWindow(double from, double to, int32_t c, double unit);
    void flushHeld(int32_t offset);
    // Adds at t, after the entries at the same position; false when full.
    bool store(double t, const MIDIEvent& event);
    // Capture and the two play windows of one block; w is the wrap offset.
    void runModes(double step, double unit, bool truncateCapture);
    double wrapIntoLoop(double t) const;
    void emit(const MIDIEvent& event);

    virtual void updateGeometry() = 0;
    // Store position -> quarter notes of the saved file.
    virtual double quartersOf(double storePosition) const = 0;

    const FileIds fileIds;
    MutexOLD lock;
    std::vector<Entry> entries;  // sorted by position, reserved storeCapacity
    MIDINoteMonitor held{1};
    double position = 0.0;
    std::atomic<double> length{0.0};
    std::atomic<double> loopIn{0.0};
    std::atomic<double> loopOut{0.0};
    std::atomic<int32_t> mode{modeBypass};
    std::atomic<bool> clearRequest{false};
    std::atomic<bool> saveRequest{false};
    std::atomic<bool> clearDone{false};
    std::atomic<bool> restartPending{false};  // a mode change restarts the loop at loop in
    std::atomic<uint64_t> refused{0};

    // Take files (main side).
    bool createNewFile = false;
    bool neverOverwrite = false;
    bool typeOne = true;
    std::string lastBase;
    int32_t take = 0;
    bool listening = false;

private:
    void save();
    std::string takePath(const std::string& text);
    void setText(int32_t id, const std::string& text);
    void postError(const std::string& message);
};

class MIDIBuffer : public MIDIBufferBase {
public:
    static constexpr int32_t idSpeed = 5;

    MIDIBuffer();
    void dspInfoChanged() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

private:
    void updateGeometry() override;
    double quartersOf(double storePosition) const override;

    std::atomic<double> speed{1.0};
    double carry = 0.0;  // the fraction of a store position the truncated steps have left over
};

class MIDISyncedBuffer : public MIDIBufferBase {
public:
    MIDISyncedBuffer();
    void process() override;

    bool isRunning() const { return running; }

private:
    void updateGeometry() override;
    double quartersOf(double storePosition) const override { return storePosition; }

    bool running = false;
};

}  // namespace quorel
