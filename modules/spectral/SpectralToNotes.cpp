/*
 * Two detectors look for the loudest bin across all frames of a block. The first writes that bin's
 * frequency and magnitude as constant sample values. The second maps it to a single MIDI note and
 * sends events only when the note changes, so it carries the sounding note and its detune from
 * block to block. Stopping, leaving processing mode or new settings only raise a flag; the next
 * processed block turns it into a release before it scans.
 */
#include "modules/spectral/SpectralToNotes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "core/SystemProbe.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"
#include "modules/spectral/SpectralPitchModules.h"

namespace quorel {

// ---- Spectral To Loudest Freq/Amp ----------------------------------------------------------

// Ports: frequency input 1, magnitude input 1; sample outputs frequency and amplitude.
SpectralToFreqAmp::SpectralToFreqAmp() {
    typeId = "com.quorel.SpectralToFreqAmp";
    typeName = "Spectral To Loudest Freq/Amp";
    NamedObject::setName(typeName);
    numFreqIn = numMagIn = 1;
    numSampleOut = 2;
    flags &= ~(flagRandomizeParameters | flagPresets);
    uiKind = uiNone;
}

SpectralToFreqAmp::~SpectralToFreqAmp() = default;

void SpectralToFreqAmp::nameChannels() {
    if (outputPorts.size() < 2 || dspInfo == nullptr) return;
    char text[64];
    std::snprintf(text, sizeof text, "Frequency Output (Hz) [0, %f]", dspInfo->nyquist);
    outputPorts[0].name = text;
    outputPorts[1].name = translate("Amplitude Output [0, 1]");
}

void SpectralToFreqAmp::process() {
    if (!buffersReady) return;
    float bestFrequency = 0.0f;
    float bestMagnitude = 0.0f;
    for (uint32_t f = 0; f < portFrames; ++f) {
        const float* frequencies = frequencyInputFrames(0)[f];
        const float* magnitudes = magnitudeInputFrames(0)[f];
        for (uint32_t j = 0; j < portBins; ++j) {
            const float m = magnitudes[j];
            const float hz = frequencies[j];
            // A bin must beat the best magnitude so far, so equal ones keep the earlier bin. Bins
            // at 0 Hz or below are passed over however loud they are, and a silent block yields 0
            // for both outputs.
            if (!(m <= bestMagnitude) && !(hz <= 0.0f)) {
                bestFrequency = hz;
                bestMagnitude = m;
            }
        }
    }
    std::fill_n(sampleOutput(0), portBlockSize, static_cast<double>(bestFrequency));
    std::fill_n(sampleOutput(1), portBlockSize, static_cast<double>(bestMagnitude));
}

// ---- Spectral To MIDI ----------------------------------------------------------------------

// Ports: frequency input 1, magnitude input 1; MIDI output 1.
SpectralToMIDI::SpectralToMIDI() {
    typeId = "com.quorel.SpectralToMidi";
    typeName = "Spectral To MIDI";
    NamedObject::setName(typeName);
    numFreqIn = numMagIn = 1;
    numMidiOut = 1;
    parameters.emplace(idThreshold, new Parameter(this, idThreshold, translate("Detection Threshold"), controlSlider,
                                                  true, 0.5, 0.0, 1.0, 0.01, "", 3, Parameter::curveLinear, ""));
    parameters.emplace(idMicrotonal, makeCheckBox(this, idMicrotonal, "Add Microtonal info to notes", false));
    if (!sharedTablesBuilt()) buildSharedTables();
}

SpectralToMIDI::~SpectralToMIDI() = default;

void SpectralToMIDI::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idThreshold || id == -1) detectionThreshold.store(rangedDoubleOf(getParameter(idThreshold), 0.5));
    if (id == idMicrotonal || id == -1) addMicrotonal.store(boolOf(getParameter(idMicrotonal)));
}

void SpectralToMIDI::stop() {
    Dorvel::stop();
    // Only a request is left here, because events go into the output list while a block is
    // processed, and the sounding note is tracked there.
    releasePending.store(true, std::memory_order_relaxed);
}

