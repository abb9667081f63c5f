/*
 * Stores monitor lines in one flat block, passes finished text between two threads by swapping
 * buffer indices, and formats MIDI messages as text. The ring itself has no synchronisation; only
 * the hand-over does.
 */
#include "modules/midi/shared/MonitorText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/MIDIMessages.h"

namespace quorel {

// At least one line is kept, as the ring's modulo would otherwise divide by zero. The member count
// must stay declared before lines, whose size uses it.
LineRing::LineRing(size_t lineCount) : count(lineCount == 0 ? 1 : lineCount), lines(new char[count * lineBytes]()) {}

void LineRing::push(const char* text) {
    char* slot = &lines[oldest * lineBytes];
    const size_t length = strnlen(text, lineBytes - 1);
    std::memcpy(slot, text, length);
    slot[length] = '\0';
    oldest = (oldest + 1) % count;
}

void LineRing::clear() {
    for (size_t k = 0; k < count; ++k) lines[k * lineBytes] = '\0';
}

TextHandOver::TextHandOver(size_t capacity) : bytes(capacity < 1 ? 1 : capacity), storage(new char[3 * bytes]()) {}

// The three indices always stay distinct. From the start, back 0 goes into middle as 4 (index 0
// plus the fresh bit) and back becomes 1. Publishing again before a take recycles the untaken
// text.
void TextHandOver::publish() {
    backIndex = middle.exchange(backIndex | fresh, std::memory_order_acq_rel) & ~fresh;
}

const char* TextHandOver::take() {
    // Only this side clears the fresh bit, so once seen it still holds at the exchange, whose
    // acquire makes the text visible. The returned pointer is good until the next successful take.
    if ((middle.load(std::memory_order_relaxed) & fresh) == 0) return nullptr;
    frontIndex = middle.exchange(frontIndex, std::memory_order_acq_rel) & ~fresh;
    return buffer(frontIndex);
}

namespace midi {

bool describeMessage(const MIDIEvent& event, char* t, size_t n) {
    const int channel = (event.status & 0x0F) + 1;
    const int d1 = event.data1 & 0x7F;
    const int d2 = event.data2 & 0x7F;
    switch (event.status & 0xF0) {
        case 0x80: std::snprintf(t, n, "Chn: %2d Note Off(%3d - %4s): %3d", channel, d1, noteName(d1), d2); break;
        case 0x90:
            // A note-on with velocity 0 means note-off in MIDI.
            std::snprintf(t, n, d2 != 0 ? "Chn: %2d Note On (%3d - %4s): %3d" : "Chn: %2d Note Off(%3d - %4s): %3d",
                          channel, d1, noteName(d1), d2);
            break;
        case 0xA0: std::snprintf(t, n, "Chn: %2d Aftertouch(%3d - %4s): %3d", channel, d1, noteName(d1), d2); break;
        case 0xB0: std::snprintf(t, n, "Chn: %2d CC(%3d): %3d", channel, d1, d2); break;
        case 0xC0: std::snprintf(t, n, "Chn: %2d Program(%3d)", channel, d1); break;
        case 0xD0: std::snprintf(t, n, "Chn: %2d Channel Pressure: %3d", channel, d1); break;
        case 0xE0: {
            // Centring on 8191.5 and truncating gives a symmetric range: 0 shows -8191, 8191 and
            // 8192 both show 0, and 16383 shows 8191.
            const float bend = static_cast<float>(event.data2 * 128 + event.data1) - 8191.5f;
            std::snprintf(t, n, "Chn: %2d Pitch Bend: %4d", channel, static_cast<int>(std::trunc(bend)));
            break;
        }
        case 0xF0:
            switch (event.status) {
                case 0xF1: std::snprintf(t, n, "MTC Qtr Frame: %3d", event.data1); break;
                case 0xF2: std::snprintf(t, n, "Song Position Ptr: %5d", event.data2 * 128 + event.data1); break;
                case 0xF3: std::snprintf(t, n, "Song Select: %3d", event.data1); break;
                case 0xF6: std::snprintf(t, n, "Tune Request"); break;
                case 0xF8: std::snprintf(t, n, "Clock"); break;
                case 0xFA: std::snprintf(t, n, "Start"); break;
                case 0xFB: std::snprintf(t, n, "Continue"); break;
                case 0xFC: std::snprintf(t, n, "Stop"); break;
                case 0xFE: std::snprintf(t, n, "Active Sense"); break;
                case 0xFF: std::snprintf(t, n, "Reset"); break;
                default: return false;
            }
            break;
        default: return false;
    }
    return true;
}


}  // namespace midi
}  // namespace quorel
