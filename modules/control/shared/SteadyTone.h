#pragma once
// The oscillator's steady block on the basic table: one phase increment for the whole block, no
// reset, no offset. Bit for bit what advancing the phase and reading the table sample by sample
// gives, with most of the sums taken apart from one another (see the .cpp). Audio thread: no
// allocation, no lock.

#include <cstddef>
#include <cstdint>

#include "core/SystemProbe.h"

namespace quorel {

// For a phase and an increment in [0, 512), sample by sample: phase += increment, less 512 when
// it reaches 512; out[i] = (value[k] + t * difference[k]) * amplitude[i] with k and t the phase's
// integer and fractional parts. Returns the phase after the block. out may be amplitude itself.
double steadyToneBlock(const WaveTableReadings& table, double phase, double increment, const double* amplitude,
                       double* out, uint32_t n);

// One oscillator's steady block as the lanes take it: its phase (in [0, 512), updated), its
// increment (in [0, 512)), its table, its amplitude and output blocks.
struct SteadyVoice {
    double phase;
    double increment;
    const WaveTableReadings* table;
    const double* amplitude;
    double* out;
};

// Each voice's block of n samples, as steadyToneBlock gives it, several voices side by side:
// each lane sums its own phase, sample after sample. Every voice's output is its own block, and
// no voice reads another's output (its own amplitude block may be it). In the set
// platform/vdsp/LaneSet.h picks.
void steadyToneLanes(SteadyVoice* voices, size_t count, uint32_t n);

}  // namespace quorel
