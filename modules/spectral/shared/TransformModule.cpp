/*
 * Keeps a module's shared transform, work buffer, hop and window choice in step with its DSP
 * settings, and decides at a clock tick whether processing goes on or restarts. initialize and
 * dspInfoChanged both end in rebuild, which sets ready; resetStaticDSP clears it before the
 * settings change. Parameter changes only store atomics: tickMayAlign consumes the reset request
 * on the audio thread and leaves the button's release to onNonGuiIdle.
 */
#include "modules/spectral/shared/TransformModule.h"

#include <algorithm>

#include "base/PluginLog.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "engine/DorvelInstance.h"
#include "modules/shared/Parameters.h"
#include "platform/fft/FFTReal.h"

namespace quorel {

namespace {

constexpr const char* windowTexts[] = {"Rectangular", "Bartlett", "Hamming", "Hanning", "Blackman"};

// The transform of the settings' own when they have one (a group at its own rate), else the
// engine instance's; null when neither has one of the settings' length.
FFTReal* transformFor(DSPInfo* settings, DorvelContext* context) {
    if (settings == nullptr) return nullptr;
    FFTReal* candidate = settings->fft;
    if (candidate == nullptr)
        if (auto* instance = dynamic_cast<DorvelInstance*>(context)) candidate = instance->getFFT();
    // The work buffer holds fftSize entries, so a transform of another length is refused and the
    // module stays silent.
    if (candidate == nullptr || !candidate->isReady() || candidate->getLength() != settings->fftSize) return nullptr;
    return candidate;
}

}  // namespace

TransformModule::TransformModule() {
    parameters.emplace(idWindowType, makeChoice(this, idWindowType, "Window Type", windowTexts, 3.0));
    auto* reset = new Parameter(this, idReset, translate("Reset"), false, controlPushButton, true, Parameter::curveLinear);
    // A momentary button: never saved, never part of a preset's recall.
    reset->setSaveable(false);
    reset->setStrictBool(true);
    parameters.emplace(idReset, reset);
}

TransformModule::~TransformModule() {
    clockLink.detach(this, getContext(), dspInfo);
    // Non-null only once initialize has registered this object, and it is the same context it
    // registered with.
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
    FFTReal::freeArray(work);  // the module classes free their own buffers
}

void TransformModule::takeSettings() {
    transform = transformFor(dspInfo, getContext());
    fftSize = dspInfo != nullptr ? dspInfo->fftSize : 0;
    overlap = dspInfo != nullptr ? dspInfo->fftOverlap : 0;
    // Integer division: 1024 / 4 gives 256. An overlap of 0 or one above fftSize gives hop 0,
    // which rebuild treats as not ready.
    hop = overlap > 0 ? fftSize / overlap : 0;
}

// Frees and re-creates every buffer for the current settings; a missing buffer, transform or hop
// leaves the module silent (logged once).
void TransformModule::rebuild() {
    freeBuffers();
    FFTReal::freeArray(work);
    work = nullptr;
    takeSettings();
    bool complete = hop > 0 && fftSize >= 8 && transform != nullptr && dspInfo != nullptr;
    // currentWindow hands out a table without a check, so the tables of all kinds must exist
    // before ready is set, whichever kind is selected now.
    for (int kind = 0; complete && kind < DSPInfo::windowKindCount; ++kind) complete = dspInfo->windowsFloat[kind] != nullptr;
    if (complete) {
        work = FFTReal::allocateArray(fftSize);
        complete = work != nullptr && allocateBuffers();
    }
    ready = complete;
    if (!ready) {
        // allocateBuffers may have failed halfway; what it did get goes back here.
        freeBuffers();
        if (!allocationFailureLogged)
            logError() << getTypeName() << ": no transform or buffers for FFT size " << fftSize << " and overlap "
                       << overlap << "; the module stays silent";
        allocationFailureLogged = true;
    }
    lastProcessed = 0;
    clearState();
}

void TransformModule::initialize() {
    clockLink.attach(this, getContext(), dspInfo);
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
    rebuild();
}

void TransformModule::resetStaticDSP() {
    clockLink.beforeChange(dspInfo);
    FFTReal::freeArray(work);
    work = nullptr;
    // Stays false until rebuild succeeds, so ticks in between stop in tickMayAlign.
    ready = false;
}

void TransformModule::dspInfoChanged() {
    clockLink.afterChange(this, getContext(), dspInfo);
    rebuild();
}

void TransformModule::start() { clearState(); }

void TransformModule::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idReset && parameter != nullptr) {
        if (boolOf(parameter)) resetRequest.store(true, std::memory_order_release);
        return;
    }
    if (id == idWindowType || id == -1) {
        // A layout or automation may carry any number: the index must stay inside the tables.
        const int32_t kind = intOf(getParameter(idWindowType), 3);
        windowType.store(std::clamp(kind, 0, DSPInfo::windowKindCount - 1), std::memory_order_relaxed);
    }
}

void TransformModule::onNonGuiIdle() {
    if (!releasePending.exchange(false, std::memory_order_acquire)) return;
    if (Parameter* reset = getParameter(idReset); reset != nullptr && boolOf(reset)) setParameterValue(reset, false);
}

bool TransformModule::tickMayAlign(int64_t position) {
    // Taken before the ready test, so that a silent module still gets its button released.
    if (resetRequest.exchange(false, std::memory_order_acquire)) {
        releasePending.store(true, std::memory_order_release);
        clearState();
    }
    if (!ready) return false;
    const uint64_t pos = static_cast<uint64_t>(position);
    // Unsigned, so a position behind lastProcessed wraps to a huge gap and counts as an
    // interruption. With blocks of 64 and lastProcessed at 640, position 704 goes on and 768
    // stops.
    if (pos - lastProcessed > static_cast<uint64_t>(portBlockSize)) {
        if (running) clearState();
        return false;
    }
    return true;
}

const float* TransformModule::currentWindow() const { return dspInfo->windowsFloat[getWindowType()]; }

}  // namespace quorel