void SpectralToMIDI::setMode(uint32_t newMode, bool notify) {
    Dorvel::setMode(newMode, notify);
    if (newMode != modeProcessing) releasePending.store(true, std::memory_order_relaxed);
}

void SpectralToMIDI::dspInfoChanged() { releasePending.store(true, std::memory_order_relaxed); }

void SpectralToMIDI::noteEvent(uint8_t note, uint8_t velocity, int32_t offset, float cents) {
    if (midiOutputs.empty()) return;
    MIDIEvent event{};
    // 0x90 is a note-on for the first channel. Releases use it as well, with velocity 0, which
    // MIDI treats as a note-off.
    event.status = 0x90;
    event.data1 = note;
    event.data2 = velocity;
    event.sampleOffset = offset;
    event.detune = cents;
    // The list keeps its room between blocks; a full one drops the event rather than allocate.
    if (midiOutputs[0].size() < midiOutputs[0].capacity()) midiOutputs[0].push_back(event);
}

void SpectralToMIDI::process() {
    if (!buffersReady) return;
    // Released before anything else, so a note never hangs past a stop, a mode change or new
    // settings (a fading mode change still runs this block).
    if (releasePending.exchange(false, std::memory_order_relaxed) || getMode() != modeProcessing) {
        // The exchange stands first in the condition, so the request is cleared whatever the mode,
        // and one raised afterwards waits for the next block. In processing mode the scan goes on
        // from here with no current note, so the same note can be struck again in this very block.
        if (currentNote >= 0) noteEvent(static_cast<uint8_t>(currentNote), 0, 0, currentCents);
        currentNote = -1;
        if (getMode() != modeProcessing) return;
    }
    float level = static_cast<float>(detectionThreshold.load(std::memory_order_relaxed));
    const bool microtonal = addMicrotonal.load(std::memory_order_relaxed);
    int32_t note = -1;
    float cents = 0.0f;
    bool found = false;
    for (uint32_t f = 0; f < portFrames; ++f) {
        const float* frequencies = frequencyInputFrames(0)[f];
        const float* magnitudes = magnitudeInputFrames(0)[f];
        for (uint32_t j = 0; j < portBins; ++j) {
            const float m = magnitudes[j];
            // The level starts at the threshold and climbs to each accepted magnitude. With a
            // threshold of 0.5, magnitudes of 0.6, 0.55 and 0.9 accept the first, skip the second
            // and end on the third.
            if (level >= m) continue;
            const uint32_t n = nearestNoteBits(frequencies[j]);
            // A frequency outside the 128 MIDI notes is skipped before the level rises, so it
            // cannot hide a quieter bin that does have a note.
            if (n >= 128) continue;
            // A magnitude without a number is never the loudest: it would hold the level there.
            if (std::isnan(m)) continue;
            level = m;
            note = static_cast<int32_t>(n);
            found = true;
            cents = 0.0f;
            if (microtonal) {
                const double ratio = static_cast<double>(frequencies[j] / noteFrequencies[n]);
                // The factor is 1200 / log10(2), which turns the ratio into cents: 1.01 gives
                // about 17. A frequency whose logarithm is not finite leaves the note without
                // detune.
                const double deviation = std::log10(ratio) * 3986.313713864835;
                cents = std::isfinite(deviation) ? static_cast<float>(deviation) : 0.0f;
            }
        }
    }
    // A note that goes on sends nothing, so it keeps the detune it was struck with even if the
    // frequency drifts.
    if (found && note == currentNote) return;
    const bool released = currentNote >= 0;
    if (released) noteEvent(static_cast<uint8_t>(currentNote), 0, 0, currentCents);
    if (!found) {
        currentNote = -1;
        return;
    }
    currentNote = note;
    // Kept so that the later release carries the same detune as the strike.
    currentCents = cents;
    // A change from note 60 to 64 sends 60 with velocity 0 at sample 0 and 64 at sample 1, so the
    // release comes first in time as well as in the list. The velocity is fixed at 100 and does
    // not follow the magnitude.
    noteEvent(static_cast<uint8_t>(note), 100, released ? 1 : 0, cents);
}

}  // namespace quorel
