/*
 * Turns the cells of a step grid into timed MIDI notes, one audio block at a time. Control-side
 * calls leave settings and start or stop requests in atomics, which computeBlock picks up to
 * settle whether playback runs. At a start or a wrap, scheduleNextSequence lays out one pass of
 * the grid as a list sorted by time. emitRange then turns the entries inside the block's time
 * window into sample offsets in the output list, which process copies to the port, so
 * broadcastSyncInfo has to run before process in a block. Starts and stops decided on the audio
 * side travel back to the parameters through the announcer.
 */
#include "modules/midi/MIDIStepSequencer.h"

#include <algorithm>
#include <cmath>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "modules/midi/shared/MIDIFileSchedule.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI out 1.
// 0 "BPM"                 0.001 .. 999.999, 120, step 0.01, 3 decimals (free tempo, normal mode)
// 1 "Sequence"            1 .. 64, the sequence of the channel the panel shows
// 2 "Steps"               1 .. 32, 32 (normal mode)
// 3 "Channel"             1 .. 16, the channel the panel shows
// 4 "Playlist Mode"       check box, off, not listed
// 5 "Play"                check box, off, not saved
// 6 .. 21 "Sequence for Channel 1" .. 16   1 .. 64, hidden, not saved (the layout keeps seqsPlaying)

namespace {

// Slots of the announcer: the audio thread posts a 0 or 1 into one of them, and the publisher set
// in the constructor tells them apart by this number.
constexpr size_t slotPlay = 0;
constexpr size_t slotSynced = 1;

// The const_cast is there because std::atomic_ref needs a non-const type here; only a load is made
// through it, so the value is not modified.
template <class T>
T loadRelaxed(const T& value) {
    return std::atomic_ref<T>(const_cast<T&>(value)).load(std::memory_order_relaxed);
}

template <class T>
void storeRelaxed(T& target, T value) {
    std::atomic_ref<T>(target).store(value, std::memory_order_relaxed);
}

Parameter* makeWhole(ParameterSource* owner, int32_t id, const std::string& name, int32_t kind, double value,
                     double max) {
    return new Parameter(owner, id, name, kind, true, value, 1.0, max, 1.0, "", 0, Parameter::curveLinear, "");
}

// Anything outside 0..64 becomes the silent sequence 64 rather than the nearest valid one: both -1
// and 70 give 64. The result can therefore index the bank directly.
int32_t clampedSequence(int32_t q) { return q >= 0 && q <= MIDIStepSequencer::emptySequence ? q : MIDIStepSequencer::emptySequence; }

}  // namespace

