/*
 * Shows one sample per block of the incoming signal as the module's name. The ordinary form copies
 * its input through in process; the terminal form pulls its input itself in clockTick, over a
 * clock link kept up by initialize, resetStaticDSP and dspInfoChanged. Both hand the block to
 * take, and onGuiIdle picks up the result.
 */
#include "modules/audio/AudioValueDisplay.h"

#include <cstring>

#include "core/DorvelContext.h"
#include "core/NumberText.h"
#include "core/Parameter.h"

namespace quorel {

AudioValueDisplay::AudioValueDisplay(int terminal) : terminalForm(terminal == 1) {
    typeId = terminalForm ? "com.quorel.AudioValueDisplay.Terminal" : "com.quorel.AudioValueDisplay";
    typeName = terminalForm ? "Audio Value Display (Terminal)" : "Audio Value Display";
    NamedObject::setName("Audio Value Display");
    numSampleIn = 1;
    numSampleOut = terminalForm ? 0 : 1;
    flags &= ~(flagRandomizeParameters | flagPresets);
    uiKind = uiNone;
    if (Parameter* modeParameter = getParameter(idMode)) modeParameter->setListed(false);
}

AudioValueDisplay::~AudioValueDisplay() {
    if (terminalForm) clockLink.detach(this, getContext(), dspInfo);
    // Uses the remembered context, so the listener is removed from where it was added.
    if (idleContext != nullptr) idleContext->removeGuiIdleListener(this);
}

void AudioValueDisplay::initialize() {
    if (terminalForm) clockLink.attach(this, getContext(), dspInfo);
    // The null check makes a repeated initialize add the listener only once.
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addGuiIdleListener(this);
    }
}

void AudioValueDisplay::resetStaticDSP() {
    if (terminalForm) clockLink.beforeChange(dspInfo);
}

void AudioValueDisplay::dspInfoChanged() {
    if (terminalForm) clockLink.afterChange(this, getContext(), dspInfo);
}

void AudioValueDisplay::applyName(const std::string& newName) { NamedObject::setName(newName); }

void AudioValueDisplay::getCommands(std::vector<std::string>& names) { (void)names; }

void AudioValueDisplay::take(const double* block) {
    const double x = block[0];
    const double last = lastValue.load(std::memory_order_relaxed);
    // Written so that NaN, for which both comparisons are false, is ignored. The initial DBL_MAX
    // lets an ordinary first value such as 0 through.
    if (!(x < last || x > last)) return;
    lastValue.store(x, std::memory_order_relaxed);
    // Raised after the value is stored; the acquiring exchange in onGuiIdle then reads that value
    // or a newer one.
    changed.store(true, std::memory_order_release);
}

void AudioValueDisplay::process() {
    if (sampleInputs.empty() || portBlockSize == 0) return;
    if (!m_sampleOut.empty())
        std::memcpy(m_sampleOut[0], sampleInputs[0], static_cast<size_t>(portBlockSize) * sizeof(double));
    take(sampleInputs[0]);
}

void AudioValueDisplay::clockTick(int64_t cycleId, int32_t) {
    if (!terminalForm || getMode() != modeProcessing || inputPorts.empty() || inputPorts[0].connectionCount <= 0) return;
    processAsSink(cycleId, true);
    if (!sampleInputs.empty() && portBlockSize > 0) take(sampleInputs[0]);
}

void AudioValueDisplay::onGuiIdle(double) {
    if (!changed.exchange(false, std::memory_order_acquire)) return;
    std::string text;
    doubleToString(text, false, lastValue.load(std::memory_order_relaxed));
    // Through the engine instance, which renames the module on its own thread.
    Dorvel::setName(text);
}

}  // namespace quorel
