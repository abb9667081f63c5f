/*
 * Converts between frequency, amplitude and trigger signals and MIDI note messages. The midi
 * functions at the top map a frequency to the nearest key plus a detune in cents and back again,
 * and the modules build on them. The first creator is a small state machine driven by a gate, and
 * remembers the sounding note so that it can end it; the second keeps no note and turns each
 * trigger into one message. The extractor goes the other way and, at audio rate, holds frequency
 * and amplitude between notes and marks each start or end with a one-sample pulse.
 */
#include "modules/midi/MIDINoteConverters.h"

#include <algorithm>
#include <cmath>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/midi/shared/ValueMessages.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Note Creator: sample in "Frequency Input (Hz) [7.943, 12911.417]", "Amplitude Input [0, 1]",
// "Gate", "Trigger"; MIDI out 1
// Note Creator 2: sample or discrete in as the Note Creator, with "Note On Trigger" and
// "Note Off Trigger" in place of the gate and the trigger; MIDI out 1
//   0 "Add Microtonal info to notes"  check box, off
// Note Extractor 2: MIDI in 1; sample or discrete out "Frequency (Hz) [7.943, 12911.417]",
// "Amplitude [0, 1]", "Note On Trigger", "Note Off Trigger"; no window, no presets

namespace midi {

// For 440 Hz the ratio to 6.875 is 64, or six octaves; 72 - 2.5 gives 69.5, which is floored to
// key 69. The result is -1 when no key fits.
int32_t frequencyToNote(double frequency) {
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(frequency > 0.0)) return -1;
    // 12 log2(f / 6.875) - 3 is the fractional note number; 0.5 less, floored, rounds half up.
    const double x = std::log(frequency * 0.14545454545454545) * 17.312340490667548 - 2.5;
    const double n = std::floor(x);
    // The range is tested while n is still a double, as casting an infinite or out-of-range value
    // to an integer is undefined.
    if (!(n >= 0.0 && n <= 127.0)) return -1;
    return static_cast<int32_t>(n);
}

// The factor is 1200 / log10(2), so the result is in cents: 446 Hz against a key of 440 Hz gives
// about 23.4. The frequency must be above zero, which frequencyToNote has checked for the callers
// here.
float detuneOf(double frequency, int32_t note) {
    return static_cast<float>(std::log10(frequency / noteFrequencyTable()[note & 0x7F]) * 3986.313713864835);
}

uint8_t velocityOf(double amplitude) {
    if (amplitude >= 1.0) return 127;
    // NaN fails both comparisons and ends here as 0, before the cast. Between the limits the value
    // is rounded, so 0.5 gives 63.5 and then 64.
    if (!(amplitude > 0.0)) return 0;
    return static_cast<uint8_t>(amplitude * 127.0 + 0.5);
}

double noteFrequency(uint8_t note, float detune, bool singlePrecisionPower) {
    // A hundred octaves either way keeps the result finite.
    const float cents = std::isfinite(detune) ? std::clamp(detune, -120000.0f, 120000.0f) : 0.0f;
    const double base = noteFrequencyTable()[note & 0x7F];
    // The discrete extractor asks for the float power and the audio-rate one for the double power,
    // so their results can differ in the last digits. In both, 1200 cents double the frequency.
    if (singlePrecisionPower) return base * static_cast<double>(std::pow(2.0f, cents * (1.0f / 1200.0f)));
    return base * std::pow(2.0, static_cast<double>(cents) / 1200.0);
}

}  // namespace midi

