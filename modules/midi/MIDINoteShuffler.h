#pragma once
// Gives every note-on a random note from the range of "Lowest Note" and "Highest Note" (in either
// order) and each note-off the note chosen for the last note-on of its incoming note, so that
// shuffled notes still end. Everything else passes unchanged.
//
// The draws come from the process-wide lock-free generator (the C library's rand takes a lock,
// which the audio thread must not). Threads: the range reaches the audio thread as atomics.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class MIDINoteShuffler : public Dorvel {
public:
    static constexpr int32_t idLowest = 0;
    static constexpr int32_t idHighest = 1;

    MIDINoteShuffler();
    ~MIDINoteShuffler() override;

    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

private:
    std::atomic<int32_t> shuffleLow{0};
    std::atomic<double> shuffleSpan{127.0};
    // Audio thread only: the note given to the last note-on of each incoming note, 255 for none.
    uint8_t noteMap[128];
};

}  // namespace quorel
