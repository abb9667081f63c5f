/*
 * Routes one input to one of several outputs, mono or stereo. Parameter changes are reduced to a
 * single wanted index in requestedOutput, which process exchanges for -1 and hands to switchTo;
 * program changes in the block's MIDI reach switchTo directly. switchTo only records state and
 * posts the choice to idle, whose publisher passes it on to the parameters. One of two renderers
 * then turns that state into samples: with fade windows it follows fadeState per output, without
 * them it clears marked outputs and copies the input. postLoad may take the request in place of a
 * block.
 */
#include "modules/audio/AudioSwitcherBase.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "modules/audio/shared/RoutingRamps.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/OutputChoice.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

// Compared with the low four bits masked off, so 0xC0 to 0xCF match: a program change on any
// channel.
constexpr uint8_t programChange = 0xC0;

}  // namespace

// The count is capped because clearPending, fadeState and fadePos have maxOutputs entries and are
// indexed by output.
AudioSwitcherBase::AudioSwitcherBase(uint32_t outputs, bool stereoForm, int32_t useFadesParameterId,
                                     bool maskedPrograms)
    : outputCount(outputs > maxOutputs ? maxOutputs : outputs),
      stereo(stereoForm),
      fadesId(useFadesParameterId),
      masked(maskedPrograms),
      idle(*this, {idActiveOutput}, "Audio Switcher") {
    NamedObject::setName("Audio Switcher");
    idle.setPublisher([this](size_t, double value) {
        publishOutputChoice(*this, static_cast<int32_t>(value), outputCount);
    });
    idle.setFollowUp([this](size_t) {
        // Id 0 is the active output and ids 1 to outputCount are the modes, hence the inclusive
        // bound.
        for (uint32_t id = 0; id <= outputCount; ++id) sendAlongLinksToOSC(getParameter(static_cast<int32_t>(id)));
    });
    numSampleIn = stereo ? 2 : 1;
    numMidiIn = 1;
    numSampleOut = stereo ? 2 * outputCount : outputCount;

    auto* active = new Parameter(this, idActiveOutput, translate("Active Output"), controlChoice, true, 0.0, 0.0,
                                 outputCount - 1.0, 1.0, "", 0, Parameter::curveLinear, "");
    std::vector<std::string> names;
    for (uint32_t k = 1; k <= outputCount; ++k) names.push_back(translate("Output") + " " + std::to_string(k));
    active->setChoices(names);
    parameters.emplace(idActiveOutput, active);
    for (uint32_t k = 1; k <= outputCount; ++k) {
        // Ids are one-based and outputs zero-based: id 5 stands for output index 4.
        const int32_t id = static_cast<int32_t>(k);
        parameters.emplace(id, new Parameter(this, id, translate("Processing Mode Output") + " " + std::to_string(k),
                                             controlHidden, true, 0.0, 0.0, 2.0, 1.0, "", 0, Parameter::curveLinear,
                                             ""));
    }
    parameters.emplace(fadesId, makeCheckBox(this, fadesId, "Use fade windows", false));
}

AudioSwitcherBase::~AudioSwitcherBase() = default;

// With no fade state left, renderWithFades treats each output as plainly active or idle, so a
// running fade is cut short.
void AudioSwitcherBase::resetFades() {
    std::memset(fadeState, 0, sizeof fadeState);
    std::memset(fadePos, 0, sizeof fadePos);
}

void AudioSwitcherBase::initialize() {
    std::memset(clearPending, 0, sizeof clearPending);
    resetFades();
    idle.listen(getContext());
}

void AudioSwitcherBase::dspInfoChanged() {
    std::memset(clearPending, 0, sizeof clearPending);
    resetFades();
}

void AudioSwitcherBase::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    auto request = [this](int32_t output) {
        // Clamping keeps the index inside the arrays and away from -1, which means no request:
        // with 16 outputs, -3 becomes 0 and 20 becomes 15.
        if (output < 0) output = 0;
        if (output >= static_cast<int32_t>(outputCount)) output = static_cast<int32_t>(outputCount) - 1;
        requestedOutput.store(output, std::memory_order_release);
    };
    if (id == fadesId && parameter != nullptr) {
        bool on = false;
        parameter->getValue(on);
        useFadeWindows.store(on, std::memory_order_relaxed);
        // The fade arrays belong to the audio thread, so this code only asks for the reset; the
        // flag is raised after the setting is stored.
        fadesResetRequested.store(true, std::memory_order_release);
    } else if (id == idActiveOutput || id == -1) {
        if (id == -1) {
            bool on = false;
            if (Parameter* fades = getParameter(fadesId)) fades->getValue(on);
            useFadeWindows.store(on, std::memory_order_relaxed);
        }
        int32_t output = 0;
        if (Parameter* active = getParameter(idActiveOutput)) active->getValue(output);
        request(output);
    } else if (id >= 1 && id <= static_cast<int32_t>(outputCount) && parameter != nullptr) {
        // Starts at 1, which selects nothing; only a 0 read from the parameter makes a request.
        int32_t value = 1;
        parameter->getValue(value);
        // Other values stay in the parameter until the next publishing.
        if (value == 0) request(id - 1);
    }
}

void AudioSwitcherBase::postLoad() {
    Dorvel::postLoad();
    // Taken from the audio thread's request, so that its first block does not publish it again;
    // a block that took it first has published it already. No fade: nothing played before.
    const int32_t loaded = requestedOutput.exchange(-1, std::memory_order_acq_rel);
    if (loaded < 0) return;
    activeOutput.store(loaded, std::memory_order_relaxed);
    idle.post(0, loaded);
}

