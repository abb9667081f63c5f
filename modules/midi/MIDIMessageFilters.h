#pragma once
// Filters by the kind of message. The Message Filter has one switch per kind (note-on, note-off,
// poly key pressure, controller, program change, channel pressure, pitch bend, system) and drops
// events whose first byte is no status; the Misc Sysex Filter has one switch per system status
// byte other than the system-exclusive pair and rejects everything else. Passing events go to
// "Filtered Output", the others to "Rejected Output".
//
// Threads: the switches reach the audio thread through atomic mirrors.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class MIDIMessageFilter : public Dorvel {
public:
    static constexpr uint32_t switchCount = 8;

    MIDIMessageFilter();
    ~MIDIMessageFilter() override;

    void nameChannels() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

private:
    std::atomic<bool> kindEnabled[switchCount];
};

class MIDIMiscSysexFilter : public Dorvel {
public:
    static constexpr uint32_t switchCount = 14;

    MIDIMiscSysexFilter();
    ~MIDIMiscSysexFilter() override;

    void nameChannels() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

private:
    std::atomic<bool> statusEnabled[switchCount];
};

}  // namespace quorel
