#pragma once
// What a host's rounding of musical positions allows when a block's position is judged to go on
// from the block before.

namespace quorel {

// Hosts that count musical time in ticks (1,920 a quarter note) round each block's position to
// one: a position within two ticks of where the block before ended still goes on from it.
constexpr double roundedPositionSlack = 2.0 / 1920.0;

}  // namespace quorel
