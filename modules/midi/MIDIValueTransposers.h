#pragma once
// Add an offset to the number and, for controllers and poly aftertouch, to the value of one kind
// of message; a result outside 0..127 wraps around by 128 or drops the message, as each byte's
// "Wrap Around" says. Other kinds pass unchanged. The parameter forms take the offsets from
// parameters; the Basic forms from sample inputs read at each message's offset (an offset outside
// the block, or a value that is not a number, reads as no offset).
//
// Threads: offsets and switches reach the audio thread as atomics.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class MIDIValueTransposer : public Dorvel {
public:
    enum class Kind { controller, aftertouch, program };

    ~MIDIValueTransposer() override;

    void nameChannels() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

protected:
    MIDIValueTransposer(Kind kind, bool basic, const char* typeId, const char* name);

private:
    bool hasValue() const { return kind != Kind::program; }
    // The parameter ids of the number and value switches (-1: none).
    int32_t numberWrapId() const { return basic ? 0 : 1; }
    int32_t valueWrapId() const { return !hasValue() ? -1 : basic ? 1 : 3; }

    Kind kind;
    bool basic;
    std::atomic<int32_t> numberOffset{0};
    std::atomic<bool> numberWrapAround{true};
    std::atomic<int32_t> valueOffset{0};
    std::atomic<bool> valueWrapAround{true};
};

class MIDICCTransposer : public MIDIValueTransposer {
public:
    MIDICCTransposer();
};

class BasicMIDICCTransposer : public MIDIValueTransposer {
public:
    BasicMIDICCTransposer();
};

class MIDIAftertouchTransposer : public MIDIValueTransposer {
public:
    MIDIAftertouchTransposer();
};

class BasicMIDIAftertouchTransposer : public MIDIValueTransposer {
public:
    BasicMIDIAftertouchTransposer();
};

class MIDIPCTransposer : public MIDIValueTransposer {
public:
    MIDIPCTransposer();
};

class MIDIBasicPCTransposer : public MIDIValueTransposer {
public:
    MIDIBasicPCTransposer();
};

}  // namespace quorel
