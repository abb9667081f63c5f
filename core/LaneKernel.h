#pragma once

#include <cstddef>

namespace quorel {

class Dorvel;

// Runs the steady blocks of count modules of one type at once, several side by side in the
// processor's lanes, where one module alone would leave them idle on a chain of dependent
// operations (a filter's recursion, an oscillator's phase sums). The compiled schedule calls
// it, on the audio thread, for modules that do not depend on one another in this block, each
// opened for the cycle with its inputs set, in steady processing (mode and previous mode
// processing, no events or other per-block input work, no meter), writing the blocks its
// output table points at (the schedule may point some at blocks of its own) with none marked
// unread, all on one block size. For each member it writes exactly
// the blocks and leaves exactly the state its process() would, to the bit: each lane does the
// same operations in the same order as the module alone (the build forbids contracting them).
// A member whose state the lanes cannot take runs through its own process() from inside the
// kernel. It never allocates, locks or throws.
using LaneKernel = void (*)(Dorvel* const* members, size_t count);

// Of a type that declares a lane kernel, for members whose first sample output's only cable is
// one of several into one summed input (a mixer's voices): the same as its lane kernel followed
// by each member's first output added into sum, member by member (filled false: the first
// member's block is the sum, copied, as the input's first cable is), but without writing the
// members' first output blocks, which nothing else reads in this block (any other output as its
// process writes it). sum holds samples numbers and is none of the members' blocks. The sums are
// the same IEEE additions in the same order, to the bit.
using LaneSumKernel = void (*)(Dorvel* const* members, size_t count, double* sum, bool filled, size_t samples);

}  // namespace quorel
