/*
 * Turns held notes into a timed stream of note-ons and note-offs in a ring that popEvent empties.
 * addNote and removeNote edit an ordered list of pointers into a fixed pool; advance walks a span
 * of samples, or stepTrigger makes one step, and each step sends either the note-on of the entry
 * at current or the note-off of the one in soundingKey. In the one-shot modes a chord is first
 * collected (waiting), then played (oneShotRunning) and used up. Keys identify entries, because
 * indices shift whenever the list changes.
 */
#include "modules/midi/shared/Arpeggiator.h"

#include <algorithm>
#include <cmath>

namespace quorel::arp {

namespace {

// Arrival numbers fill the low 24 bits of a key and the octave sits above them: arrival 3 in
// octave 2 has the key 0x02000003.
constexpr uint32_t arrivalLimit = 1u << 24;
// How long a One Shot chord is collected after its latest note-on, in seconds.
constexpr double collectionSeconds = 0.03125;

bool ascendingMode(int32_t mode) { return mode == up || mode == upDownExclusive || mode == upDownInclusive; }
bool pitchMode(int32_t mode) { return mode >= up && mode <= downUpInclusive; }

// The octave is compared before the pitch, so a whole chord plays before its copies: 60 and 76
// with one extra octave run 60, 76, 72, 88.
bool lowerPitch(const ArpNote* a, const ArpNote* b) {
    return a->octave() != b->octave() ? a->octave() < b->octave() : a->note < b->note;
}

// k octaves up, lowered by whole octaves until it is a MIDI note.
int32_t copyNote(int32_t note, uint32_t k) {
    // Note 110 two octaves up would be 134 and is lowered to 122.
    int32_t n = note + 12 * static_cast<int32_t>(k);
    while (n > 127) n -= 12;
    return n;
}

}  // namespace

// The lowest seed bit is forced on because xorshift never leaves a state of zero. The list holds
// at most one pointer per pool record, so after this reserve its inserts do not allocate.
Arpeggiator::Arpeggiator(uint64_t seed) : ring(ringCapacity), randomState(seed | 1) { notes.reserve(poolCapacity); }

double Arpeggiator::randomUnit() {
    // xorshift64*: the engine's own sequence, free of the C library's lock.
    randomState ^= randomState >> 12;
    randomState ^= randomState << 25;
    randomState ^= randomState >> 27;
    const uint64_t r = (randomState * 2685821657736338717ull) >> 33;  // 31 bits
    // The result runs from 0 up to and including the top of the range, so a caller that scales it
    // to an index has to clamp.
    return static_cast<double>(r) * (1.0 / 2147483647.0);
}

// ---------------------------------------------------------------------------------------------
// Records and the ring

ArpNote* Arpeggiator::allocateNote() {
    // Searches onward from the record after the last one handed out, once round the pool. The
    // record found is not marked as taken: the caller must write its note before allocating again.
    // Null means that the pool is full.
    for (size_t probe = 0; probe < poolCapacity; ++probe) {
        ArpNote& record = pool[poolCursor];
        poolCursor = (poolCursor + 1) % poolCapacity;
        if (record.note == freeNote) return &record;
    }
    return nullptr;
}

void Arpeggiator::pushEvent(const ArpNote& event) {
    // A full ring drops the new event and keeps those already queued, in order.
    if (count >= ringCapacity) return;
    ring[writeIndex] = event;
    writeIndex = (writeIndex + 1) % ringCapacity;
    ++count;
}

bool Arpeggiator::popEvent(ArpNote& out) {
    if (count == 0) return false;
    out = ring[readIndex];
    readIndex = (readIndex + 1) % ringCapacity;
    --count;
    return true;
}

void Arpeggiator::send(ArpNote event) {
    if (event.note == freeNote) return;
    // time is the base offset and position the distance from it to this step; their sum is
    // truncated to a sample, so 0 plus 100.5 gives 100. The event is a copy, so changing its
    // velocity leaves the list entry as played.
    const double at = std::trunc(position + time);
    event.time = std::isfinite(at) ? static_cast<int32_t>(std::clamp(at, -2147483648.0, 2147483647.0)) : 0;
    if (fixedVelocity > 0.0f) event.velocity = fixedVelocity;
    pushEvent(event);
}

// ---------------------------------------------------------------------------------------------
// The list

void Arpeggiator::insertByPitch(ArpNote* entry, bool ascending) {
    for (size_t i = 0; i < notes.size(); ++i) {
        const ArpNote* e = notes[i];
        const bool before = ascending ? (e->octave() > entry->octave() ||
                                         (e->octave() == entry->octave() && e->note > entry->note))
                                      : (e->octave() < entry->octave() ||
                                         (e->octave() == entry->octave() && e->note < entry->note));
        if (!before) continue;
        notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(i), entry);
        // current is the index of the next note to play; an insert before it must move it along,
        // or the previous note would play again.
        if (static_cast<int32_t>(i) < current) ++current;
        return;
    }
    notes.push_back(entry);
    // A lone note leaves current at 0 after it plays. Moving it to 1 lets the appended second note
    // come next instead of repeating the first.
    if (notes.size() == 2 && singleNote && playMode == looped && (oneNoteRepeat || current > 0)) current = 1;
}

