/*
 * Decodes RPN and NRPN messages into one parameter per number. A selection message picks the
 * current parameter, which later messages act on, also in later blocks, until another selection
 * replaces it. Data entry sets and announces its value, while increment and decrement step the
 * parameters linked to it. The channel is not looked at, so all channels share one selection.
 */
#include "devices/MIDIRPNToParams.h"

#include <cstdio>

#include "base/Translation.h"
#include "core/Parameter.h"

namespace quorel {

namespace {

constexpr uint8_t dataEntry = 6;
constexpr uint8_t dataEntryFine = 38;
constexpr uint8_t dataIncrement = 96;
constexpr uint8_t dataDecrement = 97;

// A null event is accepted and does not match, so the decoder can pass the following event without
// testing for the end of the block.
bool isController(const MIDIEvent* event, uint8_t controller) {
    return event != nullptr && (event->status & 0xF0) == 0xB0 && (event->data1 & 0x7F) == controller;
}

}  // namespace

MIDIRPNToParams::MIDIRPNToParams(bool passthroughVariant) : MIDIRPNToParams(passthroughVariant, false) {}

// 0 .. 16383 "RPN_%05d" (or "NRPN_%05d") of the number, 16384 "Values are 7bit".
MIDIRPNToParams::MIDIRPNToParams(bool passthroughVariant, bool nonRegistered)
    : MIDIToParamsFlow(passthroughVariant), numberParameters(std::make_unique<std::array<Parameter*, numberCount>>()) {
    // Both variants share this constructor and the decoder; they differ in the controller pair,
    // the ids and the names.
    if (nonRegistered) {
        msbController = 99;
        lsbController = 98;
        typeId = passthrough ? "com.quorel.MIDINRPNToParams1" : "com.quorel.MIDINRPNToParams";
        typeName = "NRPN To Params";
        uiKind = uiNone;
    } else {
        typeId = passthrough ? "com.quorel.MIDIRPNToParams1" : "com.quorel.MIDIRPNToParams";
        typeName = "RPN To Params";
    }
    NamedObject::setName(typeName);
    const char* format = nonRegistered ? "NRPN_%05d" : "RPN_%05d";
    for (int32_t number = 0; number < numberCount; ++number) {
        char name[16];
        std::snprintf(name, sizeof name, format, number);
        auto* parameter =
            new Parameter(this, number, name, 0, true, 0.0, 0.0, 1.0, 0.01, "", 0, Parameter::curveLinear, "");
        // The map serves lookups by id, and the array lets the decoder index by number directly.
        parameters.emplace(number, parameter);
        (*numberParameters)[static_cast<size_t>(number)] = parameter;
    }
    parameters.emplace(idValuesAre7Bit, new Parameter(this, idValuesAre7Bit, translate("Values are 7bit"), false, 2,
                                                      true, Parameter::curveLinear));
    // The announcer covers the number parameters only; the 7-bit option lies just past its range.
    makeAnnouncer(0, numberCount, typeName);
}

MIDIRPNToParams::~MIDIRPNToParams() = default;

void MIDIRPNToParams::parameterChanged(int32_t id, Parameter* parameter) {
    MIDIParamsSource::parameterChanged(id, parameter);
    // The option is cached here, on its own change or on id -1, so that decoding needs no lookup.
    if (id != -1 && id != idValuesAre7Bit) return;
    bool on = false;
    if (Parameter* option = getParameter(idValuesAre7Bit)) option->getValue(on);
    valuesAre7Bit = on;
}

void MIDIRPNToParams::decode(const std::vector<MIDIEvent>& events) {
    const size_t count = events.size();
    for (size_t k = 0; k < count; ++k) {
        const MIDIEvent& event = events[k];
        if ((event.status & 0xF0) != 0xB0) continue;
        const uint8_t controller = event.data1 & 0x7F;
        const int32_t value = event.data2 & 0x7F;
        const MIDIEvent* next = k + 1 < count ? &events[k + 1] : nullptr;
        if (controller == msbController || controller == lsbController) {
            // A pair in one block is one selection; a lone half counts the other as 0.
            int32_t msb = 0;
            int32_t lsb = 0;
            const uint8_t other = controller == msbController ? lsbController : msbController;
            (controller == msbController ? msb : lsb) = value;
            if (isController(next, other)) {
                (controller == msbController ? lsb : msb) = next->data2 & 0x7F;
                // The partner is consumed here. Otherwise the next pass would take it for a lone
                // half and select a different number.
                ++k;
            }
            const int32_t number = lsb * 128 + msb;
            currentParameter = (*numberParameters)[static_cast<size_t>(number)];
            // Selecting a number is enough to learn it, no data entry is needed, and while
            // learning is armed a later selection replaces an earlier one.
            learnParameterId(number);
        } else if (controller == dataEntry) {
            // Times 129 repeats the 7-bit value in both halves, so 127 gives 16383 and reaches
            // exactly 1.0. Times 128 leaves the fine half 0, so 127 gives 16256, about 0.992.
            int32_t entry = valuesAre7Bit ? value * 129 : value * 128;
            if (isController(next, dataEntryFine)) {
                // A fine value directly behind replaces either estimate, even with the 7-bit
                // option on: 64 and 0 give 8192, about 0.5.
                entry = value * 128 + (next->data2 & 0x7F);
                ++k;
            }
            // Data entry before any selection has no target and is dropped, together with a fine
            // value already consumed.
            if (currentParameter == nullptr) continue;
            setParameterValue(currentParameter, static_cast<double>(entry) * (1.0 / 16383.0));
            announce(currentParameter);
        } else if (controller == dataIncrement || controller == dataDecrement) {
            // The data byte is the step count: an increment with 5 steps by +5, a decrement with 5
            // by -5, and 0 gives no movement.
            if (currentParameter != nullptr) stepLinked(currentParameter, controller == dataIncrement ? value : -value);
        }
    }
}

MIDINRPNToParams::MIDINRPNToParams(bool passthroughVariant) : MIDIRPNToParams(passthroughVariant, true) {}

MIDINRPNToParams::~MIDINRPNToParams() = default;

}  // namespace quorel
