/*
 * Sums inputs into outputs through the on/off grid and ramps crosspoints that change while fade
 * windows are in use. parameterChanged writes the grid at once and posts a fade request per
 * changed crosspoint. process and processDiscrete first take the requests into the fade states,
 * then clear the outputs, then add the active crosspoints; the clearing has to come before the
 * routing because routing accumulates. Two more flags ask the audio thread to drop all fades or to
 * zero all outputs.
 */
#include "modules/audio/AudioMatrixBase.h"

#include <cstring>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/audio/shared/RoutingRamps.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

AudioMatrixBase::AudioMatrixBase(uint32_t n, bool stereoForm, bool lazyClearing)
    : Matrix2(n, stereoForm),
      lazy(lazyClearing),
      requests(new std::atomic<int8_t>[n * n]),
      fadeState(n * n, 0),
      fadePos(n * n, 0),
      outputWritten(stereoForm ? 2 * n : n, 0) {
    // Before C++20 the array form of new leaves these atomics without a value, so each gets one
    // before takeRequests reads it.
    for (uint32_t i = 0; i < n * n; ++i) requests[i].store(requestNone, std::memory_order_relaxed);
    NamedObject::setName("Audio Matrix");
    numSampleIn = stereoForm ? 2 * n : n;
    numSampleOut = numSampleIn;
    // The crosspoints use the ids 0 to N * N - 1 and the check box comes right after them: id 64
    // for N = 8.
    const int32_t id = useFadesId();
    parameters.emplace(id, makeCheckBox(this, id, "Use fade windows", false));
    flags |= flagValueSignal;
}

AudioMatrixBase::~AudioMatrixBase() = default;

void AudioMatrixBase::resetFades() {
    std::fill(fadeState.begin(), fadeState.end(), 0);
    std::fill(fadePos.begin(), fadePos.end(), 0u);
}

void AudioMatrixBase::initialize() {
    for (uint32_t r = 0; r < size; ++r)
        for (uint32_t c = 0; c < size; ++c) setGrid(r, c, 0);
    resetFades();
}

void AudioMatrixBase::dspInfoChanged() {
    Matrix2::dspInfoChanged();
    // With its state back at 0, a crosspoint that is on plays at full level and one that was
    // fading out falls silent at once.
    resetFades();
    clearAllRequested.store(true, std::memory_order_relaxed);
}

void AudioMatrixBase::setMode(uint32_t newMode, bool notify) {
    Matrix2::setMode(newMode, notify);
    clearAllRequested.store(true, std::memory_order_release);
}

// Handles three cases: the fade check box, a reload of everything under id -1, and a single
// crosspoint. The grid is written in the last two cases whether fades are on or not.
void AudioMatrixBase::parameterChanged(int32_t id, Parameter* parameter) {
    Matrix2::parameterChanged(id, parameter);
    const int32_t fadesId = useFadesId();
    auto request = [this](uint32_t index, int8_t kind) {
        requests[index].store(kind, std::memory_order_relaxed);
        // The release store comes after the kind is written, so the audio thread that sees the
        // flag also sees the kind.
        requestsPending.store(true, std::memory_order_release);
    };
    if (id == fadesId && parameter != nullptr) {
        bool on = false;
        parameter->getValue(on);
        useFadeWindows.store(on, std::memory_order_relaxed);
        // Fades still running or requested are dropped, since takeRequests would otherwise go on
        // playing them out with the option off.
        if (!on) fadesResetRequested.store(true, std::memory_order_release);
    } else if (id == -1) {
        bool on = false;
        if (Parameter* fades = getParameter(fadesId)) fades->getValue(on);
        useFadeWindows.store(on, std::memory_order_relaxed);
        for (uint32_t index = 0; index < size * size; ++index) {
            int32_t v = 0;
            if (Parameter* p = getParameter(static_cast<int32_t>(index))) p->getValue(v);
            setGrid(index / size, index % size, v);
            // With fades on, every crosspoint that is on fades in after creation and loading.
            if (on && v != 0) request(index, requestFadeIn);
        }
    } else if (id >= 0 && id < fadesId && parameter != nullptr) {
        int32_t v = 0;
        parameter->getValue(v);
        // The id counts row by row, a row being an input: with N = 8, id 19 is input 19 / 8 = 2
        // and output 19 % 8 = 3.
        const uint32_t r = static_cast<uint32_t>(id) / size;
        const uint32_t c = static_cast<uint32_t>(id) % size;
        // Has to be read before the grid is written. Only a step between zero and nonzero posts a
        // fade, so setting the same value again posts nothing.
        const int32_t previous = gridAt(r, c);
        setGrid(r, c, v);
        if (!useFadeWindows.load(std::memory_order_relaxed)) return;
        // A change during a running fade restarts the opposite fade from position 0.
        if (previous == 0 && v != 0) request(static_cast<uint32_t>(id), requestFadeIn);
        // The grid already holds 0 here; only the fade-out state keeps the crosspoint sounding
        // until its ramp ends.
        if (previous != 0 && v == 0) request(static_cast<uint32_t>(id), requestFadeOut);
    }
}

