// Arbitrary event records as a ReWire device's drive returns them (types, buses, channels,
// offsets, counts up to and past the buffer's capacity) through the device module's decoding:
// nothing may overrun, grow a MIDI list or leave the transport undefined.
//
// Input: byte 0, the count the library claims (times 8); byte 1, the frames of the block (1 ..
// 256); then 24-byte event records.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/DSPInfo.h"
#include "devices/ReWireDevice.h"

namespace {

using namespace quorel;

class Fed : public ReWireDevice {
public:
    explicit Fed(ReWireDeviceInfo* info) : ReWireDevice(0, info) {
        numSampleOut = 2;
        numMidiIn = 4;
        numMidiOut = 4;
    }
    size_t outputEvents() const {
        size_t n = 0;
        for (const auto& list : midiOutputs) {
            if (list.size() > list.capacity()) __builtin_trap();
            n += list.size();
        }
        return n;
    }
    void clearOutputs() {
        for (auto& list : midiOutputs) list.clear();
    }
};

ReWireDeviceInfo& deviceInfo() {
    static ReWireDeviceInfo info = [] {
        ReWireDeviceInfo made{};
        made.size = sizeof made;
        std::strcpy(made.name, "Fuzz");
        made.channelCount = 2;
        made.eventCapacity = 64;
        return made;
    }();
    return info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DSPInfo settings(44100, 256, 1024, 2, 0, false);
    static Fed* module = [] {
        auto* made = new Fed(&deviceInfo());
        made->init(nullptr, &settings);
        made->start();
        return made;
    }();
    if (size < 2) return 0;
    const int32_t claimed = int32_t(data[0]) * 8;
    const int32_t frames = 1 + data[1];
    // The buffer a library fills is the module's own, of its capacity: records past the input are zero.
    std::vector<ReWireEvent> events(std::max<size_t>((size - 2) / sizeof(ReWireEvent) + 1, 64));
    std::memcpy(events.data(), data + 2, size - 2 - (size - 2) % sizeof(ReWireEvent));
    module->clearOutputs();
    module->takeReturnedEvents(events.data(), claimed, frames);
    if (module->outputEvents() > 4 * 64) __builtin_trap();
    if (!std::isfinite(module->getPosition())) __builtin_trap();
    return 0;
}
