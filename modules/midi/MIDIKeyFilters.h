#pragma once
// The key-selection filters: one on/off switch per key (note, controller, program, aftertouch
// key, channel-pressure value or channel) sends a message of the tested kind to "Filtered
// Output" when its key's switch is on and to "Rejected Output" when it is off; messages of
// other kinds go to one of the two as the option says. Events are copied whole, in input order.
//
// Threads: the switches reach the audio thread through atomic mirrors; a change during a block
// applies from any event of that block on.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class MIDIKeyFilter : public Dorvel {
public:
    // How a member finds the key of a message.
    enum class Key { aftertouch, controller, program, note, channelPressure, channel };

    ~MIDIKeyFilter() override;

    void nameChannels() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    uint32_t getKeyCount() const { return keyCount; }
    // The parameter id of the option switch; the Channel Filter has none (-1).
    int32_t optionId() const { return hasOption ? static_cast<int32_t>(keyCount) : -1; }

protected:
    MIDIKeyFilter(Key key, const char* typeId, const char* name);

private:
    // The switch for the message, or -1 when the message is not of the tested kind, or -2 when
    // it is but has no switch (it is rejected).
    template <Key K>
    static int32_t keyFor(const MIDIEvent& event);
    template <Key K>
    void route();

    Key key;
    uint32_t keyCount = 128;
    bool hasOption = true;
    std::atomic<bool> keyEnabled[128];
    std::atomic<bool> sendNonMatchingToRejected{false};
};

class MIDIAftertouchFilter : public MIDIKeyFilter {
public:
    MIDIAftertouchFilter();
};

class MIDICCFilter : public MIDIKeyFilter {
public:
    MIDICCFilter();
};

class MIDIPCFilter : public MIDIKeyFilter {
public:
    MIDIPCFilter();
};

class MIDINoteFilter : public MIDIKeyFilter {
public:
    MIDINoteFilter();
};

class MIDIChannelPressureFilter : public MIDIKeyFilter {
public:
    MIDIChannelPressureFilter();
};

class MIDIChannelFilter : public MIDIKeyFilter {
public:
    MIDIChannelFilter();
};

}  // namespace quorel
