/*
 * Turns a MIDI stream into four sample signals of a single voice: frequency, amplitude, a gate and
 * a one-sample trigger. Parameter edits are stored in atomics, and process loads the mode, glide
 * and wheel range from them at the start of a block. It then walks the block's events: handle
 * changes the note state at an event, and fill writes the samples up to the next one, moving any
 * ramp along. The note state lives on between blocks, so a glide can span several of them. A block
 * whose buffers already hold the right values is left as it is.
 */
#include "modules/midi/DorvelMIDIToFreqAmp.h"

#include <algorithm>
#include <cmath>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/midi/MIDINoteConverters.h"
#include "modules/midi/shared/ValueMessages.h"
#include "modules/shared/CommandTable.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1; sample out "Frequency Output (Hz) [7.943, 12911.417]", "Amplitude Output [0, 1]",
// "Gate", "Trigger"
// 0 "Stealing Mode"             choice, "Always Steal"
// 1 "Glide Time"                0 .. 60000 ms, precision 3, 1
// 2 "Wheel Range"               text box, 0 .. 14400 cents, step 0.01, precision 5, 1200
// 3 "Always Retrig"             check box, off (editable unless the mode is Always Steal)
// 4 "Smooth amplitude changes"  check box, on

namespace {

// The order matters: the index of the choice is stored as the stealing mode that noteOn and
// noteOff switch on.
const char* const stealingModes[] = {"Always Steal", "Use Lowest", "Use Highest", "Use Newest"};

// Limits both the text box and wheel_range_set. The error text of the command spells the number
// out again, so change the two together.
constexpr double maxWheelRange = 14400.0;

// The name is compared as a literal in executeCommand, so renaming it here alone would leave the
// command listed but unhandled.
const commands::Command ownCommands[] = {
    {"wheel_range_set", "Set the Wheel Range value:\n[float]"},
};

}  // namespace

DorvelMIDIToFreqAmp::DorvelMIDIToFreqAmp() {
    typeId = "com.quorel.MIDINoteExtractor";
    typeName = "Note Extractor";
    NamedObject::setName("Note Extractor");
    numMidiIn = 1;
    numSampleOut = 4;
    parameters.emplace(idStealingMode, makeChoice(this, idStealingMode, "Stealing Mode", stealingModes));
    parameters.emplace(idGlideTime, new Parameter(this, idGlideTime, translate("Glide Time"), controlSlider, true, 1.0,
                                                  0.0, 60000.0, 0.0, "ms", 3, Parameter::curveLinear, ""));
    parameters.emplace(idWheelRange, new Parameter(this, idWheelRange, translate("Wheel Range"), controlTextBox, true,
                                                   1200.0, 0.0, maxWheelRange, 0.01, "cents", 5,
                                                   Parameter::curveLinear, ""));
    parameters.emplace(idAlwaysRetrig, makeCheckBox(this, idAlwaysRetrig, "Always Retrig", false));
    parameters.emplace(idSmoothAmplitude, makeCheckBox(this, idSmoothAmplitude, "Smooth amplitude changes", true));
    midi::noteFrequencyTable();
    // A steady block only fills the outputs with held values or ramps them: nothing lanes would
    // speed up, but voices holding the extractor may still run side by side.
    laneKernel = &Dorvel::processEach;
}

DorvelMIDIToFreqAmp::~DorvelMIDIToFreqAmp() = default;

void DorvelMIDIToFreqAmp::nameChannels() {
    midi::namePort(outputPorts, portSample, 0, translate("Frequency Output (Hz) [7.943, 12911.417]"));
    midi::namePort(outputPorts, portSample, 1, translate("Amplitude Output [0, 1]"));
    midi::namePort(outputPorts, portSample, 2, translate("Gate"));
    midi::namePort(outputPorts, portSample, 3, translate("Trigger"));
}

