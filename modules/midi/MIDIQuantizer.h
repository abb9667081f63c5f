#pragma once
// The MIDI Quantizer: moves note starts (and, when asked, note ends) onto the next line of a
// musical grid and sends every event in the block where its moved time falls. Ends that are not
// quantized keep the note's length. Time runs on the module's own clock in quarter notes at 120
// beats per minute, or at the position and tempo of its sync source. The basic variant reads the
// grid length in quarter notes from its sample input, at each event.
//
// Storage is made with the module: pendingCapacity moved events and openCapacity sounding notes;
// beyond that the newest is refused (an event is dropped, a note simply keeps its own end), and
// counted for the idle side to log. A stopped tempo holds the events until the tempo returns;
// events left behind by a jump of the followed position leave at the start of the next block.
// Threads: settings reach the audio thread as atomics; everything else is the audio thread's.

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/Dorvel.h"
#include "core/MIDINoteMonitor.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

class MIDIQuantizer : public Dorvel {
public:
    static constexpr int32_t idGrid = 0;
    static constexpr int32_t idQuantizeStart = 3;
    static constexpr int32_t idQuantizeEnd = 4;

    static constexpr size_t pendingCapacity = 4096;
    static constexpr size_t openCapacity = 256;

    explicit MIDIQuantizer(bool basicVariant = false);

    void initialize() override;
    void nameChannels() override;
    void process() override;
    void start() override {}  // nothing is reset when processing starts
    void parameterChanged(int32_t id, Parameter* parameter) override;

    double getClock() const { return clock; }
    double getGrid() const { return grid.load(); }
    size_t pendingCount() const { return pending.size(); }

    // The grid line strictly after t.
    static double nextLine(double t, double grid);

private:
    struct Pending {
        double time;
        MIDIEvent event;
    };
    struct Open {
        uint8_t note;
        float detune;
        double before;  // the note-on's time
        double after;   // where it was moved to
    };

    void queue(double time, const MIDIEvent& event);
    void take(const MIDIEvent& event, double t, double gridLength);
    double inputGrid(int32_t offset) const;

    const bool basic;
    std::atomic<double> grid{1.0};
    std::atomic<bool> quantizeStart{true};
    std::atomic<bool> quantizeEnd{false};

    // Audio thread.
    double clock = 0.0;
    std::vector<Pending> pending;  // by time, equal times in arrival order
    std::vector<Open> open;        // by note, then detune
    MIDINoteMonitor monitor{16};
    IdleHandOver announcer;
};

}  // namespace quorel
