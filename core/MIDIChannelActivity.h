#pragma once
// Which MIDI channels a port saw since the monitor last looked. Marked on the audio thread,
// fetched by the monitor window; a mark lost to a concurrent fetch only dims one refresh.

#include <span>

#include "core/MIDIEvent.h"

namespace quorel {

struct MIDIChannelActivity {
    static constexpr int channelCount = 16;

    bool updated = false;
    bool channels[channelCount] = {};  // index 0 is channel 1

    // System and other non-channel messages count as channel 1.
    void markEvents(std::span<const MIDIEvent> events);

    // False, leaving the output alone, when nothing was marked since the last fetch.
    bool fetchAndClear(bool (&channelsOut)[channelCount]);
};

}  // namespace quorel
