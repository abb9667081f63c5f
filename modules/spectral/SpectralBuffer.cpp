/*
 * Records spectral frames into a looped store and plays them back in place of the input.
 * buildStore allocates for the current layout, takeSize turns the size parameter into the number
 * of slots in use, and process moves one position per block through them. takeSize scales by
 * capacity, so it has to follow buildStore. With no usable store, every mode passes the input
 * through.
 */
#include "modules/spectral/SpectralBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/PluginLog.h"
#include "core/DSPInfo.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

constexpr const char* modeTexts[] = {"Bypass", "Capture", "Playback"};

}  // namespace

// Ports: one input and one output of the twin's kind.
// Parameters: 0 "Buffer Mode" ("Bypass", "Capture", "Playback"), 1 "Buffer Size" (0 to 5 s).
SpectralBuffer::SpectralBuffer(SpectralKind kind) : SpectralTwin(kind) {
    setTwinPorts(1, 1);
    parameters.emplace(idBufferMode, makeChoice(this, idBufferMode, "Buffer Mode", modeTexts));
    parameters.emplace(idBufferSize, new Parameter(this, idBufferSize, translate("Buffer Size"), controlSlider, true, 5.0,
                                                   0.0, 5.0, 0.01, translate("s"), 3, Parameter::curveLinear, ""));
}

MagnitudeBuffer::MagnitudeBuffer() : SpectralBuffer(SpectralKind::magnitude) {
    typeId = "com.quorel.MagnitudeBuffer";
    typeName = "Magnitude Buffer";
    NamedObject::setName(typeName);
}

FrequencyBuffer::FrequencyBuffer() : SpectralBuffer(SpectralKind::frequency) {
    typeId = "com.quorel.FrequencyBuffer";
    typeName = "Frequency Buffer";
    NamedObject::setName(typeName);
}

SpectralBuffer::~SpectralBuffer() { freeStore(); }

void SpectralBuffer::freeStore() {
    std::free(store);
    // Pointer and capacity are cleared together, since process decides by the capacity whether
    // there is a store. Calling this again is harmless, as free accepts null.
    store = nullptr;
    capacity = 0;
}

// Five seconds of analysis when one block advances it by one frame's bins.
void SpectralBuffer::buildStore() {
    freeStore();
    if (dspInfo == nullptr || dspInfo->numBins == 0) return;
    storeBins = dspInfo->numBins;
    storeFrames = dspInfo->framesPerBlock;
    const float u = static_cast<float>(std::trunc(dspInfo->sampleRate * 5.0));
    const float v = static_cast<float>(storeBins);
    // At 44100 Hz and 512 bins this is 220500 / 512, cut to 430 slots.
    const int32_t slots = static_cast<int32_t>(std::trunc(u / v));
    if (slots <= 0 || storeFrames == 0) return;
    // Zeroed, so playing slots that were never captured gives zeros.
    store = static_cast<float*>(std::calloc(static_cast<size_t>(storeFrames) * slots * storeBins, sizeof(float)));
    if (store == nullptr) {
        if (!allocationFailureLogged)
            logError() << getTypeName() << ": no memory for " << slots << " slots; the input passes through";
        // Keeps later rebuilds of the same module from logging the failure again.
        allocationFailureLogged = true;
        return;
    }
    capacity = slots;
}

void SpectralBuffer::takeSize() {
    const double size = rangedDoubleOf(getParameter(idBufferSize), 5.0);
    // The factor 0.2 makes the size a share of five seconds: 2.5 s of 430 slots uses 215.
    const double slots = std::trunc(size * 0.2 * capacity);
    used.store(static_cast<int32_t>(std::clamp(slots, 0.0, static_cast<double>(capacity))), std::memory_order_relaxed);
}

void SpectralBuffer::initialize() { buildStore(); }

void SpectralBuffer::dspInfoChanged() {
    buildStore();
    takeSize();
    // The magnitude kind keeps its place here; process restarts it if it lies at or beyond the
    // slots in use.
    if (!onMagnitudes()) position = 0;
}

void SpectralBuffer::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // A number outside the three modes is held to the nearest one.
    if (id == idBufferMode || id == -1)
        mode.store(std::clamp(intOf(getParameter(idBufferMode)), modeBypass, modePlayback), std::memory_order_relaxed);
    if (id == idBufferSize || id == -1) takeSize();
}

void SpectralBuffer::process() {
    if (!framesReady()) return;
    const float* const* in = twinInput(0);
    float* const* out = twinOutput(0);
    const size_t bytes = static_cast<size_t>(bins()) * sizeof(float);
    const int32_t current = mode.load(std::memory_order_relaxed);
    // Without a store of the current layout (capacity 0, or a failed allocation) every mode
    // passes the input through.
    const bool stored = capacity > 0 && storeBins == bins() && storeFrames >= frames();
    if (!stored) {
        // memmove also copes with an output that shares memory with its input.
        for (uint32_t i = 0; i < frames(); ++i) std::memmove(out[i], in[i], bytes);
        // Noted here too, so a mode change made while passing through does not restart the
        // position later.
        previousMode = current;
        return;
    }
    const int32_t loop = used.load(std::memory_order_relaxed);
    // Any mode change starts over at slot 0, so playback after a capture begins with the first
    // block captured. A size of 0 also returns here each block, which leaves a loop of one slot.
    if (current != previousMode || position >= loop || position > capacity) position = 0;
    for (uint32_t i = 0; i < frames(); ++i) {
        if (current == modePlayback) {
            std::memcpy(out[i], slot(i, position), bytes);
        } else {
            // Capture still passes the input on; once the loop is full it overwrites from slot 0.
            if (current == modeCapture) std::memcpy(slot(i, position), in[i], bytes);
            std::memmove(out[i], in[i], bytes);
        }
    }
    // Advances once per block, not per frame: all frames of a block share one position. Bypass
    // leaves both the position and the stored frames as they are.
    if (current != modeBypass) ++position;
    previousMode = current;
}

}  // namespace quorel
