#pragma once
// What the text monitors and value displays share: a ring of fixed-size lines, oldest first, the
// hand-over of a rebuilt text from the audio thread to the idle side, and the decoded text of a
// MIDI message.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/MIDIEvent.h"

namespace quorel {

// count lines of at most 63 characters, empty at the start.
class LineRing {
public:
    static constexpr size_t lineBytes = 64;

    explicit LineRing(size_t count);

    // The line, cut to 63 characters, takes the place of the oldest.
    void push(const char* line);
    // Every line becomes empty; the count stays.
    void clear();
    size_t size() const { return count; }
    // Line k from the oldest (0) to the newest (size() - 1).
    const char* line(size_t k) const { return &lines[((oldest + k) % count) * lineBytes]; }

private:
    size_t count;
    size_t oldest = 0;
    std::unique_ptr<char[]> lines;
};

// Three text buffers: the audio thread writes one and publishes it, the idle side takes the
// newest published one; the atomic exchange of indices means neither side ever sees a buffer
// the other is writing, and neither waits.
class TextHandOver {
public:
    explicit TextHandOver(size_t capacity);

    size_t capacity() const { return bytes; }
    // Audio thread: the buffer to write (capacity() bytes), then publish it.
    char* back() { return buffer(backIndex); }
    void publish();
    // Idle side: the newest published text, or null when nothing was published since the last take.
    const char* take();

private:
    static constexpr uint32_t fresh = 4;
    char* buffer(uint32_t index) { return &storage[index * bytes]; }

    size_t bytes;
    std::unique_ptr<char[]> storage;
    std::atomic<uint32_t> middle{1};
    uint32_t backIndex = 0;   // audio thread
    uint32_t frontIndex = 2;  // idle side
};

namespace midi {

// The decoded, readable text of a message ("Chn:  1 Note On ( 60 -   C5): 100", "Clock"), into
// text (bytes); false, and the text left as it was, for a message without one.
bool describeMessage(const MIDIEvent& event, char* text, size_t bytes);

}  // namespace midi
}  // namespace quorel