// The bank and the flag table hold one row more than the 64 sequences: row 64 stays all zero and
// serves as the empty sequence. The schedule is sized for the worst case, 16 x 128 x 2 x 32 =
// 131072 entries, since a note starts at most once per step and each start has one end. Scheduling
// on the audio thread thus never has to allocate.
MIDIStepSequencer::MIDIStepSequencer()
    : sequences((sequenceCount + 1) * sequenceBytes, 0),
      usedNotes((sequenceCount + 1) * noteCount, 0),
      playList(maxPlayListSize),
      schedule(static_cast<size_t>(channelCount) * noteCount * 2 * stepCount),
      announcer(*this, {idPlay, idPlaylistMode}, "Step Sequencer") {
    typeId = "com.quorel.MidiStepSequencer";
    typeName = "Step Sequencer";
    NamedObject::setName(translate("Step Sequencer"));
    numMidiOut = 1;
    flags = (defaultFlags & ~flagPresets) | flagIsSyncSource | flagFollowsSync;
    setOwnSyncSource(this);
    setSyncOwner(this);
    // emitRange and endSoundingNotes use this capacity as their limit, so push_back never
    // reallocates during a block.
    output.reserve(outputCapacity);
    for (int32_t c = 0; c < channelCount; ++c) seqsPlaying[c].store(c, std::memory_order_relaxed);

    parameters.emplace(idBPM, new Parameter(this, idBPM, translate("BPM"), controlSlider, true, 120.0, 0.001, 999.999,
                                            0.01, "", 3, Parameter::curveLinear, ""));
    parameters.emplace(idSequence, makeWhole(this, idSequence, translate("Sequence"), controlSlider, 1.0, 64.0));
    parameters.emplace(idSteps, makeWhole(this, idSteps, translate("Steps"), controlSlider, 32.0, 32.0));
    parameters.emplace(idChannel, makeWhole(this, idChannel, translate("Channel"), controlSlider, 1.0, 16.0));
    parameters.emplace(idPlaylistMode, new Parameter(this, idPlaylistMode, translate("Playlist Mode"), false,
                                                     controlCheckBox, false, Parameter::curveLinear));
    auto* play = new Parameter(this, idPlay, translate("Play"), false, controlCheckBox, true, Parameter::curveLinear);
    play->setSaveable(false);
    parameters.emplace(idPlay, play);
    for (int32_t c = 0; c < channelCount; ++c) {
        const int32_t id = idChannelSequence + c;
        Parameter* p = makeWhole(this, id, translate("Sequence for Channel") + " " + std::to_string(c + 1),
                                 controlHidden, 1.0, 64.0);
        p->setSaveable(false);
        parameters.emplace(id, p);
    }
    for (uint32_t i = 0; i < 16; ++i) playList[i] = freshEvent();
    listSize.store(16, std::memory_order_relaxed);

    // The sync change logs and changes editable flags: the instance's thread makes it.
    announcer.publishOnIdleSide(slotSynced);
    announcer.setPublisher([this](size_t slot, double value) {
        if (slot == slotPlay) {
            if (Parameter* p = getParameter(idPlay)) {
                setParameterValue(p, value != 0.0);
                fireParameterUpdate(p, false);
            }
            return;
        }
        // A followed source dictates starts and stops, so Play is locked while synced in either
        // mode. Tempo and step count are locked and released here only outside playlist mode.
        const bool nowSynced = value != 0.0;
        logInfo() << "MIDIStepSequencer syncing changed on:" << getName();
        logInfo() << getName() << (nowSynced ? " Now synced" : " Now free running");
        if (!playlistMode.load(std::memory_order_relaxed)) {
            if (Parameter* p = getParameter(idBPM)) setParameterEditable(p, !nowSynced);
            if (Parameter* p = getParameter(idSteps)) setParameterEditable(p, !nowSynced);
        }
        if (Parameter* p = getParameter(idPlay)) setParameterEditable(p, !nowSynced);
    });
}

MIDIStepSequencer::~MIDIStepSequencer() {
    if (registeredSource)
        if (DorvelContext* context = getContext())
            if (SyncSourceManager* manager = context->getSyncSourceManager()) manager->removeSyncSource(this);
}

// Resets the bank and the playlist to an empty state and may run more than once: registeredSource
// keeps the sequencer from being added to the manager twice. resizePlayList fills only newly added
// slots, so the loop at the end is what clears the events that were already in the list.
void MIDIStepSequencer::initialize() {
    DorvelContext* context = getContext();
    if (context != nullptr && !registeredSource)
        if (SyncSourceManager* manager = context->getSyncSourceManager()) {
            manager->addSyncSource(this);
            registeredSource = true;
        }
    announcer.listen(context);
    clearBank();
    resizePlayList(16);
    if (getPlayListStartEvent() > 15) setPlayListStartEvent(0);
    setPlayListEndEvent(15);
    for (uint32_t i = 0; i < 16; ++i) setPlayListEvent(i, freshEvent());
    dspInfoChanged();
}

void MIDIStepSequencer::dspInfoChanged() {
    if (!midiOutputs.empty()) midiOutputs[0].reserve(outputCapacity);
}

void MIDIStepSequencer::start() {
    // freeTempo reads currentEvent before the first scheduling has stored it, so the rewind here
    // gives that first tempo reading the start event instead of the one last played.
    if (playlistMode.load(std::memory_order_relaxed) && getSyncSource() == nullptr) {
        nextEvent.store(getPlayListStartEvent(), std::memory_order_relaxed);
        currentEvent.store(getPlayListStartEvent(), std::memory_order_relaxed);
    }
}

// ---------------------------------------------------------------------------------------------
// Control side

