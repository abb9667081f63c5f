/*
 * Converts between values on ports and MIDI controller messages, one class for each direction,
 * with the audio-rate or discrete form fixed at construction. The creator's process first carries
 * out a pending reset, then passes number, value and trigger to offer, once per sample or once per
 * discrete time slice. offer alone decides what is sent and records it in lastSentValues, which
 * later calls compare against. The extractor takes the opposite path: its audio-rate form keeps
 * the last number, value and half pair in members across blocks, while its discrete form keeps
 * nothing between blocks. Both pair controller n with n + 32, the first carrying the multiples of
 * 128.
 */
#include "modules/midi/MIDICCConverters.h"

#include <algorithm>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/midi/shared/MIDIValues.h"
#include "modules/midi/shared/ValueMessages.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// CC Creator: in (sample or discrete) "CC Number [0,127]", "CC Normalized Value [0,1]",
// "Trigger"; MIDI out 1
// 0 "14bit CCs Mode"                        check box, off
// 1 "Auto-detect value changes in inputs"   check box, on
//
// CC Extractor: MIDI in 1; out (sample or discrete) "CC Number [0, 127]",
// "Normalized Value Output [0, 1]"
// 0 "14bit CCs Mode"                        check box, off

MIDICCCreator::MIDICCCreator(int form) : discreteForm(form == 0 ? 0 : 1) {
    typeId = discreteForm == 0 ? "com.quorel.MIDICCCreator" : "com.quorel.discrete.MIDICCCreator";
    typeName = "CC Creator";
    NamedObject::setName("CC Creator");
    if (discreteForm == 0)
        numSampleIn = 3;
    else
        numDiscreteIn = 3;
    numMidiOut = 1;
    flags &= ~flagRandomizeParameters;
    // The array has no initializer in the class, so this gives it defined contents from
    // construction on.
    resetLastSent();
    parameters.emplace(idFourteenBit, makeCheckBox(this, idFourteenBit, "14bit CCs Mode", false));
    parameters.emplace(idAutoDetect, makeCheckBox(this, idAutoDetect, "Auto-detect value changes in inputs", true));
}

MIDICCCreator::~MIDICCCreator() = default;

// The discrete form sends its first value whatever it is; the audio-rate form starts from 0.
void MIDICCCreator::resetLastSent() { std::fill(std::begin(lastSentValues), std::end(lastSentValues), discreteForm == 0 ? 0 : -1); }

// A reset still pending from a switch change is dropped here, since the values have just been
// reset anyway.
void MIDICCCreator::initialize() {
    resetLastSent();
    resetRequested.store(false, std::memory_order_relaxed);
    maxMessagesPerBlock.store(midi::messageCap(getDSPInfo()), std::memory_order_relaxed);
}

// The cap is derived from the DSP info, so it has to be computed again whenever that changes.
void MIDICCCreator::dspInfoChanged() {
    maxMessagesPerBlock.store(midi::messageCap(getDSPInfo()), std::memory_order_relaxed);
}

void MIDICCCreator::nameChannels() {
    const int32_t kind = discreteForm == 0 ? portSample : portDiscrete;
    midi::namePort(inputPorts, kind, 0, translate("CC Number [0,127]"));
    midi::namePort(inputPorts, kind, 1, translate("CC Normalized Value [0,1]"));
    midi::namePort(inputPorts, kind, 2, translate("Trigger"));
}

// An id of -1 stands for all parameters at once. Other ids return early, so that an unrelated
// change does not make the audio thread forget its values and send them again.
void MIDICCCreator::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != -1 && id != idFourteenBit && id != idAutoDetect) return;
    if (id == -1 || id == idFourteenBit) fourteenBitMode.store(boolOf(getParameter(idFourteenBit)));
    if (id == -1 || id == idAutoDetect) autoDetect.store(boolOf(getParameter(idAutoDetect), true));
    // Stored last and with release order: once process sees the request through its acquire
    // exchange, it also sees the new switch values. The reset is needed because both modes use the
    // same array; a 7-bit 100 left at index 5 would otherwise be compared with a 14-bit value.
    resetRequested.store(true, std::memory_order_release);
}

