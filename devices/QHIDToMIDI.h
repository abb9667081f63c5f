#pragma once
// "HID Data Extractor (MIDI)": the axes and buttons of one HID device become MIDI on channel 1
// with a fixed mapping (axis n: control change n, the first axis optionally pitch bend; button
// n: note n), and every axis and button is mirrored in a parameter of its own, so HID controls
// can drive other parameters through links.
//
// Threads: element changes arrive on the main thread (the HID manager's poll); they set the
// parameters there and go to the audio thread through a lock-free ring allocated with the
// module. The audio thread converts at most one block's worth per block and counts what it
// drops; the non-GUI idle tick logs the count.

#include <atomic>
#include <cstdint>
#include <string>

#include "core/Dorvel.h"
#include "core/NonGuiIdleListener.h"
#include "core/SingleProducerRing.h"
#include "devices/QHIDManager.h"

namespace quorel {

class QHIDToMIDI : public Dorvel, public QHIDElementUpdateListener, public QHIDManagerListener, public NonGuiIdleListener {
public:
    static constexpr int32_t idDevice = 0;
    static constexpr int32_t idAxis1ToPitchBend = 1;
    static constexpr int32_t idMapping = 2;
    static constexpr int32_t idFirstAxis = 3;     // axis n (1-based) has id n + 2
    static constexpr int32_t idFirstButton = 19;  // button n has id n + 18
    static constexpr int32_t idButtonsAreTriggers = 10000;
    static constexpr int32_t axisCount = 16;
    static constexpr int32_t buttonCount = 512;
    // Element changes waiting for the audio thread: a second of a fast controller at 1 kHz.
    static constexpr size_t queueCapacity = 1024;

    QHIDToMIDI();
    ~QHIDToMIDI() override;

    bool init(DorvelContext* instance, DSPInfo* settings) override;
    void initialize() override;
    void dspInfoChanged() override;
    void start() override;
    void stop() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void preSave() override;
    void process() override;

    void elementUpdated(const HIDElementInfo& element, int reserved, int64_t value) override;
    void devicesChanged() override;
    void managerClosing() override;
    void onNonGuiIdle() override;

    QHIDDevice* getCurrentDevice() const { return currentDevice; }
    // Changes the audio thread dropped because a block had no room for them.
    uint64_t droppedEvents() const { return dropped.load(std::memory_order_relaxed); }

    // One line per element of the device in cookie order (the "Fixed MIDI Mapping" text).
    static std::string mappingText(QHIDDevice& device, bool axis1ToPitchBend);

private:
    // What the audio thread needs of one change: a copy, so a device replaced after a wake
    // leaves nothing dangling in the ring.
    struct Change {
        int32_t kind = 0;
        int32_t index = 0;
        bool absolute = true;
        int64_t logicalMax = 0;
        int64_t value = 0;
    };

    void exchangeDevice();
    void convert(const Change& change, int32_t offset);
    void reserveOutput();
    void setText(int32_t id, const std::string& text);

    QHIDDevice* currentDevice = nullptr;  // not owned
    SingleProducerRing<Change> eventQueue{queueCapacity};
    std::atomic<bool> running{false};
    std::atomic<bool> axis1ToPitchBend{true};
    std::atomic<bool> buttonsAreTriggers{false};
    std::atomic<bool> renamePending{false};
    uint8_t relativeCCState[axisCount] = {};  // audio thread only
    int16_t relativePitchBendState = 8191;    // audio thread only
    std::atomic<uint64_t> dropped{0};
    uint64_t droppedLogged = 0;
    bool idleRegistered = false;
    bool queueFull = false;  // main thread
};

}  // namespace quorel