void MIDIStepSequencer::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    switch (id) {
        case idBPM: bpmValue.store(rangedDoubleOf(parameter, 120.0), std::memory_order_relaxed); return;
        case idSteps: stepsValue.store(intOf(parameter, 32), std::memory_order_relaxed); return;
        case idPlaylistMode: playlistMode.store(boolOf(parameter), std::memory_order_relaxed); return;
        case idPlay: setPlaying(boolOf(parameter)); return;
        // An id of -1 stands for no single parameter: tempo, steps and mode are all read again,
        // while playback and the channel assignment stay as they are.
        case -1: takeSettings(); return;
        default: break;
    }
    if (id < idChannelSequence || id >= idChannelSequence + channelCount) return;
    // In playlist mode the events decide what each channel plays, so a change of a channel's own
    // sequence is dropped.
    if (playlistMode.load(std::memory_order_relaxed)) return;
    const int32_t value = intOf(parameter, 1);
    if (value < 1 || value > sequenceCount) return;
    setSequenceOfChannel(id - idChannelSequence, value - 1);
    // Subtracting 5 turns the parameter id into the 1-based channel number of the panel. With id 8
    // and value 10, channel index 2 gets sequence 9, and "Sequence" is set to 10 only if the panel
    // shows channel 3.
    if (id - 5 == intOf(getParameter(idChannel), 1))
        if (Parameter* shown = getParameter(idSequence)) {
            setParameterValue(shown, value);
            fireParameterUpdate(shown, false);
        }
}

// The values the audio thread reads, from the parameters as they are now.
void MIDIStepSequencer::takeSettings() {
    bpmValue.store(rangedDoubleOf(getParameter(idBPM), 120.0), std::memory_order_relaxed);
    stepsValue.store(intOf(getParameter(idSteps), 32), std::memory_order_relaxed);
    playlistMode.store(boolOf(getParameter(idPlaylistMode)), std::memory_order_relaxed);
}

