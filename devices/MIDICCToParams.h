#pragma once
// Control changes as 2048 linkable CC parameters in five CC types, with "Assume Channel 1"
// and MIDI learn (the parameters of the CC source).

#include "devices/MIDIParamsSource.h"
#include "devices/MIDIToParamsFlow.h"

namespace quorel {

class MIDICCToParams : public MIDIToParamsFlow<MIDICCSource> {
public:
    // passthrough: one MIDI output that carries the input on.
    explicit MIDICCToParams(bool passthrough = false);
    ~MIDICCToParams() override;

protected:
    void decode(const std::vector<MIDIEvent>& events) override { processCCMessages(events); }
    // Decoded on every tick, with or without a cable.
    bool needsInputCable() const override { return false; }
    void started() override { listenForAnnouncements(); }
};

}  // namespace quorel
