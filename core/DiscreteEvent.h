#pragma once
// The event record of discrete ports. A value event has kind 0 and every field but the
// offset and the value zero; kind 999 marks a record that holds no event.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace quorel {

struct DiscreteEvent {
    static constexpr uint32_t valueKind = 0;
    static constexpr uint32_t noEventKind = 999;
    static constexpr size_t payloadSize = 128;

    uint32_t kind = valueKind;
    uint32_t sampleOffset = 0;          // samples from the start of the current block; the sort key
    uint8_t payload[payloadSize] = {};  // opaque to the core
    double value = 0.0;
    uint32_t port = 0;     // discrete input the event came from, once inputs are merged
    uint32_t arrival = 0;  // position in that input's list, once inputs are merged
    uint32_t reserved1 = 0;
    uint32_t reserved2 = 0;

    static DiscreteEvent makeValue(uint32_t sampleOffset, double value) {
        DiscreteEvent event;
        event.sampleOffset = sampleOffset;
        event.value = value;
        return event;
    }

    static DiscreteEvent makeNoEvent() {
        DiscreteEvent event;
        event.kind = noEventKind;
        return event;
    }
};

static_assert(sizeof(DiscreteEvent) == 160);
static_assert(offsetof(DiscreteEvent, sampleOffset) == 4);
static_assert(offsetof(DiscreteEvent, payload) == 8);
static_assert(offsetof(DiscreteEvent, value) == 136);
static_assert(offsetof(DiscreteEvent, port) == 144);
static_assert(offsetof(DiscreteEvent, arrival) == 148);
static_assert(offsetof(DiscreteEvent, reserved2) == 156);
static_assert(std::is_trivially_copyable_v<DiscreteEvent> && std::is_standard_layout_v<DiscreteEvent>);

}  // namespace quorel
