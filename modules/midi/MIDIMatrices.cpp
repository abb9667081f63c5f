/*
 * Copies MIDI events through a square grid of crosspoints and ends what a crosspoint still holds
 * when it is switched off. parameterChanged leaves its results in atomics: the grid, a change
 * counter and request flags. process() takes the requests first, then walks the grid row by row,
 * comparing each crosspoint with its state from the last visit to find the ones that have just
 * gone off. The derived classes at the end only choose the size, the type id and whether pedals
 * are recorded along with notes.
 */
#include "modules/midi/MIDIMatrices.h"

#include <cstdio>
#include <string>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in n, MIDI out n (the base names, or the user names of the matrix)
// 0 .. n*n - 1  " In %d Out %d"  crosspoints (the matrix base)
// n*n           "Close MIDI Notes"  off
// n*n + 1       "Close Sustain Pedal"  off

MIDIMatrixBase::MIDIMatrixBase(uint32_t n, bool pedalWithNotes)
    : Matrix2(n, false),
      pedalFollowsNotes(pedalWithNotes),
      previousState(new int32_t[n * n]()),
      sustainHeld(new uint16_t[n * n]()),
      noteTrackers(new MIDINoteMonitor[n * n]),
      idle(*this, {}, "MIDI Matrix") {
    namedKind = portMIDI;
    typeName = "MIDI Matrix";
    NamedObject::setName("MIDI Matrix");
    numMidiIn = n;
    numMidiOut = n;
    // These ids follow the crosspoints and so depend on the size: with n = 8 the crosspoints use 0
    // .. 63 and the two switches 64 and 65.
    parameters.emplace(closeNotesId(), makeCheckBox(this, closeNotesId(), "Close MIDI Notes", false));
    parameters.emplace(closeSustainId(), makeCheckBox(this, closeSustainId(), "Close Sustain Pedal", false));
}

MIDIMatrixBase::~MIDIMatrixBase() = default;

void MIDIMatrixBase::initialize() {
    // Index, parameter id and grid position share one mapping, input = i / size and output = i %
    // size. With n = 8, index 19 is input 2, output 3.
    for (uint32_t i = 0; i < size * size; ++i) setGrid(i / size, i % size, 0);
    idle.listen(getContext());
}

// The MIDI ports keep the base names unless the user named them.
void MIDIMatrixBase::nameChannels() {
    auto defaults = [](std::vector<ChannelInfo>& ports, const char* stem) {
        // indexInKind counts from 0, so the first MIDI port gets the number 1. Ports of another
        // kind are left alone.
        for (ChannelInfo& port : ports)
            if (port.kind == portMIDI) port.name = translate(stem) + std::to_string(port.indexInKind + 1);
    };
    defaults(inputPorts, "MIDI Input Port ");
    defaults(outputPorts, "MIDI Output Port ");
}

void MIDIMatrixBase::parameterChanged(int32_t id, Parameter* parameter) {
    Matrix2::parameterChanged(id, parameter);
    const auto crosspoints = static_cast<int32_t>(size * size);
    if (id == -1) {
        for (int32_t k = 0; k < crosspoints; ++k)
            setGrid(static_cast<uint32_t>(k) / size, static_cast<uint32_t>(k) % size, intOf(getParameter(k)));
        // What this reading finds on closes nothing.
        previousFromGrid.store(true, std::memory_order_release);
        // The counter is raised after the grid is written, with release order. A block that reads
        // the new count with acquire therefore also sees the grid values behind it.
        gridChanges.fetch_add(1, std::memory_order_release);
        closeNotesOnDisconnect.store(boolOf(getParameter(closeNotesId())), std::memory_order_relaxed);
        closeSustainOnDisconnect.store(boolOf(getParameter(closeSustainId())), std::memory_order_relaxed);
    } else if (id >= 0 && id < crosspoints) {
        setGrid(static_cast<uint32_t>(id) / size, static_cast<uint32_t>(id) % size, intOf(parameter));
        gridChanges.fetch_add(1, std::memory_order_release);
    } else if (id == closeNotesId()) {
        const bool on = boolOf(parameter);
        closeNotesOnDisconnect.store(on, std::memory_order_relaxed);
        // The trackers belong to the audio thread, so it is asked to empty them. Notes recorded
        // earlier would otherwise be closed long after they ended, once the switch is on again.
        if (!on) forgetNotesRequested.store(true, std::memory_order_release);
    } else if (id == closeSustainId()) {
        const bool on = boolOf(parameter);
        closeSustainOnDisconnect.store(on, std::memory_order_relaxed);
        if (!on) forgetPedalsRequested.store(true, std::memory_order_release);
    }
}