void Arpeggiator::insertByArrival(ArpNote* entry, bool first) {
    if (!first) {
        for (size_t i = 0; i < notes.size(); ++i) {
            // The octave forms the high bits of the key, so copies land behind all played notes:
            // arrivals 1 and 2 with one extra octave run 1, 2, copy of 1, copy of 2.
            if (notes[i]->key <= entry->key) continue;
            notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(i), entry);
            if (static_cast<int32_t>(i) < current) ++current;
            return;
        }
    }
    notes.push_back(entry);
    if (notes.size() == 2 && singleNote) current = 1;
}

void Arpeggiator::place(ArpNote* entry, bool first) {
    if (pitchMode(mode))
        insertByPitch(entry, ascendingMode(mode));
    else
        insertByArrival(entry, first);
}

void Arpeggiator::addNote(int32_t note, int32_t channel, float velocity) {
    if (inactive) return;
    note &= 0x7F;
    // A key pressed while a one-shot chord is playing, or while its last note is sustained, ends
    // that chord and starts collecting a new one. At 48000 samples per second the wait is 1500
    // samples.
    if (oneShotRunning || (playMode == oneShotSustainLast && notes.empty() && sustainKeyHeld)) {
        releaseAll();
        waiting = true;
        oneShotRunning = false;
        collectionWait = sampleRate * collectionSeconds;
    }
    bool first = notes.empty();
    if (playMode == oneShotSustainLast && notes.empty()) sustainKeyHeld = true;
    if (!first)
        for (const ArpNote* e : notes)
            if (e->note == note && e->channel == channel && !e->released && e->octave() == 0) return;
    // Beyond this limit an arrival number would spill into the octave bits of the key.
    if (sequence >= arrivalLimit) return;
    ArpNote* entry = allocateNote();
    if (entry == nullptr) return;
    if (sequence == noKey) sequence = noKey + 1;
    *entry = ArpNote{note, velocity, noteOnStatus, channel, sequence, 0, false};
    ++sequence;
    if (first) {
        current = 0;
        stepState = 1;
        swingLong = true;
        if (velocityMode == 1) fixedVelocity = velocity;
    }
    place(entry, first);
    const ArpNote* from = entry;
    for (uint32_t k = 1; k <= static_cast<uint32_t>(range); ++k) {
        ArpNote* copy = allocateNote();
        if (copy == nullptr) break;
        *copy = *entry;
        copy->key = (entry->key & 0xFFFFFF) | (k << 24);
        // Each copy builds on the previous one and stays put when another octave would pass 127:
        // 60 gives 72 and 84, while 110 gives 122 twice.
        copy->note = from->note + 12 <= 127 ? from->note + 12 : from->note;
        place(copy, first);
        from = copy;
    }
    // Every accepted note restarts the wait, so the chord is complete only after a pause.
    if (waiting) collectionWait = sampleRate * collectionSeconds;
}

