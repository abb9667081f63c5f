#pragma once
// The arpeggiator engine: the held notes in play order with their octave copies, the choice of
// the next note in each of the nine orderings, and the stepping that turns the list into timed
// note-ons and note-offs (Looped, One Shot, One Shot and Sustain Last) with gate, swing,
// proportional division and tempo. Events go to a ring of ringCapacity records that the module
// empties; a full ring drops the newest event.
//
// Storage is made with the engine (a pool of poolCapacity note records, the list's references,
// the ring): nothing is allocated while it runs. A note-on that finds the pool full is ignored.
// Threads: one thread at a time (the module's audio thread).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorel::arp {

using std::size_t;

inline constexpr int32_t freeNote = 128;
inline constexpr uint32_t noKey = 1024;
inline constexpr uint8_t noteOnStatus = 0x90;
inline constexpr uint8_t noteOffStatus = 0x80;

struct ArpNote {
    int32_t note = freeNote;
    float velocity = 1.0f;
    int32_t status = noteOnStatus;
    int32_t channel = 0;
    uint32_t key = 0;  // bits 0-23 the arrival number, 24-31 the octave index
    int32_t time = 0;
    bool released = false;

    uint32_t octave() const { return key >> 24; }
};

enum Ordering : int32_t {
    up = 0, down, upDownExclusive, upDownInclusive, downUpExclusive, downUpInclusive, asPlayed, randomExclusive,
    randomInclusive
};
enum PlayMode : int32_t { looped = 0, oneShot = 1, oneShotSustainLast = 2 };

class Arpeggiator {
public:
    static constexpr size_t poolCapacity = 512;
    static constexpr size_t ringCapacity = 1024;
    // A span takes no more steps than this (intervals that come out 0 or less would loop).
    static constexpr int32_t maxStepsPerSpan = 1024;

    explicit Arpeggiator(uint64_t seed = 1);

    // ---- The note list ----
    void addNote(int32_t note, int32_t channel, float velocity);
    void removeNote(int32_t note, int32_t time, int32_t channel);
    void releaseAll();
    void setMode(int32_t mode);
    void setOctaveRange(int32_t range);
    // The entry to play next (copied into out) and the index moved on; false with nothing held.
    bool pickNext(ArpNote& out);

    // ---- Stepping ----
    void advance(double n, double t0);
    void stepTrigger(double offset);
    double nextInterval();

    // ---- The ring ----
    size_t pending() const { return count; }
    // The oldest event, taken out of the ring; false when it is empty.
    bool popEvent(ArpNote& out);

    // ---- Settings and state the module reads and writes ----
    bool inactive = true;
    bool oneNoteRepeat = false;
    double tempo = 120.0;
    double sampleRate = 44100.0;
    int32_t blockSize = 512;
    double stepLength = 0.25;
    double gate = 0.1;
    double pendingGate = 0.1;
    bool proportionalDivision = false;
    bool waiting = false;
    bool oneShotRunning = false;
    int32_t playMode = looped;
    double position = 0.0;
    double time = 0.0;
    double collectionWait = 0.0;
    double pendingOffLength = 0.0;
    double swing = 0.0;
    bool swingLong = true;
    int32_t velocityMode = 0;
    float fixedVelocity = 0.0f;
    int32_t stepState = 0;

    int32_t ordering() const { return mode; }
    int32_t octaveRange() const { return range; }
    const std::vector<ArpNote*>& list() const { return notes; }
    int32_t currentIndex() const { return current; }

private:
    ArpNote* allocateNote();
    static void freeRecord(ArpNote& record) { record = ArpNote(); }
    void pushEvent(const ArpNote& event);
    void send(ArpNote event);
    void removeByKey(uint32_t key);
    void insertByPitch(ArpNote* entry, bool ascending);
    void insertByArrival(ArpNote* entry, bool first);
    void place(ArpNote* entry, bool first);
    void addOctaveCopies(uint32_t k);
    void removeOctaveCopies(uint32_t k);
    // Takes list entry i out after its note-off, keeping the current index on the same next entry.
    void dropPlayed(size_t i);
    int32_t findSounding() const;
    void stepLooped();
    void stepOneShot();
    bool loneNoteSounding() const;
    template <class Step>
    void walk(double n, double t0, bool looped, Step step);
    double randomUnit();

    std::array<ArpNote, poolCapacity> pool{};
    std::vector<ArpNote*> notes;
    std::vector<ArpNote> ring;
    size_t count = 0;
    uint32_t readIndex = 0;
    uint32_t writeIndex = 0;
    int32_t current = -1;
    uint32_t soundingKey = noKey;
    ArpNote sustain;
    int32_t mode = up;
    uint32_t sequence = 0;
    uint32_t poolCursor = 0;
    bool goingUp = true;
    bool singleNote = false;
    bool sustainKeyHeld = true;
    int32_t playedCount = 0;
    int32_t range = 0;
    uint64_t randomState;
};

}  // namespace quorel::arp
