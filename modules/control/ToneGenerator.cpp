#include "modules/control/ToneGenerator.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/ServiceHooks.h"
#include "base/SharedRandom.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "core/SystemProbe.h"
#include "modules/control/shared/BandLimitedTables.h"
#include "modules/control/shared/SteadyTone.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"
#include "modules/shared/Ports.h"
#include "platform/vdsp/BlockKernels.h"

namespace quorel {

namespace {

const char* const waveTypeName = "Wave Type";
const char* const bandLimitedName = "Band Limited";
const char* const waveNames[] = {"Sine", "Triangular", "Saw", "Square", "Noise", "Ramp"};

// Per voice (square, sawtooth, triangle): set, start phase, blend gain, single-table gain.
struct VoiceSetting {
    int32_t set;
    double phase;
    double blendGain;
    double singleGain;
};
constexpr VoiceSetting voiceSettings[3] = {
    {bandLimitedSquare, 0.0, 1.0599058803578243, 1.0},
    {bandLimitedSawtooth, 0.0, 1.0705491917353602, 1.0},
    {bandLimitedTriangle, 0.75, 0.8120640231275834, 0.8120640231275834},
};

constexpr double tableLength = 512.0;

// Into [0, 512) in closed form, whatever the size of a finite x. One step past either end (where
// a phase lands that moved by at most half the sample rate) needs no division: there x - 512 is
// exact, as the remainder is, and x + 512 is what the remainder's correction adds.
inline double wrapTable(double x) {
    if (x >= 0.0 && x < tableLength) return x;  // the common case
    if (x >= tableLength && x < 2.0 * tableLength) return x - tableLength;
    double r = x > -tableLength && x < 0.0 ? x : std::fmod(x, tableLength);
    if (r < 0.0) r += tableLength;
    return r < tableLength ? r : 0.0;  // a tiny negative raised by 512 rounds to 512
}

// The fraction of x when it lies in [0, 1); 0 for negatives and non-finite values.
double frac0(double x) {
    const double r = x - std::trunc(x);
    return r >= 0.0 && r < 1.0 ? r : 0.0;
}

// The basic table's linear reading at a position in [0, 512).
inline double basicSample(const WaveTableReadings& table, double position) {
    int32_t k = static_cast<int32_t>(position);
    if (k < 0 || k > 511) k = 0;
    const double t = position - k;
    return table.value[k] + t * table.difference[k];
}

// The phase step of a frequency f in [0, half] for which each sample's sum lies in [0, 1024); -1
// for any other.
inline double oneIncrement(double f, double half, double step) {
    const double increment = f * step;
    return f <= half && increment >= 0.0 && increment < tableLength ? increment : -1.0;
}

// The phase step of a block whose frequency is one number in [0, half], for which each sample's
// sum lies in [0, 1024); -1 for any other block (a block of -0 and 0 only takes the general loop).
double steadyIncrement(const double* f, uint32_t n, double half, double step) {
    if (n == 0 || !vdsp::everySampleIs(f, n, f[0])) return -1.0;
    return oneIncrement(f[0], half, step);
}

int32_t setForWave(int32_t wave) {
    switch (wave) {
        case ToneGenerator::triangular: return bandLimitedTriangle;
        case ToneGenerator::saw: return bandLimitedSawtooth;
        default: return bandLimitedSquare;
    }
}

bool hasBandLimitedForm(int32_t wave) {
    return wave == ToneGenerator::triangular || wave == ToneGenerator::saw || wave == ToneGenerator::square;
}

// The application's exit lets go of the process's hold on the band-limited sets; an oscillator
// that still exists keeps reading its own, and the next one initialised builds them again.
[[maybe_unused]] const bool exitReleaseInstalled = [] {
    serviceHooks().freeToneGeneratorTables = releaseBandLimitedSets;
    return true;
}();

}  // namespace

ToneGenerator::ToneGenerator() {
    typeId = "com.quorel.Oscillator";
    typeName = "Oscillator";
    NamedObject::setName("Oscillator");
    numSampleIn = 4;
    numSampleOut = 1;
    flags |= flagValueSignal;
    // Every path of process writes the whole block and none reads it back.
    outputsRewritten = true;
    laneKernel = &ToneGenerator::processLanes;

    parameters.emplace(idWaveType, makeChoice(this, idWaveType, waveTypeName, waveNames));
    parameters.emplace(idBandLimited, makeCheckBox(this, idBandLimited, bandLimitedName, true));

    // Seeded here, off the audio thread; never zero (the generator would stick there).
    noiseState = static_cast<uint32_t>(sharedRandom()) % 2147483646u + 1u;
    for (int32_t i = 0; i < 3; ++i) {
        voices[i].phase = voiceSettings[i].phase;
        voices[i].blendGain = voiceSettings[i].blendGain;
        voices[i].singleGain = voiceSettings[i].singleGain;
    }
}

ToneGenerator::~ToneGenerator() {
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
}

void ToneGenerator::nameChannels() {
    if (inputPorts.size() < 4) return;
    inputPorts[0].name =
        translate("Frequency Input (Hz)") + frequencyRangeSuffix(dspInfo != nullptr ? dspInfo->nyquist : 0.0);
    inputPorts[1].name = translate("Amplitude Input [0, 1]");
    inputPorts[2].name = translate("Phase Reset");
    inputPorts[3].name = translate("Phase Offset [0, 1[");
}

bool ToneGenerator::init(DorvelContext* instance, DSPInfo* settings) {
    const bool ok = Dorvel::init(instance, settings);
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
    applyEditable();  // init runs on the main thread
    return ok;
}

// Also run again if a subclass or a reset calls it twice: the voices are plain members.
void ToneGenerator::initialize() {
    tables = acquireBandLimitedSets();
    for (int32_t i = 0; i < 3; ++i) {
        voices[i].set = tables->set(voiceSettings[i].set);
        voices[i].phase = voiceSettings[i].phase;
    }
}

void ToneGenerator::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idBandLimited && parameter != nullptr) {
        bool on = true;
        parameter->getValue(on);
        bandLimited.store(on, std::memory_order_relaxed);
        editablePending.store(true, std::memory_order_release);  // the set it plays is made ready
    } else if (id == idWaveType || id == -1) {
        Parameter* wave = id == -1 ? getParameter(idWaveType) : parameter;
        int32_t type = 0;
        if (wave != nullptr) wave->getValue(type);
        if (type < sine || type > ramp) type = sine;
        waveType.store(type, std::memory_order_relaxed);
        setIndex.store(setForWave(type), std::memory_order_relaxed);
        wantEditable.store(hasBandLimitedForm(type), std::memory_order_relaxed);
        editablePending.store(true, std::memory_order_release);
        if (id == -1) {
            bool on = true;
            if (Parameter* flag = getParameter(idBandLimited)) flag->getValue(on);
            bandLimited.store(on, std::memory_order_relaxed);
        }
    }
}

