#pragma once
// Small remappers that rewrite events one by one without a table: the note number of every note
// message, the controller number of every controller message or the channel of every message
// forced to one value ("Remap To"); the channel of every message set from a sample input read at
// the event's offset; and note-ons turned into note-offs or note-offs into note-ons. None drops or
// adds an event, none keeps state between blocks.
//
// Threads: "Remap To" reaches the audio thread as an atomic.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class MIDISingleRemapper : public Dorvel {
public:
    enum class Field { note, controller, channel };
    static constexpr int32_t idRemapTo = 0;

    ~MIDISingleRemapper() override;

    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

protected:
    MIDISingleRemapper(Field field, const char* typeId, const char* name);

private:
    Field field;
    std::atomic<int32_t> remapTo{0};
};

class MIDINoteRemapper : public MIDISingleRemapper {
public:
    MIDINoteRemapper();
};

class MIDICCRemapper : public MIDISingleRemapper {
public:
    MIDICCRemapper();
};

class MIDIChannelRemapper : public MIDISingleRemapper {
public:
    MIDIChannelRemapper();
};

class MIDIBasicChannelRemapper : public Dorvel {
public:
    MIDIBasicChannelRemapper();
    ~MIDIBasicChannelRemapper() override;

    void nameChannels() override;
    void process() override;
};

class MIDINoteOffToNoteOn : public Dorvel {
public:
    // Non-zero: note-ons become note-offs ("com.quorel.MIDINoteOnToNoteOff"); 0: note-offs become
    // note-ons ("com.quorel.MIDINoteOffToNoteOn").
    explicit MIDINoteOffToNoteOn(int noteOnToNoteOff = 0);
    ~MIDINoteOffToNoteOn() override;

    void process() override;

private:
    int noteOnToNoteOff = 0;
};

}  // namespace quorel
