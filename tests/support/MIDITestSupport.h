#pragma once
// A fresh MIDI client on the in-process service for one test: the driver's state is torn down
// before and after, the virtual ports are configured as asked, and the device events the driver
// posts are recorded.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi/InProcessMIDI.h"
#include "platform/midi/MIDIDriver.h"

namespace quorel::test {

struct PostedDeviceEvent {
    int32_t kind;
    int32_t id;
    std::string name;
};

inline std::vector<PostedDeviceEvent>& postedDeviceEvents() {
    static std::vector<PostedDeviceEvent> events;
    return events;
}

class InProcessMIDIClient {
public:
    static constexpr int32_t base = ('D' << 24) | ('O' << 16) | ('R' << 8) | 'V';

    // virtualPairs: virtual destinations and sources made at set-up, named "Dorvel VST  1" ...
    explicit InProcessMIDIClient(int32_t virtualPairs = 0) {
        MIDIDriver::shutdown();
        auto made = std::make_unique<InProcessMIDI>();
        service = made.get();
        MIDIDriver::setBackend(std::move(made));
        MIDIDriver::clientName = "Test Host - Quorel Dorvel VST";
        MIDIDriver::virtualDestinationCount = virtualPairs;
        MIDIDriver::virtualSourceCount = virtualPairs;
        MIDIDriver::virtualDestinationNames.clear();
        MIDIDriver::virtualSourceNames.clear();
        for (int32_t i = 1; i <= virtualPairs; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Dorvel VST %2d", i);
            MIDIDriver::virtualDestinationNames.push_back(name);
            MIDIDriver::virtualSourceNames.push_back(name);
        }
        MIDIDriver::uniqueIdBase = base;
        postedDeviceEvents().clear();
        previousPoster = MIDIDriver::postDeviceEvent;
        MIDIDriver::postDeviceEvent = [](int32_t kind, int32_t id, const std::string& name) {
            postedDeviceEvents().push_back({kind, id, name});
        };
    }

    ~InProcessMIDIClient() {
        MIDIDriver::shutdown();
        MIDIDriver::virtualDestinationCount = 0;
        MIDIDriver::virtualSourceCount = 0;
        MIDIDriver::virtualDestinationNames.clear();
        MIDIDriver::virtualSourceNames.clear();
        MIDIDriver::postDeviceEvent = previousPoster;
        MIDIDriver::setBackend(std::make_unique<InProcessMIDI>());
    }

    InProcessMIDIClient(const InProcessMIDIClient&) = delete;
    InProcessMIDIClient& operator=(const InProcessMIDIClient&) = delete;

    void setUp() {
        MIDIDriver::setupClient();
        MIDIDriver::clientReady = true;
    }

    // The id of the table entry of that name, -1 when none.
    static int32_t idOf(const std::string& name) {
        for (const auto& [id, info] : MIDIDriver::endpoints())
            if (info.name == name) return id;
        return -1;
    }

    InProcessMIDI* service = nullptr;

private:
    MIDIDriver::DeviceEventPoster previousPoster = nullptr;
};

}  // namespace quorel::test
