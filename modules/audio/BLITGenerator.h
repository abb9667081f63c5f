#pragma once
// Band-limited impulse trains whose impulses fall at fractional sample positions: each edge of
// a two-state pulse clock places one impulse, read from a shared table of 128 fractional phases
// of a 16-tap kernel, into two running sums. The unipolar output has a positive impulse at every
// edge; the bipolar output alternates in sign, so that its running integral is a pulse wave of
// the requested width.

#include <array>
#include <cstdint>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class BLITGenerator : public Dorvel {
public:
    static constexpr int32_t kernelPhases = 128;
    static constexpr int32_t kernelTaps = 16;
    using KernelTable = std::array<double, kernelPhases * kernelTaps>;  // row-major: phase, tap

    BLITGenerator();
    ~BLITGenerator() override;

    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void stop() override;
    void initialize() override;

    // Built by the first construction in the process, read-only afterwards.
    static const KernelTable& kernel();

    // Renders one impulse of the given weight at a fractional position (at least 0) of the
    // buffer: 16 taps from the whole part of the position on.
    static void addImpulse(double* buffer, double position, double weight);

    double getNextEdge() const { return nextEdge; }
    int32_t getEdgeState() const { return edgeState; }

private:

    double nextEdge = 0.0;  // samples from the start of the current block
    int32_t edgeState = 0;
    double segmentLength[2] = {0.0, 0.0};
    static constexpr double levels[2] = {0.0, 1.0};
    // Block plus the 16-sample tail the impulses of its last edges spill past its end.
    std::vector<double> unipolarWork;
    std::vector<double> bipolarWork;
    std::vector<double> unipolarTail;
    std::vector<double> bipolarTail;
};

}  // namespace quorel
