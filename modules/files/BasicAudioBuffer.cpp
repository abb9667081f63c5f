/*
 * Plays and records one channel of samples at positions that arrive with the audio, sample by
 * sample. process() holds the lock for a whole block, so the array cannot be swapped while it is
 * in use. A change of the size parameter and a deferred clear are flagged first and carried out
 * later by onNonGuiIdle(). The length in use can be smaller than the allocated array, since
 * shrinking keeps the memory.
 */
#include "modules/files/BasicAudioBuffer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "modules/files/InterpolationKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

BasicAudioBuffer::BasicAudioBuffer() {
    typeId = "com.quorel.BasicAudioBuffer";
    typeName = "BasicAudioBuffer";
    NamedObject::setName(translate("Basic Audio Buffer"));
    numSampleIn = 6;
    numSampleOut = 2;
    flags &= ~flagRandomizeParameters;
    parameters.emplace(idSize, new Parameter(this, idSize, translate("Size in ms"), controlTextBox, true, 5000.0, 1.0,
                                             360000.0, 0.01, "", 0, Parameter::curveLinear, ""));
    parameters.emplace(idInterpolation, interpolation::makeParameter(this, idInterpolation, interpolation::spline6));
    parameters.emplace(idImmediateClear, makeCheckBox(this, idImmediateClear, "Immediate buffer clearing", false));
}

BasicAudioBuffer::~BasicAudioBuffer() {
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
}

void BasicAudioBuffer::nameChannels() {
    const char* inputs[] = {"Audio Input",  "Play Position [0, # of samples-1]", "Play Gate",
                            "Record Gate",  "Record Position [0, # of samples-1]", "Clear Contents Trigger"};
    for (size_t k = 0; k < inputPorts.size() && k < 6; ++k) inputPorts[k].name = translate(inputs[k]);
    if (outputPorts.size() < 2) return;
    outputPorts[0].name = translate("Audio Output");
    outputPorts[1].name = translate("Number of samples in buffer");
}

void BasicAudioBuffer::initialize() {
    // A non-null idleContext marks the registration as done, so repeated calls add the listener
    // once and the destructor removes it from the same context.
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
}

void BasicAudioBuffer::takeLock() {
    while (!lock.tryLock()) usleep(10000);
}

// Shrinking, or growing back within the allocated size, only moves n; anything larger gets a new
// zeroed array. At 48000 Hz the default 5000 ms gives 48 * 5000 = 240000 samples plus the guard.
void BasicAudioBuffer::applyBufferSize() {
    Parameter* size = getParameter(idSize);
    if (size == nullptr || dspInfo == nullptr) return;
    const double v = doubleOf(size, 5000.0);
    if (!(v >= size->getHardMin() && v <= size->getHardMax())) {
        // Out of range (OSC and automation do not clamp): back to the size in use.
        setParameterValue(size, allocatedMs);
        fireParameterUpdate(size, true);
        return;
    }
    const double perMs = dspInfo->sampleRate * 0.001;
    if (samples && v <= allocatedMs) {
        n.store(static_cast<uint32_t>(v * perMs), std::memory_order_relaxed);
        return;
    }
    const auto count = static_cast<uint32_t>(v * perMs);
    std::unique_ptr<double[]> fresh(new (std::nothrow) double[static_cast<size_t>(count) + guard]());
    // The allocation is done before the lock is taken, so process() is kept out only for the swap;
    // the old array is freed on return, after the unlock.
    takeLock();
    if (fresh) {
        samples.swap(fresh);
        n.store(count, std::memory_order_relaxed);
        allocatedMs = v;
    } else {
        logError() << getName() << ": no memory for " << v << " ms; the buffer keeps its size";
    }
    lock.unlock();
}

// The lock is released before applyBufferSize(), which takes it itself. With no array left, that
// call has to allocate for the new sample rate.
void BasicAudioBuffer::dspInfoChanged() {
    takeLock();
    samples.reset();
    n.store(0);
    allocatedMs = 0.0;
    lock.unlock();
    applyBufferSize();
}

void BasicAudioBuffer::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // A size change alone is left to onNonGuiIdle(); id -1 applies all the settings, with the
    // allocation done here.
    if (id == idSize) resizePending.store(true);
    if (id == -1) applyBufferSize();
    if (id == idInterpolation || id == -1)
        interpolation.store(std::clamp(intOf(getParameter(idInterpolation), 5), 0, 5), std::memory_order_relaxed);
    if (id == idImmediateClear || id == -1) immediateClear.store(boolOf(getParameter(idImmediateClear)));
}

void BasicAudioBuffer::onNonGuiIdle() {
    if (resizePending.exchange(false)) applyBufferSize();
    if (clearPending.load()) {
        takeLock();
        if (samples) std::fill_n(samples.get(), static_cast<size_t>(n.load()) + guard, 0.0);
        // Reset only after the fill: process() mutes playback while the flag is set, so the old
        // contents are not heard in between.
        clearPending.store(false);
        lock.unlock();
    }
}

void BasicAudioBuffer::process() {
    const uint32_t L = portBlockSize;
    double* out = sampleOutput(0);
    double* count = sampleOutput(1);
    if (!lock.tryLock()) {
        std::fill_n(out, L, 0.0);
        std::fill_n(count, L, static_cast<double>(n.load(std::memory_order_relaxed)));
        return;
    }
    // Without an array the length counts as 0, which fails both position tests below, so a null y
    // is neither read nor written.
    const uint32_t length = samples ? n.load(std::memory_order_relaxed) : 0;
    const int32_t kind = interpolation.load(std::memory_order_relaxed);
    const bool immediate = immediateClear.load(std::memory_order_relaxed);
    const double* input = sampleInput(0);
    const double* playPosition = sampleInput(1);
    const double* playGate = sampleInput(2);
    const double* recordGate = sampleInput(3);
    const double* recordPosition = sampleInput(4);
    const double* clear = sampleInput(5);
    double* y = samples.get();
    for (uint32_t k = 0; k < L; ++k) {
        const double pos = playPosition[k];
        // Playing comes before recording, so a position played and recorded in the same sample
        // gives the older value.
        out[k] = pos >= 0.0 && pos < length && playGate[k] == 1.0 && !clearPending.load(std::memory_order_relaxed)
                     ? interpolate(kind, y, pos)
                     : 0.0;
        const double rp = recordPosition[k];
        if (recordGate[k] == 1.0 && rp > -1.0 && rp < static_cast<double>(length)) {
            const auto r = static_cast<uint32_t>(static_cast<int32_t>(rp));
            // Keeps the guard copy in step: with 240000 samples, a write at 3 also goes to 240003.
            if (r < guard) y[length + r] = input[k];
            y[r] = input[k];
        }
        count[k] = static_cast<double>(length);
        if (clear[k] == 1.0) {
            if (immediate && y != nullptr)
                std::fill_n(y, static_cast<size_t>(length) + guard, 0.0);
            else
                clearPending.store(true, std::memory_order_relaxed);
        }
    }
    lock.unlock();
}

}  // namespace quorel