void DorvelMIDIToFreqAmp::updateGlideLength() {
    const double ms = rangedDoubleOf(getParameter(idGlideTime), 1.0);
    const double perMs = dspInfo != nullptr ? dspInfo->samplesPerMs : 0.0;
    glideLength.store(static_cast<int32_t>(std::trunc(std::max(perMs, 0.0) * ms)), std::memory_order_relaxed);
}

void DorvelMIDIToFreqAmp::dspInfoChanged() { updateGlideLength(); }

// An id of -1 refreshes every setting. Only atomics are written here; the note state is left for
// process to change.
void DorvelMIDIToFreqAmp::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1 || id == idStealingMode) {
        const int32_t chosen = std::clamp(intOf(getParameter(idStealingMode)), 0, 3);
        requestedMode.store(chosen, std::memory_order_relaxed);
        // In Always Steal each note-on triggers anyway, so the option has no effect there and is
        // locked.
        if (Parameter* retrig = getParameter(idAlwaysRetrig)) setParameterEditable(retrig, chosen != alwaysSteal);
    }
    if (id == -1 || id == idGlideTime) updateGlideLength();
    if (id == -1 || id == idWheelRange)
        wheelRange.store(rangedDoubleOf(getParameter(idWheelRange), 1200.0), std::memory_order_relaxed);
    if (id == -1 || id == idAlwaysRetrig)
        alwaysRetrig.store(boolOf(getParameter(idAlwaysRetrig)), std::memory_order_relaxed);
    if (id == -1 || id == idSmoothAmplitude)
        smoothAmplitude.store(boolOf(getParameter(idSmoothAmplitude), true), std::memory_order_relaxed);
}

void DorvelMIDIToFreqAmp::setMode(uint32_t newMode, bool notify) {
    Dorvel::setMode(newMode, notify);
    // Only a request is left here. The next process that gets past its checks turns it into an All
    // Notes Off, so a note held when the module was muted or bypassed does not come back with its
    // gate open.
    if (newMode == modeMute || newMode == modeBypass) resetPending.store(true, std::memory_order_relaxed);
}

// Puts the voice at rest with no ramp running. With a glide set, the first note afterwards
// therefore slides up or down from restingFrequency.
void DorvelMIDIToFreqAmp::resetVoice() {
    frequency = restingFrequency;
    targetFrequency = frequencyStep = 0.0;
    wheelFactor = 1.0;
    amplitude = targetAmplitude = amplitudeStep = 0.0;
    gate = pendingTrigger = 0.0;
    // Must come before currentNote, whose idle value depends on the mode.
    mode = requestedMode.load(std::memory_order_relaxed);
    currentNote = noNoteOf(mode);
    held.fill(false);
    detunes.fill(0.0f);
    newestCount = 0;
}

void DorvelMIDIToFreqAmp::start() { resetVoice(); }

void DorvelMIDIToFreqAmp::stop() {
    clearChannels(true, portAllKinds);
    resetVoice();
}

// ---------------------------------------------------------------------------------------------
// Notes

void DorvelMIDIToFreqAmp::retarget(int32_t note) {
    // Uses the detune stored by noteOn, so a held note that gets the voice back later returns with
    // its own tuning.
    targetFrequency = midi::noteFrequency(static_cast<uint8_t>(note), detunes[static_cast<size_t>(note)], true);
    frequencyRising = targetFrequency > frequency;
    if (blockGlide > 0) {
        // The step is spread over the full glide length from wherever the frequency is now, so a
        // new note in mid-glide bends the path without a jump. From 440 to 880 Hz in 44 samples,
        // each step is 10 Hz.
        frequencyStep = (targetFrequency - frequency) / blockGlide;
    } else {
        frequency = targetFrequency;
        frequencyStep = 0.0;
    }
}

