/*
 * Copies audio blocks into a ring and tells a view when to redraw. process fills the ring and
 * passes the input on, while the idle callbacks act on three atomic flags: resizeRequested,
 * dataChanged and clearRequested. applySize replaces or shortens the ring under the lock that
 * process tries to take. ringLength is the part in use and capacity the spacing between channels;
 * the two differ after a shrink.
 */
#include "modules/audio/WaveViewer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "modules/audio/shared/ModuleParameters.h"

namespace quorel {

namespace {

// Limits the redraws that onGuiIdle starts to 20 a second.
constexpr double redrawPeriodMs = 50.0;

}  // namespace

WaveViewer::WaveViewer(unsigned count, bool gatedFamily) : channels(count), gated(gatedFamily) {
    char id[64];
    std::snprintf(id, sizeof id, gated ? "com.quorel.BasicWaveViewer_%u" : "com.quorel.WaveViewer_%u", channels);
    typeId = id;
    typeName = "WaveViewer";
    NamedObject::setName(typeName);
    // The gated family adds its two control inputs after the signals: with 2 channels, input 2 is
    // the gate and input 3 the clear trigger.
    numSampleIn = channels + (gated ? 2 : 0);
    numSampleOut = channels;
    flags &= ~flagRandomizeParameters;
    auto* size = new Parameter(this, idSize, translate("Size in ms"), controlTextBox, false, 1000.0, 0.00001,
                               360000.0, 0.01, "", 6, Parameter::curveLinear, "");
    size->setListed(true);
    size->setHostListed(true);
    parameters.emplace(idSize, size);
}

WaveViewer::~WaveViewer() {
    // The listeners go first, so that no idle callback can reach the ring or the provider once
    // they are released.
    if (listening) {
        if (DorvelContext* instance = getContext()) {
            instance->removeNonGuiIdleListener(this);
            instance->removeGuiIdleListener(this);
        }
    }
    freeRing();
    provider.reset();
}

// May run more than once: the null check and the listening flag keep the provider and the
// registrations single. Without a context, registration is left to a later call.
void WaveViewer::initialize() {
    if (provider == nullptr) provider = std::make_unique<InnerProvider>(*this);
    DorvelContext* instance = getContext();
    if (instance != nullptr && !listening) {
        instance->addNonGuiIdleListener(this);
        instance->addGuiIdleListener(this);
        listening = true;
    }
}

void WaveViewer::nameChannels() {
    if (!gated || inputPorts.size() < channels + 2) return;
    inputPorts[channels].name = translate("Capture Gate");
    inputPorts[channels + 1].name = translate("Clear Contents Trigger");
}

void WaveViewer::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // A size change only raises a flag, and onNonGuiIdle does the work later, because applySize
    // may sleep on the lock and allocate memory.
    if (id == idSize)
        resizeRequested.store(true, std::memory_order_relaxed);
    else if (id == -1)
        applySize();
}

// The ring's frame count depends on the sample rate. Freeing it first forces applySize to allocate
// anew; otherwise an unchanged size would take the shrink path and keep a capacity worked out for
// the old rate.
void WaveViewer::dspInfoChanged() {
    lockPatiently();
    freeRing();
    lock.unlock();
    applySize();
    notifyViews();
}

// ---- Main thread -----------------------------------------------------------------------------

void WaveViewer::lockPatiently() {
    while (!lock.tryLock()) usleep(10000);
}

// Outside the destructor, the caller must hold the lock, since the audio thread writes through
// ring. allocatedSize and writeIndex are left as they are.
void WaveViewer::freeRing() {
    std::free(ring);
    ring = nullptr;
    capacity = 0;
    ringLength = 0;
}

// A size outside the parameter's range is refused: the parameter returns to the allocated size.
// A smaller size only shortens the ring in use; a larger one (or none yet) allocates a new,
// zeroed ring. A ring that cannot be had, or one of no frames, records nothing.
void WaveViewer::applySize() {
    Parameter* parameter = getParameter(idSize);
    if (parameter == nullptr || dspInfo == nullptr) return;
    const double size = doubleOf(parameter, 1000.0);
    // The negated test also refuses a size that is not a number.
    if (!(size >= parameter->getHardMin() && size <= parameter->getHardMax())) {
        setParameterValue(parameter, allocatedSize);
        fireParameterUpdate(parameter, false);
        return;
    }
    const uint32_t frames = static_cast<uint32_t>(audio::msToSamples(size, dspInfo->samplesPerMs));
    // The lock is released by hand, so each return below needs its own unlock; a missed one would
    // stop recording and hang the next lockPatiently.
    lockPatiently();
    if (ring != nullptr && size <= allocatedSize) {
        // capacity and allocatedSize stay, so the channel offsets hold and a later return to the
        // old size needs no allocation. Going from 1000 ms to 500 ms at 48 samples per ms uses
        // 24000 of 48000 frames, and a writeIndex of 30000 restarts at 0.
        ringLength = frames < capacity ? frames : capacity;
        if (writeIndex >= ringLength) writeIndex = 0;
        lock.unlock();
        return;
    }
    freeRing();
    if (frames > 0 && channels > 0) {
        const size_t total = static_cast<size_t>(frames) * channels;
        if (total <= std::numeric_limits<size_t>::max() / sizeof(double))
            ring = static_cast<double*>(std::calloc(total, sizeof(double)));
        if (ring == nullptr) {
            logError() << "WaveViewer: no memory for " << frames << " frames of " << channels << " channels";
            lock.unlock();
            return;
        }
        capacity = frames;
    }
    ringLength = capacity;
    if (writeIndex >= ringLength) writeIndex = 0;
    allocatedSize = size;
    lock.unlock();
}

