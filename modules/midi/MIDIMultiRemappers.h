#pragma once
// The table remappers: one field of one kind of message (note, aftertouch key, controller,
// program, channel-pressure value or channel) is rewritten through a table holding a target for
// every source value. Every entry is a module parameter, so tables are saved, automated, linked
// and reached over OSC like any other. The note and aftertouch members add "Relative Octave
// Link": a change of one entry moves the same key in every other octave by the same interval.
//
// Threads: the entries reach the audio thread as one-byte atomics; a block running during an
// octave-link propagation may see some octaves moved and others not. The link itself runs on the
// thread that fires the entry's update.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class MIDIMultiRemapper : public Dorvel {
public:
    enum class Field { note, aftertouch, controller, program, channelPressure, channel };
    static constexpr int32_t idOctaveLink = 128;

    ~MIDIMultiRemapper() override;

    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    uint32_t getEntryCount() const { return entryCount; }
    bool hasOctaveLink() const { return field == Field::note || field == Field::aftertouch; }
    uint8_t entry(uint32_t k) const { return remapTable[k & 0x7F].load(std::memory_order_relaxed); }

protected:
    MIDIMultiRemapper(Field field, const char* typeId, const char* name);

private:
    template <Field F>
    void rewrite();
    void storeEntry(int32_t k);
    void propagateOctaves(int32_t k);

    Field field;
    uint32_t entryCount = 128;
    std::atomic<uint8_t> remapTable[128];
    // Control side only.
    bool octaveLink = false;
    bool linkInProgress = false;
};

// Sets every entry of a remapper back to its own source value, one entry at a time as the
// panel's "Reset all" does, so that each change is announced (and, with the link on, moved
// through the octaves). Entries already mapping to themselves are left unannounced.
void resetRemapTable(MIDIMultiRemapper& remapper);

class MIDINoteRemapperMulti : public MIDIMultiRemapper {
public:
    MIDINoteRemapperMulti();
};

class MIDIAftertouchRemapperMulti : public MIDIMultiRemapper {
public:
    MIDIAftertouchRemapperMulti();
};

class MIDICCRemapperMulti : public MIDIMultiRemapper {
public:
    MIDICCRemapperMulti();
};

class MIDIPCRemapperMulti : public MIDIMultiRemapper {
public:
    MIDIPCRemapperMulti();
};

class MIDIChannelPressureRemapperMulti : public MIDIMultiRemapper {
public:
    MIDIChannelPressureRemapperMulti();
};

class MIDIChannelRemapperMulti : public MIDIMultiRemapper {
public:
    MIDIChannelRemapperMulti();
};

}  // namespace quorel
