#pragma once
// The once-per-process probe of the machine and the lookup tables many modules share. Both are
// made during the first start-up and never again while the code stays loaded; afterwards they
// are only read, from any thread, without locks.

#include <array>
#include <cstdint>
#include <vector>

#include "base/ProcessorFeatures.h"
#include "core/MIDIEvent.h"

namespace quorel {

// Seconds per unit of the host clock (hostTimeNanos counts nanoseconds).
extern double secondsPerTick;
// MMX, SSE, SSE2, SSE3, AVX as the probe found them.
extern ProcessorFeatures cpuFeatureFlags;
extern const double twoPi;

inline constexpr int32_t noteCount = 128;
extern char noteNames[noteCount][8];        // "C0" .. "G10"
extern float noteFrequencies[noteCount];    // note 69 = 440 Hz
extern std::array<float, 3> noteColours[noteCount];  // red, green, blue; one colour per pitch class
// Channels 1 to 16 in order, each: controller 123 (all notes off), then 120 (all sound off).
extern std::vector<MIDIEvent> allNotesOffEvents;

// Wave kinds, the table index of both table sets.
enum WaveKind { waveSine = 0, waveTriangle = 1, waveSaw = 2, waveSquare = 3, waveNoise = 4, waveRamp = 5 };
inline constexpr int32_t waveKindCount = 6;

// An entry of a 512-point table: value + fraction * difference interpolates towards the next
// entry (entry 511's next is entry 0).
struct WaveTableEntry {
    float value;
    float difference;
};
extern WaveTableEntry waveTables512[waveKindCount][512];
// The same entries widened to double (exactly), for per-sample readers: no conversions in their
// loops, and each array indexed by the entry's number alone; and as pairs, for readers of many
// entries at once, which take an entry's value and difference in one load.
struct WaveTablePair {
    double value;
    double difference;
};
struct WaveTableReadings {
    double value[512];
    double difference[512];
    alignas(16) WaveTablePair pairs[512];
};
extern WaveTableReadings waveReadings512[waveKindCount];
extern float waveTables65536[waveKindCount][65536];

// Logs what the machine is and fixes secondsPerTick and cpuFeatureFlags; once per process.
void runSystemProbe();
// Fills the note, colour, event and wave tables but the large deterministic ones; once per process.
void buildSharedTables();
// Fills the 65536-point wave tables but the noise (buildSharedTables fills that one); once per
// process. Only the modules that read them call it, on the main thread as they are made.
void buildLargeWaveTables();
bool systemProbeDone();
bool sharedTablesBuilt();

}  // namespace quorel