void Arpeggiator::removeNote(int32_t note, int32_t at, int32_t channel) {
    // One Shot ignores key releases; the chord plays to its end regardless.
    if (inactive || playMode == oneShot) return;
    note &= 0x7F;
    if (playMode == oneShotSustainLast && sustainKeyHeld) {
        if (!notes.empty()) sustain = *notes.back();
        // Taking off the copy's octaves recovers the played key: 84 in octave 2 belongs to key 60.
        if (sustain.note - 12 * static_cast<int32_t>(sustain.octave()) == note) {
            sustainKeyHeld = false;
            if (waiting && sustain.note != freeNote) {
                ArpNote off = sustain;
                off.status = noteOffStatus;
                off.time = at;
                pushEvent(off);
                freeRecord(sustain);
            }
        }
        return;
    }
    for (const ArpNote* e : notes) {
        if (e->note != note || e->channel != channel || e->released || e->octave() != 0) continue;
        const uint32_t arrival = e->key;
        // The arrival key is saved first because the entry may be freed here; the copies are then
        // found by the same arrival number with their octave bits set.
        removeByKey(arrival);
        for (uint32_t k = 1; k <= static_cast<uint32_t>(range); ++k) removeByKey(arrival | (k << 24));
        return;
    }
}

void Arpeggiator::removeByKey(uint32_t key) {
    const auto found = std::find_if(notes.begin(), notes.end(), [key](const ArpNote* e) { return e->key == key; });
    if (found != notes.end()) {
        const auto index = static_cast<int32_t>(found - notes.begin());
        // A sounding note is only marked, since its note-off is still due; stepLooped sends that
        // and then drops the entry. If it is the last one, position goes to 0 so the note-off
        // comes at the next walk.
        if (stepState == 2 && key == soundingKey) {
            (*found)->released = true;
            stepState = 1;
            if (notes.size() == 1) position = 0.0;
        } else {
            const auto n = static_cast<int32_t>(notes.size());
            if (current == index)
                current = n == 1 ? -1 : (index == n - 1 ? 0 : current);
            else if (current > index)
                --current;
            freeRecord(**found);
            notes.erase(found);
            if (notes.empty()) singleNote = false;
        }
    }
    if (notes.size() == 1 && notes[0]->released) {
        position = 0.0;
        pendingOffLength = 0.0;
    }
    if (notes.empty()) {
        sequence = 0;
        stepState = 0;
        soundingKey = noKey;
        position = 0.0;
        singleNote = false;
    }
}

void Arpeggiator::releaseAll() {
    const int32_t at = static_cast<int32_t>(time);
    // Queues a note-off for every entry, sounding or not, and for a sustained last note that is no
    // longer in the list. Uses pushEvent rather than send, so the time is the current offset
    // without position and the velocity is untouched.
    while (!notes.empty()) {
        ArpNote off = *notes.back();
        off.status = noteOffStatus;
        off.time = at;
        pushEvent(off);
        freeRecord(*notes.back());
        notes.pop_back();
    }
    if (playMode == oneShotSustainLast && sustainKeyHeld && sustain.note != freeNote) {
        ArpNote off = sustain;
        off.status = noteOffStatus;
        off.time = at;
        pushEvent(off);
        freeRecord(sustain);
    }
    soundingKey = noKey;
    current = -1;
    sequence = 0;
    playedCount = 0;
    stepState = 0;
    swingLong = true;
    if (mode == upDownExclusive || mode == upDownInclusive) goingUp = true;
    if (mode == downUpExclusive || mode == downUpInclusive) goingUp = false;
}

