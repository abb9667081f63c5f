#pragma once
// Three small note tools, each one MIDI input and one MIDI output:
// - the Note Closer passes its MIDI through and, when its trigger fires (a sample from 1.0 up to
//   2.0, or a discrete value of exactly 1.0), ends every note still sounding in what it passed;
// - the Note Latch turns keys into toggles: the first note-on starts a note, the next one of the
//   same note ends it; note-offs are swallowed and controller 123 ends every latched note;
// - the CC Latch toggles each controller between 127 and 0 on every message of value 127;
//   "Reset all CCs" sets every latched controller back to 0.
// The latch tables are per note or controller number, whatever the channel; a data byte above
// 127 uses the entry of its low seven bits.

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/Dorvel.h"
#include "core/MIDINoteMonitor.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

class MIDINoteCloser : public Dorvel, public MIDINoteMonitor {
public:
    // 0: a sample trigger ("com.quorel.MIDINoteCloser"); any other value: a discrete trigger.
    explicit MIDINoteCloser(int triggerVariant = 0);
    ~MIDINoteCloser() override;

    void initialize() override;
    void nameChannels() override;
    void process() override;

private:
    void closeAll(int32_t offset);

    int triggerVariant = 0;
    // The closing events of a block, merged in time order behind the passed events at equal
    // offsets. Room for every note the tracker can hold, made with the module.
    std::vector<MIDIEvent> closing;
    IdleHandOver idle;
};

class MIDINoteLatch : public Dorvel {
public:
    MIDINoteLatch();
    ~MIDINoteLatch() override;

    void initialize() override;
    void process() override;

    bool isLatched(uint8_t note) const { return noteLatched[note & 0x7F] != 0; }

private:
    uint32_t noteLatched[128] = {};
    uint32_t noteChannel[128] = {};
};

class MIDICCLatch : public Dorvel {
public:
    static constexpr int32_t idResetAll = 0;

    MIDICCLatch();
    ~MIDICCLatch() override;

    void initialize() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

private:
    uint32_t ccLatched[128] = {};
    std::atomic<bool> resetPending{false};
};

}  // namespace quorel