void DorvelMIDIToFreqAmp::noteOn(int32_t note, int32_t velocity, float detune) {
    // Recorded before it is known whether the note takes over: in Use Lowest and Use Highest,
    // noteOff looks here for a note to fall back to.
    held[static_cast<size_t>(note)] = true;
    detunes[static_cast<size_t>(note)] = detune;
    const bool retrigOption = alwaysRetrig.load(std::memory_order_relaxed);
    bool takeOver = true;
    bool retrigger = retrigOption;
    switch (mode) {
        case alwaysSteal: retrigger = true; break;
        case useLowest: takeOver = note < currentNote; break;
        case useHighest: takeOver = note > currentNote; break;
        default:
            // Use Newest keeps the notes in playing order, newest last. When the list is full, the
            // oldest is shifted out to make room.
            if (newestCount == newestCapacity) {
                std::copy(newest.begin() + 1, newest.end(), newest.begin());
                --newestCount;
            }
            newest[newestCount++] = note;
            break;
    }
    if (!takeOver) {
        if (gate == 0.0) pendingTrigger = 1.0;
        return;
    }
    currentNote = note;
    // Must be read before the gate opens on the next line. With the gate already open and no
    // retrigger, the new note is legato: pitch and amplitude change but no trigger fires.
    const bool fire = gate == 0.0 || retrigger;
    gate = 1.0;
    // Velocity 64 gives about 0.504, and 127 gives a hair under 1.
    targetAmplitude = velocity * 0.007874015718698502;
    const int32_t fade = dspInfo != nullptr ? dspInfo->fadeLength : 0;
    // The test for fade > 0 also keeps the division below from dividing by zero. Without a fade
    // the amplitude jumps.
    if (smoothAmplitude.load(std::memory_order_relaxed) && fade > 0) {
        amplitudeStep = (targetAmplitude - amplitude) / fade;
        amplitudeRising = targetAmplitude > amplitude;
    } else {
        amplitude = targetAmplitude;
        amplitudeStep = 0.0;
    }
    retarget(note);
    if (fire) pendingTrigger = 1.0;
}

// Releases change the gate or the pitch but leave the amplitude alone, so that output keeps the
// last level after the gate closes. Falling back to a held note fires no trigger either. In Use
// Lowest, hold 60, add 64, then release 60: the pitch moves to 64, the gate stays at 1 and the
// amplitude is still that of 60.
void DorvelMIDIToFreqAmp::noteOff(int32_t note) {
    held[static_cast<size_t>(note)] = false;
    detunes[static_cast<size_t>(note)] = 0.0f;
    switch (mode) {
        // The gate closes on any note-off, whichever note it names.
        case alwaysSteal: gate = 0.0; return;
        case useLowest:
        case useHighest: {
            int32_t next = -1;
            if (mode == useLowest) {
                for (int32_t n = 0; n < 128 && next < 0; ++n)
                    if (held[static_cast<size_t>(n)]) next = n;
            } else {
                for (int32_t n = 127; n >= 0 && next < 0; --n)
                    if (held[static_cast<size_t>(n)]) next = n;
            }
            if (next >= 0) {
                currentNote = next;
                retarget(next);
            } else {
                gate = 0.0;
                currentNote = noNoteOf(mode);
            }
            return;
        }
        default: {
            auto end = newest.begin() + newestCount;
            auto found = std::find(newest.begin(), end, note);
            // A note pushed out of the full list is not found here, and the list stays as it is.
            if (found != end) {
                std::copy(found + 1, end, found);
                --newestCount;
            }
            if (newestCount > 0) {
                // With 60, 64 and 67 held in that order, releasing 67 returns to 64, while
                // releasing 60 leaves 67 in charge.
                currentNote = newest[newestCount - 1];
                retarget(currentNote);
            } else {
                gate = 0.0;
                currentNote = noNoteOf(mode);
            }
            return;
        }
    }
}