// Audio thread.
void AudioSwitcherBase::switchTo(int32_t output) {
    const int32_t current = activeOutput.load(std::memory_order_relaxed);
    previousOutput = current;
    // Two switches in one block, 2 to 5 to 7, leave previousOutput at 5, so this mark is what gets
    // output 2 cleared when fades are off.
    clearPending[current] = 1;
    activeOutput.store(output, std::memory_order_relaxed);
    // Choosing the active output again starts no fade, yet the choice is still posted below for
    // publishing.
    if (output != previousOutput) {
        fadeState[output] = 1;
        fadePos[output] = 0;
        fadeState[previousOutput] = -1;
        fadePos[previousOutput] = 0;
    }
    idle.post(0, output);
}

void AudioSwitcherBase::zeroOutput(uint32_t output, bool onlyWithCable) {
    const uint32_t channels = stereo ? 2 : 1;
    for (uint32_t ch = 0; ch < channels; ++ch) {
        // The channels of a pair lie next to each other: stereo output 3 uses ports 6 and 7.
        const uint32_t port = output * channels + ch;
        if (onlyWithCable && outputPorts[port].connectionCount <= 0) continue;
        std::memset(m_sampleOut[port], 0, static_cast<size_t>(portBlockSize) * sizeof(double));
    }
}

void AudioSwitcherBase::copyToOutput(uint32_t output) {
    const uint32_t channels = stereo ? 2 : 1;
    for (uint32_t ch = 0; ch < channels; ++ch)
        std::memcpy(m_sampleOut[output * channels + ch], sampleInput(ch),
                    static_cast<size_t>(portBlockSize) * sizeof(double));
}

void AudioSwitcherBase::renderWithFades() {
    const uint32_t channels = stereo ? 2 : 1;
    const uint32_t active = static_cast<uint32_t>(activeOutput.load(std::memory_order_relaxed));
    for (uint32_t k = 0; k < outputCount; ++k) {
        if (fadeState[k] == 0) {
            if (k == active)
                copyToOutput(k);
            else
                zeroOutput(k, stereo);
            continue;
        }
        const bool fadeIn = fadeState[k] > 0;
        bool ended = false;
        uint32_t pos = fadePos[k];
        for (uint32_t ch = 0; ch < channels; ++ch) {
            pos = fadePos[k];  // both channels of a pair at the same window positions
            ended = routing::fadeBlock<false>(m_sampleOut[k * channels + ch], sampleInput(ch), portBlockSize, pos,
                                              fadeIn, *dspInfo);
        }
        // Saved once per output, so the next block resumes the window where this one stopped.
        fadePos[k] = pos;
        if (ended) fadeState[k] = 0;
    }
}

void AudioSwitcherBase::setMode(uint32_t newMode, bool notify) {
    Dorvel::setMode(newMode, notify);
    clearAllRequested.store(true, std::memory_order_release);
}

// Clearing comes before copying, since a reselected active output is itself marked in clearPending
// and would otherwise end up silent.
void AudioSwitcherBase::renderWithoutFades() {
    const bool all = clearAllRequested.exchange(false, std::memory_order_acquire);
    for (uint32_t k = 0; k < outputCount; ++k) {
        if (all || clearPending[k] != 0) zeroOutput(k, false);
        clearPending[k] = 0;
    }
    const int32_t active = activeOutput.load(std::memory_order_relaxed);
    copyToOutput(static_cast<uint32_t>(active));
    if (previousOutput != active) zeroOutput(static_cast<uint32_t>(previousOutput), false);
}

void AudioSwitcherBase::process() {
    // Also keeps the modulo by outputCount below from dividing by zero.
    if (m_sampleOut.size() != numSampleOut || sampleInputs.size() != numSampleIn || outputCount == 0) return;
    // With blocks of 64, a step from cycle 128 to 192 is contiguous, while 128 to 256 shows a gap
    // and posts the active output again.
    const uint32_t h = portBlockSize;
    // A skipped block (muted, bypassed, not pulled) may have missed a publication.
    if (hasLastCycle && currentCycle > lastProcessedCycle && currentCycle - lastProcessedCycle > h)
        idle.post(0, activeOutput.load(std::memory_order_relaxed));
    hasLastCycle = true;
    lastProcessedCycle = currentCycle;

    // The reset precedes any switch of this block, so it cannot wipe a fade that the switch is
    // just starting.
    if (fadesResetRequested.exchange(false, std::memory_order_acquire)) resetFades();
    const int32_t wanted = requestedOutput.exchange(-1, std::memory_order_acquire);
    // Runs before the MIDI loop, so a program change in the same block has the last word over a
    // parameter.
    if (wanted >= 0) switchTo(wanted);
    // The whole block goes to the output of the last program change, whatever its offset.
    if (!midiInputs.empty())
        for (const MIDIEvent& event : midiInputs[0]) {
            if ((event.status & 0xF0) != programChange) continue;
            const uint32_t program = event.data1;
            // Program 40 gives 40 AND 15 = 8 when masked, and 40 mod 32 = 8 or 40 mod 64 = 40
            // otherwise.
            switchTo(static_cast<int32_t>(masked ? program & 15u : program % outputCount));
        }

    if (useFadeWindows.load(std::memory_order_relaxed))
        renderWithFades();
    else
        renderWithoutFades();
    // Leaving a mode, the base mixes into the outputs after this block.
    if ((mode | previousMode) != modeProcessing) clearAllRequested.store(true, std::memory_order_relaxed);
}

}  // namespace quorel
