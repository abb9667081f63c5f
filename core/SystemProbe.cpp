/*
 * Logs what the machine is, seeds the shared random generator, and builds the note, colour, event
 * and wave tables. Each of the two start-up steps ends by storing its done flag with release
 * order, so a thread that reads true also sees the data written before it. The probe has to run
 * before the shared tables, because its seed decides the noise they draw. The large wave tables
 * are filled separately on demand, and their noise table waits until both builders have run.
 */
#include "core/SystemProbe.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "base/PluginLog.h"
#include "base/SharedRandom.h"
#include "core/MathRoutines.h"
#include "platform/sysinfo/SystemInfo.h"

namespace quorel {

double secondsPerTick = 1e-9;
ProcessorFeatures cpuFeatureFlags;
const double twoPi = 6.283185307179586;

char noteNames[noteCount][8];
float noteFrequencies[noteCount];
std::array<float, 3> noteColours[noteCount];
std::vector<MIDIEvent> allNotesOffEvents;

WaveTableEntry waveTables512[waveKindCount][512];
WaveTableReadings waveReadings512[waveKindCount];
float waveTables65536[waveKindCount][65536];

namespace {

std::atomic<bool> g_probeDone{false};
std::atomic<bool> g_tablesBuilt{false};
std::once_flag g_largeTablesOnce;

// The large noise table's draws are taken at start-up (where they start in the shared sequence)
// and the table filled with the other large ones, whichever of the two comes second.
std::mutex g_largeNoiseLock;
// These flags and the start position are used under g_largeNoiseLock. buildSharedTables sets the
// drawn flag and buildLargeWaveTables the wanted one; the filled flag keeps later calls from
// writing the table again.
bool g_largeNoiseDrawn = false;
bool g_largeNoiseWanted = false;
bool g_largeNoiseFilled = false;
uint64_t g_largeNoiseStart = 0;

// In double: a draw times 2 would overflow an int for the largest values.
float noiseValue(int32_t draw) { return static_cast<float>(draw * 2.0 / 2147483647.0 - 1.0); }

void fillLargeNoiseWhenDue() {
    std::lock_guard<std::mutex> guard(g_largeNoiseLock);
    if (!g_largeNoiseDrawn || !g_largeNoiseWanted || g_largeNoiseFilled) return;
    float* table = waveTables65536[waveNoise];
    // Entry i takes the draw i places after the saved start, so numbers drawn by other code in the
    // meantime do not change the table.
    for (uint64_t i = 0; i < 65536; ++i)
        table[i] = noiseValue(sharedRandomAfter(g_largeNoiseStart, i));
    g_largeNoiseFilled = true;
}

// Six significant digits, as a default-formatted stream prints a double.
std::string sixDigits(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

bool roundingSelfTest() {
    const float values[] = {3.0f, 4.0f, -4.0f, -5.0f, 65536.0f, -65537.0f, -1.0f};
    for (float v : values)
        if (static_cast<float>(std::lrintf(v)) != v) return false;
    return true;
}

template <size_t N>
void fillSine(float (&table)[N]) {
    for (size_t i = 0; i < N; ++i) table[i] = static_cast<float>(std::sin(static_cast<double>(i) * twoPi / N));
}

template <size_t N>
void fillTriangle(float (&table)[N]) {
    // With 512 points the step is 1/128: entry 0 is 0, entry 128 is 1, entry 255 is back at 1/128.
    // For a power-of-two size the running sum stays exact in float; other sizes could gather
    // rounding errors.
    const float step = 1.0f / static_cast<float>(N / 4);
    float value = 0.0f;
    for (size_t i = 0; i < N / 2; ++i) {
        table[i] = value;
        value = i < N / 4 ? value + step : value - step;
    }
    for (size_t k = 0; k < N / 2; ++k) table[N / 2 + k] = -table[k];
}

template <size_t N>
void fillSaw(float (&table)[N]) {
    // Falls from 1 and stops one step short of -1: with 512 points the last entry is 1 - 511/256,
    // about -0.996.
    const float step = 2.0f / static_cast<float>(N);
    float value = 1.0f;
    for (size_t i = 0; i < N; ++i) {
        table[i] = value;
        value -= step;
    }
}

template <size_t N>
void fillSquare(float (&table)[N]) {
    for (size_t i = 0; i < N; ++i) table[i] = i < N / 2 ? 1.0f : -1.0f;
}

template <size_t N>
void fillRamp(float (&table)[N]) {
    const double step = 1.0 / static_cast<double>(N);
    double value = 0.0;
    for (size_t i = 0; i < N; ++i) {
        table[i] = static_cast<float>(value);
        value += step;
    }
}

template <size_t N>
void fillNoise(float (&table)[N]) {
    for (size_t i = 0; i < N; ++i) table[i] = noiseValue(sharedRandom());
}

// The small tables are made as plain values first, then get their differences.
template <typename Fill>
void fillSmall(int32_t kind, Fill fill, bool withDifferences) {
    float values[512];
    fill(values);
    for (size_t i = 0; i < 512; ++i) {
        waveTables512[kind][i].value = values[i];
        // Needs the next entry, so the whole wave is made beforehand. Entry 511 wraps to entry 0:
        // for the ramp its difference is 0 - 511/512. A difference of 0, as for noise, makes
        // interpolating readers hold each value until the next entry.
        waveTables512[kind][i].difference = withDifferences ? values[(i + 1) % 512] - values[i] : 0.0f;
        waveReadings512[kind].value[i] = waveTables512[kind][i].value;
        waveReadings512[kind].difference[i] = waveTables512[kind][i].difference;
        waveReadings512[kind].pairs[i] = {waveReadings512[kind].value[i], waveReadings512[kind].difference[i]};
    }
}

}  // namespace

bool systemProbeDone() { return g_probeDone.load(std::memory_order_acquire); }
bool sharedTablesBuilt() { return g_tablesBuilt.load(std::memory_order_acquire); }

void runSystemProbe() {
    if (systemProbeDone()) return;
    logInfo() << "TIMER METHOD: mach_absolute_time()";
    uint64_t hertz = 0;
    if (!sysinfo::cpuFrequencyHz(hertz)) {
        logError() << "sysctlbyname - hw.cpufrequency failed";
        hertz = 0;
    }
    const double megahertz = static_cast<double>(hertz) * 1e-6;
    secondsPerTick = 1e-9;
    logInfo() << "Detecting CPU speed: " << sixDigits(megahertz) << " Mhz";

    int32_t active = 1;
    if (!sysinfo::activeCPUCount(active)) active = 1;
    int32_t count = 0;
    if (sysinfo::physicalCPUCount(count)) logInfo() << "Physical CPUs: " << count;
    if (sysinfo::logicalCPUCount(count)) logInfo() << "Logical CPUs: " << count;
    logInfo() << "Active CPUs: " << active;

    // Five features are copied below; any other field keeps its default, whatever
    // processorFeatures() found.
    cpuFeatureFlags = ProcessorFeatures();
    const ProcessorFeatures& found = processorFeatures();
    cpuFeatureFlags.hasSSE3 = found.hasSSE3;
    cpuFeatureFlags.hasSSE2 = found.hasSSE2;
    cpuFeatureFlags.hasSSE = found.hasSSE;
    cpuFeatureFlags.hasMMX = found.hasMMX;
    cpuFeatureFlags.hasAVX = found.hasAVX;
    logInfo() << "MMX: " << cpuFeatureFlags.hasMMX << " SSE: " << cpuFeatureFlags.hasSSE << " SSE2: "
              << cpuFeatureFlags.hasSSE2 << " SSE3: " << cpuFeatureFlags.hasSSE3 << " AVX1 : " << cpuFeatureFlags.hasAVX;

    logInfo() << sysinfo::osVersionString();
    std::string model;
    if (sysinfo::machineModel(model)) logInfo() << "Machine model: " << model.substr(0, 255);

    // Has to come before the four test draws, which already advance the shared sequence. The seed
    // counts whole seconds, so two starts within the same second get the same one.
    seedSharedRandom(static_cast<uint64_t>(std::time(nullptr)));
    {
        LogLine line('I');
        line << "Testing random numbers: ";
        for (int i = 0; i < 4; ++i) {
            if (i > 0) line << " ";
            line << sixDigits(sharedRandom() / 2147483647.0);
        }
    }

    logInfo() << "Math assessments--------";
    logInfo() << (roundingSelfTest() ? "Math assessments passed" : "Math assessments FAILED!!!!");
    logInfo() << "Initialising System Done!";
    g_probeDone.store(true, std::memory_order_release);
}

void buildSharedTables() {
    if (sharedTablesBuilt()) return;
    static const char* const pitchClasses[12] = {"C%d", "C#%d", "D%d", "D#%d", "E%d", "F%d",
                                                 "F#%d", "G%d", "G#%d", "A%d", "A#%d", "B%d"};
    std::memset(noteNames, 0, sizeof noteNames);
    // The remainder picks the pitch class and the quotient the octave: note 61 becomes C#5, note
    // 127 G10. The longest names have four characters, so the limit of 7 cuts nothing.
    for (int32_t n = 0; n < noteCount; ++n) std::snprintf(noteNames[n], 7, pitchClasses[n % 12], n / 12);

    for (int32_t n = 0; n < noteCount; ++n)
        noteFrequencies[n] = static_cast<float>(8.175798915643709 * std::pow(2.0, n / 12.0));
    // Notes 66 to 77 hold each pitch class once, and their quotients run from about 737 down to
    // 390. The frequencies are the divisor, so they must be filled first.
    for (int32_t n = 66; n <= 77; ++n)
        wavelengthToRGB(noteColours[n], 272659.6521824831 / static_cast<double>(noteFrequencies[n]));
    for (int32_t n = 0; n < noteCount; ++n) {
        if (n >= 66 && n <= 77) continue;
        // Adding 12 after the first remainder keeps the index from going negative below note 66.
        // For note 0, -66 % 12 is -6, plus 12 gives 6, so it copies note 72, also a C.
        noteColours[n] = noteColours[66 + ((n - 66) % 12 + 12) % 12];
    }

    allNotesOffEvents.clear();
    for (uint8_t channel = 0; channel < 16; ++channel) {
        for (uint8_t controller : {uint8_t{123}, uint8_t{120}}) {
            MIDIEvent event;
            event.status = static_cast<uint8_t>(0xB0 + channel);
            event.data1 = controller;
            allNotesOffEvents.push_back(event);
        }
    }

    fillSmall(waveSine, [](float (&t)[512]) { fillSine(t); }, true);
    fillSmall(waveTriangle, [](float (&t)[512]) { fillTriangle(t); }, true);
    fillSmall(waveSaw, [](float (&t)[512]) { fillSaw(t); }, true);
    fillSmall(waveSquare, [](float (&t)[512]) { fillSquare(t); }, true);
    fillSmall(waveRamp, [](float (&t)[512]) { fillRamp(t); }, true);
    // These 512 draws come before the 65536 skipped below. Swapping the two steps would change
    // both noise tables for the same seed.
    fillSmall(waveNoise, [](float (&t)[512]) { fillNoise(t); }, false);
    // The large noise takes its draws here, so the shared random sequence after the start-up
    // stays the same whether or not the large tables are ever built.
    {
        std::lock_guard<std::mutex> guard(g_largeNoiseLock);
        g_largeNoiseStart = skipSharedRandom(65536);
        g_largeNoiseDrawn = true;
    }
    // Called after the guard is released, because the function locks the same non-recursive mutex
    // itself.
    fillLargeNoiseWhenDue();
    g_tablesBuilt.store(true, std::memory_order_release);
}

void buildLargeWaveTables() {
    // A second caller waits here while the first is still filling, so the five tables are complete
    // on return. The noise table may still be all zero then; if buildSharedTables has not run yet,
    // that call fills it later.
    std::call_once(g_largeTablesOnce, [] {
        fillSine(waveTables65536[waveSine]);
        fillTriangle(waveTables65536[waveTriangle]);
        fillSaw(waveTables65536[waveSaw]);
        fillSquare(waveTables65536[waveSquare]);
        fillRamp(waveTables65536[waveRamp]);
    });
    {
        std::lock_guard<std::mutex> guard(g_largeNoiseLock);
        g_largeNoiseWanted = true;
    }
    fillLargeNoiseWhenDue();
}

}  // namespace quorel
