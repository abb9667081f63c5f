#pragma once
// One entry of the MIDI endpoint table in the patch. An input device brings what its port
// received into the block on its MIDI output (each message at a sample offset), hands the
// block's system-exclusive bytes to the modules that read them, and lets control changes drive
// its 2048 CC parameters. An output device sends the MIDI arriving at its input and its
// sources' system-exclusive data, and a control change whenever one of its own 2048 CC
// parameters changes: with MIDI feedback, an input device mirrors the links of its CC
// parameters onto an output device, so a linked parameter moved in the patch goes back to the
// controller.
//
// Threads: clockTick, process and getExternalBuffer run on the audio thread (input devices in
// the pre-clock phase, output devices in the post-clock phase); CC values queued by
// parameterChanged on any thread reach process through lock-free per-controller slots, the
// latest value of each controller once per block. Construction, init, start, stop, names,
// feedback, preSave and postLoad belong to the main thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ClockListener.h"
#include "core/NonGuiIdleListener.h"
#include "devices/MIDIParamsSource.h"
#include "modules/shared/TerminalClock.h"

class MIDIDriver;

namespace quorel {

class MIDIDevice : public MIDICCSource, public ClockListener, public NonGuiIdleListener {
public:
    // A block this long or longer places received messages by their arrival time.
    static constexpr double jitterBlockTime = 0.0232;

    MIDIDevice(const std::string& typeId, int32_t deviceId, int32_t ins, int32_t outs, int32_t kind);
    ~MIDIDevice() override;

    void preSave() override;
    void postLoad() override;
    void dspInfoChanged() override;
    void process() override;
    void applyName(const std::string& newName) override;
    void acquire() override;
    void release() override;
    void start() override;
    void stop() override;
    void setActive(bool flag) override;
    uint8_t* getExternalBuffer(size_t& byteCount) override;
    bool init(DorvelContext* instance, DSPInfo* settings) override;
    void resetStaticDSP() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void applyConfig(const std::string& key, const std::string& value) override;
    void clockTick(int64_t cycleId, int32_t phase) override;
    void addLinkTarget(int32_t id, Parameter* target) override;
    void removeLinkTarget(int32_t id, Parameter* target) override;
    void fireParameterUpdateQueued(Parameter* parameter, std::vector<Parameter*>& touched) override;
    bool offersLearn() override { return kind == 0 && MIDICCSource::offersLearn(); }
    // Idle side: logs the messages the port's ring had no room for.
    void onNonGuiIdle() override;

    // Makes target mirror this device's links; the caller keeps target's feedbackSources.
    void addMIDIFeedback(MIDIDevice* target);
    void removeMIDIFeedback(MIDIDevice* target);
    std::vector<MIDIDevice*>& feedbackTargets() { return targets; }
    std::vector<MIDIDevice*>& feedbackSources() { return sources; }

    int32_t getDeviceId() const { return deviceId; }
    int32_t getKind() const { return kind; }
    const std::string& getDeviceName() const { return deviceName; }
    MIDIDriver* getDriver() const { return driver; }
    int32_t getMaxEventsPerBlock() const { return maxEventsPerBlock; }
    bool reducesJitter() const { return reduceJitter; }
    bool isNamePending() const { return namePending; }

    // The host clock the intake reads (CLOCK_MONOTONIC nanoseconds); tests may replace it.
    static inline uint64_t (*hostTimeNs)() = nullptr;

protected:
    bool isMIDIDriven(int32_t id) const override { return id >= 0 && id < ccCount; }

private:
    void computeEventLimit();
    void takeReceived();
    void sendOutput();
    void queueValue(int32_t id, double value);
    void endAllFeedback();
    void mirrorLink(MIDIDevice& target, Parameter* own, Parameter* linked);
    uint64_t now() const;

    int32_t deviceId = 0;
    int32_t ins = 0;
    int32_t outs = 0;
    int32_t kind = 0;
    int32_t maxEventsPerBlock = 64;
    MIDIDriver* driver = nullptr;  // the port driver is owned, a virtual driver is not
    bool ownsDriver = false;
    std::vector<MIDIDevice*> targets;
    std::vector<MIDIDevice*> sources;
    bool reduceJitter = false;
    bool reduceJitterConfigured = false;
    uint64_t lastBlockNs = 0;
    bool namePending = false;
    std::string deviceName;
    std::unique_ptr<uint8_t[]> sysexBuffer;  // input devices
    size_t sysexLength = 0;
    // Output devices: the latest queued value of each controller and which are waiting.
    std::unique_ptr<std::atomic<double>[]> pendingValues;
    std::array<std::atomic<uint64_t>, ccCount / 64> pendingBits{};
    TerminalClock preClockLink{true};
    TerminalClock postClockLink{false};
    DorvelContext* idleContext = nullptr;
};

// Installs the maker through which the MIDI device factory creates device modules.
void installMIDIDeviceModules();

// When a module replaces another (and back, on undo): the CC types of a CC source and the MIDI
// feedback pairs of a device module go over to the module that takes its place.
void carryMIDIDeviceState(Dorvel& from, Dorvel& to);

}  // namespace quorel
