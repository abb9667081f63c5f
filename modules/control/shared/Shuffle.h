#pragma once
// The process-wide shuffle: one Mersenne Twister with its default seed, shared by every shuffle
// of the process and serialised by its own lock. Parameter threads only.

#include <vector>

namespace quorel {

// Walks i = 0 .. m - 2 and swaps i with i + r, r drawn uniformly from 0 .. m - 1 - i.
void shuffleValues(std::vector<double>& values);

}  // namespace quorel