// Both requests are written as a pair so that the latest call wins over one not yet picked up.
// Nothing is posted to the announcer here, unlike in requestStart and requestStop, which report
// decisions taken on the audio side.
void MIDIStepSequencer::setPlaying(bool flag) {
    startRequest.store(flag, std::memory_order_relaxed);
    stopRequest.store(!flag, std::memory_order_relaxed);
    playing.store(flag, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// The model

int8_t MIDIStepSequencer::cell(int32_t q, int32_t step, int32_t note) const {
    // Reading allows q = 64, the empty sequence, which setCell refuses to write. Cells lie by
    // sequence, then step, then note: sequence 2, step 3, note 60 is at 2 x 4096 + 3 x 128 + 60 =
    // 8636.
    if (q < 0 || q > sequenceCount || step < 0 || step >= stepCount || note < 0 || note >= noteCount) return 0;
    return loadRelaxed(sequences[q * sequenceBytes + step * noteCount + note]);
}

void MIDIStepSequencer::setCell(int32_t q, int32_t step, int32_t note, int8_t value) {
    if (q < 0 || q >= sequenceCount || step < 0 || step >= stepCount || note < 0 || note >= noteCount) return;
    int8_t& stored = sequences[q * sequenceBytes + step * noteCount + note];
    // An unchanged value returns early, so painting over a cell with the same value does not mark
    // the patch as modified.
    if (loadRelaxed(stored) == value) return;
    storeRelaxed(stored, value);
    // The flag is found by scanning the stored cells, so this has to follow the store.
    recomputeUsedNote(q, note);
    // The grid is saved with the patch: a changed cell is an edit.
    postInstanceEvent(InstanceEvent::modifiedMark);
}

bool MIDIStepSequencer::noteUsed(int32_t q, int32_t note) const {
    if (q < 0 || q > sequenceCount || note < 0 || note >= noteCount) return false;
    return loadRelaxed(usedNotes[q * noteCount + note]) != 0;
}

// Only cells above zero count. A negative cell merely prolongs a note that is already sounding, so
// a note with nothing but negative cells can never start and is rightly flagged unused.
void MIDIStepSequencer::recomputeUsedNote(int32_t q, int32_t note) {
    if (q < 0 || q > sequenceCount || note < 0 || note >= noteCount) return;
    uint8_t used = 0;
    for (int32_t step = 0; step < stepCount; ++step)
        if (cell(q, step, note) > 0) used = 1;
    storeRelaxed(usedNotes[q * noteCount + note], used);
}

void MIDIStepSequencer::rebuildUsedNotes() {
    for (int32_t q = 0; q <= sequenceCount; ++q)
        for (int32_t note = 0; note < noteCount; ++note) recomputeUsedNote(q, note);
}

void MIDIStepSequencer::clearBank() {
    for (int8_t& c : sequences) storeRelaxed(c, int8_t{0});
    for (uint8_t& u : usedNotes) storeRelaxed(u, uint8_t{0});
}

int32_t MIDIStepSequencer::sequenceOfChannel(int32_t channel) const {
    if (channel < 0 || channel >= channelCount) return 0;
    return seqsPlaying[channel].load(std::memory_order_relaxed);
}

void MIDIStepSequencer::setSequenceOfChannel(int32_t channel, int32_t q) {
    if (channel < 0 || channel >= channelCount || q < 0 || q >= sequenceCount) return;
    seqsPlaying[channel].store(q, std::memory_order_relaxed);
}

PlayListEvent MIDIStepSequencer::freshEvent() const {
    PlayListEvent event;
    event.seq.fill(PlayListEvent::none);
    event.bpm = getDefaultBPM();
    event.numSteps = getDefaultNumSteps();
    return event;
}

// Each field is loaded on its own, so a read during an edit may combine old and new fields, though
// never half of one value. The check is against the array size, not the list length: a slot past
// the end of the list returns whatever it last held.
PlayListEvent MIDIStepSequencer::playListEvent(uint32_t index) const {
    if (index >= maxPlayListSize) return freshEvent();
    const PlayListEvent& slot = playList[index];
    PlayListEvent event;
    for (int32_t c = 0; c < channelCount; ++c) event.seq[c] = loadRelaxed(slot.seq[c]);
    event.bpm = loadRelaxed(slot.bpm);
    event.numSteps = loadRelaxed(slot.numSteps);
    return event;
}

void MIDIStepSequencer::setPlayListEvent(uint32_t index, const PlayListEvent& event) {
    if (index >= maxPlayListSize) return;
    PlayListEvent& slot = playList[index];
    for (int32_t c = 0; c < channelCount; ++c) storeRelaxed(slot.seq[c], event.seq[c]);
    storeRelaxed(slot.bpm, event.bpm);
    storeRelaxed(slot.numSteps, event.numSteps);
}

// New slots are filled before the size is stored with release order, which pairs with the acquire
// in playListSize: a reader that sees the longer list also sees its fresh events. Shrinking from
// 16 to 8 with bounds 10 and 15 gives bounds 0 and 7; growing leaves the end bound where it was.
bool MIDIStepSequencer::resizePlayList(int64_t size) {
    if (size < 1 || size > static_cast<int64_t>(maxPlayListSize)) return false;
    const auto n = static_cast<uint32_t>(size);
    const uint32_t old = playListSize();
    for (uint32_t i = old; i < n; ++i) setPlayListEvent(i, freshEvent());
    if (getPlayListStartEvent() >= n) setPlayListStartEvent(0);
    if (getPlayListEndEvent() >= n) setPlayListEndEvent(n - 1);
    listSize.store(n, std::memory_order_release);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Block (audio thread)

void MIDIStepSequencer::stepsToTimeSignature(int32_t n, TransportInfo& record) {
    // A step is a thirty-second note, so n steps are n/32, reduced until the denominator is 4 at
    // the lowest: 32 steps give 4/4, 12 give 3/8, 6 give 3/16 and 7 stay 7/32.
    if (n < 1 || n > stepCount) return;
    int32_t numerator = n;
    int32_t denominator = 32;
    if (n % 2 == 0) {
        if (n % 4 == 2) {
            numerator = n / 2, denominator = 16;
        } else if (n % 8 == 4) {
            numerator = n / 4, denominator = 8;
        } else {
            numerator = n / 8, denominator = 4;
        }
    }
    record.timeSigNumerator = numerator;
    record.timeSigDenominator = denominator;
}

namespace {

// The length is in quarter notes, so 3/8 gives 1.5, which matches 12 steps of 0.125. A zero
// denominator would divide by zero, so the caller's previous length is kept.
double barLengthOf(const TransportInfo& record, double fallback) {
    if (record.timeSigDenominator == 0) return fallback;
    return static_cast<double>(record.timeSigNumerator) / record.timeSigDenominator * 4.0;
}

}  // namespace

double MIDIStepSequencer::freeTempo() const {
    double value = bpmValue.load(std::memory_order_relaxed);
    if (playlistMode.load(std::memory_order_relaxed))
        value = loadRelaxed(playList[std::min(currentEvent.load(std::memory_order_relaxed), maxPlayListSize - 1)].bpm);
    // A playlist tempo from a crafted layout may be anything.
    if (!(value > 0.0) || !std::isfinite(value)) return 120.0;
    return std::min(value, 999.999);
}

// The block is computed first so that the transport record already describes it when the base
// class broadcast runs.
void MIDIStepSequencer::broadcastSyncInfo() {
    if (isActive()) computeBlock();
    SyncSource::broadcastSyncInfo();
}

void MIDIStepSequencer::syncTick() { broadcastSyncInfo(); }

void MIDIStepSequencer::process() {
    if (midiOutputs.empty()) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    out.clear();
    for (const MIDIEvent& event : output)
        if (!midifile::appendBounded(out, event)) break;
}

// Used by computeBlock when the followed source starts. Besides the flags it posts to the
// announcer, so that the Play parameter follows what the audio thread decided.
void MIDIStepSequencer::requestStart() {
    startRequest.store(true, std::memory_order_relaxed);
    stopRequest.store(false, std::memory_order_relaxed);
    playing.store(true, std::memory_order_relaxed);
    announcer.post(slotPlay, 1.0);
}

void MIDIStepSequencer::requestStop() {
    startRequest.store(false, std::memory_order_relaxed);
    stopRequest.store(true, std::memory_order_relaxed);
    playing.store(false, std::memory_order_relaxed);
    announcer.post(slotPlay, 0.0);
}

// Picks the next playlist event, sets up the bar and rebuilds the schedule for one pass. With
// reset it starts over at the first event and takes the new time signature at once; without it, it
// continues from the sequence that just ended. quarterNotesPerSample must be current beforehand,
// because the note-off times are derived from it.
void MIDIStepSequencer::scheduleNextSequence(bool reset) {
    const bool listMode = playlistMode.load(std::memory_order_relaxed);
    // A size of at least 1 keeps size - 1 below from wrapping around to a huge unsigned number.
    const uint32_t size = std::max<uint32_t>(1, playListSize());
    const uint32_t first = std::min(getPlayListStartEvent(), size - 1);
    const uint32_t last = std::min(getPlayListEndEvent(), size - 1);
    uint32_t next = nextEvent.load(std::memory_order_relaxed);
    // Loops the playlist: with bounds 2 and 5, nextEvent is 6 after event 5 and falls back to 2.
    // If the end lies before the start, one of the tests holds for every index, and the start
    // event simply repeats.
    if (reset || next > last || next < first) next = first;
    const PlayListEvent event = playListEvent(next);

    const int32_t n = listMode ? event.numSteps : stepsValue.load(std::memory_order_relaxed);
    playingSteps = n;
    position = 0.0;
    TransportInfo& own = getTransportInfo();
    if (reset) {
        stepsToTimeSignature(n, own);
        barLength = barLengthOf(own, barLength);
        samplePosition = 0.0;
        sequenceStart = 0.0;
    } else {
        // The wrap falls inside a block whose record still describes the old bar, so the new
        // signature waits for the next computeBlock. sequenceStart must advance by the old
        // barLength, which is another reason not to replace it yet.
        signaturePending = true;
        pendingSteps = n;
        sequenceStart += barLength;
    }
    own.cycleActive = 0;

    // Times of the keys: a note-off at step i one sample before the step, a note-on on it.
    const int32_t walk = std::clamp(n, 0, stepCount);
    // The extra key after the last step holds only the note-offs that close the sequence.
    keyCount = 2 * walk + 1;
    for (int32_t i = 0; i <= walk; ++i) {
        keyTime[2 * i] = i * 0.125 - quarterNotesPerSample;
        if (i < walk) keyTime[2 * i + 1] = i * 0.125;
    }
    // Entries land in key order; within a key, in channel then note order (their insertion order).
    std::array<uint32_t, 2 * stepCount + 2> counts{};
    // Walks every channel and note and hands each event to put with its key. A positive cell
    // starts the note, ending a previous one first; zero ends it; a negative cell lets it ring on.
    // Cells 100, -1, 0 give a note-on at key 1, nothing at step 1 and a note-off at key 4.
    auto visit = [&](auto&& put) {
        for (int32_t c = 0; c < channelCount; ++c) {
            const int32_t q = clampedSequence(listMode ? event.seq[c] : seqsPlaying[c].load(std::memory_order_relaxed));
            // Note-offs carry this same note-on status with velocity 0, which MIDI defines as a
            // note-off.
            const auto status = static_cast<uint8_t>(0x90 + c);
            for (int32_t k = 0; k < noteCount; ++k) {
                // The flag spares reading up to 32 cells for each of the 128 notes on every
                // channel, so it has to agree with the grid: a used note flagged as unused would
                // stay silent.
                if (walk == 0 || !noteUsed(q, k)) continue;
                const int8_t* row = &sequences[q * sequenceBytes + k];
                // This local flag hides the member array of the same name, which records what was
                // really sent.
                bool sounding = false;
                for (int32_t i = 0; i < walk; ++i) {
                    const int8_t v = loadRelaxed(row[i * noteCount]);
                    if (v > 0) {
                        if (sounding) put(2 * i, Scheduled{status, static_cast<uint8_t>(k), 0});
                        put(2 * i + 1, Scheduled{status, static_cast<uint8_t>(k), static_cast<uint8_t>(v)});
                        sounding = true;
                    } else if (v == 0) {
                        if (sounding) put(2 * i, Scheduled{status, static_cast<uint8_t>(k), 0});
                        sounding = false;
                    }
                }
                // A note still held after the last step ends here and does not run into the next
                // sequence.
                if (sounding) put(2 * walk, Scheduled{status, static_cast<uint8_t>(k), 0});
            }
        }
    };
    // The grid may change a cell between the two walks: placing stops at each key's room.
    visit([&](int32_t key, const Scheduled&) { ++counts[key]; });
    keyStart[0] = 0;
    // Running sums turn the counts into start indexes: counts 0, 2, 1 give starts 0, 0, 2, 3. A
    // key's entries lie from keyStart[key] up to, but not including, keyStart[key + 1].
    for (int32_t key = 0; key < keyCount; ++key) keyStart[key + 1] = keyStart[key] + counts[key];
    std::array<uint32_t, 2 * stepCount + 2> fill{};
    visit([&](int32_t key, const Scheduled& entry) {
        if (fill[key] < counts[key]) schedule[keyStart[key] + fill[key]++] = entry;
    });
    // If cells were cleared between the walks, some reserved places stay unfilled and would still
    // hold entries of an earlier schedule. Status 0 makes emitRange skip them.
    for (int32_t key = 0; key < keyCount; ++key)
        for (uint32_t k = fill[key]; k < counts[key]; ++k) schedule[keyStart[key] + k] = Scheduled{0, 0, 0};

    currentEvent.store(next, std::memory_order_relaxed);
    // May point past the last event; the next call brings it back to the first.
    nextEvent.store(next + 1, std::memory_order_relaxed);
}

// Sends the entries with from <= t < to. The half-open range means that an event exactly on a
// block border goes out once, in the later block.
void MIDIStepSequencer::emitRange(double from, double to, double origin, double span, int32_t base, double scale) {
    const auto blockLast = static_cast<int32_t>(dspInfo->blockSize) - 1;
    for (int32_t key = 0; key < keyCount; ++key) {
        const double t = keyTime[key];
        if (t < from || t >= to) continue;
        // base < 0: the part before a wrap, (S - 1) x (t - origin) / span; otherwise base plus
        // (t - origin) / span x scale. Both keep the order of operations the offsets are defined with.
        const double raw = base < 0 ? scale * (t - origin) / span : (t - origin) / span * scale;
        // With 480 samples, a span of 0.02 quarter notes and an event 0.01 after the origin, 479 x
        // 0.01 / 0.02 = 239.5 gives offset 239. After a wrap, base shifts the result to the sample
        // where the new sequence begins.
        int32_t offset = static_cast<int32_t>(raw) + std::max(base, 0);
        offset = std::clamp(offset, 0, blockLast);
        for (uint32_t k = keyStart[key]; k < keyStart[key + 1]; ++k) {
            const Scheduled& entry = schedule[k];
            if (entry.status < 0x90) continue;
            // A full list drops the rest of this range. The sounding flags are updated only for
            // events actually stored, so they keep matching what was sent.
            if (output.size() >= output.capacity()) {
                announcer.countRefused();
                return;
            }
            MIDIEvent event;
            event.status = entry.status;
            event.data1 = entry.note;
            event.data2 = entry.velocity;
            event.sampleOffset = offset;
            output.push_back(event);
            bool& on = sounding[entry.status & 0x0F][entry.note & 0x7F];
            // Counts changes of state, not events: retriggering a sounding note adds 1 - 1 = 0,
            // ending it adds -1, and a note-off for a silent note adds 0.
            soundingCount += (entry.velocity > 0 ? 1 : 0) - (on ? 1 : 0);
            on = entry.velocity > 0;
        }
    }
}

// A note that finds no room in the output keeps its flag. While playback is stopped, computeBlock
// calls this in every block, so such a note gets its end in a later one.
void MIDIStepSequencer::endSoundingNotes(int32_t offset) {
    if (soundingCount == 0) return;
    for (int32_t c = 0; c < channelCount; ++c)
        for (int32_t k = 0; k < noteCount; ++k)
            if (sounding[c][k] && output.size() < output.capacity()) {
                MIDIEvent off;
                off.status = static_cast<uint8_t>(0x90 + c);
                off.data1 = static_cast<uint8_t>(k);
                off.sampleOffset = offset;
                output.push_back(off);
                sounding[c][k] = false;
                --soundingCount;
            }
}

// The order matters: apply a waiting time signature, take the requests, let changes of sync and
// the followed source override them, switch the running state, and only then emit notes and
// advance the position.
void MIDIStepSequencer::computeBlock() {
    // Written as a negated comparison so that a NaN sample rate is refused too.
    if (dspInfo == nullptr || dspInfo->blockSize == 0 || !(dspInfo->sampleRate > 0.0)) return;
    const double S = dspInfo->blockSize;
    const double T = S / dspInfo->sampleRate;
    TransportInfo& own = getTransportInfo();

    output.clear();
    synced = getSyncSource() != nullptr;
    if (signaturePending) {
        signaturePending = false;
        stepsToTimeSignature(pendingSteps, own);
        barLength = barLengthOf(own, barLength);
    }
    // The exchange reads and clears in one step, so a request is acted on in one block only.
    bool startNow = startRequest.exchange(false, std::memory_order_relaxed);
    bool stopNow = stopRequest.exchange(false, std::memory_order_relaxed);
    if (synced != wasSynced) {
        announcer.post(slotSynced, synced ? 1.0 : 0.0);
        if (!synced) {
            requestStop();
            startNow = false;
            stopNow = true;
        }
    }
    const TransportInfo* upstream = synced ? getSyncInfo() : nullptr;
    // Compares states instead of waiting for a change, so a sequencer attached to a source that is
    // already playing starts in this very block.
    if (upstream != nullptr) {
        if (running && upstream->playing == 0) {
            requestStop();
            startNow = false;
            stopNow = true;
        } else if (!running && upstream->playing != 0) {
            requestStart();
            startNow = true;
            stopNow = false;
        }
    }
    // requestStart and requestStop may have raised these again just above. They are already
    // handled through startNow and stopNow, and left set they would act a second time in the next
    // block.
    startRequest.store(false, std::memory_order_relaxed);
    stopRequest.store(false, std::memory_order_relaxed);
    own.transportChanged = 0;

    if (running && stopNow) {
        running = false;
        if (!synced) {
            own.playing = 0;
            own.transportChanged = 1;
        }
    } else if (!running && startNow) {
        bool tempoTaken = false;
        if (synced) {
            running = true;
            if (upstream != nullptr) {
                tempo = upstream->tempo;
                tempoTaken = true;
            }
        } else {
            own.reset();
            own.playing = 1;
            own.transportChanged = 1;
            running = true;
        }
        if (!tempoTaken) tempo = freeTempo();
        // T / S is the length of one sample in seconds: 120 BPM at 48000 Hz gives 1/24000 quarter
        // note. It must be set before the schedule is built on the next line.
        quarterNotesPerSample = tempo / 60.0 * T / S;
        scheduleNextSequence(true);
    }

    // Whatever stopped playback, every note still sounding ends at the start of this block.
    if (!running) endSoundingNotes(0);

    if (running) {
        double start = 0.0;
        double wrapPoint = 0.0;
        if (upstream != nullptr) {
            tempo = upstream->tempo;
            // When following, the position within the bar is taken from the source in every block,
            // so it cannot drift away from it.
            start = upstream->ppqPos - upstream->barStartPos;
            barLength = barLengthOf(*upstream, barLength);
            // The followed bar, not the own step count, decides where the sequence wraps. An
            // active loop ending within the first 4 quarter notes takes precedence.
            wrapPoint = barLength;
            if (upstream->cycleActive != 0 && upstream->cycleEndPos <= 4.0) wrapPoint = upstream->cycleEndPos;
        } else {
            tempo = freeTempo();
            start = position;
            own.samplePos = samplePosition;
            own.tempo = tempo;
            own.ppqPos = start + sequenceStart;
            own.barStartPos = sequenceStart;
            own.cycleStartPos = 0.0;
            own.cycleEndPos = 0.0;
            own.samplesToNextClock = 0;
            own.nanoSeconds = static_cast<double>(hostTimeNanos());
            wrapPoint = barLength;
        }
        // R is the length of the block in quarter notes: 480 samples at 48000 Hz and 120 BPM give
        // 0.02.
        const double R = tempo / 60.0 * T;
        quarterNotesPerSample = R / S;
        positionInSequence.store(start, std::memory_order_relaxed);
        const double end = start + R;
        // The negative value means that no wrap happened; a real remainder is above zero.
        double remaining = -1.0;
        if (!(R > 0.0) || !std::isfinite(R) || !std::isfinite(start)) {
            // A followed record without a usable tempo or position: nothing plays this block.
        } else if (end > wrapPoint) {
            // The block is split at the wrap. With S 512, start 3.75, R 0.5 and a wrap at 4.0,
            // remaining is 0.25, w is 256 and span is 255, so the new sequence begins at offset
            // 256.
            emitRange(start, wrapPoint, start, R, -1, S - 1.0);
            remaining = end - wrapPoint;
            // The clamp covers a start already past the wrap point, for instance when the bar has
            // become shorter: the first part is then empty and the new sequence begins at offset
            // 0.
            const auto w = static_cast<int32_t>(std::clamp(S * (wrapPoint - start) / R, 0.0, S - 1.0));
            const double span = S - w - 1.0;
            // A sequence cut short (a shorter bar or loop of the followed source) ends its notes here.
            endSoundingNotes(w);
            // Called after the old notes have ended and before the second emitRange, which reads
            // the rebuilt schedule. In the other order, the ending pass would also cut notes the
            // new sequence has just started.
            scheduleNextSequence(false);
            // A followed loop may restart in the middle of the sequence; note-ons before that
            // point are not sent.
            double newStart = 0.0;
            if (upstream != nullptr && upstream->cycleActive != 0 && upstream->cycleStartPos <= 4.0)
                newStart = upstream->cycleStartPos;
            emitRange(newStart, newStart + remaining, newStart, remaining, w, span);
        } else {
            emitRange(start, end, start, R, 0, S - 1.0);
        }
        if (!synced) {
            // Free running keeps the overshoot, so the new sequence continues from where the block
            // ended and no time is lost. When end equals the wrap point exactly, no split happens,
            // and the next block wraps at offset 0.
            position = remaining >= 0.0 ? remaining : position + R;
            samplePosition += S;
        }
    }
    wasSynced = synced;
    own.validate(static_cast<int32_t>(S), "MIDIStepSequencer", dspInfo->sampleRate);
}

}  // namespace quorel
