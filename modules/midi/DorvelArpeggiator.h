#pragma once
// The Arpeggiator: the notes held at the MIDI input become an arpeggio at the MIDI output, in
// one of nine orderings over one to three octaves, Looped or One Shot. Three variants:
// - 0 steps by the note value "Duration" at the tempo of its sync source (120 without one);
// - 1 (Basic) reads the step length in beats from its sample input (1 beat when not above 0);
// - 2 (Trigger) takes one step per input sample of exactly 1.0.
// Controllers pass through (120 and 123 first release every note); other note-less messages
// pass through; notes never do.
//
// Threads: parameter edits reach the audio thread as atomics and are applied to the engine at
// the next block start, in the order of the parameter list; the engine is the audio thread's.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"
#include "modules/midi/shared/Arpeggiator.h"

namespace quorel {

class DorvelArpeggiator : public Dorvel {
public:
    static constexpr int32_t idArpMode = 2;
    static constexpr int32_t idPlayMode = 3;
    static constexpr int32_t idDuration = 4;
    static constexpr int32_t idOctaveRange = 5;
    static constexpr int32_t idVelocity = 7;
    static constexpr int32_t idGateRatio = 8;
    static constexpr int32_t idOneNoteRepeat = 9;
    static constexpr int32_t idProportional = 10;
    static constexpr int32_t idSwing = 11;
    static constexpr int32_t idOffDoesNotCount = 12;
    static constexpr int32_t idOffGeneratesNext = 13;

    enum Variant : int32_t { standard = 0, basic = 1, trigger = 2 };

    explicit DorvelArpeggiator(int variant = standard);
    ~DorvelArpeggiator() override;

    void initialize() override;
    void nameChannels() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;
    void start() override {}
    void stop() override {}

    const arp::Arpeggiator& engine() const { return arp; }

private:
    static constexpr int32_t parameterSlots = 14;

    void applyParameters();
    void apply(int32_t id, double value);
    void followTempo();
    void handleInput(const MIDIEvent& event, std::vector<MIDIEvent>& out);
    // Writes the ring's events, each at its own time or, when at is 0 or more, at that offset.
    void drain(std::vector<MIDIEvent>& out);
    void writeEvent(const arp::ArpNote& event, int32_t offset, std::vector<MIDIEvent>& out);
    void triggerStep(int32_t s, std::vector<MIDIEvent>& out);
    double durationAt(uint32_t offset) const;

    int32_t variant = standard;
    // Parameter side: the latest value of each id and a bit per id to be applied.
    std::atomic<double> values[parameterSlots] = {};
    std::atomic<uint32_t> dirty{0};

    // Audio thread only.
    arp::Arpeggiator arp;
    double lastRawTempo = 120.0;
    bool hadSyncSource = false;
    bool offDoesNotCount = false;
    bool offGeneratesNext = true;
    int32_t lastNoteOn = -1;
};

}  // namespace quorel
