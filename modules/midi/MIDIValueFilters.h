#pragma once
// The value-range filters: a message of the tested kind whose number lies inside the inclusive
// range of "Min Value" and "Max Value" (in either order) goes to "Filtered Output", one outside
// it to "Rejected Output", and messages of other kinds go to "Rejected Output". The Note Filter
// (Range) tests note numbers against "Min Note" and "Max Note" and has an option for the rest.
//
// Threads: the bounds reach the audio thread as atomics, written one after the other.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class MIDIValueFilter : public Dorvel {
public:
    // Which number of which message is tested.
    enum class Tested { aftertouchPressure, controllerValue, channelPressure, noteVelocity, pitchBend };

    static constexpr int32_t idMin = 0;
    static constexpr int32_t idMax = 1;

    ~MIDIValueFilter() override;

    void nameChannels() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

protected:
    MIDIValueFilter(Tested tested, const char* typeId, const char* name);

private:
    // The tested number, or -1 for a message of another kind.
    int32_t numberOf(const MIDIEvent& event) const;

    Tested tested;
    std::atomic<int32_t> rangeMin{0};
    std::atomic<int32_t> rangeMax{127};
};

class MIDIAftertouchPressureFilter : public MIDIValueFilter {
public:
    MIDIAftertouchPressureFilter();
};

class MIDICCValueFilter : public MIDIValueFilter {
public:
    MIDICCValueFilter();
};

class MIDIChannelPressurePressureFilter : public MIDIValueFilter {
public:
    MIDIChannelPressurePressureFilter();
};

class MIDINoteVelocityFilter : public MIDIValueFilter {
public:
    MIDINoteVelocityFilter();
};

class MIDIPitchbendValueFilter : public MIDIValueFilter {
public:
    MIDIPitchbendValueFilter();
};

class MIDINoteFilterRange : public Dorvel {
public:
    static constexpr int32_t idMinNote = 0;
    static constexpr int32_t idMaxNote = 1;
    static constexpr int32_t idNonNotesRejected = 2;

    MIDINoteFilterRange();
    ~MIDINoteFilterRange() override;

    void nameChannels() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

private:
    std::atomic<uint8_t> minNote{0};
    std::atomic<uint8_t> maxNote{127};
    std::atomic<bool> sendNonNotesToRejected{false};
};

}  // namespace quorel
