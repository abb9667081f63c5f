#pragma once
// Three modules that reshape one 7-bit value of passing messages and let everything else through:
// - the CC Value Remapper sends every controller value through a 128-entry table;
// - the Note Velocity Remapper sends note-on velocities (or, in its note-off form, the velocities
//   of 0x80 note-offs) through a 128-entry table; a remapped note-on never gets velocity 0;
// - the CC Value Scaler scales controller values linearly into a window between a lowest and a
//   highest value (in either order).
// Each table entry is a parameter, drawn as a curve in the module's panel; fillTableRun is what
// the panel's fill does, as a plain function. A data byte above 127 uses the entry of its low
// seven bits.
//
// Threads: the tables and the window reach the audio thread as atomics; a block may see a table
// partly updated while a curve is drawn.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class MIDIValueTableRemapper : public Dorvel {
public:
    ~MIDIValueTableRemapper() override;

    void parameterChanged(int32_t id, Parameter* parameter) override;
    uint8_t entry(uint32_t k) const { return table[k & 0x7F].load(std::memory_order_relaxed); }

protected:
    // name: "Value %3d" or "Velocity %3d"; zeroAsOne: a stored 0 is used as 1.
    MIDIValueTableRemapper(const char* entryFormat, bool zeroAsOne);

    std::atomic<uint8_t> table[128];

private:
    void storeEntry(int32_t k);
    bool zeroAsOne = false;
};

class MIDICCValueRemapper : public MIDIValueTableRemapper {
public:
    MIDICCValueRemapper();
    void process() override;
};

class MIDINoteVelocityRemapper : public MIDIValueTableRemapper {
public:
    // 0: note-on velocities ("com.quorel.MIDINoteVelocityRemapper"); 1: velocities of note-offs
    // of kind 0x80 ("com.quorel.MIDINoteOffVelocityRemapper").
    explicit MIDINoteVelocityRemapper(int noteOffForm = 0);
    void process() override;

private:
    int noteOffForm = 0;
};

class MIDICCValueScaler : public Dorvel {
public:
    static constexpr int32_t idLowest = 0;
    static constexpr int32_t idHighest = 1;

    MIDICCValueScaler();
    ~MIDICCValueScaler() override;

    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

private:
    std::atomic<float> range{127.0f};
    std::atomic<int32_t> lowest{0};
};

// The shapes of a filled run of points.
enum class CurveShape { linear, exponential, log10 };

// Sets the table entries (parameter ids) from `first` to `last` (either order, held to 0..127) on
// a curve from `firstValue` to `lastValue` (0..127), each entry as an integer, and announces every
// entry as an edit does, so that the module takes it.
void fillTableRun(Dorvel& module, int32_t first, double firstValue, int32_t last, double lastValue, CurveShape shape);

}  // namespace quorel