namespace {

void nameCreatorInputs(std::vector<ChannelInfo>& inputs, int32_t kind, const char* third, const char* fourth) {
    midi::namePort(inputs, kind, 0, translate("Frequency Input (Hz) [7.943, 12911.417]"));
    midi::namePort(inputs, kind, 1, translate("Amplitude Input [0, 1]"));
    midi::namePort(inputs, kind, 2, translate(third));
    midi::namePort(inputs, kind, 3, translate(fourth));
}

// Also used to end notes: a note-on with velocity 0 counts as a note-off in MIDI, so the callers
// pass 0 for that.
void appendNote(std::vector<MIDIEvent>& out, uint8_t note, uint8_t velocity, float detune, int32_t offset) {
    MIDIEvent event = midi::makeEvent(midi::noteOn, note, velocity, offset);
    event.detune = detune;
    out.push_back(event);
}

}  // namespace

DorvelMIDINoteCreator::DorvelMIDINoteCreator() {
    typeId = "com.quorel.MIDINoteCreator";
    typeName = "Note Creator";
    NamedObject::setName("Note Creator");
    numSampleIn = 4;
    numMidiOut = 1;
    // The result is not needed here; any work the first call does is then over before process()
    // uses the table.
    midi::noteFrequencyTable();
    parameters.emplace(idMicrotonal, makeCheckBox(this, idMicrotonal, "Add Microtonal info to notes", false));
}

DorvelMIDINoteCreator::~DorvelMIDINoteCreator() = default;

void DorvelMIDINoteCreator::nameChannels() { nameCreatorInputs(inputPorts, portSample, "Gate", "Trigger"); }

void DorvelMIDINoteCreator::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // The box is read through its id and not through the argument, so the same line serves an id
    // of -1, which stands for the whole set.
    if (id == -1 || id == idMicrotonal) microtonal.store(boolOf(getParameter(idMicrotonal)));
}

bool DorvelMIDINoteCreator::startNote(double f, double a, int32_t offset) {
    if (!(f > 0.0 && a > 0.0)) return false;
    const int32_t n = midi::frequencyToNote(f);
    if (n < 0) return false;
    // Note and detune are kept for the note-off, which must name the same key even if the
    // frequency input or the check box has changed since. On a false return they are untouched.
    lastNote = static_cast<uint8_t>(n);
    lastDetune = microtonal.load(std::memory_order_relaxed) ? midi::detuneOf(f, n) : 0.0f;
    appendNote(midiOutputs[0], lastNote, midi::velocityOf(a), lastDetune, offset);
    return true;
}

void DorvelMIDINoteCreator::process() {
    if (midiOutputs.empty() || sampleInputs.size() < 4) return;
    const double* frequency = sampleInputs[0];
    const double* amplitude = sampleInputs[1];
    const double* gate = sampleInputs[2];
    const double* trigger = sampleInputs[3];
    if (frequency == nullptr || amplitude == nullptr || gate == nullptr || trigger == nullptr) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    const auto last = static_cast<int32_t>(portBlockSize) - 1;
    for (uint32_t k = 0; k < portBlockSize; ++k) {
        const auto i = static_cast<int32_t>(k);
        const double g = gate[k];
        if (noteState == 1) {
            // A note starts only at a gate of exactly 1.0 but ends only at 0.0 or NaN, so a gate
            // of 0.5 lets a sounding note go on and starts none. noteState lasts across blocks, as
            // a note may.
            if (g == 0.0 || std::isnan(g)) {
                appendNote(out, lastNote, 0, lastDetune, i);
                noteState = 0;
            } else if (trigger[k] == 1.0) {
                // The retrigger's note-off goes one sample before its note-on. When no note
                // starts, nothing sounds any more: the closing gate must not end it twice.
                appendNote(out, lastNote, 0, lastDetune, i > 0 ? i - 1 : 0);
                // At i = 10 the note-off is at 9 and the note-on at 10. At i = 0 there is no
                // earlier sample, so they go to 0 and 1; in a block of one sample both are at 0,
                // with the note-off still appended first.
                if (!startNote(frequency[k], amplitude[k], i > 0 ? i : std::min(1, std::max(last, 0)))) noteState = 0;
            }
        } else if (g == 1.0 && startNote(frequency[k], amplitude[k], i)) {
            noteState = 1;
        }
    }
}

