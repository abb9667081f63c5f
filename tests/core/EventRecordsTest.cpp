/*
 * Checks that new event records start out zeroed and that a value event built by its factory
 * carries nothing beyond offset and value.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/DiscreteEvent.h"
#include "core/MIDIEvent.h"
#include "core/SysExRecord.h"

namespace quorel {
namespace {

TEST(EventRecordsTest, NewRecordsAreZero) {
    MIDIEvent midi;
    EXPECT_EQ(midi.status | midi.data1 | midi.data2 | midi.data3, 0);
    EXPECT_EQ(midi.sampleOffset, 0);
    EXPECT_EQ(midi.reserved1 | midi.reserved2 | midi.reserved3, 0u);
    EXPECT_EQ(midi.detune, 0.0f);

    SysExRecord sysEx;
    EXPECT_EQ(sysEx.length, 0);
    for (uint8_t byte : sysEx.data) EXPECT_EQ(byte, 0);
}

TEST(EventRecordsTest, ValueEventHasOnlyOffsetAndValue) {
    DiscreteEvent event = DiscreteEvent::makeValue(17, -0.25);
    DiscreteEvent expected;
    expected.sampleOffset = 17;
    expected.value = -0.25;
    // Raw bytes also cover fields not named here, so a factory that set another one would fail.
    EXPECT_EQ(std::memcmp(&event, &expected, sizeof event), 0);
    EXPECT_EQ(event.kind, DiscreteEvent::valueKind);
    EXPECT_EQ(DiscreteEvent::makeNoEvent().kind, 999u);
}

}  // namespace
}  // namespace quorel
