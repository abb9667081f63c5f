#pragma once
// Turns each kind of channel message into another kind, one choice per source kind: notes,
// controllers and poly aftertouch into each other or into program changes, pitch bends and
// channel pressure; program changes into channel pressure, pitch bend, notes or bank selects;
// pitch bend into program changes, channel pressure or controller 0 (7 or 14 bits); channel
// pressure into program changes or pitch bend. System messages are dropped.
//
// A created note-on is preceded, one sample earlier, by a release of the same note, so that a
// note still sounding is struck anew; the output is not re-sorted. Threads: the choices reach the
// audio thread as atomics.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class MIDIMessageRemapper : public Dorvel {
public:
    static constexpr int32_t idNote = 0;
    static constexpr int32_t idCC = 1;
    static constexpr int32_t idAftertouch = 2;
    static constexpr int32_t idProgramChange = 3;
    static constexpr int32_t idPitchbend = 4;
    static constexpr int32_t idChannelPressure = 5;

    MIDIMessageRemapper();
    ~MIDIMessageRemapper() override;

    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

private:
    // The choices of parameters 0 to 5, by id.
    std::atomic<int32_t> targets[6];
    // Audio thread only: the note last struck for a program change, -1 for none.
    int32_t lastProgramNote = -1;
};

}  // namespace quorel