MIDINoteCreator2::MIDINoteCreator2(int form) : discreteForm(form == 0 ? 0 : 1) {
    typeId = discreteForm == 0 ? "com.quorel.MIDINoteCreator2" : "com.quorel.discrete.MIDINoteCreator2";
    typeName = "Note Creator 2";
    NamedObject::setName("Note Creator 2");
    if (discreteForm == 0)
        numSampleIn = 4;
    else
        numDiscreteIn = 4;
    numMidiOut = 1;
    midi::noteFrequencyTable();
    parameters.emplace(idMicrotonal, makeCheckBox(this, idMicrotonal, "Add Microtonal info to notes", false));
}

MIDINoteCreator2::~MIDINoteCreator2() = default;

void MIDINoteCreator2::nameChannels() {
    nameCreatorInputs(inputPorts, discreteForm == 0 ? portSample : portDiscrete, "Note On Trigger",
                      "Note Off Trigger");
}

void MIDINoteCreator2::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1 || id == idMicrotonal) microtonal.store(boolOf(getParameter(idMicrotonal)));
}

// A note-on trigger wins over a note-off trigger on the same sample.
void MIDINoteCreator2::send(double f, double a, bool on, int32_t offset) {
    // The key of a note-off comes from the frequency present at its own trigger, so that input
    // must still name the sounding note then.
    const int32_t n = midi::frequencyToNote(f);
    if (n < 0) return;
    const float detune = microtonal.load(std::memory_order_relaxed) ? midi::detuneOf(f, n) : 0.0f;
    appendNote(midiOutputs[0], static_cast<uint8_t>(n), on ? midi::velocityOf(a) : 0, detune, offset);
}

void MIDINoteCreator2::process() {
    if (midiOutputs.empty()) return;
    if (discreteForm == 0) {
        if (sampleInputs.size() < 4) return;
        const double* const* in = sampleInputs.data();
        if (in[0] == nullptr || in[1] == nullptr || in[2] == nullptr || in[3] == nullptr) return;
        for (uint32_t i = 0; i < portBlockSize; ++i) {
            // Each sample at exactly 1.0 is a trigger of its own: held for three samples, it sends
            // three messages.
            const bool on = in[2][i] == 1.0;
            if (on || in[3][i] == 1.0) send(in[0][i], in[1][i], on, static_cast<int32_t>(i));
        }
        return;
    }
    if (discreteInputs.size() < 4 || discreteInputLatches.size() < 4) return;
    mergeDiscreteInputs();
    for (const DiscreteTimeSlice& slice : discreteTimeSlices) {
        // Frequency and amplitude are latched in every slice, before the triggers are looked at,
        // so that a trigger can use values that came earlier. The triggers are not latched and
        // count only in their own slice.
        midi::latchInputs(slice, discreteInputs, discreteInputLatches, 2);
        const bool on = midi::stepValue(slice, discreteInputs, 2, 0.0) == 1.0;
        if (!on && midi::stepValue(slice, discreteInputs, 3, 0.0) != 1.0) continue;
        // A trigger that comes before both frequency and amplitude have had a value is dropped.
        if (discreteInputLatches[0].kind == DiscreteEvent::noEventKind ||
            discreteInputLatches[1].kind == DiscreteEvent::noEventKind)
            continue;
        send(discreteInputLatches[0].value, discreteInputLatches[1].value, on,
             midi::offsetInBlock(slice.sampleOffset, portBlockSize));
    }
}

MIDINoteExtractor2::MIDINoteExtractor2(int form) : discreteForm(form == 0 ? 0 : 1) {
    typeId = discreteForm == 0 ? "com.quorel.MIDINoteExtractor2" : "com.quorel.discrete.MIDINoteExtractor2";
    typeName = "Note Extractor 2";
    NamedObject::setName("Note Extractor 2");
    numMidiIn = 1;
    if (discreteForm == 0)
        numSampleOut = 4;
    else
        numDiscreteOut = 4;
    uiKind = uiNone;
    flags &= ~(flagRandomizeParameters | flagPresets);
    midi::noteFrequencyTable();
}