void WaveViewer::notifyViews() {
    if (provider == nullptr) return;
    provider->notify(AudioDataProviderListener::aboutToChange);
    provider->notify(AudioDataProviderListener::changed);
}

// Handles at most one request per call, resize first. Requests it does not reach keep their flags
// for a later call.
void WaveViewer::onNonGuiIdle() {
    if (resizeRequested.load(std::memory_order_relaxed)) {
        applySize();
        notifyViews();
        resizeRequested.store(false, std::memory_order_relaxed);
    } else if (dataChanged.exchange(false, std::memory_order_relaxed)) {
        notifyViews();
    } else if (clearRequested.load(std::memory_order_relaxed)) {
        lockPatiently();
        // Channels lie capacity frames apart while only ringLength are in use, so each one is
        // cleared separately.
        if (ring != nullptr)
            for (uint32_t c = 0; c < channels; ++c) std::memset(ring + size_t(c) * capacity, 0, ringLength * sizeof(double));
        notifyViews();
        clearRequested.store(false, std::memory_order_relaxed);
        lock.unlock();
    }
}

// Shares dataChanged with onNonGuiIdle: the exchange lets whichever comes first do the redraw.
// With calls every 16 ms, the fourth reaches 64 ms, redraws if there is new data and restarts the
// count at 0.
void WaveViewer::onGuiIdle(double elapsedMilliseconds) {
    guiTime += elapsedMilliseconds;
    if (guiTime < redrawPeriodMs) return;
    if (dataChanged.exchange(false, std::memory_order_relaxed)) notifyViews();
    guiTime = 0.0;
}

// ---- Audio thread ----------------------------------------------------------------------------

void WaveViewer::passThrough() {
    for (uint32_t c = 0; c < channels; ++c) std::memcpy(sampleOutput(c), sampleInput(c), portBlockSize * sizeof(double));
}

// A capture only ever raises the redraw flag: the idle side clears it once drawn.
void WaveViewer::recordGated() {
    const double* gate = sampleInput(channels);
    const double* clear = sampleInput(channels + 1);
    const uint32_t length = ring != nullptr ? ringLength : 0;
    bool captured = false;
    for (uint32_t i = 0; i < portBlockSize; ++i) {
        const bool on = gate[i] == 1.0;
        // lastGate persists between blocks, so a gate held across a block border goes on recording
        // instead of restarting.
        if (on && !lastGate) writeIndex = 0;
        // Clearing is left to the idle side, which keeps the memset out of the audio thread.
        if (clear[i] == 1.0) clearRequested.store(true, std::memory_order_relaxed);
        if (on && length > 0) {
            if (writeIndex >= length) writeIndex = 0;
            for (uint32_t c = 0; c < channels; ++c) ring[size_t(c) * capacity + writeIndex] = sampleInput(c)[i];
            writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;
            captured = true;
        }
        lastGate = on;
    }
    if (captured) dataChanged.store(true, std::memory_order_relaxed);
}

// Runs that a longer block overwrites within itself are skipped, so at most two copies remain.
void WaveViewer::recordPlain() {
    const uint32_t length = ring != nullptr ? ringLength : 0;
    if (length == 0) return;
    // The index rests at length after a block that ended exactly at the ring's end, so the wrap is
    // made up for here.
    if (writeIndex >= length) writeIndex = 0;
    const uint32_t frames = portBlockSize;
    uint32_t first = length - writeIndex;
    if (first > frames) first = frames;
    for (uint32_t c = 0; c < channels; ++c)
        std::memcpy(ring + size_t(c) * capacity + writeIndex, sampleInput(c), first * sizeof(double));
    writeIndex += first;
    uint32_t done = first;
    const uint32_t rest = frames - done;
    // With length 100, writeIndex 70 and 256 frames, 30 go to the ring's end and 226 remain. One
    // full run of 100 is skipped, then 100 and 26 frames are copied, leaving writeIndex at 26 and
    // the latest 100 frames in the ring.
    if (rest > length) done += (rest - length) / length * length;
    while (done < frames) {
        const uint32_t run = frames - done < length ? frames - done : length;
        for (uint32_t c = 0; c < channels; ++c)
            std::memcpy(ring + size_t(c) * capacity, sampleInput(c) + done, run * sizeof(double));
        writeIndex = run;
        done += run;
    }
    dataChanged.store(true, std::memory_order_relaxed);
}

void WaveViewer::process() {
    // numSampleIn includes the gate and clear inputs, so recordGated can read them without a check
    // of its own.
    if (sampleInputs.size() < numSampleIn || m_sampleOut.size() < channels) return;
    if (!lock.tryLock()) {
        passThrough();
        return;
    }
    if (gated)
        recordGated();
    else
        recordPlain();
    passThrough();
    lock.unlock();
}

}  // namespace quorel
