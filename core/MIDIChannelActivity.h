#pragma once
// Which MIDI channels a port saw since the monitor last looked. Marked on the audio thread,
// fetched by the monitor window without a lock: each flag is an atomic byte (relaxed), and a
// mark lost to a concurrent fetch only dims one refresh.

#include <atomic>
#include <span>

#include "core/MIDIEvent.h"

namespace quorel {

struct MIDIChannelActivity {
    static constexpr int channelCount = 16;

    std::atomic<bool> updated{false};
    std::atomic<bool> channels[channelCount] = {};  // index 0 is channel 1

    MIDIChannelActivity() = default;
    // Copies are made while nothing meters (port set-up).
    MIDIChannelActivity(const MIDIChannelActivity& other) { *this = other; }
    MIDIChannelActivity& operator=(const MIDIChannelActivity& other);

    // System and other non-channel messages count as channel 1.
    void markEvents(std::span<const MIDIEvent> events);

    // False, leaving the output alone, when nothing was marked since the last fetch.
    bool fetchAndClear(bool (&channelsOut)[channelCount]);
};

}  // namespace quorel
