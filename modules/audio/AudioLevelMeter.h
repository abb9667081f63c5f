#pragma once
// Passes two channels through unchanged and measures each block's peak: a level that halves
// every tenth of a second, a one-second peak hold and a clip flag, kept in one meter record
// per input for the meter panel to read.
//
// Threads: process (audio thread) writes the records; the panel reads them on the main thread
// and clears the fields it has taken (clip, highest level, new data) without a lock.

#include <cstdint>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class AudioLevelMeter : public Dorvel {
public:
    AudioLevelMeter();
    ~AudioLevelMeter() override;

    void process() override;
    void initialize() override;

    // One record per sample input, sized by initialize.
    std::vector<MeterRecord>& getMeters() { return meters; }

private:
    std::vector<MeterRecord> meters;
};

}  // namespace quorel