void AudioMatrixBase::takeRequests() {
    if (fadesResetRequested.exchange(false, std::memory_order_acquire)) {
        resetFades();
        // Requests posted before the reset go with it, or a later pending flag would start them as
        // stale fades.
        for (uint32_t i = 0; i < size * size; ++i) requests[i].store(requestNone, std::memory_order_relaxed);
        requestsPending.store(false, std::memory_order_relaxed);
        return;
    }
    // Clearing the flag before the scan matters: a request posted during the scan raises it again
    // and is found in the next block at the latest. Without requests the N x N scan is skipped.
    if (!requestsPending.exchange(false, std::memory_order_acquire)) return;
    for (uint32_t i = 0; i < size * size; ++i) {
        const int8_t kind = requests[i].exchange(requestNone, std::memory_order_relaxed);
        if (kind == requestNone) continue;
        // The request kinds 1 and -1 are also the values of fadeState, so the kind is stored as it
        // is.
        fadeState[i] = kind;
        fadePos[i] = 0;
    }
}

void AudioMatrixBase::clearOutputs() {
    const size_t bytes = static_cast<size_t>(portBlockSize) * sizeof(double);
    // Without lazy clearing the exchange is not reached; the flag then stays set, which changes
    // nothing because all is true anyway.
    const bool all = !lazy || clearAllRequested.exchange(false, std::memory_order_acquire);
    for (size_t port = 0; port < m_sampleOut.size(); ++port) {
        if (all || outputWritten[port] != 0) std::memset(m_sampleOut[port], 0, bytes);
        // Routing sets the mark again. An output that loses its last crosspoint is therefore
        // zeroed once more in the next block and then left alone.
        outputWritten[port] = 0;
    }
}

// The one-sample counterpart of clearOutputs; both use the same marks and the same clear-all flag.
void AudioMatrixBase::clearOutputValues() {
    const bool all = !lazy || clearAllRequested.exchange(false, std::memory_order_acquire);
    for (size_t port = 0; port < sampleOutputValues.size(); ++port) {
        if (all || outputWritten[port] != 0) sampleOutputValues[port] = 0.0;
        outputWritten[port] = 0;
    }
}

void AudioMatrixBase::routeBlock(uint32_t input, uint32_t output) {
    const uint32_t index = input * size + output;
    const bool on = gridAt(input, output) != 0;
    const int32_t state = fadeState[index];
    if (!on && state != requestFadeOut) return;
    const uint32_t h = portBlockSize;
    const uint32_t channels = stereo ? 2 : 1;
    // A crosspoint that is off gets this far only while fading out, so it always ramps. One that
    // is on ramps only in the fade-in state and otherwise plays at full level.
    const bool fading = on ? state == requestFadeIn : true;
    bool ended = false;
    uint32_t pos = fadePos[index];
    for (uint32_t ch = 0; ch < channels; ++ch) {
        const uint32_t in = input * channels + ch;
        const uint32_t out = output * channels + ch;
        double* dest = sampleOutput(out);
        const double* src = sampleInput(in);
        outputWritten[out] = 1;
        if (!fading) {
            routing::add(dest, src, h);
            continue;
        }
        // Both channels of a pair follow the same window positions.
        pos = fadePos[index];
        ended = routing::fadeBlock<true>(dest, src, h, pos, on, *dspInfo);
    }
    if (!fading) return;
    // Stored only after the channel loop, because the right channel must start from the same
    // position as the left.
    fadePos[index] = pos;
    // From the next block on, state 0 means a plain add for a crosspoint that is on and an early
    // return for one that is off.
    if (ended) fadeState[index] = 0;
}

void AudioMatrixBase::routeSample(uint32_t input, uint32_t output) {
    const uint32_t index = input * size + output;
    const bool on = gridAt(input, output) != 0;
    const int32_t state = fadeState[index];
    if (!on && state != requestFadeOut) return;
    double factor = 1.0;
    if (!on || state == requestFadeIn) {
        bool ended = false;
        // Computed once, ahead of the channel loop, so that both channels of a pair get the same
        // factor.
        factor = routing::fadeStep(fadePos[index], on, *dspInfo, ended);
        if (ended) fadeState[index] = 0;
    }
    const uint32_t channels = stereo ? 2 : 1;
    for (uint32_t ch = 0; ch < channels; ++ch) {
        const uint32_t out = output * channels + ch;
        sampleOutputValues[out] += factor * sampleInputValues[input * channels + ch];
        outputWritten[out] = 1;
    }
}

void AudioMatrixBase::process() {
    // Returning before takeRequests leaves posted fades waiting until the port counts match the
    // matrix.
    if (m_sampleOut.size() != outputWritten.size() || sampleInputs.size() != outputWritten.size()) return;
    takeRequests();
    clearOutputs();
    // Only crosspoints that are on or fading out cost more than this test.
    for (uint32_t i = 0; i < size; ++i)
        for (uint32_t j = 0; j < size; ++j)
            if (gridAt(i, j) != 0 || fadeState[i * size + j] == requestFadeOut) routeBlock(i, j);
    // Leaving a mode, the base mixes into the outputs after this block.
    if ((mode | previousMode) != modeProcessing) clearAllRequested.store(true, std::memory_order_relaxed);
}

// Every crosspoint is passed on without a test here, since routeSample itself returns for those
// that are off and not fading out.
void AudioMatrixBase::processDiscrete() {
    if (sampleOutputValues.size() != outputWritten.size() || sampleInputValues.size() != outputWritten.size()) return;
    takeRequests();
    clearOutputValues();
    for (uint32_t i = 0; i < size; ++i)
        for (uint32_t j = 0; j < size; ++j) routeSample(i, j);
}

}  // namespace quorel
