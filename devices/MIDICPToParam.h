#pragma once
// Channel pressure of any channel as the raw pressure 0 to 127 in "Value", which other
// parameters can be linked to.

#include <memory>

#include "core/Dorvel.h"
#include "devices/MIDIToParamsFlow.h"

namespace quorel {

class IdleHandOver;

class MIDICPToParam : public MIDIToParamsFlow<Dorvel> {
public:
    static constexpr int32_t idValue = 0;

    explicit MIDICPToParam(bool passthrough = false);
    ~MIDICPToParam() override;

    void parameterChanged(int32_t id, Parameter* parameter) override;

protected:
    void decode(const std::vector<MIDIEvent>& events) override;
    void started() override;

private:
    Parameter* valueParameter = nullptr;
    std::unique_ptr<IdleHandOver> announcer;  // the new value is announced along the links
};

}  // namespace quorel
