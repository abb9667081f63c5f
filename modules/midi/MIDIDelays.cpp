/*
 * Holds incoming MIDI events in a sorted queue of fixed capacity and lets them out once their
 * delay has passed. The two sample-based delays share runQueue and differ in the function that
 * gives it the delay of an event; the synced delay has its own queue, timed in quarter notes
 * against a running clock. In each block new events are inserted before the due ones are taken
 * from the front, so a zero delay leaves in the block it arrived in. Both queues rely on staying
 * sorted, because sending stops at the first event that is not yet due.
 */
#include "modules/midi/MIDIDelays.h"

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

// MIDI Delay:         MIDI in 1, MIDI out 1; 0 "Delay time" 0 .. 300000 "ms" (user maximum 10000), 0
// MIDI Delay Basic:   sample in "Delay time in samples", MIDI in 1, MIDI out 1; no parameters
// MIDI Synced Delay:  MIDI in 1, MIDI out 1; 0 "Delay time" 0 .. 1000 "quarternotes", step 0.01, 0

namespace {

// A delay in samples as a count that keeps every offset inside 32 bits: negative or not a
// number gives 0.
int32_t samplesOf(double delay) {
    // The 131072 kept free below the 32-bit maximum is headroom for the event's own block offset,
    // which runQueue adds to this result.
    constexpr double longest = 2147483647.0 - 65536.0 * 2.0;
    // Written as a negated comparison because every comparison with a NaN is false; a NaN thus
    // returns 0 and never reaches the integer cast.
    if (!(delay > 0.0)) return 0;
    return static_cast<int32_t>(std::min(std::trunc(delay), longest));
}

}  // namespace

MIDISampleDelayBase::MIDISampleDelayBase(const char* what) : announcer(*this, {}, what) {
    numMidiIn = 1;
    numMidiOut = 1;
    // Reserved once here; runQueue refuses events at this capacity, so its inserts do not allocate
    // on the audio thread.
    queue.reserve(queueCapacity);
}

void MIDISampleDelayBase::initialize() { announcer.listen(getContext()); }

// Offsets in the queue count from the start of the current block. delayOf returns the delay in
// samples for one input event and is asked once, on arrival, so a later change of the delay does
// not move events already queued.
template <class DelayOf>
void MIDISampleDelayBase::runQueue(DelayOf delayOf) {
    const auto size = static_cast<int32_t>(portBlockSize);
    // Must come before the inserts, whose offsets already refer to the new block. With blocks of
    // 64, an event at 10 delayed by 100 is queued at 110, becomes 46 in the next block and leaves
    // there.
    for (MIDIEvent& event : queue) event.sampleOffset -= size;
    uint64_t full = 0;
    if (!midiInputs.empty())
        for (const MIDIEvent& input : midiInputs[0]) {
            // When the queue is full the new event is dropped and the queued ones stay; the count
            // is reported once after the loop.
            if (queue.size() >= queueCapacity) {
                ++full;
                continue;
            }
            MIDIEvent delayed = input;
            delayed.sampleOffset = std::max(input.sampleOffset, 0) + delayOf(input);
            // After every event with the same offset: older ones leave first.
            const auto at = std::upper_bound(queue.begin(), queue.end(), delayed.sampleOffset,
                                             [](int32_t value, const MIDIEvent& e) { return value < e.sampleOffset; });
            // A shorter delay can place an event ahead of ones that arrived earlier, so the
            // position is searched for, not assumed to be the end.
            queue.insert(at, delayed);
        }
    if (full > 0) announcer.countRefused(full);
    size_t leaving = 0;
    while (leaving < queue.size() && queue[leaving].sampleOffset < size) {
        if (!midiOutputs.empty()) midifile::appendBounded(midiOutputs[0], queue[leaving]);
        ++leaving;
    }
    // Removes everything that left in a single step, so the remaining events are moved once. They
    // go even when there is no output to take them.
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(leaving));
}

// ---------------------------------------------------------------------------------------------

MIDIDelay::MIDIDelay() : MIDISampleDelayBase("MIDI Delay") {
    typeId = "com.quorel.MIDIDelay";
    typeName = "MIDI Delay";
    NamedObject::setName(translate("MIDI Delay"));
    auto* time = new Parameter(this, idDelay, translate("Delay time"), controlSlider, true, 0.0, 0.0, 300000.0, 0.001,
                               "ms", 3, Parameter::curveLinear, "");
    time->setUserMax(10000.0);
    parameters.emplace(idDelay, time);
}

void MIDIDelay::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1 || id == idDelay) updateDelay();
}

void MIDIDelay::updateDelay() {
    const double rate = dspInfo != nullptr ? dspInfo->sampleRate : 44100.0;
    // Milliseconds to samples: 250 ms at 48000 gives 12000. Without DSP info the rate is taken as
    // 44100.
    delaySamples.store(samplesOf(rangedDoubleOf(getParameter(idDelay), 0.0) * 0.001 * rate));
}

