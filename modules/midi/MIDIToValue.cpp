/*
 * Follows one controller, or the played note numbers, on one channel and writes the value as a
 * sample stream. Settings arrive through parameterChanged as atomics, and process reads them while
 * it walks the block's events; each match sets target, and y moves toward it sample by sample and
 * carries over to the next block. While learning is on, learnFrom changes the same atomics from
 * the audio thread and posts the values for the parameters.
 */
#include "modules/midi/MIDIToValue.h"

#include <algorithm>
#include <cmath>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1; sample out "Value Output [0, 1]"
// 0 "CC #"       choice "0" .. "127", 0
// 1 "Use Notes"  check box, off
// 2 "Channel #"  choice "1" .. "16", 0
// 3 "Smoothing"  1 .. 60000 ms, step 0.01, precision 3, 500
// 4 "Learn"      check box, off

namespace {

// Slots of the idle hand-over: what learning sets.
enum : size_t { slotUseNotes, slotController, slotChannel, slotLearn };

}  // namespace

// The order of the ids must match the slot enum above, since learnFrom posts by slot.
MIDIToValue::MIDIToValue() : idle(*this, {idUseNotes, idController, idChannel, idLearn}, "MIDI To Value") {
    typeId = "com.quorel.MIDIToValue";
    typeName = "MIDI To Value";
    NamedObject::setName("MIDI To Value");
    numMidiIn = 1;
    numSampleOut = 1;
    parameters.emplace(idController, makeNumberChoice(this, idController, "CC #", 0, 128));
    parameters.emplace(idUseNotes, makeCheckBox(this, idUseNotes, "Use Notes", false));
    // Shown from 1 but held as an index from 0, the form in which a status byte carries the
    // channel.
    parameters.emplace(idChannel, makeNumberChoice(this, idChannel, "Channel #", 1, 16));
    parameters.emplace(idSmoothing, new Parameter(this, idSmoothing, translate("Smoothing"), controlSlider, true, 500.0,
                                                  1.0, 60000.0, 0.01, "ms", 3, Parameter::curveLinear, ""));
    parameters.emplace(idLearn, makeCheckBox(this, idLearn, "Learn", false));
}

MIDIToValue::~MIDIToValue() = default;

void MIDIToValue::initialize() { idle.listen(getContext()); }

void MIDIToValue::nameChannels() { midi::namePort(outputPorts, portSample, 0, translate("Value Output [0, 1]")); }

// Needs both the setting and the sample rate, so it runs when either changes.
void MIDIToValue::updateWeight() {
    const auto ms = static_cast<float>(rangedDoubleOf(getParameter(idSmoothing), 500.0));
    const double perMs = dspInfo != nullptr ? dspInfo->samplesPerMs : 0.0;
    // Without DSP info this divides by zero; the infinite result fails the range test below and is
    // stored as 0, with which the output takes the target at once.
    const double weight = 0.010000000000000004 / (static_cast<double>(ms) * perMs);
    // No rate yet (or one below a sample per millisecond) would give a weight of 1 or more: a
    // frozen or growing output.
    c.store(weight >= 0.0 && weight < 1.0 ? weight : 0.0, std::memory_order_relaxed);
}

void MIDIToValue::dspInfoChanged() { updateWeight(); }

void MIDIToValue::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1 || id == idController)
        controller.store(std::clamp(intOf(getParameter(idController)), 0, 127), std::memory_order_relaxed);
    if (id == -1 || id == idUseNotes) {
        const bool notes = boolOf(getParameter(idUseNotes));
        // Going from notes to a controller drops the last note's value, so that it does not linger
        // until the controller moves. The exchange gives the earlier state, so setting the same
        // value again clears nothing. The target belongs to the audio thread, hence a request and
        // not a write.
        if (useNotes.exchange(notes, std::memory_order_relaxed) && !notes)
            clearTarget.store(true, std::memory_order_relaxed);
    }
    if (id == -1 || id == idChannel)
        channel.store(std::clamp(intOf(getParameter(idChannel)), 0, 15), std::memory_order_relaxed);
    if (id == -1 || id == idSmoothing) updateWeight();
    if (id == -1 || id == idLearn) learn.store(boolOf(getParameter(idLearn)), std::memory_order_relaxed);
}

// Writes the atomics directly as well as posting, so process can match the event being learned at
// once. Status 0xB2 with d1 = 7 gives controller 7 and channel index 2, shown as "3". A note
// leaves the controller number as it was.
void MIDIToValue::learnFrom(uint8_t kind, uint8_t status, uint8_t d1) {
    const bool notes = kind == midi::noteOn;
    useNotes.store(notes, std::memory_order_relaxed);
    idle.post(slotUseNotes, notes ? 1.0 : 0.0);
    if (!notes) {
        controller.store(d1, std::memory_order_relaxed);
        idle.post(slotController, d1);
    }
    channel.store(status & 0x0F, std::memory_order_relaxed);
    idle.post(slotChannel, status & 0x0F);
    learn.store(false, std::memory_order_relaxed);
    idle.post(slotLearn, 0.0);
}

void MIDIToValue::process() {
    // Returns before the clear request is taken, so the request waits for a block that has an
    // output.
    if (m_sampleOut.empty() || m_sampleOut[0] == nullptr) return;
    double* out = m_sampleOut[0];
    const double weight = c.load(std::memory_order_relaxed);
    if (clearTarget.exchange(false, std::memory_order_relaxed)) target = 0.0;
    // Renders the samples up to (not including) end toward the current target.
    uint32_t at = 0;
    auto renderTo = [&](uint32_t end) {
        for (; at < end; ++at) {
            // The two shares add up to 1 and the weight is in [0, 1), so y stays between its old
            // value and the target and cannot leave [0, 1].
            y = (1.0 - weight) * target + weight * y;
            out[at] = y;
        }
    };
    if (!midiInputs.empty()) {
        for (const MIDIEvent& event : midiInputs[0]) {
            const uint8_t kind = midi::kindOf(event);
            if (kind != midi::noteOn && kind != midi::controlChange) continue;
            const uint8_t d1 = event.data1 & 0x7F;
            // Must come before the channel and controller tests, which would otherwise drop the
            // very event to learn from.
            if (learn.load(std::memory_order_relaxed)) learnFrom(kind, event.status, d1);
            if ((event.status & 0x0F) != channel.load(std::memory_order_relaxed)) continue;
            uint8_t v = 0;
            if (useNotes.load(std::memory_order_relaxed)) {
                // Velocity 0 on a note-on means note-off in MIDI. Note ends are passed over, so
                // the value of the last note stays.
                if (kind != midi::noteOn || (event.data2 & 0x7F) == 0) continue;
                v = d1;
            } else {
                if (kind != midi::controlChange || d1 != controller.load(std::memory_order_relaxed)) continue;
                v = event.data2 & 0x7F;
            }
            // The factor is 1/127: 0 gives 0, 64 about 0.504 and 127 gives 1.
            target = static_cast<float>(v * 0.007874015718698502f);
            // Holds the offset inside the block, so renderTo cannot write past the buffer. As its
            // position only goes forward, an offset behind it renders nothing.
            const int32_t offset = std::clamp<int32_t>(event.sampleOffset, 0, static_cast<int32_t>(portBlockSize));
            renderTo(static_cast<uint32_t>(offset));
        }
    }
    // Fills the rest of the block, or all of it when no event matched.
    renderTo(portBlockSize);
    // Ends a decay toward 0 before y reaches denormal numbers, which can be slow to compute.
    if (std::fabs(y) < 1e-10) y = 0.0;
}

}  // namespace quorel
