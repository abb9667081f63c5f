/*
 * Delays MIDI events so that they fall on the lines of a musical grid. In each block process()
 * works out which span of quarter notes the block covers, take() gives every incoming event its
 * new time, and queue() files it in a list sorted by time. Entries due before the end of the block
 * are then sent and erased from the front. A note-on also leaves a record of its old and new time,
 * from which the matching note-off gets its own. Settings come in through atomics, and the clock
 * runs on from block to block unless a playing sync source sets it.
 */
#include "modules/midi/MIDIQuantizer.h"

#include <algorithm>
#include <cmath>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "core/SyncSource.h"
#include "modules/midi/shared/MIDIFileSchedule.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1, MIDI out 1; the basic variant adds sample in "Duration in PPQ, ]0.0, ...]".
// 0 "Quantize to next"      choice "1/1" .. "1/192", "1/4" (standard variant only)
// 3 "Quantize Note Start"   check box, on
// 4 "Quantize Note End"     check box, off

namespace {

const char* const gridTexts[] = {"1/1",  "1/2",  "1/3",  "1/4",  "1/6",  "1/8",  "1/12",
                                 "1/16", "1/24", "1/32", "1/48", "1/64", "1/96", "1/192"};
// Same order as gridTexts, since one index serves both. 4 / divisor is the grid in quarter notes:
// index 3 ("1/4") gives 1.0 and index 5 ("1/8") gives 0.5.
const double gridDivisors[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 192};

}  // namespace

MIDIQuantizer::MIDIQuantizer(bool basicVariant) : basic(basicVariant), announcer(*this, {}, "MIDI Quantizer") {
    typeId = basic ? "com.quorel.MIDIQuantizer.basic" : "com.quorel.MIDIQuantizer";
    typeName = "MIDI Quantizer";
    NamedObject::setName(translate("MIDI Quantizer"));
    numMidiIn = 1;
    numMidiOut = 1;
    if (basic) numSampleIn = 1;
    flags |= flagFollowsSync;
    // queue() and take() check these capacities before they insert, so neither vector has to
    // allocate while audio is running.
    pending.reserve(pendingCapacity);
    open.reserve(openCapacity);
    if (!basic) parameters.emplace(idGrid, makeChoice(this, idGrid, "Quantize to next", gridTexts, 3.0));
    parameters.emplace(idQuantizeStart, makeCheckBox(this, idQuantizeStart, "Quantize Note Start", true));
    parameters.emplace(idQuantizeEnd, makeCheckBox(this, idQuantizeEnd, "Quantize Note End", false));
}

void MIDIQuantizer::initialize() { announcer.listen(getContext()); }

void MIDIQuantizer::nameChannels() {
    if (basic) midi::namePort(inputPorts, portSample, 0, translate("Duration in PPQ, ]0.0, ...]"));
}

void MIDIQuantizer::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if ((id == -1 || id == idGrid) && !basic) {
        const int32_t index = intOf(getParameter(idGrid), 3);
        // An index outside the table leaves the last good grid in force.
        if (index >= 0 && index < 14) grid.store(4.0 / gridDivisors[index]);
    }
    if (id == -1 || id == idQuantizeStart) quantizeStart.store(boolOf(getParameter(idQuantizeStart), true));
    if (id == -1 || id == idQuantizeEnd) quantizeEnd.store(boolOf(getParameter(idQuantizeEnd)));
}

// A whole multiple of the grid, so that events moved to one line share exactly one time (and
// keep their order of arrival there); t + grid - fmod(t, grid) rounds differently per event.
double MIDIQuantizer::nextLine(double t, double gridLength) {
    // The + 1 moves even a time that is already on a line: with a grid of 1.0, t = 2.0 gives 3.0.
    // With a grid of 0.5, t = 2.3 gives floor(4.6) + 1 = 5 lines, so 2.5.
    double line = (std::floor(t / gridLength) + 1.0) * gridLength;
    if (line - gridLength > t) line -= gridLength;  // t / grid rounded up onto the next line
    return line;
}

double MIDIQuantizer::inputGrid(int32_t offset) const {
    if (sampleInputs.empty() || portBlockSize == 0) return 1.0;
    const double value = sampleInput(0)[std::clamp(offset, 0, static_cast<int32_t>(portBlockSize) - 1)];
    // NaN fails the first comparison, so it falls back to one quarter note just as zero, negative
    // and infinite values do. nextLine() divides by this result and needs it to be positive.
    return value > 0.0 && std::isfinite(value) ? value : 1.0;
}