void ToneGenerator::onNonGuiIdle() { applyEditable(); }

void ToneGenerator::applyEditable() {
    if (!editablePending.exchange(false, std::memory_order_acquire)) return;
    Parameter* flag = getParameter(idBandLimited);
    const bool on = wantEditable.load(std::memory_order_relaxed);
    if (flag != nullptr && flag->isEditable() != on) setParameterEditable(flag, on);
    // Off the audio thread: the pages of the set the band-limited path reads now. A wave the
    // audio thread chose reads its first blocks before this, and may take a page fault on them.
    if (tables != nullptr && on && bandLimited.load(std::memory_order_relaxed))
        tables->prepareToRead(setIndex.load(std::memory_order_relaxed));
}

float ToneGenerator::nextNoise() {
    // Park-Miller minimal standard: values 1 .. 2^31 - 2, the range of the C library's rand.
    noiseState = static_cast<uint32_t>((static_cast<uint64_t>(noiseState) * 48271u) % 2147483647u);
    return static_cast<float>(static_cast<double>(noiseState) * (2.0 / 2147483647.0) - 1.0);
}

// One sample of the band-limited path. The block form plays a negative frequency as its
// absolute value; the single-sample form (signedFrequency) gives 0 for it.
double ToneGenerator::bandLimitedSample(WaveTableVoice& voice, int32_t wave, double f, double a, double r,
                                        double o, bool signedFrequency) {
    const double nyquist = dspInfo->nyquist;
    double inc;
    if (signedFrequency) {
        if (a == 0.0 || f == 0.0 || f > nyquist) return 0.0;
        inc = f * dspInfo->samplePeriod;
    } else {
        if (f == 0.0 || !(std::fabs(f) < nyquist) || a == 0.0) return 0.0;
        inc = std::fabs(f) * dspInfo->samplePeriod;
    }
    if (r == 1.0) voice.phase = wave == triangular ? 0.75 : 0.0;
    const double read = voice.phase + o;
    voice.phase = frac0(voice.phase + inc);
    // Also catches a non-finite frequency, and in the signed form every negative one.
    if (!(0.5 / inc >= 1.0) || voice.set == nullptr) return 0.0;

    const double h = 0.5 / inc - 1.0;
    const WaveTableSet& set = *voice.set;
    const int32_t n = set.numTables;
    const int32_t size = set.tableSize;
    const double pos = frac0(read) * size;
    const int32_t k = static_cast<int32_t>(pos);
    const int32_t k2 = k + 1 == size ? 0 : k + 1;
    const double u = pos - k;
    auto at = [&](int32_t j) {
        const double* table = set.table(j);
        return table[k] + u * (table[k2] - table[k]);
    };
    double y;
    if (h >= 1.0 && n != 1) {
        // Compared before truncating: h can exceed the integer range at very low frequencies.
        if (h < static_cast<double>(n - 1)) {
            const int32_t j = static_cast<int32_t>(h);
            const double w = h - j;
            y = (at(j + 1) * w + at(j) * (1.0 - w)) * voice.blendGain;
        } else {
            y = at(n - 1) * voice.singleGain;
        }
    } else {
        const int32_t j = h < static_cast<double>(n - 1) ? static_cast<int32_t>(h) : n - 1;
        y = at(j < 0 ? 0 : j) * voice.singleGain;
    }
    return y * a;
}

