/*
 * Moves MIDI channel marks from the thread that sets them to the one that polls them, using
 * relaxed atomics alone.
 */
#include "core/MIDIChannelActivity.h"

namespace quorel {

namespace {
constexpr auto relaxed = std::memory_order_relaxed;
}

MIDIChannelActivity& MIDIChannelActivity::operator=(const MIDIChannelActivity& other) {
    for (int i = 0; i < channelCount; ++i) channels[i].store(other.channels[i].load(relaxed), relaxed);
    updated.store(other.updated.load(relaxed), relaxed);
    return *this;
}

void MIDIChannelActivity::markEvents(std::span<const MIDIEvent> events) {
    for (const MIDIEvent& event : events) {
        bool channelVoice = event.status >= 0x80 && event.status <= 0xEF;
        // Status 0x93 marks index 3; 0xF8 marks index 0, its low bits being no channel.
        channels[channelVoice ? (event.status & 0x0F) : 0].store(true, relaxed);
    }
    updated.store(true, relaxed);
}

bool MIDIChannelActivity::fetchAndClear(bool (&channelsOut)[channelCount]) {
    if (!updated.load(relaxed)) return false;
    // Cleared before the sweep, so a mark setting it during the loop leaves it set for the next
    // fetch.
    updated.store(false, relaxed);
    for (int i = 0; i < channelCount; ++i) channelsOut[i] = channels[i].exchange(false, relaxed);
    return true;
}

}  // namespace quorel
