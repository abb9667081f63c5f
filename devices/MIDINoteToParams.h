#pragma once
// MIDI as linkable parameter values (the modules have no value outputs; terminal and passthrough
// variants):
// - Note Number To Param: "Value" is the last note-on's note / 127, or 0 after a note-off when
//   "Reset to 0 when no note on" is on;
// - Program Change To Param: "Value" is the last program number;
// - Note Velocity To Params: parameter note + 1 is the note's velocity / 127 (a note-off sets 0
//   only with "Reset to 0 on Note Off Message").
// Every channel counts.
//
// Threads: the audio thread sets the values and announces them, so linked parameters follow in
// the same block (their OSC sends on the idle side). MIDI-driven values do not mark the patch
// modified.

#include <atomic>
#include <memory>
#include <vector>

#include "core/Dorvel.h"
#include "devices/MIDIParamsSource.h"
#include "devices/MIDIToParamsFlow.h"

namespace quorel {

class IdleHandOver;

class MIDINoteNumberToParam : public MIDIToParamsFlow<Dorvel> {
public:
    static constexpr int32_t idResetWithoutNote = 0;
    static constexpr int32_t idValue = 1;

    explicit MIDINoteNumberToParam(bool passthrough = false);
    ~MIDINoteNumberToParam() override;

    void parameterChanged(int32_t id, Parameter* parameter) override;
    IdleHandOver& handOver() { return *announcer; }

protected:
    void decode(const std::vector<MIDIEvent>& events) override;
    void started() override;

private:
    std::atomic<bool> resetWithoutNote{false};
    Parameter* valueParameter = nullptr;
    std::unique_ptr<IdleHandOver> announcer;
};

class MIDIPCToParam : public MIDIToParamsFlow<Dorvel> {
public:
    static constexpr int32_t idValue = 0;

    explicit MIDIPCToParam(bool passthrough = false);
    ~MIDIPCToParam() override;

    void parameterChanged(int32_t id, Parameter* parameter) override;
    IdleHandOver& handOver() { return *announcer; }

protected:
    void decode(const std::vector<MIDIEvent>& events) override;
    void started() override;

private:
    Parameter* valueParameter = nullptr;
    std::unique_ptr<IdleHandOver> announcer;
};

class MIDINoteVelocityToParams : public MIDIToParamsFlow<MIDIParamsSource> {
public:
    static constexpr int32_t idResetOnNoteOff = 0;

    explicit MIDINoteVelocityToParams(bool passthrough = false);
    ~MIDINoteVelocityToParams() override;

    void parameterChanged(int32_t id, Parameter* parameter) override;

protected:
    void decode(const std::vector<MIDIEvent>& events) override;
    void started() override { listenForAnnouncements(); }
    bool isMIDIDriven(int32_t id) const override { return id >= 1 && id <= 128; }

private:
    std::atomic<bool> resetOnNoteOff{false};
    Parameter* noteParameters[128] = {};
};

}  // namespace quorel