void MIDIQuantizer::queue(double time, const MIDIEvent& event) {
    if (pending.size() >= pendingCapacity) {
        announcer.countRefused();
        return;
    }
    // upper_bound puts the new entry behind those with an equal time. If a note-off and the next
    // note-on move to the same line, they still leave in the order they came.
    const auto at = std::upper_bound(pending.begin(), pending.end(), time,
                                     [](double value, const Pending& p) { return value < p.time; });
    pending.insert(at, Pending{time, event});
}

void MIDIQuantizer::take(const MIDIEvent& event, double t, double gridLength) {
    const bool starts = quantizeStart.load(std::memory_order_relaxed);
    const bool ends = quantizeEnd.load(std::memory_order_relaxed);
    // With both settings off, events keep their own time and no note record is made. With either
    // one on, messages that are not notes are moved to the next line too.
    if (!starts && !ends) {
        queue(t, event);
        return;
    }
    const uint8_t kind = midi::kindOf(event);
    if (kind != midi::noteOn && kind != midi::noteOff) {
        queue(nextLine(t, gridLength), event);
        return;
    }
    const uint8_t note = midi::keyOf(event.data1);
    auto key = [](const Open& o, uint8_t n, float d) { return o.note != n ? o.note < n : o.detune < d; };
    // Finds where this note and detune stand in the sorted list, or where they would go. The same
    // iterator then serves the insert or the erase below.
    auto at = std::lower_bound(open.begin(), open.end(), note,
                               [&](const Open& o, uint8_t n) { return key(o, n, event.detune); });
    const bool known = at != open.end() && at->note == note && at->detune == event.detune;
    if (midi::isNoteOn(event)) {
        const double startTime = starts ? nextLine(t, gridLength) : t;
        if (!known) {
            if (open.size() < openCapacity)
                open.insert(at, Open{note, event.detune, t, startTime});
            else
                announcer.countRefused();
        }
        queue(startTime, event);
        return;
    }
    double endTime = t;
    if (known) {
        // The end is shifted by as much as the start was. With a grid of 1.0, a note from 1.1 to
        // 1.6 starts at 2.0 and ends at 2.5; if ends are quantized as well, that 2.5 becomes 3.0.
        // Shifting first keeps the end from landing on the line of its own start.
        endTime = t - at->before + at->after;
        if (ends) endTime = nextLine(endTime, gridLength);
        open.erase(at);
    }
    queue(endTime, event);
}

void MIDIQuantizer::process() {
    if (portBlockSize == 0 || dspInfo == nullptr || !(dspInfo->sampleRate > 0.0) || midiOutputs.empty()) return;
    const double size = portBlockSize;
    const double seconds = size / dspInfo->sampleRate;
    double gridLength = basic ? inputGrid(0) : grid.load(std::memory_order_relaxed);

    double c = clock;
    // 120 beats per minute are two quarter notes per second: 480 samples at 48000 Hz last 0.01 s,
    // or 0.02 quarter notes.
    double length = seconds * 2.0;
    if (const TransportInfo* record = getSyncSource() != nullptr ? getSyncInfo() : nullptr) {
        // While the source is stopped its position is ignored, and the module's clock runs on from
        // where it was, at the source's tempo.
        if (record->playing) {
            c = record->ppqPos;
            clock = c;
        }
        length = seconds / 60.0 * record->tempo;
    }
    // A stopped (or unusable) tempo: the clock stands and the events wait for it to move.
    if (!(length > 0.0) || !std::isfinite(length)) length = 0.0;

    if (!midiInputs.empty())
        for (const MIDIEvent& event : midiInputs[0]) {
            if (basic) gridLength = inputGrid(event.sampleOffset);
            take(event, c + event.sampleOffset * length / size, gridLength);
        }
    const double e = c + length;
    clock = e;
    // Has to come before the loop, which divides by length. The events taken above are already
    // queued and stay there.
    if (length == 0.0) return;

    // Entries before c were left behind by a jump forward: they leave at the start of this block.
    size_t end = 0;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    for (; end < pending.size() && pending[end].time < e; ++end) {
        MIDIEvent event = pending[end].event;
        const double time = pending[end].time;
        // Time becomes a sample position: in a block of 480, an entry halfway through gets 239.5,
        // cut to 239. As time is below e, the result stays within the block.
        event.sampleOffset = time < c ? 0 : static_cast<int32_t>((size - 1.0) * (time - c) / length);
        // Notes are tracked when they leave rather than when they arrive, so the monitor follows
        // the moved times.
        if (midi::isNoteOn(event))
            monitor.trackNote(midi::noteOn, midi::keyOf(event.data1), midi::keyOf(event.data2), midi::channelOf(event),
                              event.detune);
        else if (midi::isNoteOff(event))
            monitor.trackNote(midi::noteOff, midi::keyOf(event.data1), 0, midi::channelOf(event), event.detune);
        if (!midifile::appendBounded(out, event)) announcer.countRefused();
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace quorel