bool Arpeggiator::pickNext(ArpNote& out) {
    const auto n = static_cast<int32_t>(notes.size());
    // Brings current back inside a list that has shrunk; an empty list makes it -1, and nothing is
    // picked.
    if (current >= n) current = n - 1;
    if (current < 0) return false;
    out = *notes[static_cast<size_t>(current)];
    // Remembered by key so that the matching note-off finds this entry after inserts, removals or
    // sorting.
    soundingKey = out.key;
    const int32_t i = current;
    switch (mode) {
        case upDownExclusive:
        case downUpExclusive:
            // The exclusive modes turn without repeating the end notes: three entries starting
            // upward play 0, 1, 2, 1, 0, 1.
            if (!goingUp) {
                if (i <= 0) {
                    current = std::min(i + 1, n - 1);
                    goingUp = true;
                } else {
                    current = i - 1;
                }
            } else if (i + 1 >= n) {
                current = n == 1 ? 0 : i - 1;
                goingUp = false;
            } else {
                current = i + 1;
            }
            break;
        case upDownInclusive:
        case downUpInclusive:
            // The inclusive modes change direction and leave current in place, so the ends play
            // twice: 0, 1, 2, 2, 1, 0, 0.
            if (!goingUp) {
                if (i <= 0)
                    goingUp = true;
                else
                    current = i - 1;
            } else if (i + 1 >= n) {
                goingUp = false;
            } else {
                current = i + 1;
            }
            break;
        case randomExclusive:
        case randomInclusive: {
            // With 4 entries a draw of 0.6 gives index 2. The exclusive mode moves a repeated
            // index to a neighbour, and the clamp covers both a draw at the very top and a list of
            // one.
            auto r = static_cast<int32_t>(std::trunc(randomUnit() * n));
            if (mode == randomExclusive && r == i) r = i == 0 ? 1 : i - 1;
            current = std::clamp(r, 0, n - 1);
            break;
        }
        default: current = i + 1 >= n ? 0 : i + 1; break;
    }
    if (n == 1) singleNote = true;
    return true;
}

void Arpeggiator::setMode(int32_t newMode) {
    newMode = std::clamp(newMode, 0, 8);
    // Only pointers are sorted and the records stay where they are. The random modes keep the
    // order they find. current keeps its index and so may now point at another note, while
    // soundingKey still identifies the one to end.
    if (ascendingMode(newMode))
        std::sort(notes.begin(), notes.end(), lowerPitch);
    else if (pitchMode(newMode))
        std::sort(notes.begin(), notes.end(), [](const ArpNote* a, const ArpNote* b) { return lowerPitch(b, a); });
    else if (newMode == asPlayed)
        std::sort(notes.begin(), notes.end(), [](const ArpNote* a, const ArpNote* b) { return a->key < b->key; });
    mode = newMode;
}

void Arpeggiator::setOctaveRange(int32_t newRange) {
    newRange = std::clamp(newRange, 0, 2);
    // Going from 0 to 2 adds octave 1 and then 2; going back removes 2 and then 1. Only one of the
    // two loops runs.
    for (int32_t k = range + 1; k <= newRange; ++k) addOctaveCopies(static_cast<uint32_t>(k));
    for (int32_t k = range; k > newRange; --k) removeOctaveCopies(static_cast<uint32_t>(k));
    range = newRange;
}

void Arpeggiator::addOctaveCopies(uint32_t k) {
    // The played keys as they stand now: copies inserted below are not copied again.
    std::array<ArpNote*, poolCapacity> played{};
    size_t taken = 0;
    for (ArpNote* e : notes)
        if (e->octave() == 0) played[taken++] = e;
    for (size_t j = 0; j < taken; ++j) {
        ArpNote* copy = allocateNote();
        if (copy == nullptr) return;
        *copy = *played[j];
        copy->key = (played[j]->key & 0xFFFFFF) | (k << 24);
        copy->note = copyNote(played[j]->note, k);
        if (mode >= up && mode <= upDownInclusive)
            insertByPitch(copy, true);
        else
            insertByArrival(copy, false);
    }
}

void Arpeggiator::removeOctaveCopies(uint32_t k) {
    std::array<uint32_t, poolCapacity> keys{};
    size_t taken = 0;
    // Keys are gathered first because removeByKey erases from the list being read. A copy that is
    // sounding may stay, marked released, until its note-off.
    for (const ArpNote* e : notes)
        if (e->octave() == k) keys[taken++] = e->key;
    for (size_t j = 0; j < taken; ++j) removeByKey(keys[j]);
    if (current > static_cast<int32_t>(notes.size()) - 1) current = static_cast<int32_t>(notes.size()) - 1;
}

// ---------------------------------------------------------------------------------------------
// Stepping

int32_t Arpeggiator::findSounding() const {
    for (size_t i = 0; i < notes.size(); ++i)
        if (notes[i]->note != freeNote && notes[i]->key == soundingKey) return static_cast<int32_t>(i);
    return -1;
}