void ToneGenerator::process() {
    if (dspInfo == nullptr || sampleInputs.size() < 4 || m_sampleOut.empty()) return;
    const double* f = sampleInput(0);
    const double* a = sampleInput(1);
    const double* r = sampleInput(2);
    const double* o = sampleInput(3);
    double* out = sampleOutput(0);
    const uint32_t n = portBlockSize;
    const int32_t wave = waveType.load(std::memory_order_relaxed);

    if (wave == noise) {
        for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<double>(nextNoise()) * a[i];
        return;
    }
    if (wave == sine || wave == ramp || !bandLimited.load(std::memory_order_relaxed)) {
        const double half = static_cast<double>(dspInfo->nyquistFloat);
        const double step = dspInfo->tableStep512;
        const WaveTableReadings& table = waveReadings512[wave];
        // The phase in a local: the output could alias the member, which would put a store and a
        // load between one sample's phase and the next.
        double p = phase;
        const bool plain = r == dspInfo->silentBlock && o == dspInfo->silentBlock;
        const double increment = plain ? steadyIncrement(f, n, half, step) : -1.0;
        if (increment >= 0.0) {
            // No reset, no offset and one frequency in [0, half the sample rate]: nothing left but
            // the phase's own sum (finite, at most one table further) and the reading at the
            // phase (an offset of 0 reads there).
            p = steadyToneBlock(table, p, increment, a, out, n);
        } else if (plain) {
            for (uint32_t i = 0; i < n; ++i) {
                const double next = p + f[i] * step;
                if (f[i] > half || !std::isfinite(next)) {
                    out[i] = 0.0;
                    continue;
                }
                p = wrapTable(next);
                out[i] = basicSample(table, p) * a[i];
            }
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                if (r[i] == 1.0) p = 0.0;
                const double next = p + f[i] * step;
                // Above half the sample rate, or no number at all: silence, and the phase holds.
                if (f[i] > half || !std::isfinite(next)) {
                    out[i] = 0.0;
                    continue;
                }
                p = wrapTable(next);
                const double m = p + o[i] * tableLength;
                out[i] = std::isfinite(m) ? basicSample(table, wrapTable(m)) * a[i] : 0.0;
            }
        }
        phase = p;
        return;
    }
    WaveTableVoice& voice = voices[setIndex.load(std::memory_order_relaxed)];
    for (uint32_t i = 0; i < n; ++i) out[i] = bandLimitedSample(voice, wave, f[i], a[i], r[i], o[i], false);
}

