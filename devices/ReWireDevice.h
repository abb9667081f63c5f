#pragma once
// One ReWire device inside a patch: its audio channels on the audio outputs, the MIDI inputs
// sent to its event buses and what it sends back on the MIDI outputs. It tells the device the
// transport of the source it follows, or of its own free-running transport, takes the device's
// transport requests into that own transport and publishes it as a sync source.
//
// Threads: drives run on the audio thread (block start and pulls) and, while the module is
// open but not started, on the main thread's GUI tick; the started flag keeps them apart. The
// audio thread neither logs nor allocates: what it has to report (dropped events, a failed
// drive, new event information from the device) waits for the GUI tick.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/SyncSource.h"
#include "engine/ReWireDeviceModule.h"
#include "platform/rewire/ReWireLibrary.h"

namespace quorel {

class ReWireDevice : public ReWireDeviceModule, public SyncSource {
public:
    static constexpr int32_t idMIDIInfo = 0;
    // MIDI events the module sends the device in one drive at most.
    static constexpr int32_t inputEventCapacity = 1000;

    ReWireDevice(int32_t slot, ReWireDeviceInfo* info);
    ~ReWireDevice() override;

    bool init(DorvelContext* instance, DSPInfo* settings) override;
    void initialize() override;
    void resetStaticDSP() override;
    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void start() override;
    void stop() override;
    std::string getUID() const override { return Dorvel::getUID(); }
    std::string getSyncSourceUID() override { return getUID(); }
    void broadcastSyncInfo() override;
    virtual void publishTransport();

    // One drive of the device for the given frames.
    void driveBlock(int32_t frames);
    // The manager's GUI tick: reports what the audio thread left, rebuilds the MIDI information
    // when the device announced new, and drives the device while the module is not started.
    void driveWhenIdle();
    void buildMidiInfo();

    bool isOpen() const { return open; }
    bool isStarted() const { return started.load(); }
    int64_t getHandle() const { return handle; }
    double getPosition() const { return position; }
    bool isPlaying() const { return playing; }
    uint64_t droppedInputEvents() const { return droppedIn.load(std::memory_order_relaxed); }
    const ReWireDriveIn& lastDriveIn() const { return driveIn; }
    // The decoding of a drive's returned events; rounded: the position the drive reported.
    void takeDeviceEvents(int32_t rounded);
    // Decodes events as a drive of the given frames would have returned them, with the count
    // the library claims (held to the buffer as a real one is). events holds at least the
    // device's event capacity.
    void takeReturnedEvents(const ReWireEvent* events, int32_t claimedCount, int32_t frames);

private:
    std::string deviceName() const;
    void allocateBuffers();
    void prepareRecords();
    void advanceTransport(int32_t frames);

    // The device's record as the mixer enumerated it: the mixer's own goes when it closes, which
    // may be before a host deletes its patch.
    ReWireDeviceInfo ownInfo{};
    std::vector<float> sampleBuffers;  // block-size floats per audio output, output-major
    std::atomic<uint32_t> portToBus[reWireMaxChannels] = {};
    std::atomic<uint32_t> busToPort[reWireMaxChannels] = {};
    int64_t handle = 0;
    ReWireDriveIn driveIn{};
    ReWireDriveOut driveOut{};
    std::unique_ptr<ReWireEvent[]> inputEvents;
    std::unique_ptr<ReWireEvent[]> outputEvents;
    int32_t outputCapacity = 0;
    ReWireChannelSet servedBefore{};

    double position = 0.0;  // in the library's position units
    bool loopOn = false;
    bool playing = false;
    bool positionChanged = false;
    // Working copies of one drive's returned events.
    struct Pending {
        int32_t tempo, loopStart, loopEnd, target;
        uint16_t numerator, denominator;
        bool loopOn, playing, change;
    } pending{};

    bool open = false;
    std::atomic<bool> started{false};
    bool synced = false;
    bool syncedBefore = false;
    std::atomic<int32_t> syncLogPending{0};  // 1 now synced, 2 now free running
    bool drivenAtBlockStart = false;
    bool registeredSource = false;
    std::atomic<bool> midiInfoChanged{false};
    std::atomic<int32_t> driveError{0};
    std::atomic<uint64_t> droppedIn{0};
    uint64_t droppedLogged = 0;
};

}  // namespace quorel
