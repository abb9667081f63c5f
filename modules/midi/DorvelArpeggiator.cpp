/*
 * Feeds held MIDI notes and timing to the arpeggio engine and writes the events it queues to the
 * MIDI output. Edits are kept as a value and a dirty bit per id, and process applies them before
 * it reads the first event of the block. The trigger variant then steps the engine at marked
 * samples, while the other two follow the tempo and advance the engine over the spans between
 * input events. Both paths take the input in time order, so a note joins or leaves the arpeggio at
 * its own offset. Queued events stay in the engine's ring until the output list, which is not
 * grown past its capacity, has room.
 */
#include "modules/midi/DorvelArpeggiator.h"

#include <algorithm>
#include <cmath>

#include "base/SharedRandom.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "core/SyncSource.h"
#include "core/TransportInfo.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1, MIDI out 1; variant 1 adds sample in "Duration in PPQ, ]0.0, ...]",
// variant 2 sample in "Trigger for next event"
//  2 "Arp Mode"               choice, "Up"
//  3 "Arp Play Mode"          choice, "Looped"
//  4 "Duration"               choice of note values, "1/16" (variant 0)
//  5 "Octave Range"           choice, "1 octave"
//  7 "Velocity"               choice, "As Played"
//  8 "Gate Ratio"             0.001 .. 0.999, step 0.01, precision 8, 0.1 (variants 0, 1)
//  9 "One Note Repeat"        check box, on
// 10 "Proportional Division"  check box, off (variants 0, 1)
// 11 "Swing"                  0 .. 1, step 0.01, precision 8, 0 (variants 0, 1)
// 12 "Note off output does not count as next event"  check box, off (variant 2)
// 13 "Note off input generates a next event"         check box, on (variant 2)

namespace {

// The index of a label is the value that apply hands to setMode, so the order is part of the
// parameter's meaning.
const char* const arpModes[] = {"Up", "Down", "Up and Down Exclusive", "Up and Down Inclusive",
                                "Down and Up Exclusive", "Down and Up Inclusive", "As Played", "Random Exclusive",
                                "Random Inclusive"};
const char* const playModes[] = {"Looped", "One Shot", "One Shot and Sustain Last"};
// Runs index for index with durationBeats: "1/4" is 1 beat and "1/1", at index 7, is 4. A new
// entry needs its partner in the other table and a wider range in the constructor and in apply.
const char* const durations[] = {"1/4", "1/8", "1/16", "1/32", "1/48", "1/64", "1/96",
                                 "1/1", "1/2", "1/3", "1/6", "1/12", "1/24"};
// Beats per step, by "Duration" index; 1/48 and 1/96 as the eleven-digit decimals.
const double durationBeats[] = {1.0, 0.5, 0.25, 0.125, 0.08333333333, 0.0625, 0.04166666667,
                                4.0, 2.0, 4.0 / 3.0, 2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0};
const char* const octaveRanges[] = {"1 octave", "2 octaves", "3 octaves"};
const char* const velocityModes[] = {"As Played", "Use First", "Normalized"};

// Applied in this order, whatever order the edits came in.
constexpr int32_t applyOrder[] = {2, 3, 4, 5, 7, 9, 8, 10, 11, 12, 13};

// Set as the wait after a play mode edit; apply turns it into samples, 1500 at 48000 Hz.
constexpr double collectionSeconds = 0.03125;

}  // namespace