bool ToneGenerator::steadyVoice(SteadyVoice& voice, CheckedFrequency& last) {
    if (dspInfo == nullptr || sampleInputs.size() < 4 || m_sampleOut.empty()) return false;
    const int32_t wave = waveType.load(std::memory_order_relaxed);
    if (wave == noise || !(wave == sine || wave == ramp || !bandLimited.load(std::memory_order_relaxed))) return false;
    if (sampleInput(2) != dspInfo->silentBlock || sampleInput(3) != dspInfo->silentBlock) return false;
    // A frequency its source vouches for as one number needs only its first sample; oscillators
    // that share one frequency (modulators read from one constant) check it once.
    const double* f = sampleInput(0);
    const auto half = static_cast<double>(dspInfo->nyquistFloat);
    double increment = 0.0;
    if (sampleInputUniform(0)) {
        increment = oneIncrement(f[0], half, dspInfo->tableStep512);
    } else {
        if (f != last.block || portBlockSize != last.samples || dspInfo != last.settings)
            last = {f, portBlockSize, dspInfo, steadyIncrement(f, portBlockSize, half, dspInfo->tableStep512)};
        increment = last.increment;
    }
    if (!(increment >= 0.0)) return false;
    voice = {phase, increment, &waveReadings512[wave], sampleInput(1), sampleOutput(0)};
    return true;
}

// The members the lanes take go in batches; the rest play their blocks as they come, in any
// order (the type's modules do not depend on one another).
void ToneGenerator::processLanes(Dorvel* const* members, size_t count) {
    constexpr size_t batch = 32;
    SteadyVoice voices[batch];
    ToneGenerator* owners[batch];
    size_t taken = 0;
    uint32_t n = 0;
    CheckedFrequency checked;
    auto play = [&] {
        steadyToneLanes(voices, taken, n);
        for (size_t v = 0; v < taken; ++v) owners[v]->phase = voices[v].phase;
        taken = 0;
    };
    for (size_t i = 0; i < count; ++i) {
        auto* member = static_cast<ToneGenerator*>(members[i]);
        // The members lie far apart in memory: their state and frequency blocks are asked for
        // some members ahead of the test that reads them.
        if (i + 8 < count) {
            const auto* later = static_cast<const ToneGenerator*>(members[i + 8]);
            __builtin_prefetch(&later->sampleInputs);
            __builtin_prefetch(&later->phase);
        }
        if (i + 4 < count) {
            const auto* next = static_cast<const ToneGenerator*>(members[i + 4]);
            if (next->sampleInputs.size() >= 2) {
                __builtin_prefetch(next->sampleInputs[0]);
                __builtin_prefetch(next->sampleInputs[1]);
            }
        }
        if (!member->steadyVoice(voices[taken], checked)) {
            member->process();
            continue;
        }
        // One block size for all, as the schedule hands them; a batch never mixes two.
        if (taken != 0 && member->portBlockSize != n) {
            const SteadyVoice held = voices[taken];
            play();
            voices[0] = held;
        }
        n = member->portBlockSize;
        owners[taken++] = member;
        if (taken == batch) play();
    }
    if (taken != 0) play();
}

void ToneGenerator::processDiscrete() {
    if (dspInfo == nullptr || sampleInputValues.size() < 4 || sampleOutputValues.empty()) return;
    const double f = sampleInputValues[0];
    const double a = sampleInputValues[1];
    const double r = sampleInputValues[2];
    const double o = sampleInputValues[3];
    double& out = sampleOutputValues[0];
    const int32_t wave = waveType.load(std::memory_order_relaxed);

    if (wave == noise) {
        out = static_cast<double>(nextNoise()) * a;
    } else if (wave == sine || wave == ramp || !bandLimited.load(std::memory_order_relaxed)) {
        if (r == 1.0) phase = 0.0;
        const double next = phase + f * static_cast<double>(dspInfo->tableStep512Float);
        if (!std::isfinite(next)) {
            out = 0.0;
            return;
        }
        phase = wrapTable(next);
        const double m = phase + o * tableLength;
        out = std::isfinite(m) ? basicSample(waveReadings512[wave], wrapTable(m)) * a : 0.0;
    } else {
        out = bandLimitedSample(voices[setIndex.load(std::memory_order_relaxed)], wave, f, a, r, o, true);
    }
}

void ToneGenerator::stop() {
    Dorvel::stop();
    phase = 0.0;
    for (int32_t i = 0; i < 3; ++i) voices[i].phase = voiceSettings[i].phase;
}

}  // namespace quorel