// Handles one candidate and returns how many messages it appended: 0, 1 or 2. The order of the
// tests matters: number and value are converted first, then the reason to send is checked, then
// the room, and lastSentValues is written only after a message has gone out.
int32_t MIDICCCreator::offer(double number, double value, bool fires, int32_t offset, int32_t room) {
    std::vector<MIDIEvent>& out = midiOutputs[0];
    const bool changesOnly = autoDetect.load(std::memory_order_relaxed);
    if (!fourteenBitMode.load(std::memory_order_relaxed)) {
        int32_t v = 0;
        if (!midi::sevenBitClamped(value, v)) return 0;
        // The fallback of -1 lies outside the clamped range, so the next test catches it before n
        // is used as an index.
        const int32_t n = midi::truncateClamped(number, 0, 127, -1);
        if (n < 0) return 0;
        // A trigger sends even an unchanged value; without one, auto-detect must be on and the
        // value must differ from the last one sent for this controller. In the audio-rate form a
        // controller resting at 0 therefore stays silent after a reset until it moves or the
        // trigger fires.
        if (!fires && !(changesOnly && v != lastSentValues[n])) return 0;
        // Returning before lastSentValues is updated keeps a change pending: if the value still
        // differs at a later sample or block with room, it goes out then.
        if (room < 1) return 0;
        midi::appendController(out, 0, static_cast<uint8_t>(n), static_cast<uint8_t>(v), offset);
        lastSentValues[n] = v;
        return 1;
    }
    int32_t n = 0, v = 0;
    // Unlike the 7-bit branch, a number outside 0 to 31 is rejected, not clamped, because the
    // second half needs controller n + 32, which ends at 63.
    if (!midi::truncatedWithin(number, 0, 31, n) || !midi::fourteenBitWithin(value, v)) return 0;
    if (!fires && !(changesOnly && v != lastSentValues[n])) return 0;
    if (room < 1) return 0;
    // Both halves stay inside the block: a pair at the last sample moves one sample earlier.
    const auto last = static_cast<int32_t>(portBlockSize) - 1;
    // In a block of 64, offset 10 gives the pair 10 and 11, and offset 63 gives 62 and 63. In a
    // block of one sample both halves land on 0.
    const int32_t at = std::max(0, std::min(offset, last - 1));
    // The value splits into two 7-bit halves: 10000 gives 78 here and 16 in the second message, as
    // 78 * 128 + 16 = 10000.
    midi::appendController(out, 0, static_cast<uint8_t>(n), static_cast<uint8_t>(v / 128), at);
    midi::appendController(out, 0, static_cast<uint8_t>(n + 32), static_cast<uint8_t>(v % 128),
                           std::min(at + 1, std::max(last, 0)));
    // The whole 14-bit value is kept under the first controller's number, so a change in either
    // half sends both again.
    lastSentValues[n] = v;
    return 2;
}

// Tests every sample, so a change or trigger is sent at the sample where it occurs, as long as the
// block's cap leaves room.
void MIDICCCreator::processSamples() {
    if (sampleInputs.size() < 3) return;
    const double* number = sampleInputs[0];
    const double* value = sampleInputs[1];
    const double* trigger = sampleInputs[2];
    if (number == nullptr || value == nullptr || trigger == nullptr) return;
    const int32_t cap = maxMessagesPerBlock.load(std::memory_order_relaxed);
    int32_t sent = 0;
    for (uint32_t i = 0; i < portBlockSize; ++i)
        sent += offer(number[i], value[i], midi::triggerFires(trigger[i]), static_cast<int32_t>(i), cap - sent);
}

// Number and value are read from the latches, so an event on one input is combined with the latest
// value of the other. The trigger is read from the slice itself, with 0.0 as its default.
void MIDICCCreator::processEvents() {
    if (discreteInputs.size() < 3 || discreteInputLatches.size() < 3) return;
    mergeDiscreteInputs();
    for (const DiscreteTimeSlice& slice : discreteTimeSlices) {
        midi::latchInputs(slice, discreteInputs, discreteInputLatches, 2);
        const DiscreteEvent& number = discreteInputLatches[0];
        const DiscreteEvent& value = discreteInputLatches[1];
        // Nothing is sent until number and value have each received an event.
        if (number.kind == DiscreteEvent::noEventKind || value.kind == DiscreteEvent::noEventKind) continue;
        const double trigger = midi::stepValue(slice, discreteInputs, 2, 0.0);
        // The cap applies to the audio-rate form; here the room is unlimited.
        offer(number.value, value.value, midi::triggerFires(trigger), midi::offsetInBlock(slice.sampleOffset, portBlockSize),
              INT32_MAX);
    }
}

void MIDICCCreator::process() {
    if (midiOutputs.empty()) return;
    // The exchange clears the request as it reads it, so one switch change leads to one reset,
    // made before any value of this block is compared.
    if (resetRequested.exchange(false, std::memory_order_acquire)) resetLastSent();
    if (discreteForm == 0)
        processSamples();
    else
        processEvents();
}