void Arpeggiator::dropPlayed(size_t i) {
    // Frees the record, so callers copy what they still need from it beforehand. When the dropped
    // entry is at current, the index then names its successor, and pickNext corrects it if it lies
    // past the end.
    freeRecord(*notes[i]);
    notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(i));
    const auto index = static_cast<int32_t>(i);
    if (current == index && notes.empty())
        current = -1;
    else if (current > index)
        --current;
    if (notes.empty()) {
        sequence = 0;
        singleNote = false;
    }
}

void Arpeggiator::stepLooped() {
    if (stepState == 0) return;
    ArpNote event;
    // Steps alternate: with no sounding key this one starts a note (state 2), otherwise it ends
    // the sounding note (state 1). State 0 means there is nothing to step.
    if (soundingKey == noKey) {
        stepState = 2;
        if (!pickNext(event)) return;
        event.status = noteOnStatus;
    } else {
        const int32_t i = findSounding();
        if (i < 0) {
            soundingKey = noKey;
            return;
        }
        event = *notes[static_cast<size_t>(i)];
        event.status = noteOffStatus;
        if (notes[static_cast<size_t>(i)]->released) dropPlayed(static_cast<size_t>(i));
        soundingKey = noKey;
        stepState = 1;
    }
    send(event);
}

void Arpeggiator::stepOneShot() {
    ArpNote event;
    bool have = false;
    bool noteOn = false;
    if (soundingKey == noKey) {
        stepState = 2;
        if (pickNext(event)) {
            event.status = noteOnStatus;
            have = noteOn = true;
        }
    } else {
        const int32_t i = findSounding();
        if (i >= 0) {
            event = *notes[static_cast<size_t>(i)];
            event.status = noteOffStatus;
            have = true;
            stepState = 1;
            soundingKey = noKey;
            const auto n = static_cast<int32_t>(notes.size());
            // A note normally leaves the list with its note-off, so the chord uses itself up. The
            // up-and-down modes keep notes until the turn: three notes starting upward play 0, 1,
            // 2, 1, 0 in the exclusive form and 0, 1, 2, 2, 1, 0 in the inclusive one.
            const bool stays = ((mode == upDownExclusive || mode == downUpExclusive) && playedCount < n) ||
                               ((mode == upDownInclusive || mode == downUpInclusive) && playedCount <= n);
            if (!stays) {
                // Saved before the drop, which frees the record; removeNote and releaseAll build
                // the late note-off from this copy.
                if (playMode == oneShotSustainLast && n == 1) sustain = *notes[static_cast<size_t>(i)];
                dropPlayed(static_cast<size_t>(i));
                if (notes.empty()) {
                    stepState = 0;
                    soundingKey = noKey;
                }
            }
        }
    }
    if (have) {
        // While the key is held, the note-off of the chord's last note is not sent, which is what
        // sustains it.
        const bool heldBack =
            !noteOn && playMode == oneShotSustainLast && notes.empty() && sustainKeyHeld;
        if (!heldBack) send(event);
        if (noteOn) ++playedCount;
    }
    // The used-up chord returns the engine to collecting.
    if (notes.empty()) {
        waiting = true;
        oneShotRunning = false;
        playedCount = 0;
    }
}

double Arpeggiator::nextInterval() {
    const double d = stepLength;
    const auto n = static_cast<double>(notes.size());
    // stepLength is in beats. Proportional division shares it among the entries: 1 beat and 4
    // entries give 0.25 each.
    double s = proportionalDivision && n > 0 ? d / n : d;
    const double g = gate;
    const double w = swing;
    // gate is the silent share of a step. At 48000 samples per second, tempo 120, step 0.25 and
    // gate 0.25, a note sounds for 4500 samples and rests for 1500.
    if (w == 0.0) s -= s * g;
    double off = d - s;
    double on = s;
    if (w > 0.0) {
        // Long and short steps alternate and add up to two plain ones, so the beat holds: with
        // swing 0.5, 6000 samples become 7500 and then 4500.
        const double l = swingLong ? s + 0.5 * w * d : s - 0.5 * w * d;
        on = l - g * l;
        off = g * l + off;
    }
    const double perBeat = sampleRate * 60.0 / tempo;
    // After a note-off the rest computed at the note-on is used. A new gate is adopted only here,
    // so both parts of one note follow the same gate.
    if (stepState == 1) {
        gate = pendingGate;
        swingLong = !swingLong;
        return pendingOffLength;
    }
    if (stepState == 2) {
        const double m = n > 0 ? n : 1.0;
        pendingOffLength = proportionalDivision ? 60.0 / tempo * sampleRate * (d / m - s) : sampleRate * off * 60.0 / tempo;
    }
    return on * perBeat;
}

