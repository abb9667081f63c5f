// The group-rate adapter: construction and the hand-back of the group, the inner settings and
// the resamplers, block processing in both modes, and where it differs from the plain relay.

#include "engine/DSPAdapter.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Clock.h"
#include "core/DSPInfo.h"
#include "core/DorvelGroup.h"
#include "core/GroupConnector.h"
#include "core/ModuleRetirement.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/Preferences.h"

namespace quorel {

namespace {

// Same room as every event list of the engine, so ordinary blocks never allocate.
constexpr size_t reservedQueueEvents = 256;

// A double product truncated toward zero, saturated to the 32-bit range (NaN gives 0), so that
// the settings record sees whatever a bad multiplier made and applies its own rule.
int32_t truncatedProduct(uint32_t base, double multiplier) {
    // The range tests come before the cast because converting an out-of-range double to int32_t is
    // undefined. In range, the fraction is dropped: 44100 at 1/8 is 5512.5 and gives 5512, and a
    // block of 256 at 1/512 gives 0.
    const double product = static_cast<double>(base) * multiplier;
    if (std::isnan(product)) return 0;
    if (product >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (product <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(product);
}

// "2", "1/8" or the number itself, as the editor's menu names the multipliers.
std::string multiplierText(double multiplier) {
    char text[32];
    // A multiplier below 1 is shown as a fraction only when its inverse is whole: 0.125 has the
    // inverse 8 and reads "1/8", while 0.75 has 1.333... and falls through to "0.75". The 1e9
    // bound keeps the cast to int64_t in range.
    if (multiplier > 0.0 && multiplier < 1.0) {
        const double inverse = 1.0 / multiplier;
        if (inverse == std::floor(inverse) && inverse < 1e9) {
            auto result = std::to_chars(text, text + sizeof text, static_cast<int64_t>(inverse));
            return "1/" + std::string(text, result.ptr);
        }
    }
    // to_chars writes no terminating zero, so the string is built from the range up to result.ptr.
    // Its output does not depend on the locale, and six significant digits turn 2.0 into "2".
    auto result = std::to_chars(text, text + sizeof text, multiplier, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

std::string numberText(int64_t value) {
    char text[24];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Whether the record made from the outer settings and the multiplier holds the products as they
// are. A record that replaced either would run the group at a rate that its block does not match.
std::string refusalHead(double multiplier) {
    return translate("DSP Adapter cannot run at ") + multiplierText(multiplier) + "x: ";
}

// NaN, infinities, zero and negative values are refused here. The reason is written only on
// refusal, and why may be null.
bool usableMultiplier(double multiplier, std::string* why) {
    if (std::isfinite(multiplier) && multiplier > 0.0) return true;
    if (why) *why = refusalHead(multiplier) + translate("the rate multiplier must be a positive number.");
    return false;
}

// The expected rate and block are recomputed with truncatedProduct, the helper makeSampleRateInfo
// also uses, so a record that kept its constructor arguments compares equal. The rate is tested
// first, so when both fail the message names the rate.
bool innerFits(const DSPInfo& outer, double multiplier, const DSPInfo& inner, std::string* why) {
    if (!usableMultiplier(multiplier, why)) return false;
    const int32_t rate = truncatedProduct(outer.sampleRateInt, multiplier);
    const int32_t block = truncatedProduct(outer.blockSize, multiplier);
    const std::string head = refusalHead(multiplier);
    if (rate < 1 || inner.sampleRateInt != static_cast<uint32_t>(rate)) {
        if (why) {
            *why = head + numberText(outer.sampleRateInt) + " Hz x " + multiplierText(multiplier) + " = " +
                   numberText(rate) + " Hz " + translate("is not a supported sample rate.");
        }
        return false;
    }
    // A product of 0 is refused before the unsigned comparison, whatever the record holds. This is
    // how a multiplier too small for the outer block is caught: 256 at 1/512 leaves no sample to
    // run.
    if (block < 1 || inner.blockSize != static_cast<uint32_t>(block)) {
        if (why) {
            *why = head + translate("a block of ") + numberText(outer.blockSize) + " x " +
                   multiplierText(multiplier) + " = " + numberText(block) + " " +
                   translate("samples is not a supported block size.");
        }
        return false;
    }
    return true;
}

// Rate and block are scaled, while the FFT size and overlap are carried over as they are. The
// record may hold other values than the products passed in, so callers compare it through
// innerFits before relying on it. The caller owns the result.
DSPInfo* makeSampleRateInfo(const DSPInfo& outer, double multiplier) {
    return new DSPInfo(truncatedProduct(outer.sampleRateInt, multiplier), truncatedProduct(outer.blockSize, multiplier),
                       static_cast<int32_t>(outer.fftSize), static_cast<int32_t>(outer.fftOverlap),
                       outer.higherPrecision, true);
}

// The rate stays the outer one and only the block shrinks to 1. That block of 1 is what process()
// tests to choose the sample-by-sample path. The caller owns the result.
DSPInfo* makeOneSampleInfo(const DSPInfo& outer) {
    return new DSPInfo(static_cast<int32_t>(outer.sampleRateInt), 1, static_cast<int32_t>(outer.fftSize),
                       static_cast<int32_t>(outer.fftOverlap), outer.higherPrecision, false);
}

// Null means either that there are no channels or that the library failed. Callers need not tell
// these apart, since resamplingReady accepts a missing resampler only for a direction without
// ports.
SpeexResamplerState* createResampler(uint32_t channels, uint32_t inRate, uint32_t outRate, int32_t quality) {
    if (channels == 0) return nullptr;
    int error = RESAMPLER_ERR_SUCCESS;
    SpeexResamplerState* state = speex_resampler_init(channels, inRate, outRate, quality, &error);
    if (state == nullptr) {
        logError() << "DSPAdapter: resampler from " << inRate << " to " << outRate << " Hz failed: "
                   << speex_resampler_strerror(error);
        return nullptr;
    }
    // This drops the filter's leading zeros and has to happen before the first samples go in. The
    // first block after creation can therefore come out shorter than a full one, which is why the
    // callers use the produced length and not the buffer size.
    speex_resampler_skip_zeros(state);
    return state;
}

}  // namespace

// The output connector's evaluation marks and per-cycle inputs, which the adapter drives as the
// owning group does (the connector lets the adapter reach them).
struct DSPAdapter::ConnectorInputs {
    // All members are references, so a write through this struct changes the connector itself. It
    // is made afresh for each use and must not outlive the connector.
    bool& active;
    int32_t& inProgress;
    int64_t& lastCycle;
    int64_t& currentCycle;
    uint32_t& blockSize;
    SampleInputTable& samples;
    std::vector<std::vector<MIDIEvent>>& midi;
    std::vector<std::vector<DiscreteEvent>>& discrete;
    std::vector<MIDIEvent>& scratchMIDI;
    std::vector<DiscreteEvent>& scratchDiscrete;
};

// The initialisers are positional and must follow the member order above. Several neighbours share
// a type, such as lastCycle and currentCycle, so swapping two of them would still compile.
DSPAdapter::ConnectorInputs DSPAdapter::inputsOf(GroupConnector& connector) {
    return ConnectorInputs{connector.active,        connector.inProgress,   connector.lastCycle,
                           connector.currentCycle,  connector.portBlockSize, connector.sampleInputs,
                           connector.midiInputs,    connector.discreteInputs, connector.scratchMIDI,
                           connector.scratchDiscrete};
}

// ---------------------------------------------------------------------------------------------
// Construction, hand-back, destruction

DSPAdapter::DSPAdapter(DorvelContext* instance, DorvelGroup* wrapped, const DSPInfo* innerSettings,
                       int32_t resamplingMode, double multiplier)
    : group(wrapped), resampling(resamplingMode != 0 ? 1 : 0), rateMultiplier(resamplingMode != 0 ? multiplier : 1.0) {
    setContext(instance);
    keepOpenUIParameter = true;
    typeId = adapterTypeId;
    if (innerSettings != nullptr) {
        // The adapter takes its own copy because it deletes innerInfo itself. The caller keeps
        // ownership of what it passed in, and buildFromLayout relies on this by handing over a
        // record held in a unique_ptr.
        innerInfo = new DSPInfo(static_cast<int32_t>(innerSettings->sampleRateInt),
                                static_cast<int32_t>(innerSettings->blockSize),
                                static_cast<int32_t>(innerSettings->fftSize),
                                static_cast<int32_t>(innerSettings->fftOverlap), innerSettings->higherPrecision, true);
    } else {
        logError() << "DSPAdapter: no inner settings given; they are made from the outer ones at init";
    }
    if (group == nullptr) {
        logError() << "DSPAdapter: no group to wrap; the adapter has no ports";
        readResampleQuality();
        return;
    }

    // Links between parameters that both live inside the group survive its leaving the pool.
    std::vector<Dorvel*> members;
    // Members and links are collected before takeShapeOf and setAdapter touch the group. A kept
    // link names its ends by owner UID and parameter id, not by pointer, and is resolved again
    // further down.
    collectMembers(*group, members);
    const std::vector<KeptLink> kept = linksOf(members, group);
    // takeShapeOf runs once, in the loop's initialiser. The loop only repeats the log line as many
    // times as the count it returned.
    for (size_t n = takeShapeOf(*group, false); n > 0; --n)
        logError() << "DSP Adapter BAD! shouldn't get spectral channels";

    group->resetStaticDSP();
    if (innerInfo) group->setDSPInfo(innerInfo);
    group->setAdapter(true, uid);

    if (ParameterPool* pool = ParameterPool::instance()) {
        // A link is restored only if both owners and both parameters are found again; otherwise it
        // is silently dropped.
        for (const KeptLink& link : kept) {
            Dorvel* leader = findByUID(link.leaderOwner);
            Dorvel* follower = findByUID(link.followerOwner);
            Parameter* from = leader ? leader->getParameter(link.leaderId) : nullptr;
            Parameter* to = follower ? follower->getParameter(link.followerId) : nullptr;
            if (from && to) pool->linkParameters(from, to, nullptr, true);
        }
    }
    readResampleQuality();
}

void DSPAdapter::readResampleQuality() {
    // The raw preference and the value readResamplerQuality returns are both read, and they differ
    // when the stored one was corrected. Only the field is set here: a resampler that already
    // exists keeps its quality until it is created again.
    const int32_t stored = readPreference(pref::dspResamplerQuality);
    resampleQuality = readResamplerQuality();
    // A corrected value has its line already.
    if (stored == resampleQuality) logInfo() << "DSPAdapter will use resample quality : " << resampleQuality;
}

DSPAdapter::~DSPAdapter() {
    // The group goes before innerInfo because it was given that pointer as its settings and may
    // still reach it while being destroyed. After releaseGroup the group is null and its delete
    // does nothing. The outer settings in dspInfo are not owned and are left alone.
    destroyResamplers();
    freeInnerInputs();
    midiQueues.clear();
    delete group;
    group = nullptr;
    delete innerInfo;
    innerInfo = nullptr;
    freeStaging();
}

DorvelGroup* DSPAdapter::releaseGroup() {
    // Ownership passes to the caller, and a second call returns null. The group is moved to the
    // outer settings first, because innerInfo stays with the adapter and is deleted with it. From
    // then on process() finds no group and outputs silence.
    DorvelGroup* released = group;
    if (released == nullptr) return nullptr;
    released->resetStaticDSP();
    if (dspInfo) released->setDSPInfo(dspInfo);
    released->setAdapter(false, "");
    group = nullptr;
    return released;
}

// False means that there are no settings or no ports. A multiplier that does not fit still returns
// true: the adapter keeps its place and its cables, and rateRefused keeps it silent.
bool DSPAdapter::init(DorvelContext* instance, DSPInfo* settings) {
    setContext(instance);
    dspInfo = settings;
    if (settings == nullptr) {
        logError() << "DSPAdapter::init: no DSP settings for " << getName();
        return false;
    }
    // Happens only when the constructor was given no inner settings. The multiplier is checked
    // again below, so the reason text is not needed here.
    if (innerInfo == nullptr) {
        innerInfo = makeInnerInfo(*settings, rateMultiplier, nullptr);
        if (group) group->setDSPInfo(innerInfo);
    }
    if (!createChannels()) {
        logError() << "DSPAdapter::init: no ports for " << getName();
        return false;
    }
    copyGroupPortNames();
    if (!resampling) {
        if (innerInfo->blockSize != 1)
            logError() << "DSPAdapter::init: one-sample adapter " << getName() << " runs blocks of "
                       << innerInfo->blockSize;
        return true;
    }

    // One queue per MIDI input. scaleMIDIIntoQueues clears and refills them on the audio thread,
    // and since clear() keeps the capacity, up to 256 events per port need no allocation.
    midiQueues.assign(numMidiIn, {});
    for (auto& queue : midiQueues) queue.reserve(reservedQueueEvents);
    std::string why;
    // The inner record came from the constructor and need not match the settings given here.
    // buildFromLayout relies on this test after a refused multiplier: with an outer rate of 44100
    // and 3x it passes a record at 44100, the expected 132300 differs, and the adapter stays
    // silent.
    rateRefused = !innerFits(*settings, rateMultiplier, *innerInfo, &why);
    if (rateRefused) {
        logError() << why << " " << getName() << " stays silent.";
        return true;
    }
    createInputResampler();
    createOutputResampler();
    allocateStaging();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Inner settings and resamplers

bool DSPAdapter::acceptsMultiplier(const DSPInfo& outer, double multiplier, std::string* why) {
    // Tested before the trial record is built, so a NaN or negative multiplier never reaches the
    // settings constructor. The check uses only its arguments and changes no adapter state.
    if (!usableMultiplier(multiplier, why)) return false;
    // The settings record itself decides what it accepts.
    DSPInfo candidate(truncatedProduct(outer.sampleRateInt, multiplier), truncatedProduct(outer.blockSize, multiplier),
                      static_cast<int32_t>(outer.fftSize), static_cast<int32_t>(outer.fftOverlap),
                      outer.higherPrecision, false);
    return innerFits(outer, multiplier, candidate, why);
}

// Besides returning the record this sets rateRefused, so callers read that flag afterwards. A
// record comes back even on refusal, which keeps innerInfo non-null. The caller owns it.
DSPInfo* DSPAdapter::makeInnerInfo(const DSPInfo& outer, double multiplier, std::string* why) {
    if (!resampling) {
        rateRefused = false;
        return makeOneSampleInfo(outer);
    }
    DSPInfo* inner = makeSampleRateInfo(outer, multiplier);
    rateRefused = !innerFits(outer, multiplier, *inner, why);
    return inner;
}

// Needs innerInfo and dspInfo to be the current ones, since both rates and the block length are
// read from them. With no sample inputs nothing is created and resamplingReady does not ask for
// it.
void DSPAdapter::createInputResampler() {
    if (numSampleIn == 0) return;
    inputResampler = createResampler(numSampleIn, dspInfo->sampleRateInt, innerInfo->sampleRateInt, resampleQuality);
    const size_t block = innerInfo->blockSize;
    // One zeroed allocation holds all channels back to back: with 2 channels and an inner block of
    // 512 the pointers are at offsets 0 and 512. The zeros matter because the resampler may fill
    // only part of the first block, and the rest must read as silence.
    innerInputStorage = static_cast<double*>(std::calloc(static_cast<size_t>(numSampleIn) * block, sizeof(double)));
    if (innerInputStorage == nullptr) {
        logError() << "DSPAdapter: no room for the resampled inputs of " << getName();
        // innerInputs stays empty on this path, which resamplingReady takes as not ready, so the
        // adapter goes silent instead of writing through a null pointer.
        return;
    }
    innerInputs.resize(numSampleIn);
    for (uint32_t c = 0; c < numSampleIn; ++c) innerInputs[c] = innerInputStorage + c * block;
}

void DSPAdapter::createOutputResampler() {
    outputResampler = createResampler(numSampleOut, innerInfo->sampleRateInt, dspInfo->sampleRateInt, resampleQuality);
}

// One inner-length and one outer-length float buffer serve every channel in turn, so a channel's
// result has to be copied out before the next is resampled. The adapter ends up with both buffers
// or neither, and the counts are nonzero only when both exist.
void DSPAdapter::allocateStaging() {
    freeStaging();
    innerFloats = static_cast<float*>(std::calloc(innerInfo->blockSize, sizeof(float)));
    outerFloats = static_cast<float*>(std::calloc(dspInfo->blockSize, sizeof(float)));
    if (innerFloats == nullptr || outerFloats == nullptr) {
        logError() << "DSPAdapter: no room for the staging buffers of " << getName();
        freeStaging();
        return;
    }
    innerFloatCount = innerInfo->blockSize;
    outerFloatCount = dspInfo->blockSize;
}

// The pointers are cleared so that a repeated call, such as the destructor after a refused rate,
// does nothing.
void DSPAdapter::destroyResamplers() {
    if (inputResampler) speex_resampler_destroy(inputResampler);
    if (outputResampler) speex_resampler_destroy(outputResampler);
    inputResampler = nullptr;
    outputResampler = nullptr;
}

// The channel pointers lead into the storage, so they are dropped together with it.
void DSPAdapter::freeInnerInputs() {
    innerInputs.clear();
    std::free(innerInputStorage);
    innerInputStorage = nullptr;
}

void DSPAdapter::freeStaging() {
    std::free(innerFloats);
    std::free(outerFloats);
    innerFloats = nullptr;
    outerFloats = nullptr;
    innerFloatCount = 0;
    outerFloatCount = 0;
}

// Apart from missing parts this checks that the staging buffers have the lengths of the current
// blocks. Without that, a change of block size could run the conversion loops past the end of a
// buffer.
bool DSPAdapter::resamplingReady() const {
    if (rateRefused || innerFloats == nullptr || outerFloats == nullptr) return false;
    if (numSampleIn > 0 && (inputResampler == nullptr || innerInputs.empty())) return false;
    if (numSampleOut > 0 && outputResampler == nullptr) return false;
    return innerFloatCount == innerInfo->blockSize && outerFloatCount == portBlockSize;
}

void DSPAdapter::dspInfoChanged() {
    if (dspInfo == nullptr) return;
    // The module base re-created the ports with default names.
    copyGroupPortNames();
    // The old record is only remembered here and deleted at the end, because the group keeps
    // pointing at it until setDSPInfo gives it the new one.
    DSPInfo* previous = innerInfo;
    std::string why;
    if (resampling) {
        // Resamplers and input storage are tied to the old rates and block, so they go first.
        // innerInfo must be replaced before they are created again, since the create functions
        // read it.
        freeInnerInputs();
        destroyResamplers();
        innerInfo = makeInnerInfo(*dspInfo, rateMultiplier, &why);
        if (rateRefused) {
            freeStaging();
            logError() << why << " " << getName() << " stays silent until the rates fit again.";
        } else {
            createInputResampler();
            createOutputResampler();
            allocateStaging();
        }
    } else {
        innerInfo = makeInnerInfo(*dspInfo, rateMultiplier, nullptr);
    }
    if (group) {
        group->resetStaticDSP();
        group->setDSPInfo(innerInfo);
    }
    // The inner cycle count starts over with the new settings, as its steps have the length of the
    // inner block.
    innerPosition = 0;
    delete previous;
}

bool DSPAdapter::setSampleRateMultiplier(double multiplier) {
    // In this mode the multiplier is fixed at 1.0 and the inner block at 1, so there is nothing to
    // change.
    if (!resampling) {
        logError() << "DSPAdapter::setSampleRateMultiplier: " << getName() << " runs one sample at a time";
        return false;
    }
    if (dspInfo == nullptr || group == nullptr) {
        logError() << "DSPAdapter::setSampleRateMultiplier: " << getName() << " is not running a group";
        return false;
    }
    // Built before the lock: the audio thread skips blocks for as long as it is held.
    DSPInfo* next = makeSampleRateInfo(*dspInfo, multiplier);
    std::string why;
    // On refusal nothing of the running adapter has been touched yet: the trial record is deleted
    // and the old rate goes on. For an outer 48000 Hz and 512 samples, a multiplier of 1/2 asks
    // for 24000 Hz and 256 samples.
    if (!innerFits(*dspInfo, multiplier, *next, &why)) {
        delete next;
        showMessage(why + " " + translate("The previous rate is kept."), MessageError);
        return false;
    }
    // This lock waits, unlike the tryLock on the audio thread. While it is held, process() outputs
    // silence and a discrete-rate step is skipped, so no block sees half-replaced settings.
    if (!adapterMutex.lock()) {
        delete next;
        logError() << "DSPAdapter::setSampleRateMultiplier: lock failed; " << getName() << " keeps its rate";
        return false;
    }
    // Changed only under the lock because the MIDI scaling reads it during a block. It must agree
    // with the rates the resamplers are built for.
    rateMultiplier = multiplier;
    freeInnerInputs();
    destroyResamplers();
    DSPInfo* previous = innerInfo;
    innerInfo = next;
    rateRefused = false;
    createInputResampler();
    createOutputResampler();
    group->resetStaticDSP();
    group->setDSPInfo(innerInfo);
    // The group received the new record just before, so nothing here points to the old one any
    // more.
    delete previous;
    innerPosition = 0;
    allocateStaging();
    adapterMutex.unlock();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Block processing (audio thread: no allocation, no blocking lock, no logging)

void DSPAdapter::silenceOutputs() {
    // MIDI lists are emptied along with the samples, so that a skipped block does not repeat the
    // events of the one before.
    for (double* out : m_sampleOut) std::memset(out, 0, portBlockSize * sizeof(double));
    for (auto& list : midiOutputs) list.clear();
}

// Drops what the output connector has gathered. It has to come after its samples and events were
// copied out, and it is also called for skipped blocks so that leftovers do not reach the next
// one.
void DSPAdapter::resetOutputConnectorInputs() {
    if (group == nullptr) return;
    if (GroupConnector* connector = group->getOutputConnector()) connector->resetInputEvents();
}

void DSPAdapter::process() {
    // Tested before the lock is taken, so this early return has nothing to unlock.
    if (group == nullptr || innerInfo == nullptr) {
        silenceOutputs();
        return;
    }
    // A sample-rate adapter may take either path, and the editor may be replacing its inner
    // settings: both paths then run only under the adapter's lock.
    if (resampling && !adapterMutex.tryLock()) {
        silenceOutputs();
        resetOutputConnectorInputs();
        return;
    }
    // The refusal is tested before the block size because a fallback record can itself have a
    // block of 1. In the other order such an adapter would run its group at a rate that was
    // refused.
    if (resampling && rateRefused) {
        silenceOutputs();
        resetOutputConnectorInputs();
    } else if (innerInfo->blockSize == 1) {
        processOneSample();
    } else if (!resamplingReady()) {
        silenceOutputs();
        resetOutputConnectorInputs();
    } else {
        processResampling();
    }
    // Every branch above falls through to this point with the lock still held. A return added
    // inside them would leave it locked, and each later block would be silent.
    if (resampling) adapterMutex.unlock();
}

void DSPAdapter::feedInputConnector(int64_t cycle, const double* const* samples, size_t sampleCount,
                                    uint32_t blockLength, const std::vector<std::vector<MIDIEvent>>& midi) {
    // Both modes hand over their inputs here: the one-sample path passes the adapter's own tables
    // at the outer rate, the resampling path its converted samples and queues.
    GroupConnector* connector = group->getInputConnector();
    if (connector == nullptr) return;
    // Discrete and spectral tables stay empty: the connector reads nothing there.
    ConnectorFeed feed;
    // The cycle must be the one the group is then run at, which is currentCycle for the one-sample
    // path and innerPosition for the resampling one. The tables are passed as bare pointers into
    // the caller's data, which has to stay in place.
    feed.cycle = cycle;
    feed.samples = samples;
    feed.sampleCount = static_cast<uint32_t>(sampleCount);
    feed.blockLength = blockLength;
    feed.midi = midi.data();
    feed.midiCount = static_cast<uint32_t>(midi.size());
    connector->handOverInputs(feed);
}

// One cable into the output connector at sample e of the block (inner cycle c + e).
void DSPAdapter::pullOneSample(ConnectorInputs& to, const GroupConnector& connector, const CableEntry& entry,
                               int64_t c, uint32_t e) {
    const ChannelInfo* in = connector.getPort(portInput, entry.destinationChannel);
    Dorvel* source = entry.source;
    const ChannelInfo* from = source ? source->getPort(portOutput, entry.sourceChannel) : nullptr;
    // A cable with an end that no longer resolves to a port is skipped.
    if (in == nullptr || from == nullptr) return;
    const uint32_t i = in->indexInKind;
    switch (in->kind) {
        case portDiscrete:
            source->processCycleFor(from, c + e, nullptr, nullptr, &to.scratchDiscrete);
            if (i < to.discrete.size()) {
                // The source ran for a single sample, so every event it produced belongs to
                // position e of the outer block. The scratch list is emptied afterwards even when
                // there is no list to append to, or the next cable would deliver these events
                // again.
                for (DiscreteEvent& event : to.scratchDiscrete) event.sampleOffset = e;
                to.discrete[i].insert(to.discrete[i].end(), to.scratchDiscrete.begin(), to.scratchDiscrete.end());
            }
            to.scratchDiscrete.clear();
            break;
        case portMIDI:
            source->processCycleFor(from, c + e, nullptr, &to.scratchMIDI, nullptr);
            if (i < to.midi.size()) {
                for (MIDIEvent& event : to.scratchMIDI) event.sampleOffset = static_cast<int32_t>(e);
                to.midi[i].insert(to.midi[i].end(), to.scratchMIDI.begin(), to.scratchMIDI.end());
            }
            to.scratchMIDI.clear();
            break;
        case portSample:
            if (i >= m_sampleOut.size()) break;
            // A single cable writes straight into the output buffer. With two or more, each value
            // is added: 0.25 and 0.5 give 0.75. The sum depends on processOneSample having zeroed
            // the buffers first.
            if (in->connectionCount < 2) {
                source->processCycleFor(from, c + e, &m_sampleOut[i][e], nullptr, nullptr);
            } else {
                double value = 0.0;
                source->processCycleFor(from, c + e, &value, nullptr, nullptr);
                m_sampleOut[i][e] += value;
            }
            break;
        default:
            break;
    }
}

// Every cable inside is evaluated sample by sample: sample e of this block is inner cycle c + e.
void DSPAdapter::processOneSample() {
    // Inputs are handed over before the group is run, because evaluating the cables below can
    // reach back to the input connector within the same block.
    feedInputConnector(currentCycle, sampleInputs.data(), sampleInputs.size(), portBlockSize, midiInputs);
    for (double* out : m_sampleOut) std::memset(out, 0, portBlockSize * sizeof(double));
    group->beginCycle();

    GroupConnector* connector = group->getOutputConnector();
    const int64_t c = currentCycle;
    const uint32_t n = portBlockSize;
    if (connector != nullptr) {
        ConnectorInputs to = inputsOf(*connector);
        // The cables are pulled only if the connector is active, has not been evaluated for this
        // cycle and is not in the middle of an evaluation. The last condition stops a loop in the
        // patch from entering again.
        if (to.active && to.lastCycle != c && to.inProgress == 0) {
            to.currentCycle = c;
            // With c at 1024 and a port block of 256 this runs inner cycles 1024 to 1279. All
            // cables are finished for one sample before the next begins, which is what lets
            // feedback inside the group work with a delay of samples instead of blocks.
            for (uint32_t e = 0; e < n; ++e) {
                to.inProgress = 1;
                for (const CableEntry& entry : connector->getCableEntries()) pullOneSample(to, *connector, entry, c, e);
            }
            to.lastCycle = c + static_cast<int64_t>(innerInfo->blockSize) - 1;
            to.inProgress = 0;
        }
        const size_t midi = std::min(midiOutputs.size(), to.midi.size());
        // assign replaces the previous events, so these lists need no clearing first. The copy has
        // to precede the reset at the end, which empties the connector's lists.
        for (size_t i = 0; i < midi; ++i) midiOutputs[i].assign(to.midi[i].begin(), to.midi[i].end());
    }
    group->endCycle();
    resetOutputConnectorInputs();
}

void DSPAdapter::scaleMIDIIntoQueues() {
    const size_t count = std::min(midiQueues.size(), midiInputs.size());
    for (size_t i = 0; i < count; ++i) {
        std::vector<MIDIEvent>& queue = midiQueues[i];
        queue.clear();
        for (MIDIEvent event : midiInputs[i]) {
            // Offsets move to the inner time scale and are truncated: 100 becomes 200 at 2x, and
            // 101 becomes 50 at 1/2x. The loop works on copies, so the adapter's own inputs keep
            // their outer offsets.
            event.sampleOffset = static_cast<int32_t>(event.sampleOffset * rateMultiplier);
            queue.push_back(event);
        }
    }
}

// Positions the resampler did not produce keep their previous content.
void DSPAdapter::resampleInput(uint32_t channel, uint32_t outerLength) {
    // The caller must have put this channel's samples into outerFloats. Both lengths go in as
    // available room and come back as the samples used and produced, so the copy below covers only
    // what was really written.
    spx_uint32_t inLength = outerLength;
    spx_uint32_t outLength = innerFloatCount;
    speex_resampler_process_float(inputResampler, channel, outerFloats, &inLength, innerFloats, &outLength);
    double* inner = innerInputs[channel];
    for (spx_uint32_t k = 0; k < outLength; ++k) inner[k] = innerFloats[k];
}

// Returns how many samples now lie in outerFloats, or 0 if the connector has no buffer for this
// channel. The output connector must exist, which both callers check first. The next channel
// overwrites the result.
uint32_t DSPAdapter::resampleOutput(uint32_t channel) {
    ConnectorInputs from = inputsOf(*group->getOutputConnector());
    if (channel >= from.samples.size() || from.samples[channel] == nullptr) return 0;
    const double* inner = from.samples[channel];
    // Bounded by both sizes, so neither the connector's buffer nor the staging buffer is overrun
    // if their lengths differ.
    const uint32_t length = std::min(innerFloatCount, from.blockSize);
    for (uint32_t k = 0; k < length; ++k) innerFloats[k] = static_cast<float>(inner[k]);
    spx_uint32_t inLength = length;
    spx_uint32_t outLength = outerFloatCount;
    speex_resampler_process_float(outputResampler, channel, innerFloats, &inLength, outerFloats, &outLength);
    return outLength;
}

void DSPAdapter::runInnerBlock() {
    Clock* clock = innerInfo->clock;
    // The inner clock's listeners run around the group's block, all at the same innerPosition. The
    // callers advance that count only afterwards.
    if (clock) clock->firePreClock(innerPosition);
    if (GroupConnector* connector = group->getOutputConnector()) connector->processAsSinkForAdapter(innerPosition);
    if (clock) clock->firePostClock(innerPosition);
}

void DSPAdapter::appendScaledMIDIOutputs() {
    GroupConnector* connector = group->getOutputConnector();
    if (connector == nullptr) return;
    ConnectorInputs from = inputsOf(*connector);
    const size_t count = std::min(midiOutputs.size(), from.midi.size());
    for (size_t i = 0; i < count; ++i) {
        for (MIDIEvent event : from.midi[i]) {
            // The inverse of the input scaling: an inner offset of 200 at 2x returns to 100, and
            // 101 becomes 50.
            event.sampleOffset = static_cast<int32_t>(event.sampleOffset / rateMultiplier);
            // Events are appended, so the lists must be empty of earlier ones when this runs;
            // processDiscrete clears them itself. It must also run before the connector is reset,
            // since that drops the source events.
            midiOutputs[i].push_back(event);
        }
    }
}

void DSPAdapter::processResampling() {
    const uint32_t innerBlock = innerInfo->blockSize;
    if (group->getInputConnector() != nullptr) {
        scaleMIDIIntoQueues();
        // Each channel is converted to float and resampled before the next one, because all of
        // them share outerFloats and innerFloats. The resampler keeps its filter history per
        // channel.
        for (uint32_t c = 0; c < numSampleIn; ++c) {
            const double* in = sampleInputs[c];
            for (uint32_t k = 0; k < portBlockSize; ++k) outerFloats[k] = static_cast<float>(in[k]);
            resampleInput(c, portBlockSize);
        }
        feedInputConnector(innerPosition, innerInputs.data(), innerInputs.size(), innerBlock, midiQueues);
    }
    runInnerBlock();

    GroupConnector* connector = group->getOutputConnector();
    if (connector != nullptr) {
        // The group's connector and the adapter may have different port counts, so only channels
        // that both have are read.
        const uint32_t outputs = std::min(numSampleOut, connector->getPortCount(portInput, portSample));
        for (uint32_t c = 0; c < outputs; ++c) {
            const uint32_t produced = resampleOutput(c);
            double* out = m_sampleOut[c];
            for (uint32_t k = 0; k < produced; ++k) out[k] = outerFloats[k];
        }
    }
    // Advanced after the inputs were handed over and the block was run, as both must use the same
    // position. With an inner block of 1024 the blocks run at 0, 1024, 2048.
    innerPosition += innerBlock;
    appendScaledMIDIOutputs();
    resetOutputConnectorInputs();
}

// ---------------------------------------------------------------------------------------------
// Discrete-rate step: one whole inner block per outer sample, under the lock beginCycle took

void DSPAdapter::beginCycle() {
    // Only tries the lock, so the audio thread never waits for the editor. The outcome is kept in
    // lockHeld, which makes processDiscrete skip the step on failure and tells endCycle whether
    // there is anything to release.
    if (resampling) lockHeld = adapterMutex.tryLock();
}

void DSPAdapter::endCycle() {
    // Unlocks only what this cycle's beginCycle obtained, and clears the mark so that a second
    // call does not unlock again.
    if (resampling && lockHeld) {
        adapterMutex.unlock();
        lockHeld = false;
    }
}

void DSPAdapter::processDiscrete() {
    // Events of this sample only: nothing clears the lists between discrete-rate cycles.
    for (auto& list : midiOutputs) list.clear();
    if (!resampling || !lockHeld || group == nullptr || !resamplingReady()) {
        // Inputs are dropped on a skipped step too, or their events would pile up and arrive
        // together in a later one. The sample outputs are not written and keep their last values.
        for (auto& list : midiInputs) list.clear();
        return;
    }
    const uint32_t innerBlock = innerInfo->blockSize;
    const uint32_t outerBlock = std::min(dspInfo->blockSize, outerFloatCount);
    if (group->getInputConnector() != nullptr) {
        scaleMIDIIntoQueues();
        for (uint32_t c = 0; c < numSampleIn; ++c) {
            // The single input value is held for a whole outer block, so 0.5 with a block of 512
            // becomes 512 samples of 0.5. The resampler then has enough input for a full inner
            // block.
            std::fill(outerFloats, outerFloats + outerBlock, static_cast<float>(sampleInputValues[c]));
            resampleInput(c, outerBlock);
        }
        feedInputConnector(innerPosition, innerInputs.data(), innerInputs.size(), innerBlock, midiQueues);
    }
    // The scaled copies are in midiQueues by now, and the connector was given those, so the
    // originals can go before the block runs.
    for (auto& list : midiInputs) list.clear();
    runInnerBlock();

    GroupConnector* connector = group->getOutputConnector();
    if (connector != nullptr) {
        const uint32_t outputs = std::min(numSampleOut, connector->getPortCount(portInput, portSample));
        // Only the first resampled sample becomes this step's output. If the resampler produced
        // nothing, the previous value stays.
        for (uint32_t c = 0; c < outputs && c < sampleOutputValues.size(); ++c)
            if (resampleOutput(c) > 0) sampleOutputValues[c] = outerFloats[0];
    }
    innerPosition += innerBlock;
    appendScaledMIDIOutputs();
    // Otherwise the next step would add its cables to this step's sums and events.
    resetOutputConnectorInputs();
}

// ---------------------------------------------------------------------------------------------
// What the adapter runs differently from the plain relay of the wrapper base

void DSPAdapter::setSyncSource(SyncSource* source) {
    // In resampling mode the group alone receives the source and getSyncSource reads it back from
    // there, so the two must keep choosing the same side. A one-sample adapter keeps the source
    // itself.
    if (resampling && group)
        group->setSyncSource(source);
    else
        Dorvel::setSyncSource(source);
}

SyncSource* DSPAdapter::getSyncSource() {
    return resampling && group ? group->getSyncSource() : Dorvel::getSyncSource();
}

void DSPAdapter::setParentGroup(DorvelGroup* parent) {
    Dorvel::setParentGroup(parent);
    if (group) group->setParentGroup(parent);
}

void DSPAdapter::setUID(const std::string& newUID) {
    Dorvel::setUID(newUID);
    // The group's current inside-adapter flag is passed back unchanged; only the UID is new.
    if (group) group->setAdapter(group->isInsideAdapter(), newUID);
}

void DSPAdapter::start() {
    if (group) group->start();
}

void DSPAdapter::stop() {
    // The adapter's own channels are cleared first, and this happens even without a group.
    clearChannels(true, portAllKinds);
    if (group) group->stop();
}

void DSPAdapter::setOffline() {
    if (group) group->setOffline();
}

// Without inner settings the counts are written as 0. buildFromLayout does not read the size and
// rate attributes back: it derives them from the parent's settings and the multiplier.
void DSPAdapter::writeLayoutAttributes(WrapperAttributeWriter& out) {
    out.mode("processingMode", getMode());
    out.text("displayName", getName());
    out.count("bufferSize", innerInfo != nullptr ? innerInfo->blockSize : 0u);
    out.count("sampleRate", innerInfo != nullptr ? innerInfo->sampleRateInt : 0u);
    if (isResampling()) out.number("sampleRateMultiplier", rateMultiplier);
    out.count("fftWindowSize", innerInfo != nullptr ? innerInfo->fftSize : 0u);
    out.count("fftOverlap", innerInfo != nullptr ? innerInfo->fftOverlap : 0u);
    out.word("resamplingAlgorithm", "default");
}

Dorvel* DSPAdapter::buildFromLayout(WrapperElementReader& element, DorvelGroup* parent) {
    const std::string name = element.text("displayName");
    const uint32_t mode = element.mode("processingMode");
    double multiplier = 1.0;
    // Written as a negated comparison so that NaN also falls back to 1.0. Infinity passes here and
    // is refused by acceptsMultiplier below.
    if (!element.number("sampleRateMultiplier", multiplier) || !(multiplier > 0.0)) multiplier = 1.0;

    // Looked up before the group is built, so the early return has no built group to dispose of.
    DSPInfo* outer = element.settingsFor(parent);
    if (outer == nullptr) {
        logError() << "XMLSerializer: DSPAdapter " << element.fileId() << " has no DSP settings to run at; skipped";
        return nullptr;
    }
    DorvelGroup* group = element.buildGroup();
    if (group == nullptr) return nullptr;

    // The mode is not stored separately: a layout without a multiplier reads as 1.0 and gives a
    // one-sample adapter.
    const bool resampling = multiplier != 1.0;
    std::unique_ptr<DSPInfo> inner;
    std::string why;
    if (resampling && acceptsMultiplier(*outer, multiplier, &why)) {
        inner = std::make_unique<DSPInfo>(static_cast<int32_t>(outer->sampleRate * multiplier),
                                          static_cast<int32_t>(outer->blockSize * multiplier),
                                          static_cast<int32_t>(outer->fftSize), static_cast<int32_t>(outer->fftOverlap),
                                          outer->higherPrecision, true);
    } else {
        if (resampling) {
            // The adapter keeps its multiplier and stays silent until the settings fit.
            logError() << "XMLSerializer: DSPAdapter multiplier " << multiplier << " does not fit: " << why;
        }
        // Serves both the one-sample mode, with a block of 1, and a refused multiplier, with the
        // outer rate and block unchanged. In the second case the mismatch with the multiplier is
        // what makes init set rateRefused.
        inner = std::make_unique<DSPInfo>(static_cast<int32_t>(outer->sampleRate),
                                          resampling ? static_cast<int32_t>(outer->blockSize) : 1,
                                          static_cast<int32_t>(outer->fftSize), static_cast<int32_t>(outer->fftOverlap),
                                          outer->higherPrecision, false);
    }

    auto* adapter = new DSPAdapter(element.instance(), group, inner.get(), resampling ? 1 : 0, multiplier);
    if (!name.empty()) adapter->applyName(name);
    const std::string uid = element.takeUID();
    adapter->setUID(uid);
    group->setAdapter(true, uid);
    // A failed init does not discard the adapter. It is switched off but still joins the parent,
    // so the group and its contents stay in the loaded layout.
    if (!adapter->init(element.instance(), outer)) {
        logError() << "ERROR!! eff->init failed!";
        adapter->setActive(false);
    }
    // The parent may be a group that plays already (a selection's).
    admitToAudioThread(*adapter);
    if (parent != nullptr) parent->addDorvel(adapter);
    element.built(uid);
    // The stored mode is applied last and to both, so that the adapter and its group agree.
    adapter->setMode(mode, false);
    group->setMode(mode, false);
    return adapter;
}

bool DSPAdapter::hasFlags(uint32_t mask) {
    // A mask containing deniedFlag is answered with false as a whole, even if the base would
    // accept its other bits.
    if ((mask & deniedFlag) != 0) return false;
    return GroupWrapperDorvel::hasFlags(mask);
}

}  // namespace quorel
