#pragma once
// One system-exclusive message, 0xF0 first and 0xF7 last, in a fixed record.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace quorel {

struct SysExRecord {
    static constexpr size_t capacity = 63;

    uint8_t data[capacity] = {};
    uint8_t length = 0;  // bytes of data used; a record of length 0 is not sent
};

static_assert(sizeof(SysExRecord) == 64);
static_assert(offsetof(SysExRecord, length) == 63);
static_assert(std::is_trivially_copyable_v<SysExRecord> && std::is_standard_layout_v<SysExRecord>);

}  // namespace quorel