MIDICCExtractor::MIDICCExtractor(int form) : discreteForm(form == 0 ? 0 : 1) {
    typeId = discreteForm == 0 ? "com.quorel.MIDICCExtractor" : "com.quorel.discrete.MIDICCExtractor";
    typeName = "CC Extractor";
    NamedObject::setName("CC Extractor");
    numMidiIn = 1;
    if (discreteForm == 0)
        numSampleOut = 2;
    else
        numDiscreteOut = 2;
    flags &= ~flagRandomizeParameters;
    parameters.emplace(idFourteenBit, makeCheckBox(this, idFourteenBit, "14bit CCs Mode", false));
}

MIDICCExtractor::~MIDICCExtractor() = default;

void MIDICCExtractor::nameChannels() {
    const int32_t kind = discreteForm == 0 ? portSample : portDiscrete;
    midi::namePort(outputPorts, kind, 0, translate("CC Number [0, 127]"));
    midi::namePort(outputPorts, kind, 1, translate("Normalized Value Output [0, 1]"));
}

void MIDICCExtractor::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1 || id == idFourteenBit) fourteenBitMode.store(boolOf(getParameter(idFourteenBit)));
}

// Writes the held number and value over each stretch of the block and changes them at the events
// between, so the outputs step at the event's sample and carry over into the next block.
void MIDICCExtractor::processHeld(bool fourteenBit) {
    if (m_sampleOut.size() < 2 || m_sampleOut[0] == nullptr || m_sampleOut[1] == nullptr) return;
    double* numbers = sampleOutput(0);
    double* values = sampleOutput(1);
    midi::walkBlock(
        midiInputs[0], portBlockSize,
        [&](const MIDIEvent& event, size_t) {
            if (midi::kindOf(event) != midi::controlChange) return;
            const uint8_t c = midi::keyOf(event.data1);
            const uint8_t d = midi::keyOf(event.data2);
            if (!fourteenBit) {
                heldNumber = c;
                heldValue = d / 127.0;
                return;
            }
            // Controller 5 with 64, then controller 37 with 0, gives number 5 and value 8192 /
            // 16383, about 0.50003. The halves may be apart or in different blocks; controllers
            // above 31 that do not match leave the wait in place. Once used, the first half is
            // cleared, so another second half needs a new first one.
            if (msbPending && c == pendingNumber + 32) {
                heldNumber = pendingNumber;
                heldValue = (pendingMSB * 128 + d) / 16383.0;
                msbPending = false;
            }
            // A first half changes no output by itself, and a newer one replaces the one still
            // waiting.
            if (c <= 31) {
                pendingNumber = c;
                pendingMSB = d;
                msbPending = true;
            }
        },
        [&](uint32_t start, uint32_t length) {
            std::fill(numbers + start, numbers + start + length, static_cast<double>(heldNumber));
            std::fill(values + start, values + start + length, heldValue);
        });
}

// Puts out one event on each output per message or pair, both at the same offset so that number
// and value stay together.
void MIDICCExtractor::processEvents(bool fourteenBit) {
    if (discreteOutputs.size() < 2) return;
    const std::vector<MIDIEvent>& in = midiInputs[0];
    for (size_t i = 0; i < in.size(); ++i) {
        const MIDIEvent& event = in[i];
        if (midi::kindOf(event) != midi::controlChange) continue;
        const uint8_t c = midi::keyOf(event.data1);
        const uint8_t d = midi::keyOf(event.data2);
        // Negative offsets become 0 before the cast, which would otherwise turn them into huge
        // unsigned ones.
        const auto offset = static_cast<uint32_t>(std::max(event.sampleOffset, 0));
        if (!fourteenBit) {
            discreteOutputs[0].push_back(DiscreteEvent::makeValue(offset, c));
            discreteOutputs[1].push_back(DiscreteEvent::makeValue(offset, d / 127.0));
            continue;
        }
        // A pair is the next event of the input, at the same offset.
        if (c > 31 || i + 1 >= in.size()) continue;
        // The index is not moved past the second half; the loop meets it next and skips it, as its
        // number is above 31.
        const MIDIEvent& next = in[i + 1];
        if (midi::kindOf(next) != midi::controlChange || midi::keyOf(next.data1) != c + 32 ||
            next.sampleOffset != event.sampleOffset)
            continue;
        discreteOutputs[0].push_back(DiscreteEvent::makeValue(offset, c));
        discreteOutputs[1].push_back(DiscreteEvent::makeValue(offset, (d * 128 + midi::keyOf(next.data2)) / 16383.0));
    }
}

void MIDICCExtractor::process() {
    if (midiInputs.empty()) return;
    const bool fourteenBit = fourteenBitMode.load(std::memory_order_relaxed);
    if (discreteForm == 0)
        processHeld(fourteenBit);
    else
        processEvents(fourteenBit);
}

}  // namespace quorel