void DorvelMIDIToFreqAmp::handle(const MIDIEvent& event) {
    pendingTrigger = 0.0;
    switch (midi::kindOf(event)) {
        case midi::controlChange:
            if (event.data1 == midi::allSoundOff || event.data1 == midi::allNotesOff) {
                gate = 0.0;
                currentNote = noNoteOf(mode);
            }
            break;
        case midi::pitchBend: {
            // data2 holds the upper seven bits, so the centre is 64 * 128 = 8192 and gives a
            // factor of 1. With a range of 1200 cents, a value of 0 gives an exponent of -1 and
            // halves the frequency. The factor is computed only here, so an edited Wheel Range
            // takes effect with the next bend.
            const int32_t v = midi::keyOf(event.data2) * 128 + midi::keyOf(event.data1);
            const auto exponent = static_cast<float>((v - 8192) * (1.0 / 8192.0) * blockWheelRange) *
                                  static_cast<float>(0.0008333333535119891);
            wheelFactor = static_cast<double>(std::exp2(exponent));
            break;
        }
        case midi::noteOn:
        case midi::noteOff:
            // A note-on message that isNoteOn turns down is handled as a release; in MIDI, a
            // note-on with velocity 0 means just that.
            if (midi::isNoteOn(event))
                noteOn(midi::keyOf(event.data1), midi::keyOf(event.data2), event.detune);
            else
                noteOff(midi::keyOf(event.data1));
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Block

void DorvelMIDIToFreqAmp::fill(double* const out[4], uint32_t start, uint32_t length) {
    // With no ramp running, the values are constant until the next event, so whole runs can be
    // filled at once.
    if (frequencyStep == 0.0 && amplitudeStep == 0.0) {
        std::fill(out[0] + start, out[0] + start + length, wheelFactor * frequency);
        std::fill(out[1] + start, out[1] + start + length, amplitude);
    } else {
        for (uint32_t i = start; i < start + length; ++i) {
            if (amplitudeStep != 0.0) {
                // The step comes before the write, so a four-sample fade from 0 to 1 writes 0.25,
                // 0.5, 0.75 and 1.
                amplitude += amplitudeStep;
                // Compares by direction instead of for equality, since summed steps may miss the
                // target by a rounding error. Landing exactly on it and clearing the step ends the
                // ramp and lets later runs take the constant path.
                if (amplitudeRising ? amplitude >= targetAmplitude : amplitude <= targetAmplitude) {
                    amplitude = targetAmplitude;
                    amplitudeStep = 0.0;
                }
            }
            if (frequencyStep != 0.0) {
                frequency += frequencyStep;
                if (frequencyRising ? frequency >= targetFrequency : frequency <= targetFrequency) {
                    frequency = targetFrequency;
                    frequencyStep = 0.0;
                }
            }
            // The wheel is applied outside the glide: a bend is heard at once, and frequency
            // itself stays unbent for retarget to start from.
            out[0][i] = frequency * wheelFactor;
            out[1][i] = amplitude;
        }
    }
    std::fill(out[2] + start, out[2] + start + length, gate);
    std::fill(out[3] + start, out[3] + start + length, 0.0);
    // The trigger lasts one sample, the first of the run that follows its event. Clearing it
    // afterwards keeps the next run from firing again.
    out[3][start] = pendingTrigger;
    pendingTrigger = 0.0;
}

// The blocks hold a whole block's fill when the module's last evaluation filled them whole in
// steady processing (a muted or bypassed block skips process, a fading one scales its outputs
// afterwards, and either leaves that evaluation unrecorded) and their first and last samples are
// what a fill would write now, which a value changed since, a trigger at the first sample or
// blocks made again for a new layout (zero at first) are not.
bool DorvelMIDIToFreqAmp::blocksHold(const Filled::Blocks& out) const {
    // A running ramp or a waiting trigger needs fill: skipping it would freeze the glide and hold
    // the trigger back.
    if (!filled.holds(lastCycle, currentCycle, out) || frequencyStep != 0.0 || amplitudeStep != 0.0 ||
        pendingTrigger != 0.0)
        return false;
    const std::array<double, 4> now = {wheelFactor * frequency, amplitude, gate, 0.0};
    for (size_t k = 0; k < 4; ++k)
        if (!Filled::endsOn(out[k], portBlockSize, now[k])) return false;
    return true;
}

void DorvelMIDIToFreqAmp::process() {
    // Leaving here keeps a pending reset, as it is taken only further down.
    if (midiInputs.empty() || m_sampleOut.size() < 4 || portBlockSize == 0) return;
    const Filled::Blocks out = {sampleOutput(0), sampleOutput(1), sampleOutput(2), sampleOutput(3)};
    if (out[0] == nullptr || out[1] == nullptr || out[2] == nullptr || out[3] == nullptr) return;
    const int32_t chosen = requestedMode.load(std::memory_order_relaxed);
    // A held (or released) note with no event and nothing gliding writes what the blocks hold
    // already: a voice's extractor mostly does, block after block.
    const bool steady = (Dorvel::mode | previousMode) == modeProcessing && midiInputs[0].empty() && chosen == mode &&
                        !resetPending.load(std::memory_order_relaxed);
    if (steady && blocksHold(out)) {
        filled.renew(getCurrentCycle());
        return;
    }
    // From here on the buffers are rewritten, so the old record must not vouch for them.
    filled.forget();
    if (chosen != mode) {
        // The unqualified mode is the stealing mode; the processing state is Dorvel::mode. The
        // idle value of currentNote belongs to the mode, so it is set again after the switch.
        mode = chosen;
        currentNote = noNoteOf(mode);
    }
    // Loaded once before the walk, so all events of a block share the same glide length and wheel
    // range.
    blockGlide = glideLength.load(std::memory_order_relaxed);
    blockWheelRange = wheelRange.load(std::memory_order_relaxed);
    // All Notes Off after the events at sample 0, before the first run of samples.
    bool reset = resetPending.exchange(false, std::memory_order_relaxed);
    const MIDIEvent allNotesOff = midi::makeEvent(midi::controlChange, midi::allNotesOff, 0, 0);
    midi::walkBlock(
        midiInputs[0], portBlockSize, [&](const MIDIEvent& event, size_t) { handle(event); },
        [&](uint32_t start, uint32_t length) {
            if (reset) {
                handle(allNotesOff);
                reset = false;
            }
            fill(out.data(), start, length);
        });
    // Catches a walk that produced no run of samples: the request was already taken out of
    // resetPending and would otherwise be lost.
    if (reset) handle(allNotesOff);
    // A block with events stays unrecorded because blocksHold looks only at the first and last
    // samples: a trigger at sample 100 leaves both at 0 and would go unnoticed.
    if (steady) filled.record(getCurrentCycle(), out);
}

// ---------------------------------------------------------------------------------------------
// Commands

void DorvelMIDIToFreqAmp::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool DorvelMIDIToFreqAmp::getCommandHelp(const std::string& name, std::string& help) {
    return commands::findHelp(ownCommands, name, help) || Dorvel::getCommandHelp(name, help);
}

void DorvelMIDIToFreqAmp::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    if (commands::commandOf(address) != "wheel_range_set") {
        Dorvel::executeCommand(address, arguments);
        return;
    }
    Parameter* range = getParameter(idWheelRange);
    if (range == nullptr) return;
    // Only an OSC float is accepted; an integer argument is refused as well.
    if (arguments.empty() || arguments.front().type != OSCArgument::typeFloat) {
        logError() << "Note Extractor: wheel_range_set takes a float";
        return;
    }
    const float cents = arguments.front().floatValue;
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    if (!(cents >= 0.0f && cents <= maxWheelRange)) {
        logError() << "Note Extractor: wheel_range_set " << cents << " is outside 0 .. 14400 cents";
        return;
    }
    setParameterValue(range, cents);
    fireParameterUpdate(range, true);
}

}  // namespace quorel
