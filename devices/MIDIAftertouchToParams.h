#pragma once
// Polyphonic aftertouch as one linkable parameter per note (0 to 1); a pressure of 0 leaves the
// note's parameter alone unless "Reset to 0 on Aftertouch value of 0" is on.

#include "devices/MIDIParamsSource.h"
#include "devices/MIDIToParamsFlow.h"

namespace quorel {

class MIDIAftertouchToParams : public MIDIToParamsFlow<MIDIParamsSource> {
public:
    static constexpr int32_t idResetOnZero = 0;

    explicit MIDIAftertouchToParams(bool passthrough = false);
    ~MIDIAftertouchToParams() override;

    void parameterChanged(int32_t id, Parameter* parameter) override;

protected:
    void decode(const std::vector<MIDIEvent>& events) override;
    void started() override { listenForAnnouncements(); }
    bool isMIDIDriven(int32_t id) const override { return id >= 1 && id <= 128; }

private:
    bool resetOnZero = false;
    Parameter* noteParameters[128] = {};
};

}  // namespace quorel
