#pragma once
// What a host's rounding of musical positions allows when a block's position is judged to go on
// from the block before.

#include <cmath>

namespace quorel {

// Hosts that count musical time in ticks (1,920 a quarter note) round each block's position to
// one: a position within two ticks of where the block before ended still goes on from it.
constexpr double roundedPositionSlack = 2.0 / 1920.0;

// Hosts count in coarser ticks too (960 or 480 a quarter note). The coarsest of these on which
// every position a host reported lies is taken for its resolution; a host whose positions lie on
// none (exact ones, or ones in ticks of 1,920) counts in ticks of 1,920.
class HostTickGrid {
public:
    // A position the host reported while playing.
    void see(double ppq) {
        if (on480 && !lies(ppq, 480.0)) on480 = false;
        if (on960 && !lies(ppq, 960.0)) on960 = false;
    }
    double ticksPerQuarter() const { return on480 ? 480.0 : on960 ? 960.0 : 1920.0; }
    // Coarser than the ticks of 1,920 that every reader of a transport allows for.
    bool coarse() const { return on480 || on960; }
    // Two of the host's ticks: how far a position that goes on may lie from where the block
    // before ended.
    double slack() const { return 2.0 / ticksPerQuarter(); }

private:
    static bool lies(double ppq, double ticks) {
        const double t = ppq * ticks;
        return std::isfinite(t) && std::fabs(t - std::round(t)) <= 1e-6;
    }
    bool on480 = true;
    bool on960 = true;
};

}  // namespace quorel
