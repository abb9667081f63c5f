/*
 * Records the sounding notes in two stores: a bit per note number for zero detune, and one sorted
 * array, shared by the channels, for detuned notes. Note-ons and note-offs reach both through add
 * and remove. Closing a channel merges the two stores into ending messages and then empties them
 * for that channel, so closing it again adds nothing. The merge relies on the array's order, which
 * inserting, removing and compacting preserve.
 */
#include "core/MIDINoteMonitor.h"

#include <cstring>

#include "core/MIDIMessages.h"

namespace quorel {

MIDINoteMonitor::MIDINoteMonitor(uint8_t channels) : channelCount(channels == 1 ? 1 : 16) {}

MIDINoteMonitor::~MIDINoteMonitor() = default;

bool MIDINoteMonitor::before(const Detuned& a, uint32_t channel, uint8_t note, float detune) {
    if (a.channel != channel) return a.channel < channel;
    if (a.note != note) return a.note < note;
    return a.detune < detune;
}

int32_t MIDINoteMonitor::findDetuned(uint32_t set, uint8_t note, float detune) const {
    for (uint32_t k = 0; k < detunedCount; ++k)
        if (detuned[k].channel == set && detuned[k].note == note && detuned[k].detune == detune)
            return static_cast<int32_t>(k);
    return -1;
}

void MIDINoteMonitor::add(uint32_t set, uint8_t note, float detune) {
    if (detune == 0.0f) {
        // Note 69 sets bit 5 of word 1; setting it again changes nothing, so a repeated key needs
        // no check.
        plain[set][note >> 6] |= uint64_t{1} << (note & 63);
        return;
    }
    // Looked up before the capacity test, so a key repeated while the array is full is not counted
    // as refused.
    if (findDetuned(set, note, detune) >= 0) return;
    if (detunedCount == detunedCapacity) {
        ++refused;
        return;
    }
    uint32_t at = 0;
    while (at < detunedCount && before(detuned[at], set, note, detune)) ++at;
    // Opens a gap at the sorted place; the ranges overlap, which memcpy would not allow.
    std::memmove(&detuned[at + 1], &detuned[at], (detunedCount - at) * sizeof(Detuned));
    detuned[at] = Detuned{static_cast<uint8_t>(set), note, detune};
    ++detunedCount;
}

void MIDINoteMonitor::remove(uint32_t set, uint8_t note, float detune) {
    if (detune == 0.0f) {
        plain[set][note >> 6] &= ~(uint64_t{1} << (note & 63));
        return;
    }
    // The detune must match exactly: a note-off at 24 cents leaves a note started at 25 held.
    const int32_t at = findDetuned(set, note, detune);
    if (at < 0) return;
    std::memmove(&detuned[at], &detuned[at + 1], (detunedCount - static_cast<uint32_t>(at) - 1) * sizeof(Detuned));
    --detunedCount;
}

void MIDINoteMonitor::trackEvent(const MIDIEvent& event) {
    // With a single set, the same key on two channels is one held note, and the first note-off
    // ends it.
    const uint32_t set = channelCount == 1 ? 0 : midi::channelOf(event);
    const uint8_t note = midi::keyOf(event.data1);
    if (midi::isNoteOn(event))
        add(set, note, event.detune);
    else if (midi::isNoteOff(event))
        remove(set, note, event.detune);
}

void MIDINoteMonitor::trackNote(uint8_t kind, uint8_t note, uint8_t velocity, uint32_t channel, float detune) {
    const uint32_t set = channelCount == 1 ? 0 : channel;
    // The caller masks; what it did not mask has no place in the sets.
    if (set >= channelCount || note >= midi::keyCount) return;
    if (kind == midi::noteOn && velocity != 0)
        add(set, note, detune);
    else if (kind == midi::noteOff || kind == midi::noteOn)
        remove(set, note, detune);
}

void MIDINoteMonitor::closeNotes(std::vector<MIDIEvent>& out, int32_t offset, uint32_t channel) {
    close(out, offset, channel, false);
}

void MIDINoteMonitor::closeAllWithin(std::vector<MIDIEvent>& out, int32_t offset) {
    for (uint32_t channel = 0; channel < channelCount; ++channel) close(out, offset, channel, true);
}

// Walks note numbers and the channel's array entries together. Note 60 held at -10, 0 and 25 cents
// gives three events in that order, the middle one from the bit set.
void MIDINoteMonitor::close(std::vector<MIDIEvent>& out, int32_t offset, uint32_t channel, bool withinRoom) {
    if (channel >= channelCount) return;
    const auto status = static_cast<uint8_t>(midi::noteOn | channel);
    uint32_t next = 0;
    while (next < detunedCount && detuned[next].channel < channel) ++next;
    const uint32_t first = next;
    for (uint32_t note = 0; note < midi::keyCount; ++note) {
        auto emit = [&](float detune) {
            MIDIEvent event = midi::makeEvent(status, static_cast<uint8_t>(note), 0, offset);
            event.detune = detune;
            // push_back at full capacity would allocate; the entry is passed over all the same, so
            // the set still empties.
            if (withinRoom && out.size() >= out.capacity())
                ++refused;
            else
                out.push_back(event);
        };
        while (next < detunedCount && detuned[next].channel == channel && detuned[next].note == note &&
               detuned[next].detune < 0.0f)
            emit(detuned[next++].detune);
        if ((plain[channel][note >> 6] >> (note & 63)) & 1u) emit(0.0f);
        // The rest of this note's entries: above zero, or not numbers at all.
        while (next < detunedCount && detuned[next].channel == channel && detuned[next].note == note)
            emit(detuned[next++].detune);
    }
    // With first 2, next 5 and 9 entries, the last four move down to index 2 and 6 remain.
    std::memmove(&detuned[first], &detuned[next], (detunedCount - next) * sizeof(Detuned));
    detunedCount -= next - first;
    plain[channel][0] = plain[channel][1] = 0;
}

void MIDINoteMonitor::clearChannel(uint32_t channel) {
    if (channel >= channelCount) return;
    uint32_t kept = 0;
    // Compacts in place: kept never passes k, and the survivors keep their order, so the array
    // stays sorted.
    for (uint32_t k = 0; k < detunedCount; ++k)
        if (detuned[k].channel != channel) detuned[kept++] = detuned[k];
    detunedCount = kept;
    plain[channel][0] = plain[channel][1] = 0;
}

void MIDINoteMonitor::clearAll() {
    std::memset(plain, 0, sizeof plain);
    // Entries past the count are never read, so they need no clearing.
    detunedCount = 0;
}

bool MIDINoteMonitor::holds(uint32_t channel, uint8_t note, float detune) const {
    if (channel >= channelCount || note >= midi::keyCount) return false;
    if (detune == 0.0f) return ((plain[channel][note >> 6] >> (note & 63)) & 1u) != 0;
    return findDetuned(channel, note, detune) >= 0;
}

uint32_t MIDINoteMonitor::heldCount(uint32_t channel) const {
    if (channel >= channelCount) return 0;
    uint32_t count = static_cast<uint32_t>(__builtin_popcountll(plain[channel][0]) +
                                           __builtin_popcountll(plain[channel][1]));
    for (uint32_t k = 0; k < detunedCount; ++k) count += detuned[k].channel == channel ? 1u : 0u;
    return count;
}

// The count also covers endings that closeAllWithin found no room for.
uint64_t MIDINoteMonitor::takeRefused() {
    const uint64_t count = refused;
    refused = 0;
    return count;
}

}  // namespace quorel