// Without oneNoteRepeat a single note is held: stepping stops after its note-on until the list
// changes.
bool Arpeggiator::loneNoteSounding() const { return !oneNoteRepeat && notes.size() == 1 && stepState == 2; }

template <class Step>
void Arpeggiator::walk(double n, double t0, bool isLooped, Step step) {
    double d = position;
    double r = n;
    // position counts samples from the span's start to the next step. A step beyond the span only
    // moves closer by n; a looped step due at 0 runs even in an empty span.
    if (!(d < r || (isLooped && d == 0.0))) {
        position = d - r;
        return;
    }
    position = d;
    step();
    if (isLooped && loneNoteSounding()) {
        position = nextInterval();
        swingLong = false;
        return;
    }
    double len = std::max(nextInterval(), 0.0);
    int32_t steps = 1;
    while (len < r - d) {
        if (++steps > maxStepsPerSpan) {
            // Intervals too short to walk: the rest of the span is skipped and the next starts
            // with a step.
            time = t0;
            position = 0.0;
            return;
        }
        // From the second step on, time carries the whole offset, so position must be 0 when send
        // adds the two.
        time = time + d + len;
        r = r - len - d;
        d = 0.0;
        position = 0.0;
        step();
        len = std::max(nextInterval(), 0.0);
    }
    time = t0;
    // Carries the rest into the next span: 512 samples with steps at 100 and 400 and an interval
    // of 300 leave 188, which is sample 700.
    position = len - r + d;
}

void Arpeggiator::advance(double n, double t0) {
    if (inactive) return;
    time = t0;
    bool walkSpan = true;
    if (waiting) {
        // With 1500 samples to wait and spans of 512, two spans count down to 476 and the chord
        // starts at the beginning of the third. If no note is there when the wait runs out, it
        // starts over.
        if (n <= collectionWait) {
            collectionWait -= n;
        } else if (notes.empty()) {
            singleNote = false;
            collectionWait = sampleRate * collectionSeconds;
        } else {
            waiting = false;
            oneShotRunning = true;
        }
        position = 0.0;
        walkSpan = oneShotRunning;
    }
    if (walkSpan) {
        if (oneShotRunning) {
            walk(n, t0, false, [this] { stepOneShot(); });
        } else if (notes.empty()) {
            // Keeps the first note of a new phrase due at once.
            position = 0.0;
            singleNote = false;
            sustainKeyHeld = true;
        } else if (!loneNoteSounding()) {
            walk(n, t0, true, [this] { stepLooped(); });
        }
    }
    time = t0 + n;
    // time remains an offset within the block; releaseAll stamps its note-offs with it.
    if (time >= blockSize) time -= blockSize;
}

void Arpeggiator::stepTrigger(double offset) {
    if (inactive) return;
    time = offset;
    // Each trigger makes one step, so a note takes one trigger to start and another to end.
    // nextInterval is not called here, which leaves gate and swing without effect on the timing.
    if (!waiting && !oneShotRunning) {
        if (notes.empty()) {
            position = 0.0;
            singleNote = false;
            sustainKeyHeld = true;
            return;
        }
        if (loneNoteSounding()) return;
        stepLooped();
        if (loneNoteSounding()) swingLong = false;
        return;
    }
    if (waiting) {
        if (notes.empty()) {
            singleNote = false;
            collectionWait = sampleRate * collectionSeconds;
            position = 0.0;
            if (!oneShotRunning) return;
        } else {
            // A trigger starts the collected chord at once, whatever is left of the wait.
            oneShotRunning = true;
            waiting = false;
            position = 0.0;
        }
    }
    stepOneShot();
}

}  // namespace quorel::arp
