#include "core/MIDIChannelActivity.h"

namespace quorel {

void MIDIChannelActivity::markEvents(std::span<const MIDIEvent> events) {
    for (const MIDIEvent& event : events) {
        bool channelVoice = event.status >= 0x80 && event.status <= 0xEF;
        channels[channelVoice ? (event.status & 0x0F) : 0] = true;
    }
    updated = true;
}

bool MIDIChannelActivity::fetchAndClear(bool (&channelsOut)[channelCount]) {
    if (!updated) return false;
    for (int i = 0; i < channelCount; ++i) {
        channelsOut[i] = channels[i];
        channels[i] = false;
    }
    updated = false;
    return true;
}

}  // namespace quorel