MIDINoteExtractor2::~MIDINoteExtractor2() = default;

void MIDINoteExtractor2::nameChannels() {
    const int32_t kind = discreteForm == 0 ? portSample : portDiscrete;
    midi::namePort(outputPorts, kind, 0, translate("Frequency (Hz) [7.943, 12911.417]"));
    midi::namePort(outputPorts, kind, 1, translate("Amplitude [0, 1]"));
    midi::namePort(outputPorts, kind, 2, translate("Note On Trigger"));
    midi::namePort(outputPorts, kind, 3, translate("Note Off Trigger"));
}

void MIDINoteExtractor2::process() {
    if (midiInputs.empty()) return;
    auto isNote = [](const MIDIEvent& e) { return midi::kindOf(e) == midi::noteOff || midi::kindOf(e) == midi::noteOn; };
    // The release velocity of a note-off is ignored, and a note-on with velocity 0 gives 0.0 as
    // well. Testing the amplitude against zero therefore tells starts from ends in both forms.
    auto amplitudeOf = [](const MIDIEvent& e) {
        return midi::kindOf(e) == midi::noteOff ? 0.0 : midi::keyOf(e.data2) * (1.0 / 127.0);
    };
    if (discreteForm != 0) {
        if (discreteOutputs.size() < 4) return;
        for (const MIDIEvent& event : midiInputs[0]) {
            if (!isNote(event)) continue;
            const auto t = static_cast<uint32_t>(std::max(event.sampleOffset, 0));
            const double amplitude = amplitudeOf(event);
            discreteOutputs[0].push_back(DiscreteEvent::makeValue(t, midi::noteFrequency(event.data1, event.detune, true)));
            discreteOutputs[1].push_back(DiscreteEvent::makeValue(t, amplitude));
            // One trigger per message, on output 2 for a start and 3 for an end, at the same time
            // t as the frequency and amplitude pushed just before.
            discreteOutputs[amplitude != 0.0 ? 2 : 3].push_back(DiscreteEvent::makeValue(t, 1.0));
        }
        return;
    }
    if (m_sampleOut.size() < 4) return;
    double* out[4] = {sampleOutput(0), sampleOutput(1), sampleOutput(2), sampleOutput(3)};
    if (out[0] == nullptr || out[1] == nullptr || out[2] == nullptr || out[3] == nullptr) return;
    midi::walkBlock(
        midiInputs[0], portBlockSize,
        [&](const MIDIEvent& event, size_t) {
            if (!isNote(event)) return;
            heldFrequency = midi::noteFrequency(event.data1, event.detune, false);
            heldAmplitude = amplitudeOf(event);
            // The flags are set separately, so an end and a start taken in before the same span
            // both get their pulse, while frequency and amplitude show the later message.
            if (heldAmplitude != 0.0)
                pendingNoteOn = 1.0;
            else
                pendingNoteOff = 1.0;
        },
        [&](uint32_t start, uint32_t length) {
            std::fill(out[0] + start, out[0] + start + length, heldFrequency);
            std::fill(out[1] + start, out[1] + start + length, heldAmplitude);
            std::fill(out[2] + start, out[2] + start + length, 0.0);
            std::fill(out[3] + start, out[3] + start + length, 0.0);
            // Must follow the two fills with zero, which would wipe the pulse out. It writes at
            // start without looking at length, so a span must hold at least one sample.
            out[2][start] = pendingNoteOn;
            out[3][start] = pendingNoteOff;
            // Cleared once written, or the next span would repeat the pulse.
            pendingNoteOn = pendingNoteOff = 0.0;
        });
}

}  // namespace quorel