// Numbers other than basic and trigger fall back to standard, so variant can index the two tables
// below. The added 1 turns a random draw of 0 into a seed of 1.
DorvelArpeggiator::DorvelArpeggiator(int v)
    : variant(v == basic || v == trigger ? v : standard), arp(static_cast<uint64_t>(sharedRandom()) + 1) {
    static const char* const ids[] = {"com.quorel.Arpeggiator", "com.quorel.Arpeggiator.basic",
                                      "com.quorel.Arpeggiator.trigger"};
    static const char* const names[] = {"Arpeggiator", "Arpeggiator (Basic)", "Arpeggiator (Trigger)"};
    typeId = ids[variant];
    typeName = names[variant];
    NamedObject::setName(names[variant]);
    numMidiIn = 1;
    numMidiOut = 1;
    if (variant != standard) numSampleIn = 1;
    // The trigger variant takes its steps from samples and note-offs and so has no tempo to
    // follow.
    if (variant != trigger) flags |= flagFollowsSync;

    parameters.emplace(idArpMode, makeChoice(this, idArpMode, "Arp Mode", arpModes));
    parameters.emplace(idPlayMode, makeChoice(this, idPlayMode, "Arp Play Mode", playModes));
    if (variant == standard) {
        // The default 2 is the index of "1/16", a quarter of a beat; 12 is the last index of the
        // 13 labels.
        auto* duration = new Parameter(this, idDuration, translate("Duration"), controlChoice, true, 2.0, 0.0, 12.0,
                                       1.0, "", 0, Parameter::curveLinear, "");
        duration->setChoices(std::vector<std::string>(std::begin(durations), std::end(durations)));
        parameters.emplace(idDuration, duration);
    }
    parameters.emplace(idOctaveRange, makeChoice(this, idOctaveRange, "Octave Range", octaveRanges));
    parameters.emplace(idVelocity, makeChoice(this, idVelocity, "Velocity", velocityModes));
    if (variant != trigger)
        parameters.emplace(idGateRatio, new Parameter(this, idGateRatio, translate("Gate Ratio"), controlSlider, true,
                                                      0.1, 0.001, 0.999, 0.01, "", 8, Parameter::curveLinear, ""));
    parameters.emplace(idOneNoteRepeat, makeCheckBox(this, idOneNoteRepeat, "One Note Repeat", true));
    if (variant != trigger) {
        parameters.emplace(idProportional, makeCheckBox(this, idProportional, "Proportional Division", false));
        parameters.emplace(idSwing, new Parameter(this, idSwing, translate("Swing"), controlSlider, true, 0.0, 0.0,
                                                  1.0, 0.01, "", 8, Parameter::curveLinear, ""));
    } else {
        parameters.emplace(idOffDoesNotCount, makeCheckBox(this, idOffDoesNotCount,
                                                           "Note off output does not count as next event", false));
        parameters.emplace(idOffGeneratesNext,
                           makeCheckBox(this, idOffGeneratesNext, "Note off input generates a next event", true));
    }
}

DorvelArpeggiator::~DorvelArpeggiator() = default;

void DorvelArpeggiator::nameChannels() {
    if (variant == basic) midi::namePort(inputPorts, portSample, 0, translate("Duration in PPQ, ]0.0, ...]"));
    if (variant == trigger) midi::namePort(inputPorts, portSample, 0, translate("Trigger for next event"));
}

void DorvelArpeggiator::initialize() {
    if (dspInfo != nullptr) {
        arp.sampleRate = dspInfo->sampleRate;
        arp.blockSize = static_cast<int32_t>(dspInfo->blockSize);
    }
    arp.inactive = false;
    // process does not call followTempo for this variant, so the tempo is fixed here, along with
    // two settings for which the variant has no parameters.
    if (variant == trigger) {
        hadSyncSource = false;
        arp.tempo = 120.0;
        arp.proportionalDivision = false;
        arp.swing = 0.0;
    }
}

void DorvelArpeggiator::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    uint32_t bits = 0;
    for (int32_t slot : applyOrder) {
        // An id of -1 stands for the whole list.
        if (id != -1 && id != slot) continue;
        Parameter* own = getParameter(slot);
        // Each variant creates only some of these parameters. An absent one gets no dirty bit, so
        // apply is not called for it.
        if (own == nullptr) continue;
        const double fallback = slot == idGateRatio ? 0.1 : 0.0;
        values[slot].store(rangedDoubleOf(own, fallback), std::memory_order_relaxed);
        bits |= 1u << slot;
    }
    // The release pairs with the acquire in applyParameters: a thread that sees a bit also sees
    // the value stored before it.
    if (bits != 0) dirty.fetch_or(bits, std::memory_order_release);
}

void DorvelArpeggiator::applyParameters() {
    // The exchange takes and clears the bits in one step. An edit that lands after it sets its bit
    // again, so at worst the same value is applied once more in the next block.
    const uint32_t bits = dirty.exchange(0, std::memory_order_acquire);
    if (bits == 0) return;
    for (int32_t slot : applyOrder)
        if ((bits & (1u << slot)) != 0) apply(slot, values[slot].load(std::memory_order_relaxed));
}