void MIDIDelay::process() {
    // Read once, so all events arriving in this block get the same delay.
    const int32_t delay = delaySamples.load(std::memory_order_relaxed);
    runQueue([delay](const MIDIEvent&) { return delay; });
}

MIDIBasicDelay::MIDIBasicDelay() : MIDISampleDelayBase("MIDI Delay Basic") {
    typeId = "com.quorel.MIDIBasicDelay";
    typeName = "MIDI Delay Basic";
    NamedObject::setName(translate("MIDI Delay Basic"));
    numSampleIn = 1;
    flags &= ~(flagRandomizeParameters | flagPresets);
}

void MIDIBasicDelay::nameChannels() { midi::namePort(inputPorts, portSample, 0, translate("Delay time in samples")); }

void MIDIBasicDelay::process() {
    const double* delays = sampleInputs.empty() ? nullptr : sampleInput(0);
    const int32_t last = static_cast<int32_t>(portBlockSize) - 1;
    // Each event takes the delay found on the input at its own sample, with the offset clamped to
    // stay inside the buffer. A missing input means no delay.
    runQueue([&](const MIDIEvent& event) {
        return delays == nullptr ? 0 : samplesOf(delays[std::clamp(event.sampleOffset, 0, last)]);
    });
}

// ---------------------------------------------------------------------------------------------

MIDISyncedDelay::MIDISyncedDelay() : announcer(*this, {}, "MIDI Synced Delay") {
    typeId = "com.quorel.MIDISyncedDelay";
    typeName = "MIDI Synced Delay";
    NamedObject::setName(translate("MIDI Synced Delay"));
    numMidiIn = 1;
    numMidiOut = 1;
    flags |= flagFollowsSync;
    queue.reserve(queueCapacity);
    parameters.emplace(idDelay, new Parameter(this, idDelay, translate("Delay time"), controlSlider, true, 0.0, 0.0,
                                              1000.0, 0.01, "quarternotes", 3, Parameter::curveLinear, ""));
}

void MIDISyncedDelay::initialize() { announcer.listen(getContext()); }

// Queued times are positions on the clock, so the queue has to be emptied when the clock returns
// to 0; old entries would otherwise wait for the clock to reach them again.
void MIDISyncedDelay::start() {
    queue.clear();
    held.clearAll();
    clock = 0.0;
}

void MIDISyncedDelay::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1 || id == idDelay) delay.store(rangedDoubleOf(getParameter(idDelay), 0.0));
}

void MIDISyncedDelay::process() {
    if (portBlockSize == 0 || dspInfo == nullptr || !(dspInfo->sampleRate > 0.0) || midiOutputs.empty()) return;
    const double from = clock;
    const double seconds = portBlockSize / dspInfo->sampleRate;
    const TransportInfo* record = getSyncSource() != nullptr ? getSyncInfo() : nullptr;
    // Quarter notes this block lasts: 480 samples at 48000 and tempo 120 give 0.02. Without a sync
    // record it counts two per second, the same as tempo 120.
    const double q = record != nullptr ? seconds * record->tempo / 60.0 : seconds * 2.0;
    // A tempo that gives no usable length leaves the clock standing, and the branch below then
    // takes in no events.
    if (std::isfinite(q) && q > 0.0) clock += q;
    std::vector<MIDIEvent>& out = midiOutputs[0];

    // While the sync source is stopped, input is not queued. The held notes are closed in the
    // block that reports the transport change.
    if (record != nullptr && record->playing == 0) {
        if (record->transportChanged) held.closeAllWithin(out, 0);
    } else if (!midiInputs.empty() && std::isfinite(q) && q > 0.0) {
        const double wait = delay.load(std::memory_order_relaxed);
        uint64_t full = 0;
        for (const MIDIEvent& input : midiInputs[0]) {
            if (queue.size() >= queueCapacity) {
                ++full;
                continue;
            }
            // With the clock at 4.0, a delay of 1 and an event at sample 240 of those 480, the
            // time is 5.01. It is fixed in quarter notes, so a later tempo change alters how long
            // the event really waits.
            const double t = from + wait + std::max(input.sampleOffset, 0) * q / portBlockSize;
            const auto at = std::upper_bound(queue.begin(), queue.end(), t,
                                             [](double value, const Entry& e) { return value < e.time; });
            queue.insert(at, Entry{t, input});
        }
        if (full > 0) announcer.countRefused(full);
    }

    const double span = clock - from;
    size_t end = 0;
    for (; end < queue.size() && queue[end].time < clock; ++end) {
        MIDIEvent event = queue[end].event;
        // Maps the time back to a sample: 5.01 in a block from 5.00 to 5.02 gives 239.5, cut to
        // 239. Scaling by the size less one keeps the result within the block, and the test on
        // span avoids dividing by zero when the clock stood still.
        const double offset = span > 0.0 ? (portBlockSize - 1.0) * (queue[end].time - from) / span : 0.0;
        event.sampleOffset = std::max(static_cast<int32_t>(offset), 0);
        // Tracks what is sent, not what arrives, so that a stop closes notes that have already
        // gone out.
        held.trackEvent(event);
        midifile::appendBounded(out, event);
    }
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace quorel
