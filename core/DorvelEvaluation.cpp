// Block evaluation by pulling: a module computes a cycle at most once, pulling its inputs from
// the sources of its cables first. Everything here runs on the audio thread and must never
// allocate (beyond an event list outgrowing its reserve), lock, log or make a system call:
// any of them can stall the host's audio callback past its deadline.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/EvaluationSchedule.h"
#include "core/VirtualSlots.h"
#include "platform/vdsp/BlockKernels.h"
#include "platform/vdsp/LaneSet.h"

namespace quorel {

namespace {

// Modules a pull evaluates in one walk before it hands the next one to a call of its own.
constexpr size_t walkDepth = 128;
// How many cables ahead a walk starts fetching a source's state.
constexpr ptrdiff_t prefetchAhead = 2;

// Stable sort that never allocates: insertion sort for short runs, in-place merges by rotation
// above. Event lists normally arrive nearly sorted (each cable's events are), so the
// already-sorted check usually ends it.
template <typename T, typename Less>
void insertionSort(T* first, T* last, Less less) {
    for (T* i = first + 1; i < last; ++i) {
        if (!less(*i, *(i - 1))) continue;
        T moving = *i;
        T* j = i;
        do {
            *j = *(j - 1);
            --j;
        } while (j > first && less(moving, *(j - 1)));
        *j = moving;
    }
}

template <typename T, typename Less>
void mergeInPlace(T* first, T* middle, T* last, Less less) {
    const ptrdiff_t left = middle - first;
    const ptrdiff_t right = last - middle;
    if (left == 0 || right == 0) return;
    if (left + right == 2) {
        if (less(*middle, *first)) std::iter_swap(first, middle);
        return;
    }
    T* leftCut;
    T* rightCut;
    if (left > right) {
        leftCut = first + left / 2;
        rightCut = std::lower_bound(middle, last, *leftCut, less);
    } else {
        rightCut = middle + right / 2;
        leftCut = std::upper_bound(first, middle, *rightCut, less);
    }
    T* newMiddle = std::rotate(leftCut, middle, rightCut);
    mergeInPlace(first, leftCut, newMiddle, less);
    mergeInPlace(newMiddle, rightCut, last, less);
}

template <typename T, typename Less>
void sortRange(T* first, T* last, Less less) {
    if (last - first <= 32) {
        insertionSort(first, last, less);
        return;
    }
    T* middle = first + (last - first) / 2;
    sortRange(first, middle, less);
    sortRange(middle, last, less);
    mergeInPlace(first, middle, last, less);
}

template <typename T, typename Less>
void stableSortInPlace(std::vector<T>& list, Less less) {
    if (list.size() < 2 || std::is_sorted(list.begin(), list.end(), less)) return;
    sortRange(list.data(), list.data() + list.size(), less);
}

// Comparators as lambdas, so that the sorts inline them.
constexpr auto midiEarlier = [](const MIDIEvent& a, const MIDIEvent& b) { return a.sampleOffset < b.sampleOffset; };

constexpr auto discreteEarlier = [](const DiscreteEvent& a, const DiscreteEvent& b) {
    return a.sampleOffset < b.sampleOffset;
};

constexpr auto mergedEarlier = [](const DiscreteEvent& a, const DiscreteEvent& b) {
    if (a.sampleOffset != b.sampleOffset) return a.sampleOffset < b.sampleOffset;
    if (a.port != b.port) return a.port < b.port;
    return a.arrival < b.arrival;
};

template <typename T>
void append(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

template <typename List>
void clearAll(std::vector<List>& lists) {
    for (List& list : lists) list.clear();
}

// Sums of several cables: samples through the block kernel (the sum's turn of sixteen loads
// everything before it stores, so summing in place is safe), bins eight at a time (one
// instruction where the processor has the wider registers). The sum is always the destination's
// own buffer and never what a source hands out, so they do not overlap. A ThreadSanitizer binary
// crashes at start-up on functions picked per processor, so there each keeps its one default
// version.
#if defined(__SANITIZE_THREAD__)
#define DORVEL_TARGET_CLONES
#else
#define DORVEL_TARGET_CLONES [[gnu::target_clones("avx", "default")]]
#endif

inline void addSamples(double* sum, const double* in, size_t count) { vdsp::addBlocks(sum, in, sum, count); }

DORVEL_TARGET_CLONES
void addBins(float* __restrict sum, const float* __restrict in, size_t count) {
    size_t b = 0;
    for (; b + 8 <= count; b += 8)
        for (size_t j = 0; j < 8; ++j) sum[b + j] += in[b + j];
    for (; b < count; ++b) sum[b] += in[b];
}

void scaleNoteOn(MIDIEvent& event, double gain) {
    if (event.status >= 0x90 && event.status <= 0x9F)
        event.data2 = static_cast<uint8_t>(static_cast<int32_t>((event.data2 & 0x7F) * gain));
}

}  // namespace

void meterBlock(MeterRecord& meter, const double* samples, uint32_t count, double decay, double blockTime) {
    constexpr auto relaxed = std::memory_order_relaxed;
    double peak = 0.0;
    double signedPeak = 0.0;
    for (uint32_t k = 0; k < count; ++k) {
        const double magnitude = std::fabs(samples[k]);
        if (magnitude > peak) {
            peak = magnitude;
            signedPeak = samples[k];
        }
    }
    meter.signedPeak.store(static_cast<float>(signedPeak), relaxed);
    if (peak > 1.0001) meter.clipped.store(1, relaxed);
    const float q = static_cast<float>(std::min(peak, static_cast<double>(FLT_MAX)));
    if (q > meter.decayingPeak)
        meter.decayingPeak = q;
    else
        meter.decayingPeak = static_cast<float>(meter.decayingPeak * decay);
    // The reader may zero maxPeak between this load and the store: the level of one block
    // then reaches it one tick late, never wrong.
    if (meter.decayingPeak > meter.maxPeak.load(relaxed)) meter.maxPeak.store(meter.decayingPeak, relaxed);
    float hold = meter.holdPeak.load(relaxed);
    if (q > hold) {
        hold = q;
        meter.holdTime = 0.0;
    }
    meter.holdTime += blockTime;
    if (meter.holdTime >= 1.0) hold = 0.0f;
    meter.holdPeak.store(hold, relaxed);
    meter.updated.store(1, relaxed);
}

bool takeMeterReading(MeterRecord& record, MeterReading& reading) {
    constexpr auto relaxed = std::memory_order_relaxed;
    if (record.updated.load(relaxed) == 0) return false;
    reading.level = record.maxPeak.load(relaxed);
    reading.clipped = record.clipped.load(relaxed) != 0;
    reading.hold = record.holdPeak.load(relaxed);
    reading.peakSample = record.signedPeak.load(relaxed);
    record.maxPeak.store(0.0f, relaxed);
    record.clipped.store(0, relaxed);
    record.updated.store(0, relaxed);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The guard and the steps of one cycle

// Once per cycle, never re-entered: a module pulled again while it evaluates (a feedback
// loop) hands out what its outputs hold, its previous block.
bool Dorvel::mayEvaluate(int64_t cycle) const {
    return active && buffersReady && lastCycle != cycle && inProgress == 0;
}

// Cable entries are resolved again only after ports or cables changed somewhere (the editing
// side counts every change while the audio thread is kept out of the graph).
void Dorvel::prepareCables() { prepareCables(wiringEpoch.load(std::memory_order_relaxed)); }

// Looks both ends of every cable up once. A cable whose ports do not exist (any more) or
// differ in kind carries nothing; between buffers of different sizes it carries nothing at
// block rate, or a copy would run past a buffer. An input whose only cable carries nothing
// reads silence rather than a buffer its source may have freed.
void Dorvel::resolveCables(uint64_t epoch) {
    for (CableEntry& entry : cables) {
        resolveEntry(entry);
        if (entry.source == nullptr || entry.destinationChannel >= inputPorts.size()) continue;
        ChannelInfo& in = inputPorts[entry.destinationChannel];
        const bool carries = entry.sourcePort != nullptr && entry.sameLayout;
        if (!carries && in.connectionCount <= 1) resetEffectiveInput(in);
    }
    // Only inputs with cables receive events, so only their lists are emptied and sorted.
    uint8_t work = 0;
    for (const ChannelInfo& in : inputPorts) {
        if (in.connectionCount >= 2) work |= workSummedInputs;
        if (in.connectionCount >= 1 && in.kind == portMIDI) work |= workMIDIInputs;
        if (in.connectionCount >= 1 && in.kind == portDiscrete) work |= workDiscreteInputs;
    }
    if (!midiOutputs.empty()) work |= workMIDIOutputs;
    if (!discreteOutputs.empty()) work |= workDiscreteOutputs;
    blockWork = work;
    resolvedEpoch = epoch;
}

void Dorvel::resolveEntry(CableEntry& entry) {
    entry.sourcePort = nullptr;
    entry.destinationPort = nullptr;
    entry.sameLayout = false;
    entry.walkGetter = false;
    entry.walkPull = false;
    if (entry.source == nullptr || entry.destinationChannel >= inputPorts.size()) return;
    ChannelInfo& in = inputPorts[entry.destinationChannel];
    const ChannelInfo* from = entry.source->getPort(portOutput, entry.sourceChannel);
    if (from == nullptr || from->kind != in.kind) return;
    entry.sourcePort = from;
    entry.destinationPort = &in;
    entry.kind = in.kind;
    entry.indexInKind = in.indexInKind;
    entry.sourceIndexInKind = from->indexInKind;
    entry.summed = in.connectionCount > 1;
    entry.sameLayout = sharesLayoutWith(*entry.source, in.kind);
    entry.walkGetter = entry.sameLayout && pullsLikeBase(*entry.source, in.kind, false);
    entry.walkPull = entry.sameLayout && in.kind != portDiscrete && pullsLikeBase(*entry.source, in.kind, true);
}

// The base class's own vtable, by its mangled name.
extern const char dorvelVtable[] __asm__("_ZTVN6quorel6DorvelE");

// Whether a source would be evaluated and hand out its data with the base class's own code
// when a cable of that kind pulls it: its getter for the kind and processCycle, or its
// pullOutput (viaPull). A mistake could only make the caller recurse where it might have walked.
bool Dorvel::pullsLikeBase(Dorvel& module, int32_t kind, bool viaPull) {
    auto own = [&](auto member) { return vtables::callsOwn<Dorvel>(module, member, dorvelVtable); };
    if (viaPull) return own(&Dorvel::pullOutput);
    if (!own(&Dorvel::processCycle)) return false;
    switch (kind) {
        case portSample: return own(&Dorvel::getSampleOutput);
        case portMIDI: return own(&Dorvel::getMIDIOutput);
        case portMagnitude: return own(&Dorvel::getMagnitudeOutput);
        case portFrequency: return own(&Dorvel::getFrequencyOutput);
        case portDiscrete: return own(&Dorvel::getDiscreteOutput);
        default: return false;
    }
}

// Source and destination must agree on the buffer layout, or a copy would run past a buffer.
bool Dorvel::sharesLayoutWith(const Dorvel& source, int32_t kind) const {
    if (kind == portSample) return source.portBlockSize == portBlockSize;
    if (kind == portMagnitude || kind == portFrequency)
        return source.portFrames == portFrames && source.portBins == portBins;
    return true;
}

void Dorvel::beginBlockInputs(bool clearDiscrete) {
    if (blockWork & workSummedInputs)
        for (ChannelInfo& port : inputPorts)
            if (port.connectionCount >= 2) port.filled = 0;
    if (blockWork & workMIDIInputs) clearAll(midiInputs);
    if (clearDiscrete && (blockWork & workDiscreteInputs)) clearAll(discreteInputs);
}

void Dorvel::resetInputEvents() {
    prepareCables();
    beginBlockInputs(true);
}

void Dorvel::sortMIDIByOffset(std::vector<MIDIEvent>& list) { stableSortInPlace(list, midiEarlier); }

void Dorvel::clearOutputEvents(bool includeDiscrete) {
    if (blockWork & workMIDIOutputs) clearAll(midiOutputs);
    if (includeDiscrete && (blockWork & workDiscreteOutputs)) clearAll(discreteOutputs);
}

// Events of several cables: earlier offsets first, ties in cable order, then list order.
void Dorvel::sortInputEvents(bool includeDiscrete) {
    if (blockWork & workMIDIInputs)
        for (auto& list : midiInputs) stableSortInPlace(list, midiEarlier);
    if (includeDiscrete && (blockWork & workDiscreteInputs))
        for (auto& list : discreteInputs) stableSortInPlace(list, discreteEarlier);
}

// Steady processing inline; anything else (Mute, Bypass, a fade between modes) below.
void Dorvel::applyMode(bool clearMuteOnce) {
    static_assert(modeProcessing == 0);
    // A change asked for is part of the mode word: a steady block tests nothing more.
    if ((mode.load(std::memory_order_relaxed) | previousMode) != modeProcessing) {
        if (mode.load(std::memory_order_relaxed) & modeChangeAsked) takeModeChange();
        if ((mode.load(std::memory_order_relaxed) | previousMode) != modeProcessing) {
            applyModeChange(clearMuteOnce);
            return;
        }
    }
    // The steady state of nearly every module: nothing to fade.
    effectiveMode = static_cast<int32_t>(modeProcessing);
    muteCleared = false;
    process();
}

// The steps around the cables of a block-rate evaluation. viaPull: the older entry
// (pullOutput), which leaves the discrete lists alone and clears a muted module's outputs once.
void Dorvel::openCycle(int64_t cycle, bool viaPull) {
    openCycle(cycle, viaPull, wiringEpoch.load(std::memory_order_relaxed));
}

void Dorvel::openCycle(int64_t cycle, bool viaPull, uint64_t epoch) {
    prepareCables(epoch);
    if (blockWork != 0) beginBlockInputs(!viaPull);
    inProgress = 1;
    currentCycle = cycle;
}

void Dorvel::closeCycle(int64_t cycle, bool viaPull) {
    if (blockWork != 0) {
        clearOutputEvents(!viaPull);
        sortInputEvents(!viaPull);
    }
    applyMode(viaPull);
    if (isMetering()) updateMeters(true, true);
    lastCycle = cycle;
    inProgress = 0;
}

// ---------------------------------------------------------------------------------------------
// The block-rate cycle

void Dorvel::processCycle(int64_t cycle) {
    if (!buffersReady) return;
    openCycle(cycle, false);
    pullCables(cycle, false);
    closeCycle(cycle, false);
}

void Dorvel::pullOutput(const ChannelInfo* port, int64_t cycle, const double** samples,
                        std::vector<MIDIEvent>* midi, const float** magnitudeFrames,
                        const float** frequencyFrames) {
    if (!active) {
        handOutFirstOutputs(samples, magnitudeFrames, frequencyFrames);
        return;
    }
    if (mayEvaluate(cycle)) {
        openCycle(cycle, true);
        pullCables(cycle, true);
        closeCycle(cycle, true);
    }
    if (port == nullptr) return;
    switch (port->kind) {
        case portSample:
            if (samples) handOutSamples(*port, *samples);
            break;
        case portMIDI:
            if (midi && port->indexInKind < midiOutputs.size()) append(*midi, midiOutputs[port->indexInKind]);
            break;
        case portMagnitude:
            if (magnitudeFrames) handOutFrames(*port, magnitudeFrames);
            break;
        case portFrequency:
            if (frequencyFrames) handOutFrames(*port, frequencyFrames);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Filling inputs from cables

// Pulls every cable in entry order (viaPull: sources are asked through pullOutput). A source
// that still has to compute this cycle, and would do so with the base class's code, is
// evaluated right here instead, its own cables first, on a small stack of our own (a fixed
// array, nothing allocated): a long chain then costs neither deep recursion, whose returns the
// processor cannot predict, nor much of the audio thread's stack. Every step happens in the
// order the recursion would take. A source with getters of its own, or one deeper than the
// stack, is asked through its getter.
void Dorvel::pullCables(int64_t cycle, bool viaPull) {
    if (viaPull)
        walkCables<true>(cycle);
    else
        walkCables<false>(cycle);
}

template <bool viaPull>
void Dorvel::walkCables(int64_t cycle) {
    struct Frame {
        Dorvel* module;  // being evaluated: its cables before its process
        const CableEntry* next;
        const CableEntry* end;
    };
    Frame stack[walkDepth];
    Frame* top = stack;
    *top = {this, cables.data(), cables.data() + cables.size()};
    for (;;) {
        Dorvel* finished;
        if (top->next != top->end) {
            const CableEntry& entry = *top->next;
            if (!(viaPull ? entry.walkPull : entry.walkGetter) || top + 1 == stack + walkDepth ||
                !entry.source->mayEvaluate(cycle)) {
                top->module->fillInput(entry, cycle, viaPull, false);
                ++top->next;
                continue;
            }
            Dorvel& source = *entry.source;
            source.openCycle(cycle, viaPull);
            if (!source.cables.empty()) {
                *++top = {&source, source.cables.data(), source.cables.data() + source.cables.size()};
                continue;
            }
            finished = &source;  // nothing to pull first
        } else {
            if (top == stack) return;
            finished = top->module;
            --top;
        }
        finished->closeCycle(cycle, viaPull);
        // The cable that entered the finished module now only takes its hand-over.
        top->module->fillInput(*top->next, cycle, viaPull, true);
        ++top->next;
        // A module with many cables (a mixer's input) visits their sources one after another:
        // start fetching the object and evaluation state of one a little further on.
        if (top->end - top->next > prefetchAhead) {
            if (const Dorvel* ahead = top->next[prefetchAhead].source) {
                const char* state = reinterpret_cast<const char*>(&ahead->lastCycle);
                __builtin_prefetch(ahead);
                __builtin_prefetch(state);
                __builtin_prefetch(state + 64);
            }
        }
    }
}

// The group's process walks its inside through the segment, only while the walk finishes it.
void EvaluationSchedule::finishGroup(DorvelGroup& group, uint32_t segment, int64_t cycle) const {
    struct Inside {
        DorvelGroup& group;
        ~Inside() { group.compiledInside = {}; }
    } inside{group};
    group.compiledInside = {this, segment};
    group.closeCycle(cycle, false);
}

// A module finishing with its outputs in the schedule's blocks. Only in steady processing: Mute,
// Bypass and fades keep state in the module's own blocks across blocks. When the mode changed
// while the module ran, its own blocks get this block's result, as if they had been written.
// As fillSummedSamples: the first cable of the cycle is copied, the others added.
inline void EvaluationSchedule::addIntoSum(const Sum& into, const double** input, const double* samples) {
    *input = into.own;
    if (!into.port->filled) {
        std::memcpy(into.own, samples, into.count * sizeof(double));
        into.port->filled = 1;
    } else {
        addSamples(into.own, samples, into.count);
    }
}

inline void EvaluationSchedule::closeReusing(const Step& step, int64_t cycle) const {
    Dorvel& module = *step.module;
    const Reuse& reuse = reuses[step.jump];
    const uint8_t unsteady = module.unsteady.load(std::memory_order_relaxed);
    if ((module.mode.load(std::memory_order_relaxed) | module.previousMode) != Dorvel::modeProcessing ||
        module.m_sampleOut.size() != reuse.outputs) {
        module.closeCycle(cycle, false);
        if (step.input != nullptr) *step.input = reuse.fedOwn;
        return;
    }
    static_assert(maxRedirects == 2);
    const Redirect* const first = reuse.redirects;
    const Redirect* const end = first + reuse.count;
    double** const slots = module.m_sampleOut.data();
    const bool two = reuse.count == 2;
    struct Restore {
        Dorvel& module;
        double** slots;
        const Redirect* first;
        bool two;
        ~Restore() {
            slots[first[0].port] = first[0].own;
            if (two) slots[first[1].port] = first[1].own;
            module.unreadSampleOutputs = 0;
        }
    } restore{module, slots, first, two};
    slots[first[0].port] = first[0].block;
    if (two) slots[first[1].port] = first[1].block;
    // Meters read every output.
    module.unreadSampleOutputs = (unsteady & Dorvel::unsteadyMetering) != 0 ? 0 : reuse.unread;
    module.closeCycle(cycle, false);
    if ((module.mode | module.previousMode) != Dorvel::modeProcessing)
        for (const Redirect* r = first; r != end; ++r) std::memcpy(r->own, r->block, reuse.samples * sizeof(double));
    if (step.input != nullptr) *step.input = reuse.fedReused;
}

// Whether a scaling type's block is steady: steady processing, no meters, no events, no new
// factor taken and no ramp under way. All of it sits in the module's first cache line, and is
// tested at once.
inline bool EvaluationSchedule::steadyScaling(const Dorvel& module) {
    return (module.mode.load(std::memory_order_relaxed) | module.previousMode | module.blockWork |
            module.unsteady.load(std::memory_order_relaxed) | static_cast<uint8_t>(module.scaleRamping)) ==
           Dorvel::modeProcessing;
}

// The same, with the output table the schedule was made for.
inline bool EvaluationSchedule::steadyScaling(const Step& step) const {
    const Dorvel& module = *step.module;
    const Reuse& reuse = reuses[step.jump];
    return steadyScaling(module) && module.m_sampleOut.size() == reuse.outputs;
}

// A scaling type's steady block without its process: what process and the finish around it
// would do, but for the table of outputs redirected and restored. Anything else finishes as any
// module writing into the schedule's blocks.
inline void EvaluationSchedule::closeScaling(const Step& step, int64_t cycle) const {
    if (!steadyScaling(step)) {
        closeReusing(step, cycle);
        return;
    }
    Dorvel& module = *step.module;
    const Reuse& reuse = reuses[step.jump];
    module.effectiveMode = static_cast<int32_t>(Dorvel::modeProcessing);
    module.muteCleared = false;
    const double factor = module.scaleFactor;
    const double* const* inputs = module.sampleInputs.data();
    for (uint32_t c = 0; c < maxRedirects; ++c)  // null beyond the module's outputs
        if (double* into = reuse.scaledInto[c]) vdsp::scaleSamples(inputs[c], into, factor, reuse.samples);
    module.lastCycle = cycle;
    module.inProgress = 0;
    if (step.input != nullptr) *step.input = reuse.fedReused;
}

// Scalings in a row, each the only reader of the one before: the steady ones next to each other
// are scaled in one pass from the first one's input to the last one's output, so the blocks
// between are never written (nothing reads them after their reader, which is the next of the
// run). Each module is left as its own steady block would leave it; one that is not steady
// finishes as before, from the output the ones before it wrote. The output tables are not looked
// at: they change only with the wiring, and a schedule does not run once the wiring changed.
//
// The first tile of samples (eight registers' worth) is multiplied by each factor while the
// factors are gathered, so that the products, bound by their latency, run beside the checks of
// the modules; the rest of the block goes through the run kernel with the gathered factors. The
// products are those of block after block, in the same order. The tile differs per processor, so
// the loop is built for each lane set.
namespace {

// Eight registers of samples, each width doubles wide: held in registers across a loop, where an
// array of the same samples would live on the stack.
template <size_t width>
struct SampleTile {
    using Lane = typename vdsp::Lanes<width>::Samples;
    static constexpr size_t samples = 8 * width;
    static_assert(sizeof(Lane) == width * sizeof(double));
    Lane r0, r1, r2, r3, r4, r5, r6, r7;

    [[gnu::always_inline]] void load(const double* from) {
        std::memcpy(&r0, from, sizeof(Lane));
        std::memcpy(&r1, from + width, sizeof(Lane));
        std::memcpy(&r2, from + 2 * width, sizeof(Lane));
        std::memcpy(&r3, from + 3 * width, sizeof(Lane));
        std::memcpy(&r4, from + 4 * width, sizeof(Lane));
        std::memcpy(&r5, from + 5 * width, sizeof(Lane));
        std::memcpy(&r6, from + 6 * width, sizeof(Lane));
        std::memcpy(&r7, from + 7 * width, sizeof(Lane));
    }
    [[gnu::always_inline]] void scale(double gain) {
        r0 = gain * r0;
        r1 = gain * r1;
        r2 = gain * r2;
        r3 = gain * r3;
        r4 = gain * r4;
        r5 = gain * r5;
        r6 = gain * r6;
        r7 = gain * r7;
    }
    [[gnu::always_inline]] void store(double* into) const {
        std::memcpy(into, &r0, sizeof(Lane));
        std::memcpy(into + width, &r1, sizeof(Lane));
        std::memcpy(into + 2 * width, &r2, sizeof(Lane));
        std::memcpy(into + 3 * width, &r3, sizeof(Lane));
        std::memcpy(into + 4 * width, &r4, sizeof(Lane));
        std::memcpy(into + 5 * width, &r5, sizeof(Lane));
        std::memcpy(into + 6 * width, &r6, sizeof(Lane));
        std::memcpy(into + 7 * width, &r7, sizeof(Lane));
    }
};

}  // namespace

template <size_t width, bool fused>
[[gnu::always_inline]] inline void EvaluationSchedule::scaleRunTiled(const Step* first, int64_t cycle) const {
    const Reuse& head = reuses[first->jump];
    const Scaling* const start = scalings.data() + head.firstScaling;
    const size_t samples = head.samples;
    using Tile = SampleTile<width>;
    constexpr size_t tiled = fused ? Tile::samples : 0;
    constexpr size_t chunk = 64;  // scalings per pass
    double gains[chunk];
    size_t at = 0;  // the run's scalings done
    const size_t length = head.run;
    // Read once: no block sees its patch's wiring change (the edits keep the audio thread out).
    const uint64_t epoch = Dorvel::currentWiringEpoch();
    while (at != length) {
        const Scaling* const pass = start + at;
        const double* const from = pass->module->sampleInputs[0];
        const size_t most = std::min(chunk, length - at);
        Tile t;
        if constexpr (fused) t.load(from);
        size_t count = 0;
        for (; count != most; ++count) {
            const Scaling& scaling = pass[count];
            Dorvel& module = *scaling.module;
            // A module whose entry the run took over (deferRunEntries) opens here; the others were
            // opened already, and their cables are resolved again only after a wiring change.
            module.prepareCables(epoch);
            if (!steadyScaling(module)) break;
            // A run goes through modules far apart in memory: the state the check reads further
            // on, and the input the next module's entry sets, are asked for now (the array ends in
            // look-ahead entries of its own).
            const Scaling& ahead = pass[count + lookAhead];
            __builtin_prefetch(&ahead.module->lastCycle, 1);
            __builtin_prefetch(ahead.input);
            const double gain = module.scaleFactor;
            gains[count] = gain;
            if constexpr (fused) t.scale(gain);
            module.effectiveMode = static_cast<int32_t>(Dorvel::modeProcessing);
            module.muteCleared = false;
            module.currentCycle = cycle;
            module.lastCycle = cycle;
            module.inProgress = 0;
            // Mostly it holds that already: the line is only read then, not written back.
            if (*scaling.input != scaling.fed) *scaling.input = scaling.fed;
        }
        at += count;
        if (count != 0)
            if (double* into = reuses[first[at - 1].jump].scaledInto[0]) {
                if constexpr (fused) t.store(into);
                if (samples > tiled) vdsp::scaleInTurn(from + tiled, into + tiled, gains, count, samples - tiled);
            }
        if (count != most) closeUnsteady(first[at++], cycle);
    }
}

void EvaluationSchedule::closeUnsteady(const Step& step, int64_t cycle) const {
    Dorvel& module = *step.module;
    // Not opened yet: the run took its entry over (the others are in their evaluation by now).
    if (module.inProgress == 0) module.openCycle(cycle, false);
    closeReusing(step, cycle);
}

// A block shorter than the tile goes through the run kernel whole.
template <size_t width>
[[gnu::always_inline]] inline void EvaluationSchedule::scaleRunWith(const Step* first, int64_t cycle) const {
    if (reuses[first->jump].samples >= SampleTile<width>::samples)
        scaleRunTiled<width, true>(first, cycle);
    else
        scaleRunTiled<width, false>(first, cycle);
}

void EvaluationSchedule::scaleRunBaseline(const Step* first, int64_t cycle) const { scaleRunWith<2>(first, cycle); }

// A ThreadSanitizer binary keeps the baseline, as the block kernels do.
#if !defined(__SANITIZE_THREAD__)
[[gnu::target("avx2")]] void EvaluationSchedule::scaleRunAVX2(const Step* first, int64_t cycle) const {
    scaleRunWith<4>(first, cycle);
}

[[gnu::target("avx512f")]] void EvaluationSchedule::scaleRunAVX512(const Step* first, int64_t cycle) const {
    scaleRunWith<8>(first, cycle);
}
#endif

void EvaluationSchedule::scaleRun(const Step* first, int64_t cycle) const {
    switch (vdsp::laneSetUpTo(vdsp::LaneSet::avx512)) {
#if !defined(__SANITIZE_THREAD__)
        case vdsp::LaneSet::avx512: scaleRunAVX512(first, cycle); return;
        case vdsp::LaneSet::avx2: scaleRunAVX2(first, cycle); return;
#endif
        default: scaleRunBaseline(first, cycle); return;
    }
}

// Every module of the run still to evaluate in this cycle, and every module it reads from
// outside finished: then nothing the run does can meet a guard that fails or a source that
// evaluates, and its steps side by side are the walk's. Where so, every module the run enters
// opens at once, while the check has just brought each one's state in: the spans read nothing of
// one another, so none is touched before its own position comes, and opening it earlier changes
// nothing it does. False: nothing opened.
//
// The same pass notes whether every module is in steady processing with its cables resolved for
// this wiring (nearly every block): such a piece's modules open with their steady finish's own
// settings, and its lane groups finish them without asking each one again (closeSteadyLanes).
// Nothing in the piece can change a module's mode, meters or cables in between: those change
// only while the audio thread is kept out of the graph, or (a meter) by a window whose request
// a block later is as good as one now.
bool EvaluationSchedule::openLockstep(uint32_t index, int64_t cycle) const {
    const Lockstep& run = locksteps[index];
    Dorvel* const* const entered = lockstepEntered.data() + run.firstEntered;
    // Counts in locals: the stores of the opening could reach the run's record as far as the
    // compiler knows, and it would load them again at every step.
    const uint32_t count = run.entered;
    const uint64_t epoch = Dorvel::wiringEpoch.load(std::memory_order_relaxed);
    // The modules lie far apart, and the loop's every step branches on a load: their state is
    // asked for a stretch ahead, to be written by the opening below.
    constexpr uint32_t ahead = 32;
    for (uint32_t k = 0; k < ahead && k < count; ++k) __builtin_prefetch(&entered[k]->lastCycle, 1);
    uint64_t unsteady = 0;
    for (uint32_t k = 0; k < count; ++k) {
        if (k + ahead < count) __builtin_prefetch(&entered[k + ahead]->lastCycle, 1);
        const Dorvel& module = *entered[k];
        if (!module.mayEvaluate(cycle)) return false;
        // One test for the lot: any bit of these makes the piece take the checks member by member.
        unsteady |= (module.mode.load(std::memory_order_relaxed) | module.previousMode | module.blockWork |
                     (module.unsteady.load(std::memory_order_relaxed) & Dorvel::unsteadyMetering)) |
                    (module.resolvedEpoch ^ epoch);
    }
    const Dorvel* const* finished = lockstepFinished.data() + run.firstFinished;
    for (const Dorvel* const* end = finished + run.finished; finished != end; ++finished)
        if ((*finished)->lastCycle != cycle || !(*finished)->active) return false;
    pieceSteady[index] = unsteady == 0;
    if (unsteady != 0) {
        for (Dorvel* const* module = entered; module != entered + count; ++module)
            (*module)->openCycle(cycle, false, epoch);
        return true;
    }
    // openCycle with its cables current and no per-block work, and what a steady finish sets
    // before its process.
    for (Dorvel* const* each = entered; each != entered + count; ++each) {
        Dorvel& module = **each;
        module.inProgress = 1;
        module.currentCycle = cycle;
        module.effectiveMode = static_cast<int32_t>(Dorvel::modeProcessing);
        module.muteCleared = false;
    }
    return true;
}

// The cables from outside the piece the walk would have filled since the last group are handed
// over first. The members in steady processing go through their type's kernel together, with the
// finish's bookkeeping around process done here, as closeCycle does it; the others finish as before.
// The cables they fill are filled afterwards in the members' order, so that what several add
// into one input is added in the walk's order.
void EvaluationSchedule::closeLanes(const LaneGroup& group, int64_t cycle) const {
    for (const LaneHandOver *over = laneHandOvers.data() + group.firstHandOver, *end = over + group.handOvers;
         over != end; ++over)
        *over->input = over->output;
    if (pieceSteady[group.lockstep] != 0) {
        closeSteadyLanes(group, cycle);
        return;
    }
    // The members walked by pointer, their end in a local: the stores into the modules could
    // reach the group's record as far as the compiler knows.
    const LaneMember* const first = laneMembers.data() + group.first;
    const LaneMember* const end = first + group.count;
    Dorvel** const steady = laneScratch.data();
    Dorvel** taken = steady;
    uint8_t* wasSteady = laneSteady.data();
    for (const LaneMember* member = first; member != end; ++member, ++wasSteady) {
        Dorvel& module = *member->module;
        const bool isSteady =
            (module.mode.load(std::memory_order_relaxed) | module.previousMode | module.blockWork |
             (module.unsteady.load(std::memory_order_relaxed) & Dorvel::unsteadyMetering)) ==
            Dorvel::modeProcessing;
        *wasSteady = isSteady;
        if (isSteady) {
            module.effectiveMode = static_cast<int32_t>(Dorvel::modeProcessing);
            module.muteCleared = false;
            for (uint8_t r = 0; r < member->redirects; ++r) *member->entries[r] = member->blocks[r];
            *taken++ = &module;
        } else {
            // Mute, Bypass and fades keep their state in the module's own blocks.
            module.closeCycle(cycle, false);
        }
    }
    if (taken != steady) group.kernel(steady, static_cast<size_t>(taken - steady));
    wasSteady = laneSteady.data();
    for (const LaneMember* member = first; member != end; ++member, ++wasSteady) {
        const bool isSteady = *wasSteady != 0;
        Dorvel& module = *member->module;
        // What a source told this member holds for this block only.
        module.uniformSampleInputs = 0;
        if (isSteady) {
            for (uint8_t r = 0; r < member->redirects; ++r) *member->entries[r] = member->own[r];
            module.lastCycle = cycle;
            module.inProgress = 0;
            if (member->uniformReader != nullptr) member->uniformReader->uniformSampleInputs |= member->uniformBit;
        }
        const double* output = isSteady ? member->steadyOutput : member->output;
        if (member->then == LaneMember::Then::setInput)
            *member->input = output;
        else if (member->then == LaneMember::Then::addIntoSum)
            addIntoSum(sums[member->sum], member->input, output);
    }
}

// A group of a piece whose every module the lockstep found steady: all of them through the
// kernel, their outputs redirected as one list, and the rest of each one's steady finish.
void EvaluationSchedule::closeSteadyLanes(const LaneGroup& group, int64_t cycle) const {
    const LaneRedirect* const redirects = laneRedirects.data() + group.firstRedirect;
    const LaneRedirect* const redirectsEnd = redirects + group.redirects;
    const LaneMember* const first = laneMembers.data() + group.first;
    const LaneMember* const end = first + group.count;
    Dorvel* const* const modules = laneModules.data() + group.first;
    for (const LaneRedirect* r = redirects; r != redirectsEnd; ++r) *r->entry = r->block;
    if (group.sumKernel != nullptr) {
        // Every member into one input: the kernel adds them up in the members' order as it goes,
        // as each one's addIntoSum would.
        const Sum& into = sums[group.sum];
        group.sumKernel(modules, group.count, into.own, into.port->filled != 0, into.count);
        into.port->filled = 1;
        *first->input = into.own;
    } else {
        group.kernel(modules, group.count);
    }
    for (const LaneRedirect* r = redirects; r != redirectsEnd; ++r) *r->entry = r->own;
    for (Dorvel* const* each = modules; each != modules + group.count; ++each) {
        Dorvel& module = **each;
        module.uniformSampleInputs = 0;
        module.lastCycle = cycle;
        module.inProgress = 0;
    }
    if (group.sumKernel != nullptr) return;
    // Mostly the members only set an input each: then the finish reads those inputs from an array
    // of their own, not the members' records. (A mark only ever goes to a later group's member.)
    if (group.onlySetsInputs) {
        const LaneInput* const inputs = laneInputs.data() + group.firstInput;
        for (const LaneInput* set = inputs; set != inputs + group.count; ++set) *set->input = set->block;
        return;
    }
    for (const LaneMember* member = first; member != end; ++member) {
        if (member->uniformReader != nullptr) member->uniformReader->uniformSampleInputs |= member->uniformBit;
        if (member->then == LaneMember::Then::setInput)
            *member->input = member->steadyOutput;
        else if (member->then == LaneMember::Then::addIntoSum)
            addIntoSum(sums[member->sum], member->input, member->steadyOutput);
    }
}

void Dorvel::processEach(Dorvel* const* members, size_t count) {
    for (size_t k = 0; k < count; ++k) members[k]->process();
}

// The compiled form of the walk above: the same steps in the same order, read from a flat array
// the idle side wrote. Only the guard is decided here; where it fails, the source is asked
// through its getter, as the walk does.
void EvaluationSchedule::run(size_t segment, int64_t cycle, double* sum, uint32_t count, const double** last,
                             std::vector<MIDIEvent>* midi) const {
    const Step* const first = steps.data();
    const Step* step = first + segmentStarts[segment];
    // Read once: no block sees its patch's wiring change (the edits keep the audio thread out).
    const uint64_t epoch = Dorvel::currentWiringEpoch();
    auto take = [&](const double* samples) {
        if (samples == nullptr) return;
        if (sum != nullptr) addSamples(sum, samples, count);
        if (last != nullptr) *last = samples;
    };
    // Every step ends in a jump of its own to the next one, so that the processor learns what
    // follows each kind of step (an entry mostly another entry, a finish another finish).
    static const void* const kinds[] = {&&enter,          &&enterDeferring, &&close,          &&closeFillSample,
                                        &&closeFillSum,   &&closeReused,    &&closeReusedSum, &&closeScaled,
                                        &&closeScaledRun, &&closeGroup,     &&enterSink,      &&closeSink,
                                        &&fillWalked,     &&fillAsked,      &&fillFinished,   &&pullWalked,
                                        &&pullAsked,      &&pullMIDIWalked, &&pullMIDIAsked,  &&lockstep,
                                        &&closeLanes,     &&resume,         &&end};
    static_assert(sizeof kinds / sizeof kinds[0] == static_cast<size_t>(Op::end) + 1);
#define DORVEL_NEXT_STEP goto* kinds[static_cast<size_t>((++step)->op)]
#define DORVEL_JUMP_STEP(to)            \
    do {                                \
        step = first + (to);            \
        goto* kinds[static_cast<size_t>(step->op)]; \
    } while (false)
    goto* kinds[static_cast<size_t>(step->op)];

enter:
    // Entries come in rows (a module, then its first source, and so on), taken here in a loop.
    do {
        if (const Dorvel* ahead = step[lookAhead].module) __builtin_prefetch(&ahead->lastCycle);
        Dorvel& module = *step->module;
        if (!module.mayEvaluate(cycle)) DORVEL_JUMP_STEP(step->jump);
        module.openCycle(cycle, false, epoch);
    } while ((++step)->op == Op::enter);
    goto* kinds[static_cast<size_t>(step->op)];
enterDeferring : {
    // The last module of a run whose entries the run may open itself: where the first one is
    // still to evaluate, so are all of them (nothing evaluates one without the ones before it),
    // and the walk goes on at the first one's entry. Where something has evaluated it already
    // this cycle (a pull no cable shows), the row is entered as the pull would.
    Dorvel& module = *step->module;
    if (!module.mayEvaluate(cycle)) DORVEL_JUMP_STEP(step->jump);
    if (first[step->resume].module->mayEvaluate(cycle)) DORVEL_JUMP_STEP(step->resume);
    module.openCycle(cycle, false, epoch);
    DORVEL_NEXT_STEP;
}
close:
    step->module->closeCycle(cycle, false);
    DORVEL_NEXT_STEP;
closeFillSample:
    step->module->closeCycle(cycle, false);
    *step->input = step->output;
    DORVEL_NEXT_STEP;
closeFillSum:
    step->module->closeCycle(cycle, false);
    addIntoSum(sums[step->jump], step->input, step->output);
    DORVEL_NEXT_STEP;
closeReused:
    closeReusing(*step, cycle);
    DORVEL_NEXT_STEP;
closeReusedSum:
    // The finish sets the input to the block the module wrote, which is then added in.
    closeReusing(*step, cycle);
    addIntoSum(sums[reuses[step->jump].sum], step->input, *step->input);
    DORVEL_NEXT_STEP;
closeScaled:
    closeScaling(*step, cycle);
    DORVEL_NEXT_STEP;
closeScaledRun:
    scaleRun(step, cycle);
    step += reuses[step->jump].run - 1;
    DORVEL_NEXT_STEP;
closeGroup:
    finishGroup(static_cast<DorvelGroup&>(*step->module), step->jump, cycle);
    DORVEL_NEXT_STEP;
enterSink : {
    // As processAsSink without the reset of the inputs, which the group does after each block.
    Dorvel& sink = *step->module;
    if (!sink.mayEvaluate(cycle)) DORVEL_JUMP_STEP(step->jump);
    sink.prepareCables(epoch);
    sink.inProgress = 1;
    sink.currentCycle = cycle;
    DORVEL_NEXT_STEP;
}
closeSink : {
    Dorvel& sink = *step->module;
    if (sink.isMetering()) sink.updateMeters(true, false);
    sink.clearOutputEvents(true);
    sink.sortInputEvents(true);
    sink.lastCycle = cycle;
    sink.inProgress = 0;
    DORVEL_NEXT_STEP;
}
fillWalked:
    step->module->fillInput(*step->entry, cycle, false, true);
    DORVEL_NEXT_STEP;
fillAsked:
    step->module->fillInput(*step->entry, cycle, false, false);
    DORVEL_JUMP_STEP(step->jump);
fillFinished : {
    // What the getter of a finished source hands out; not finished yet, the getter decides.
    const Dorvel& source = *step->module;
    if (source.lastCycle == cycle && source.active) {
        *step->input = step->output;
    } else {
        const Step& ask = finishedAsks[step->jump];
        ask.module->fillInput(*ask.entry, cycle, false, false);
    }
    DORVEL_NEXT_STEP;
}
pullWalked : {
    const double* samples = nullptr;
    step->pull->source->handOutSamples(*step->pull->port, samples);
    take(samples);
    DORVEL_NEXT_STEP;
}
pullAsked : {
    const double* samples = nullptr;
    step->pull->source->getSampleOutput(step->pull->port, cycle, samples);
    take(samples);
    DORVEL_JUMP_STEP(step->jump);
}
pullMIDIWalked : {
    const Dorvel& source = *step->pull->source;
    const uint32_t index = step->pull->port->indexInKind;
    if (midi != nullptr && index < source.midiOutputs.size()) append(*midi, source.midiOutputs[index]);
    DORVEL_NEXT_STEP;
}
pullMIDIAsked:
    if (midi != nullptr) step->pull->source->getMIDIOutput(step->pull->port, cycle, *midi);
    DORVEL_JUMP_STEP(step->jump);
lockstep : {
    const Lockstep& run = locksteps[step->jump];
    if (openLockstep(step->jump, cycle)) DORVEL_JUMP_STEP(run.transposed);
    // One span after another, from the entry whose place this step took.
    Dorvel& module = *run.original.module;
    if (!module.mayEvaluate(cycle)) DORVEL_JUMP_STEP(run.original.jump);
    module.openCycle(cycle, false, epoch);
    DORVEL_NEXT_STEP;
}
closeLanes:
    closeLanes(laneGroups[step->jump], cycle);
    DORVEL_NEXT_STEP;
resume:
    DORVEL_JUMP_STEP(step->jump);
end:
    return;
#undef DORVEL_NEXT_STEP
#undef DORVEL_JUMP_STEP
}

// One cable into its input (walked: the walk has just evaluated the source). The commonest, the
// only cable into a sample input, passes the source's buffer by pointer.
void Dorvel::fillInput(const CableEntry& entry, int64_t cycle, bool viaPull, bool walked) {
    // A cable the walk took carries data between ports that fit.
    if (!walked && (entry.sourcePort == nullptr || !entry.sameLayout)) return;  // carries nothing
    if (entry.kind != portSample) {
        fillInputByKind(entry, cycle, viaPull, walked);
        return;
    }
    if (entry.summed) {
        fillSummedSamples(entry, cycle, viaPull, walked);
        return;
    }
    const uint32_t i = entry.indexInKind;
    const double* samples = sampleInputs[i];
    takeSamples(entry, cycle, viaPull, walked, samples);
    sampleInputs[i] = samples ? samples : m_sampleIn[i];
}

// Cables into MIDI, spectral and discrete inputs.
void Dorvel::fillInputByKind(const CableEntry& entry, int64_t cycle, bool viaPull, bool walked) {
    const uint32_t i = entry.indexInKind;
    switch (entry.kind) {
        case portMIDI:
            takeMIDI(entry, cycle, viaPull, walked);
            append(midiInputs[i], scratchMIDI);
            scratchMIDI.clear();
            break;
        case portMagnitude:
        case portFrequency:
            fillFrames(entry, cycle, viaPull, walked);
            break;
        case portDiscrete:
            // The block-rate pull of the plug-in device and the adapter carries no discrete data.
            if (viaPull) break;
            takeDiscrete(entry, cycle, walked);
            append(discreteInputs[i], scratchDiscrete);
            scratchDiscrete.clear();
            break;
        default:
            break;
    }
}

// What a cable's source hands out, asked through its getter (or pullOutput), which evaluates it
// first when it has to. A source the walk has just evaluated only hands over, as those would
// after the evaluation.
void Dorvel::takeSamples(const CableEntry& entry, int64_t cycle, bool viaPull, bool walked,
                         const double*& samples) {
    Dorvel& source = *entry.source;
    // A source with the base's getter that has evaluated already (a constant feeding many
    // modules) only hands out, as its getter would, without the call.
    if (walked || (!viaPull && entry.walkGetter && source.active && !source.mayEvaluate(cycle)))
        source.handOutSamplesAt(entry.sourceIndexInKind, samples);
    else if (viaPull)
        source.pullOutput(entry.sourcePort, cycle, &samples, nullptr, nullptr, nullptr);
    else
        source.getSampleOutput(entry.sourcePort, cycle, samples);
}

void Dorvel::takeMIDI(const CableEntry& entry, int64_t cycle, bool viaPull, bool walked) {
    Dorvel& source = *entry.source;
    if (walked) {
        if (entry.sourceIndexInKind < source.midiOutputs.size())
            append(scratchMIDI, source.midiOutputs[entry.sourceIndexInKind]);
    } else if (viaPull) {
        source.pullOutput(entry.sourcePort, cycle, nullptr, &scratchMIDI, nullptr, nullptr);
    } else {
        source.getMIDIOutput(entry.sourcePort, cycle, scratchMIDI);
    }
}

void Dorvel::takeFrames(const CableEntry& entry, int64_t cycle, bool viaPull, bool walked, const float** frames) {
    Dorvel& source = *entry.source;
    const bool magnitude = entry.kind == portMagnitude;
    if (walked) {
        if (frames) source.handOutFrames(*entry.sourcePort, frames);
    } else if (viaPull) {
        source.pullOutput(entry.sourcePort, cycle, nullptr, nullptr, magnitude ? frames : nullptr,
                          magnitude ? nullptr : frames);
    } else if (magnitude) {
        source.getMagnitudeOutput(entry.sourcePort, cycle, frames);
    } else {
        source.getFrequencyOutput(entry.sourcePort, cycle, frames);
    }
}

void Dorvel::takeDiscrete(const CableEntry& entry, int64_t cycle, bool walked) {
    Dorvel& source = *entry.source;
    if (!walked)
        source.getDiscreteOutput(entry.sourcePort, cycle, scratchDiscrete);
    else if (entry.sourceIndexInKind < source.discreteOutputs.size())
        append(scratchDiscrete, source.discreteOutputs[entry.sourceIndexInKind]);
}

// One of several cables into a sample input: the first is copied into the port's own block,
// the others are added to it.
void Dorvel::fillSummedSamples(const CableEntry& entry, int64_t cycle, bool viaPull, bool walked) {
    const double* samples = nullptr;
    takeSamples(entry, cycle, viaPull, walked, samples);
    const uint32_t i = entry.indexInKind;
    double* own = m_sampleIn[i];
    sampleInputs[i] = own;
    ChannelInfo& in = *entry.destinationPort;
    if (!in.filled) {
        if (samples)
            std::memcpy(own, samples, portBlockSize * sizeof(double));
        else
            std::memset(own, 0, portBlockSize * sizeof(double));
        in.filled = 1;
    } else if (samples) {
        addSamples(own, samples, portBlockSize);
    }
}

// Spectral frames: one cable by pointer, several summed frame by frame into the own frames.
void Dorvel::fillFrames(const CableEntry& entry, int64_t cycle, bool viaPull, bool walked) {
    const bool magnitude = entry.kind == portMagnitude;
    const float** table = (magnitude ? magnitudeInputs : frequencyInputs).data() + entry.indexInKind * portFrames;
    if (!entry.summed) {
        takeFrames(entry, cycle, viaPull, walked, table);
        const float* silence = dspInfo->silentFrame;
        for (uint32_t f = 0; f < portFrames; ++f)
            if (table[f] == nullptr) table[f] = silence;
        return;
    }
    std::vector<const float*>& scratch = magnitude ? scratchMagnitudeFrames : scratchFrequencyFrames;
    takeFrames(entry, cycle, viaPull, walked, scratch.data());
    float* const* own = (magnitude ? m_magnitudeIn : m_frequencyIn).data() + entry.indexInKind * portFrames;
    ChannelInfo& in = *entry.destinationPort;
    const uint32_t bins = portBins;
    for (uint32_t f = 0; f < portFrames; ++f) {
        table[f] = own[f];
        const float* frame = scratch[f];
        if (!in.filled) {
            if (frame)
                std::memcpy(own[f], frame, bins * sizeof(float));
            else
                std::memset(own[f], 0, bins * sizeof(float));
        } else if (frame) {
            addBins(own[f], frame, bins);
        }
        scratch[f] = nullptr;
    }
    in.filled = 1;
}

// ---------------------------------------------------------------------------------------------
// Handing out outputs

void Dorvel::handOutSamples(const ChannelInfo& port, const double*& samples) const {
    handOutSamplesAt(port.indexInKind, samples);
}

void Dorvel::handOutSamplesAt(uint32_t index, const double*& samples) const {
    if (index < m_sampleOut.size())
        samples = m_sampleOut[index];
    else if (dspInfo)
        samples = dspInfo->silentBlock;
}

void Dorvel::handOutFrames(const ChannelInfo& port, const float** frames) const {
    const std::vector<float*>& table = port.kind == portMagnitude ? m_magnitudeOut : m_frequencyOut;
    const size_t first = static_cast<size_t>(port.indexInKind) * portFrames;
    for (uint32_t f = 0; f < portFrames; ++f)
        frames[f] = first + f < table.size() ? table[first + f] : (dspInfo ? dspInfo->silentFrame : nullptr);
}

// What an inactive module gives whatever port was asked for.
void Dorvel::handOutFirstOutputs(const double** samples, const float** magnitudeFrames,
                                 const float** frequencyFrames) const {
    if (samples && !m_sampleOut.empty()) *samples = m_sampleOut[0];
    if (magnitudeFrames && !m_magnitudeOut.empty())
        for (uint32_t f = 0; f < portFrames; ++f) magnitudeFrames[f] = m_magnitudeOut[f];
    if (frequencyFrames && !m_frequencyOut.empty())
        for (uint32_t f = 0; f < portFrames; ++f) frequencyFrames[f] = m_frequencyOut[f];
}

void Dorvel::getSampleOutput(const ChannelInfo* port, int64_t cycle, const double*& samples) {
    if (!active) {
        if (!m_sampleOut.empty()) samples = m_sampleOut[0];
        return;
    }
    if (mayEvaluate(cycle)) processCycle(cycle);
    if (port != nullptr && port->kind == portSample) handOutSamples(*port, samples);
}

void Dorvel::getMIDIOutput(const ChannelInfo* port, int64_t cycle, std::vector<MIDIEvent>& events) {
    if (!active) return;
    if (mayEvaluate(cycle)) processCycle(cycle);
    if (port != nullptr && port->kind == portMIDI && port->indexInKind < midiOutputs.size())
        append(events, midiOutputs[port->indexInKind]);
}

void Dorvel::getMagnitudeOutput(const ChannelInfo* port, int64_t cycle, const float** frames) {
    if (!active) return;
    if (mayEvaluate(cycle)) processCycle(cycle);
    if (port != nullptr && port->kind == portMagnitude && frames) handOutFrames(*port, frames);
}

void Dorvel::getFrequencyOutput(const ChannelInfo* port, int64_t cycle, const float** frames) {
    if (!active) return;
    if (mayEvaluate(cycle)) processCycle(cycle);
    if (port != nullptr && port->kind == portFrequency && frames) handOutFrames(*port, frames);
}

void Dorvel::getDiscreteOutput(const ChannelInfo* port, int64_t cycle, std::vector<DiscreteEvent>& events) {
    if (!active) return;
    if (mayEvaluate(cycle)) processCycle(cycle);
    if (port != nullptr && port->kind == portDiscrete && port->indexInKind < discreteOutputs.size())
        append(events, discreteOutputs[port->indexInKind]);
}

// ---------------------------------------------------------------------------------------------
// Modes and fades

// A mode other than steady processing: Mute, Bypass, or a fade between modes.
// The fade starts from what the outputs reflected in the last block.
void Dorvel::takeModeChange() {
    const uint32_t asked = mode.fetch_and(~modeChangeAsked, std::memory_order_acquire) & ~modeChangeAsked;
    // Asked back to the mode the block goes to (two asks between two blocks), a fade goes on.
    if (asked == static_cast<uint32_t>(effectiveMode)) return;
    previousMode = static_cast<uint32_t>(effectiveMode);
    fadeCounter = 0;
}

void Dorvel::applyModeChange(bool clearMuteOnce) {
    // A mode asked for since this block took the last one waits for the next block's take: until
    // then the fade goes on towards the mode taken.
    const uint32_t word = mode.load(std::memory_order_relaxed);
    const uint32_t requested = (word & modeChangeAsked) != 0 ? static_cast<uint32_t>(effectiveMode) : word;
    if (requested > modeBypass) return;
    effectiveMode = static_cast<int32_t>(requested);
    if (requested != modeMute) muteCleared = false;
    const bool fading = useFades && dspInfo->fadeLength > 0 && dspInfo->fadeCurve != nullptr;

    switch (requested) {
        case modeBypass:
            if (previousMode == modeBypass || !fading) {
                previousMode = modeBypass;
                bypassChannels(portAllKinds);
            } else if (previousMode == modeMute) {
                bypassChannels(portAllKinds);
                fadeOutputs(true);
                advanceFade();
            } else {
                process();
                fadeOutputs(false);
                mixInputs(true);
                advanceFade();
            }
            break;
        case modeMute:
            if (previousMode == modeMute || !fading) {
                previousMode = modeMute;
                // The block-rate pull leaves silent outputs alone after clearing them once.
                if (!clearMuteOnce || !muteCleared) clearChannels(true, portAllKinds);
                muteCleared = clearMuteOnce;
            } else if (previousMode == modeBypass) {
                bypassChannels(portAllKinds);
                fadeOutputs(false);
                advanceFade();
            } else {
                process();
                fadeOutputs(false);
                advanceFade();
            }
            break;
        default:
            process();
            if (previousMode == modeProcessing) break;
            if (!fading) {
                previousMode = modeProcessing;
            } else {
                fadeOutputs(true);
                if (previousMode != modeMute) mixInputs(false);
                advanceFade();
            }
            break;
    }
}

void Dorvel::advanceFade() {
    fadeCounter += portBlockSize;
    if (fadeCounter >= static_cast<uint32_t>(dspInfo->fadeLength)) {
        fadeCounter = 0;
        previousMode = static_cast<uint32_t>(effectiveMode);
    }
}

namespace {

// The part of this block inside the fade: t, the samples done before it, and m, the samples
// of this block to shape. A counter left from longer settings ends the fade at once.
struct FadeSpan {
    const double* curve;
    uint32_t t;
    uint32_t m;
    uint32_t n;

    FadeSpan(const DSPInfo& info, uint32_t counter, uint32_t blockSize) : curve(info.fadeCurve), n(blockSize) {
        const uint32_t length = static_cast<uint32_t>(info.fadeLength);
        t = counter < length ? counter : length - 1;
        m = t + n < length ? n : length - t - 1;
        here = curve + t;
    }
    // Read through a pointer to this block's start, so the compiler sees a plain run of the
    // curve and vectorises the fade loops.
    double gain(uint32_t k, bool in) const { return in ? here[k] : 1.0 - here[k]; }
    double blockGain(bool in) const { return in ? curve[t] : 1.0 - curve[t]; }

private:
    const double* here;
};

}  // namespace

void Dorvel::fadeOutputs(bool fadeIn) {
    const FadeSpan span(*dspInfo, fadeCounter, portBlockSize);
    for (double* out : m_sampleOut) {
        for (uint32_t k = 0; k < span.m; ++k) out[k] *= span.gain(k, fadeIn);
        if (!fadeIn) std::fill(out + span.m, out + span.n, 0.0);
    }
    const double g = span.blockGain(fadeIn);
    for (auto& list : midiOutputs)
        for (MIDIEvent& event : list) scaleNoteOn(event, g);
    for (const std::vector<float*>* table : {&m_magnitudeOut, &m_frequencyOut})
        for (float* frame : *table)
            for (uint32_t b = 0; b < portBins; ++b) frame[b] = static_cast<float>(frame[b] * g);
}

void Dorvel::mixInputs(bool fadeIn) {
    const FadeSpan span(*dspInfo, fadeCounter, portBlockSize);
    for (uint32_t i = 0; i < passThroughCounts[portSample]; ++i) {
        double* out = m_sampleOut[i];
        const double* in = sampleInputs[i];
        for (uint32_t k = 0; k < span.m; ++k) out[k] += span.gain(k, fadeIn) * in[k];
        if (fadeIn)
            for (uint32_t k = span.m; k < span.n; ++k) out[k] += in[k];
    }
    const double g = span.blockGain(fadeIn);
    for (uint32_t i = 0; i < passThroughCounts[portMIDI]; ++i) {
        for (MIDIEvent event : midiInputs[i]) {
            scaleNoteOn(event, g);
            midiOutputs[i].push_back(event);
        }
    }
    const uint32_t bins = portBins;
    auto mixFrames = [&](std::vector<float*>& out, const std::vector<const float*>& in, uint32_t through) {
        const size_t frames = static_cast<size_t>(through) * portFrames;
        for (size_t f = 0; f < frames; ++f)
            for (uint32_t b = 0; b < bins; ++b) out[f][b] = static_cast<float>(out[f][b] + g * in[f][b]);
    };
    mixFrames(m_magnitudeOut, magnitudeInputs, passThroughCounts[portMagnitude]);
    mixFrames(m_frequencyOut, frequencyInputs, passThroughCounts[portFrequency]);
}

// ---------------------------------------------------------------------------------------------
// Meters

void Dorvel::updateMeters(bool inputs, bool outputs) {
    if (inputs) {
        for (size_t i = 0; i < sampleInputMeters.size(); ++i)
            meterBlock(sampleInputMeters[i], sampleInputs[i], portBlockSize, meterDecay, meterBlockTime);
        for (size_t i = 0; i < midiInputActivity.size(); ++i) midiInputActivity[i].markEvents(midiInputs[i]);
    }
    if (outputs) {
        for (size_t i = 0; i < sampleOutputMeters.size(); ++i)
            meterBlock(sampleOutputMeters[i], m_sampleOut[i], portBlockSize, meterDecay, meterBlockTime);
        for (size_t i = 0; i < midiOutputActivity.size(); ++i) midiOutputActivity[i].markEvents(midiOutputs[i]);
    }
}

// ---------------------------------------------------------------------------------------------
// Sinks

void Dorvel::processAsSink(int64_t cycle, bool resetInputs) {
    if (!mayEvaluate(cycle)) return;
    prepareCables();
    inProgress = 1;
    currentCycle = cycle;
    if (resetInputs) beginBlockInputs(true);
    pullCables(cycle, false);
    if (isMetering()) updateMeters(true, false);
    clearOutputEvents(true);
    sortInputEvents(true);
    lastCycle = cycle;
    inProgress = 0;
}

// The caller resets the inputs itself (resetInputEvents).
void Dorvel::processAsSinkForAdapter(int64_t cycle) {
    if (!mayEvaluate(cycle)) return;
    prepareCables();
    inProgress = 1;
    currentCycle = cycle;
    pullCables(cycle, true);
    if (isMetering()) updateMeters(true, false);
    clearOutputEvents(false);
    sortInputEvents(false);
    lastCycle = cycle;
    inProgress = 0;
}

// ---------------------------------------------------------------------------------------------
// Discrete rate: one value per sample port and cycle, every sample its own cycle id

void Dorvel::fillDiscreteRateInput(const CableEntry& entry, int64_t cycle) {
    const ChannelInfo* from = entry.sourcePort;
    if (from == nullptr) return;
    Dorvel& source = *entry.source;
    const uint32_t i = entry.indexInKind;
    switch (entry.kind) {
        case portDiscrete:
            source.processCycleFor(from, cycle, nullptr, nullptr, &scratchDiscrete);
            append(discreteInputs[i], scratchDiscrete);
            scratchDiscrete.clear();
            break;
        case portMIDI:
            source.processCycleFor(from, cycle, nullptr, &scratchMIDI, nullptr);
            append(midiInputs[i], scratchMIDI);
            scratchMIDI.clear();
            break;
        case portSample:
            if (!entry.summed) {
                source.processCycleFor(from, cycle, &sampleInputValues[i], nullptr, nullptr);
            } else {
                double value = 0.0;
                source.processCycleFor(from, cycle, &value, nullptr, nullptr);
                sampleInputValues[i] += value;
            }
            break;
        default:
            break;
    }
}

void Dorvel::applyDiscreteRateMode() {
    switch (getMode()) {
        case modeBypass: {
            bypassChannels(portMIDI);
            bypassChannels(portDiscrete);
            std::fill(sampleOutputValues.begin(), sampleOutputValues.end(), 0.0);
            for (uint32_t i = 0; i < passThroughCounts[portSample]; ++i) sampleOutputValues[i] = sampleInputValues[i];
            break;
        }
        case modeMute:
            std::fill(sampleOutputValues.begin(), sampleOutputValues.end(), 0.0);
            clearAll(midiOutputs);
            clearAll(discreteOutputs);
            break;
        case modeProcessing:
            processDiscrete();
            break;
        default:
            break;
    }
}

void Dorvel::processCycleFor(const ChannelInfo* port, int64_t cycle, double* value, std::vector<MIDIEvent>* midi,
                             std::vector<DiscreteEvent>* discrete) {
    if (!active) {
        if (value && numSampleOut > 0) *value = 0.0;
        return;
    }
    if (mayEvaluate(cycle)) {
        prepareCables();
        if (blockWork & workSummedInputs)
            for (const ChannelInfo& in : inputPorts)
                if (in.kind == portSample && in.connectionCount >= 2) sampleInputValues[in.indexInKind] = 0.0;
        inProgress = 1;
        currentCycle = cycle;
        for (const CableEntry& entry : cables) fillDiscreteRateInput(entry, cycle);
        applyDiscreteRateMode();
        lastCycle = cycle;
        inProgress = 0;
    }
    if (port == nullptr) return;
    const uint32_t i = port->indexInKind;
    switch (port->kind) {
        case portDiscrete:
            if (discrete && i < discreteOutputs.size()) append(*discrete, discreteOutputs[i]);
            break;
        case portMIDI:
            if (midi && i < midiOutputs.size()) append(*midi, midiOutputs[i]);
            break;
        case portSample:
            if (value && i < sampleOutputValues.size()) *value = sampleOutputValues[i];
            break;
        default:
            break;
    }
}

void Dorvel::resetDiscreteInputs() {
    prepareCables();
    if (blockWork & workSummedInputs)
        for (const ChannelInfo& in : inputPorts)
            if (in.kind == portSample && in.connectionCount > 1 && in.indexInKind < sampleInputValues.size())
                sampleInputValues[in.indexInKind] = 0.0;
    if (blockWork & workMIDIInputs) clearAll(midiInputs);
    if (blockWork & workDiscreteInputs) clearAll(discreteInputs);
}

void Dorvel::pullDiscreteInputs(int64_t cycle) {
    if (!mayEvaluate(cycle)) return;
    prepareCables();
    currentCycle = cycle;
    inProgress = 1;
    for (const CableEntry& entry : cables) fillDiscreteRateInput(entry, cycle);
    lastCycle = cycle;
    inProgress = 0;
    clearOutputEvents(true);
}

// ---------------------------------------------------------------------------------------------
// Merged discrete inputs

void Dorvel::mergeDiscreteInputs() {
    mergedDiscreteInputs.clear();
    discreteTimeSlices.clear();
    for (size_t p = 0; p < discreteInputs.size(); ++p) {
        const std::vector<DiscreteEvent>& list = discreteInputs[p];
        for (size_t a = 0; a < list.size(); ++a) {
            DiscreteEvent event = list[a];
            event.port = static_cast<uint32_t>(p);
            event.arrival = static_cast<uint32_t>(a);
            mergedDiscreteInputs.push_back(event);
        }
    }
    stableSortInPlace(mergedDiscreteInputs, mergedEarlier);

    // Every event is named by one slice: a second event of a port at the same offset opens a
    // further slice at that offset.
    DiscreteTimeSlice slice;
    bool open = false;
    for (const DiscreteEvent& event : mergedDiscreteInputs) {
        if (event.port >= static_cast<uint32_t>(DiscreteTimeSlice::portCapacity)) continue;
        if (open && (event.sampleOffset != slice.sampleOffset || slice.positions[event.port] >= 0)) {
            discreteTimeSlices.push_back(slice);
            open = false;
        }
        if (!open) {
            slice = DiscreteTimeSlice();
            slice.sampleOffset = event.sampleOffset;
            open = true;
        }
        slice.positions[event.port] = static_cast<int32_t>(event.arrival);
    }
    if (open) discreteTimeSlices.push_back(slice);
}

}  // namespace quorel
