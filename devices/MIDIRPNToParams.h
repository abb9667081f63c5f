#pragma once
// Registered (RPN) and non-registered (NRPN) parameter numbers as 16384 linkable parameters:
// a parameter-number message selects one, data entry sets it (14 bits, or 7 with "Values are
// 7bit"), data increment and decrement step the parameters linked to it. The number is read
// as LSB x 128 + MSB.

#include <array>
#include <memory>

#include "devices/MIDIParamsSource.h"
#include "devices/MIDIToParamsFlow.h"

namespace quorel {

class MIDIRPNToParams : public MIDIToParamsFlow<MIDIParamsSource> {
public:
    static constexpr int32_t numberCount = 16384;
    static constexpr int32_t idValuesAre7Bit = numberCount;

    explicit MIDIRPNToParams(bool passthrough = false);
    ~MIDIRPNToParams() override;

    void parameterChanged(int32_t id, Parameter* parameter) override;
    Parameter* getCurrentParameter() const { return currentParameter; }

protected:
    // The NRPN form: its controllers and names.
    MIDIRPNToParams(bool passthrough, bool nonRegistered);

    void decode(const std::vector<MIDIEvent>& events) override;
    void started() override { listenForAnnouncements(); }
    bool isMIDIDriven(int32_t id) const override { return id >= 0 && id < numberCount; }

private:
    uint8_t msbController = 101;
    uint8_t lsbController = 100;
    Parameter* currentParameter = nullptr;  // kept from block to block; audio thread
    bool valuesAre7Bit = false;
    std::unique_ptr<std::array<Parameter*, numberCount>> numberParameters;
};

class MIDINRPNToParams : public MIDIRPNToParams {
public:
    explicit MIDINRPNToParams(bool passthrough = false);
    ~MIDINRPNToParams() override;
};

}  // namespace quorel