void DorvelArpeggiator::apply(int32_t id, double value) {
    // The fraction is dropped, which suits the choice cases; the others read value itself, since a
    // Gate Ratio of 0.1 would become 0 here.
    const auto index = static_cast<int32_t>(value);
    switch (id) {
        case idArpMode: arp.setMode(index); break;
        case idPlayMode:
            // A play mode edit starts the arpeggio afresh: the notes are released and the
            // collection wait is set again, even when the mode applied is the one already in use.
            arp.playMode = std::clamp(index, 0, 2);
            arp.waiting = arp.playMode != arp::looped;
            arp.oneShotRunning = false;
            arp.releaseAll();
            arp.collectionWait = arp.sampleRate * collectionSeconds;
            break;
        case idDuration:
            // An index outside the table gives one beat instead of a read past its end.
            arp.stepLength = index >= 0 && index <= 12 ? durationBeats[index] : 1.0;
            break;
        case idOctaveRange: arp.setOctaveRange(index); break;
        case idVelocity:
            arp.velocityMode = std::clamp(index, 0, 2);
            // "As Played" stores 0, "Normalized" 0.8, and "Use First" the velocity of the note at
            // the front of the list, or 0 while no note is listed.
            arp.fixedVelocity = arp.velocityMode == 0   ? 0.0f
                                : arp.velocityMode == 2 ? 0.8f
                                : arp.list().empty()    ? 0.0f
                                                        : arp.list().front()->velocity;
            break;
        case idGateRatio:
            arp.pendingGate = value;
            // While notes are listed, the new ratio is left in pendingGate and the gate in use
            // stays as it is; with an empty list it can change at once.
            if (arp.list().empty()) arp.gate = value;
            break;
        case idOneNoteRepeat: arp.oneNoteRepeat = value != 0.0; break;
        case idProportional: arp.proportionalDivision = value != 0.0; break;
        case idSwing:
            // Swing that leaves zero starts with swingLong set. A move between two positive
            // amounts leaves the flag alone, so the alternation is not disturbed.
            if (value > 0.0 && arp.swing == 0.0) arp.swingLong = true;
            arp.swing = value;
            break;
        case idOffDoesNotCount: offDoesNotCount = value != 0.0; break;
        case idOffGeneratesNext: offGeneratesNext = value != 0.0; break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Block

void DorvelArpeggiator::followTempo() {
    // With no notes listed or almost nothing left in position there is no running step to rescale,
    // and only the tempo changes.
    const bool keepsRemainingBeats = arp.position >= 0.0001 && !arp.list().empty();
    auto retempo = [&](double newTempo) {
        if (keepsRemainingBeats) {
            // Sample counts shrink as the tempo rises, so the same number of beats remains: from
            // 120 to 240 the ratio is 0.5 and 12000 samples become 6000.
            const double ratio = arp.tempo / newTempo;
            arp.position *= ratio;
            arp.pendingOffLength *= ratio;
        }
        arp.tempo = newTempo;
    };
    if (getSyncSource() == nullptr) {
        // The return to 120 is made once, when the source goes away, and not again in each later
        // block.
        if (hadSyncSource) {
            retempo(120.0);
            hadSyncSource = false;
        }
        return;
    }
    hadSyncSource = true;
    const TransportInfo* info = getSyncInfo();
    if (info == nullptr || info->tempo == lastRawTempo || !std::isfinite(info->tempo)) return;
    // The lower bound keeps the division in retempo away from zero. A source at 600 runs at 500,
    // while lastRawTempo holds the 600 for the next comparison.
    retempo(std::clamp(info->tempo, 10.0, 500.0));
    lastRawTempo = info->tempo;
}

double DorvelArpeggiator::durationAt(uint32_t offset) const {
    const double* in = sampleInputs.empty() ? nullptr : sampleInput(0);
    if (in == nullptr || portBlockSize == 0) return 1.0;
    // An event clamped to the block's end has an offset one past the last sample, so the read is
    // held to the last one.
    const double beats = in[std::min(offset, portBlockSize - 1)];
    // Not a finite positive number of beats: one beat.
    return beats > 0.0 && std::isfinite(beats) ? beats : 1.0;
}

void DorvelArpeggiator::writeEvent(const arp::ArpNote& event, int32_t offset, std::vector<MIDIEvent>& out) {
    const bool on = event.status == arp::noteOnStatus;
    // Adding 0.5 before truncation rounds to the nearest step: 0.8 gives 102.1 and is sent as 102.
    // Note-offs are sent with velocity 0.
    const float scaled = std::trunc(event.velocity * 127.0f + 0.5f);
    const auto velocity = static_cast<uint8_t>(on ? std::clamp(scaled, 0.0f, 127.0f) : 0.0f);
    const int32_t last = portBlockSize > 0 ? static_cast<int32_t>(portBlockSize) - 1 : 0;
    out.push_back(midi::makeEvent(static_cast<uint8_t>(event.status | (event.channel & 0x0F)),
                                  static_cast<uint8_t>(event.note & 0x7F), velocity, std::clamp(offset, 0, last)));
}

// The room is tested before popEvent, since an event popped with no place to go would be lost.
void DorvelArpeggiator::drain(std::vector<MIDIEvent>& out) {
    arp::ArpNote event;
    // Events beyond the list's room wait in the ring for the next block.
    while (out.size() < out.capacity() && arp.popEvent(event)) writeEvent(event, event.time, out);
}

void DorvelArpeggiator::handleInput(const MIDIEvent& event, std::vector<MIDIEvent>& out) {
    const uint8_t kind = midi::kindOf(event);
    if (midi::isNoteOn(event)) {
        // The factor is 1/127, so 127 becomes 1.0 and 64 about 0.504; writeEvent reverses it.
        arp.addNote(midi::keyOf(event.data1), midi::channelOf(event), midi::keyOf(event.data2) * 0.007874016f);
        return;
    }
    if (midi::isNoteOff(event)) {
        arp.removeNote(midi::keyOf(event.data1), event.sampleOffset, midi::channelOf(event));
        return;
    }
    // The controller releases the notes and still falls through to the output below.
    if (kind == midi::controlChange && (event.data1 == midi::allSoundOff || event.data1 == midi::allNotesOff))
        arp.releaseAll();
    if (out.size() < out.capacity()) out.push_back(event);
}

void DorvelArpeggiator::triggerStep(int32_t s, std::vector<MIDIEvent>& out) {
    arp.stepTrigger(s);
    arp::ArpNote event;
    // The count is taken before the loop, so events queued by the extra steps inside it cannot
    // keep it running.
    for (size_t k = arp.pending(); k > 0 && out.size() < out.capacity() && arp.popEvent(event); --k) {
        writeEvent(event, s, out);
        const bool on = event.status == arp::noteOnStatus;
        lastNoteOn = on ? event.note : -1;
        // With this option a note-off does not use up the trigger: one more step is taken at the
        // same sample, so the off of one note and the on of the next can share it.
        if (offDoesNotCount && !on) {
            arp.stepTrigger(s);
            if (out.size() < out.capacity() && arp.popEvent(event)) {
                writeEvent(event, s, out);
                lastNoteOn = event.status == arp::noteOnStatus ? event.note : -1;
            }
        }
    }
}

void DorvelArpeggiator::process() {
    if (midiInputs.empty() || midiOutputs.empty() || dspInfo == nullptr) return;
    arp.sampleRate = dspInfo->sampleRate;
    // The size of the block at hand replaces the one that initialize took from dspInfo.
    arp.blockSize = static_cast<int32_t>(portBlockSize);
    applyParameters();
    std::vector<MIDIEvent>& out = midiOutputs[0];
    const auto end = static_cast<int32_t>(portBlockSize);

    if (variant == trigger) {
        const double* triggers = sampleInputs.empty() ? nullptr : sampleInput(0);
        int32_t from = 0;
        auto scan = [&](int32_t to) {
            // The scan stops before the event's own sample. With an event at 10 and triggers at 4
            // and 10, the trigger at 4 steps first, then the event is handled, and the one at 10
            // already sees its effect.
            for (int32_t s = from; triggers != nullptr && s < to; ++s)
                if (triggers[s] == 1.0) triggerStep(s, out);
        };
        for (const MIDIEvent& event : midiInputs[0]) {
            const int32_t o = std::clamp(event.sampleOffset, from, end);
            scan(o);
            from = o;
            handleInput(event, out);
            const int32_t at = std::min(o, end - 1);
            // The step is taken and the ring emptied right here, so what the release leaves to
            // send goes out with the controller instead of waiting for a trigger.
            if (midi::kindOf(event) == midi::controlChange &&
                (event.data1 == midi::allSoundOff || event.data1 == midi::allNotesOff)) {
                arp.stepTrigger(at);
                arp::ArpNote pending;
                while (out.size() < out.capacity() && arp.popEvent(pending)) writeEvent(pending, at, out);
            } else if (midi::isNoteOff(event) && offGeneratesNext && lastNoteOn >= 0) {
                // lastNoteOn is -1 unless the last event triggerStep wrote was a note-on, so a key
                // release takes a step only while such a note is the latest.
                const int32_t released = midi::keyOf(event.data1);
                const bool matches = released == lastNoteOn || (arp.octaveRange() == 2 &&
                                                                (lastNoteOn == released + 12 ||
                                                                 lastNoteOn == released + 24));
                if (matches) triggerStep(at, out);
            }
        }
        scan(end);
        return;
    }

    // The duration input is read here and at each event's offset, not per sample; a change in
    // between takes effect at the next of these points.
    if (variant == basic) arp.stepLength = durationAt(0);
    followTempo();
    int32_t last = 0;
    for (const MIDIEvent& event : midiInputs[0]) {
        // The clamp keeps the offsets from running backwards or past the block, so the spans given
        // to advance are not negative.
        const int32_t o = std::clamp(event.sampleOffset, last, end);
        if (variant == basic) arp.stepLength = durationAt(static_cast<uint32_t>(o));
        // Events that share an offset are handled with no time passing between them, so the notes
        // of a chord enter together.
        if (o != last) {
            arp.advance(o - last, last);
            last = o;
        }
        // The events of the span just advanced are written before the input event, so a controller
        // passed through comes after them in the list.
        drain(out);
        handleInput(event, out);
    }
    // The rest of the block after the last event, or all of it when there was none.
    if (end > last) arp.advance(end - last, last);
    drain(out);
}

}  // namespace quorel
