/*
 * Copies the MIDI input to the MIDI output and derives one number from it: how many notes are
 * held, the samples between two messages, or a 1.0 at an event. A process call first runs
 * passThrough and gives up when a port is missing. After that emit writes discrete events and fill
 * writes sample runs, and the form chosen at construction makes one of the two do nothing. Counts
 * and distances live in members, so they carry over from block to block.
 */
#include "modules/midi/MIDIEventCounters.h"

#include <algorithm>
#include <string>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "modules/midi/shared/ValueMessages.h"

namespace quorel {

// MIDI in 1; MIDI out "MIDI Passthrough"; sample or discrete out: Voice Counter "Current number
// of voices", Time Delta "Time in samples between last 2 events", MIDI Activity "MIDI Event
// trigger". No parameters, no window, no presets.

MIDIEventCounter::MIDIEventCounter(const char* suffix, const char* name, const char* output, int form)
    : discreteForm(form == 0 ? 0 : 1), outputName(output) {
    typeId = std::string(discreteForm == 0 ? "com.quorel." : "com.quorel.discrete.") + suffix;
    typeName = name;
    NamedObject::setName(name);
    numMidiIn = 1;
    numMidiOut = 1;
    if (discreteForm == 0)
        numSampleOut = 1;
    else
        numDiscreteOut = 1;
    uiKind = uiNone;
    flags &= ~(flagRandomizeParameters | flagPresets);
}

MIDIEventCounter::~MIDIEventCounter() = default;

void MIDIEventCounter::nameChannels() {
    midi::namePort(outputPorts, discreteForm == 0 ? portSample : portDiscrete, 0, translate(outputName));
    midi::namePort(outputPorts, portMIDI, 0, translate("MIDI Passthrough"));
}

// Both ports are checked before the copy, so a false return has copied nothing. emit and fill
// index their output without a check and rely on this having returned true.
bool MIDIEventCounter::passThrough() {
    if (midiInputs.empty() || midiOutputs.empty()) return false;
    if (discreteForm == 0 ? (m_sampleOut.empty() || m_sampleOut[0] == nullptr) : discreteOutputs.empty()) return false;
    for (const MIDIEvent& event : midiInputs[0]) midiOutputs[0].push_back(event);
    return true;
}

void MIDIEventCounter::emit(const MIDIEvent& event, double value) {
    // A negative offset becomes 0 before the cast, which would otherwise turn it into a huge
    // unsigned one.
    if (discreteForm != 0)
        discreteOutputs[0].push_back(DiscreteEvent::makeValue(static_cast<uint32_t>(std::max(event.sampleOffset, 0)), value));
}

void MIDIEventCounter::fill(uint32_t start, uint32_t length, double value) {
    if (discreteForm == 0) std::fill(m_sampleOut[0] + start, m_sampleOut[0] + start + length, value);
}

MIDIVoiceCounter::MIDIVoiceCounter(int form)
    : MIDIEventCounter("MIDIVoiceCounter", "Voice Counter", "Current number of voices", form) {}

void MIDIVoiceCounter::process() {
    if (!passThrough()) return;
    midi::walkBlock(
        midiInputs[0], portBlockSize,
        [&](const MIDIEvent& event, size_t) {
            const uint8_t kind = midi::kindOf(event);
            if (kind == midi::noteOn || kind == midi::noteOff) {
                held.trackEvent(event);
            } else if (kind == midi::controlChange &&
                       (event.data1 == midi::allSoundOff || event.data1 == midi::allNotesOff)) {
                held.clearChannel(midi::channelOf(event));
            } else {
                return;
            }
            // The sum is taken afresh from the monitor instead of being counted up and down, and
            // it is emitted even when it has not changed.
            uint32_t total = 0;
            for (uint32_t c = 0; c < midi::channelCount; ++c) total += held.heldCount(c);
            count = total;
            emit(event, count);
        },
        [&](uint32_t start, uint32_t length) { fill(start, length, count); });
}

MIDITimeDelta::MIDITimeDelta(int form)
    : MIDIEventCounter("MIDITimeDelta", "Time Delta", "Time in samples between last 2 events", form) {}

void MIDITimeDelta::start() {
    lastDelta = running = 0;
    waiting = true;
}

void MIDITimeDelta::stop() {
    Dorvel::stop();
    start();
}

void MIDITimeDelta::process() {
    if (!passThrough()) return;
    midi::walkBlock(
        midiInputs[0], portBlockSize,
        [&](const MIDIEvent& event, size_t) {
            if (event.status >= midi::systemMessage) return;
            // The first message after a start has nothing to be measured from: it starts the count
            // and emits nothing.
            if (waiting) {
                waiting = false;
                return;
            }
            // With 250 samples of runs since the last message, this emits 250 and the fills that
            // follow write 250 until the next message.
            lastDelta = running;
            running = 0;
            emit(event, static_cast<double>(lastDelta));
        },
        [&](uint32_t start, uint32_t length) {
            if (!waiting) running += length;
            fill(start, length, static_cast<double>(lastDelta));
        });
}

MIDIActivity::MIDIActivity(int form) : MIDIEventCounter("MIDIActivity", "MIDI Activity", "MIDI Event trigger", form) {}

void MIDIActivity::process() {
    if (!passThrough()) return;
    // The block is zeroed first, as the loop below writes just the samples that carry an event.
    // Two events on one sample leave a single 1.0 there, while the discrete form emits both.
    if (discreteForm == 0) fill(0, portBlockSize, 0.0);
    for (const MIDIEvent& event : midiInputs[0]) {
        emit(event, 1.0);
        if (discreteForm == 0 && event.sampleOffset >= 0 && static_cast<uint32_t>(event.sampleOffset) < portBlockSize)
            m_sampleOut[0][event.sampleOffset] = 1.0;
    }
}

}  // namespace quorel