// Ends one crosspoint on the output that loses it, at offset 0. The pedal mask is cleared even
// when no release is sent, so the next connection starts with no pedal recorded.
void MIDIMatrixBase::close(uint32_t crosspoint, std::vector<MIDIEvent>& out, bool notes, bool pedals) {
    if (notes)
        for (uint32_t c = 0; c < midi::channelCount; ++c) noteTrackers[crosspoint].closeNotes(out, 0, c);
    if (pedals) midi::appendPedalReleases(out, sustainHeld[crosspoint], 0);
    sustainHeld[crosspoint] = 0;
}

void MIDIMatrixBase::process() {
    // Returning here leaves the request flags untouched, so they are still taken by the next block
    // that has all its ports.
    if (midiInputs.size() < size || midiOutputs.size() < size) return;
    const uint32_t crosspoints = size * size;
    if (previousFromGrid.exchange(false, std::memory_order_acquire))
        for (uint32_t k = 0; k < crosspoints; ++k) previousState[k] = gridAt(k / size, k % size);
    if (forgetNotesRequested.exchange(false, std::memory_order_acquire))
        for (uint32_t k = 0; k < crosspoints; ++k) noteTrackers[k].clearAll();
    if (forgetPedalsRequested.exchange(false, std::memory_order_acquire))
        for (uint32_t k = 0; k < crosspoints; ++k) sustainHeld[k] = 0;
    const bool notes = closeNotesOnDisconnect.load(std::memory_order_relaxed);
    const bool pedals = closeSustainOnDisconnect.load(std::memory_order_relaxed);
    // With notes on and pedals off, MIDIMatrix2 still records pedals and MIDIMatrix does not. If
    // the pedal switch is turned on later, a pedal pressed before that is already known.
    const bool recordPedals = pedals || (pedalFollowsNotes && notes);
    uint64_t refused = 0;
    // The count is read before the grid. A change that arrives during the walk leaves the counter
    // ahead of gridChangesSeen, so the next block visits every row again.
    const uint64_t changes = gridChanges.load(std::memory_order_acquire);
    const bool gridMoved = changes != gridChangesSeen;
    gridChangesSeen = changes;
    for (uint32_t i = 0; i < size; ++i) {
        const std::vector<MIDIEvent>& in = midiInputs[i];
        // An empty row may be skipped only while the grid stands still: a crosspoint that has gone
        // off must be closed even if its input is silent.
        if (in.empty() && !gridMoved) continue;
        for (uint32_t j = 0; j < size; ++j) {
            const uint32_t k = i * size + j;
            const int32_t state = gridAt(i, j);
            if (state != 0) {
                std::vector<MIDIEvent>& out = midiOutputs[j];
                for (const MIDIEvent& event : in) {
                    // Notes and pedals are recorded per crosspoint, so closing one ends only what
                    // passed through it and leaves the records of other inputs to the same output
                    // alone.
                    if (recordPedals) midi::followPedal(sustainHeld[k], event);
                    out.push_back(event);
                }
                if (notes) {
                    for (const MIDIEvent& event : in) noteTrackers[k].trackEvent(event);
                    refused += noteTrackers[k].takeRefused();
                }
            } else if (previousState[k] != 0) {
                // On before and off now: this block's events are not copied, and the closing
                // events are sent instead. The store below makes this happen once per
                // disconnection.
                close(k, midiOutputs[j], notes, pedals);
            }
            previousState[k] = state;
        }
    }
    if (refused > 0) idle.countRefused(refused);
}

MIDIMatrix::MIDIMatrix() : MIDIMatrixBase(8, false) { typeId = "com.quorel.MIDIMatrix"; }

MIDIMatrix::~MIDIMatrix() = default;

namespace {

// Only the sizes the catalogue offers; anything else becomes the smallest.
uint32_t checkedSize(int n) { return n == 32 || n == 64 ? static_cast<uint32_t>(n) : 16u; }

}  // namespace

MIDIMatrix2::MIDIMatrix2(int n) : MIDIMatrixBase(checkedSize(n), true) {
    char text[64];
    // The id is built from the checked size, not from n: a request for 20 becomes 16 and gives
    // "com.quorel.MIDIMatrix2_16".
    std::snprintf(text, sizeof text, "com.quorel.MIDIMatrix2_%d", static_cast<int>(size));
    typeId = text;
}

MIDIMatrix2::~MIDIMatrix2() = default;

}  // namespace quorel
