#pragma once
// What a module's last steady evaluation wrote into its own output blocks, so that a block that
// would write the same again (a held note, a sustain under a held gate), block after block,
// leaves them as they are. The blocks must be the module's own (no schedule redirects them), and
// only its process and its mode (Mute, Bypass, fades) may write them: an evaluation of either
// ends with a cycle of its own, or its process forgets the record.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace quorel {

template <size_t count>
class SteadyBlocks {
public:
    using Blocks = std::array<double*, count>;

    // Whether the record is of the module's last finished evaluation (its cycle last), which wrote
    // one value into each block, whole; this block is of a new cycle, and the outputs are the
    // blocks it wrote. A caller that gives no new cycle for a block (calling process itself)
    // never finds one.
    bool holds(int64_t last, int64_t current, const Blocks& outputs) const {
        return whole && cycle == last && current != last && sameBlocks(outputs);
    }
    // The evaluation of cycle current writes the outputs: one value into each, whole, or (whole
    // false) as markWhole says later.
    void record(int64_t current, const Blocks& outputs, bool wholeFill = true) {
        cycle = current;
        blocks = outputs;
        whole = wholeFill;
    }
    void markWhole() { whole = true; }
    // Blocks holds found the same again: the record moves on to cycle current.
    void renew(int64_t current) { cycle = current; }
    void forget() { cycle = INT64_MIN; }

    // Whether a block of n samples starts and ends on value, bit for bit: what a whole block of
    // one value the record vouches for holds.
    static bool endsOn(const double* block, uint32_t n, double value) {
        const auto bits = std::bit_cast<uint64_t>(value);
        return n != 0 && std::bit_cast<uint64_t>(block[0]) == bits && std::bit_cast<uint64_t>(block[n - 1]) == bits;
    }

private:
    // Pointer by pointer: the array's own comparison calls the C library's memcmp, each block.
    bool sameBlocks(const Blocks& outputs) const {
        bool same = true;
        for (size_t k = 0; k < count; ++k) same &= blocks[k] == outputs[k];
        return same;
    }

    int64_t cycle = INT64_MIN;
    Blocks blocks{};
    bool whole = false;
};

}  // namespace quorel
