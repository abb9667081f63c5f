/*
 * Plays a MIDI file of the media pool on one merged output or with one output per track, free
 * running or at the position of a followed sync source. broadcastSyncInfo builds the block's
 * events in lists through scheduleBlock, and process copies them to the outputs. Control calls
 * change file and position under lock, which the audio thread merely tries to take, and set
 * repositionPending so that the next block closes the old notes. Changes that arise on the audio
 * thread reach the parameters through the announcer's publisher. Simple settings cross over as
 * atomics.
 */
#include "modules/midi/MIDIFilePlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/MIDIMessages.h"
#include "core/OSCCallback.h"
#include "core/Parameter.h"
#include "core/TickRounding.h"
#include "media/MIDIFile.h"
#include "media/MediaPool.h"
#include "modules/midi/shared/MIDIFileChoice.h"
#include "modules/midi/shared/MIDIFileSchedule.h"
#include "modules/shared/CommandTable.h"
#include "modules/shared/ErrorMessages.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI out 1, 32 or 64.
// 0 "MIDI File"                 text, file selector, not saved, not listed (acts only when loading)
// 1 "Play"                      toggle "Start" / "Stop", strict
// 2 "Speed"                     0.001 .. 32, step 0.01, 3 decimals, "x", 1
// 3 "Loop Mode"                 check box, off
// 4 "Home"                      hidden, not saved, strict
// 5 "MIDI File"                 choice of "        None" and the pool's MIDI files
// 6 "MediaPool Shortcut"        media-pool button, no effect here
// 7 "Follow Sync Source transport state"               check box, off
// 8 "Reset position to 0 after reaching end of file"   check box, off

namespace {

constexpr int32_t controlFile = 7;
constexpr int32_t controlToggle = 9;

const commands::Command ownCommands[] = {
    {"midifile_seek", "Seek to a specific normalized position in the MIDI file:\n[float]"},
    {"position_set", "Seek to a specific position in PPQ or musical time :\n [float|string]"},
};

Parameter* makeBool(ParameterSource* owner, int32_t id, const char* name, int32_t kind, bool strict) {
    auto* parameter = new Parameter(owner, id, translate(name), false, kind, true, Parameter::curveLinear);
    parameter->setStrictBool(strict);
    return parameter;
}

}  // namespace

// A count other than 32 or 64 becomes 1, and a single output means that the tracks are played
// merged.
MIDIFilePlayer::MIDIFilePlayer(int32_t outputCount)
    : outputs(outputCount == 32 || outputCount == 64 ? static_cast<uint32_t>(outputCount) : 1),
      merged(outputs == 1),
      announcer(*this, {idPlay, idLoopMode}, "MIDI File Player") {
    char id[48];
    std::snprintf(id, sizeof id, "com.quorel.MIDIFilePlayer_%u", outputs);
    typeId = id;
    typeName = "MIDI File Player";
    NamedObject::setName(translate("MIDI File Player"));
    numMidiOut = outputs;
    flags = (defaultFlags & ~flagRandomizeParameters) | flagIsSyncSource | flagFollowsSync;
    setOwnSyncSource(this);
    setSyncOwner(this);

    lists.resize(outputs);
    tracked.resize(outputs);
    // Room for the events is made here, before the audio thread first appends to the lists.
    for (auto& list : lists) list.reserve(listCapacity);
    for (uint32_t k = 0; k < outputs; ++k) {
        monitors.push_back(std::make_unique<MIDINoteMonitor>(16));
        // monitors holds the notes now sounding on an output; closedNotes holds those this module
        // ended itself, whose note-offs in the file are still to come.
        closedNotes.push_back(std::make_unique<MIDINoteMonitor>(16));
    }

    MediaPool* pool = MediaPool::instance();
    pool->addUser(MediaKind::MIDI, this);
    registeredUser = true;

    auto* path = new Parameter(this, idFilePath, translate("MIDI File"), "", controlFile, false, "",
                               Parameter::curveLinear);
    path->setSaveable(false);
    parameters.emplace(idFilePath, path);
    Parameter* play = makeBool(this, idPlay, "Play", controlToggle, true);
    play->setChoices({translate("Start"), translate("Stop")});
    parameters.emplace(idPlay, play);
    parameters.emplace(idSpeed, new Parameter(this, idSpeed, translate("Speed"), controlSlider, true, 1.0, 0.001, 32.0,
                                              0.01, "x", 3, Parameter::curveLinear, ""));
    parameters.emplace(idLoopMode, makeBool(this, idLoopMode, "Loop Mode", controlCheckBox, false));
    Parameter* home = makeBool(this, idHome, "Home", controlHidden, true);
    home->setSaveable(false);
    parameters.emplace(idHome, home);
    parameters.emplace(idFileChoice, midifile::makeFileChoice(this, idFileChoice));
    parameters.emplace(idShortcut, midifile::makeShortcut(this, idShortcut));
    parameters.emplace(idFollowTransport,
                       makeBool(this, idFollowTransport, "Follow Sync Source transport state", controlCheckBox, false));
    parameters.emplace(idResetAtEnd, makeBool(this, idResetAtEnd, "Reset position to 0 after reaching end of file",
                                              controlCheckBox, false));

    // The sync change logs and changes editable flags: the instance's thread makes it.
    announcer.publishOnIdleSide(slotSynced);
    announcer.setPublisher([this](size_t slot, double value) {
        // The audio thread stops or starts playback by itself, at the end of the file or with the
        // upstream transport, and the Play button is brought into line here.
        if (slot == slotPlay) {
            if (Parameter* p = getParameter(idPlay)) {
                setParameterValue(p, value != 0.0);
                fireParameterUpdate(p, false);
            }
            return;
        }
        const bool nowSynced = value != 0.0;
        logInfo() << "MIDIFilePlayer syncing changed on: " << getName();
        // Loop Mode is switched off at every change between free running and synced, matching what
        // scheduleBlock has already done to its own copy, and can be edited only while running
        // free.
        if (Parameter* p = getParameter(idLoopMode)) {
            setParameterEditable(p, !nowSynced);
            setParameterValue(p, false);
            fireParameterUpdate(p, false);
        }
        logInfo() << (nowSynced ? "Now synced" : "Now free running");
    });
}

MIDIFilePlayer::~MIDIFilePlayer() {
    if (registeredSource)
        if (DorvelContext* context = getContext())
            if (SyncSourceManager* manager = context->getSyncSourceManager()) manager->removeSyncSource(this);
    MediaPool* pool = MediaPool::existingInstance();
    if (pool != nullptr) {
        if (registeredUser) pool->removeUser(MediaKind::MIDI, this);
        // A loaded file holds one pool reference on filePath, which is returned here.
        if (file.load() != nullptr) pool->removeRef(filePath);
    }
}

void MIDIFilePlayer::initialize() {
    if (!registeredSource)
        if (DorvelContext* context = getContext())
            if (SyncSourceManager* manager = context->getSyncSourceManager()) {
                manager->addSyncSource(this);
                registeredSource = true;
            }
    announcer.listen(getContext());
}

// ---------------------------------------------------------------------------------------------
// Block (audio thread)

void MIDIFilePlayer::broadcastSyncInfo() {
    // The block is scheduled before the base class broadcasts, so followers get the record that
    // belongs to this block.
    if (isActive()) scheduleBlock();
    SyncSource::broadcastSyncInfo();
}

void MIDIFilePlayer::process() {
    const size_t used = usedLists();
    for (size_t k = 0; k < used && k < midiOutputs.size(); ++k)
        for (const MIDIEvent& event : lists[k]) midifile::appendBounded(midiOutputs[k], event);
}

size_t MIDIFilePlayer::usedLists() const { return merged ? 1 : outputs; }

void MIDIFilePlayer::clearLists() {
    for (size_t k = 0; k < usedLists(); ++k) lists[k].clear();
}

// Ends what sounds at offset 0 and remembers it. The closings are the events from the old list
// size onward, and each is entered in closedNotes as if struck, so that dropClosedNoteOffs can
// later recognise the note-off the file still has for it.
void MIDIFilePlayer::closeAllNotes() {
    for (size_t k = 0; k < usedLists(); ++k) {
        const size_t from = lists[k].size();
        monitors[k]->closeAllWithin(lists[k], 0);
        for (size_t i = from; i < lists[k].size(); ++i) {
            const MIDIEvent& closing = lists[k][i];
            closedNotes[k]->trackNote(midi::noteOn, midi::keyOf(closing.data1), 1, midi::channelOf(closing), closing.detune);
        }
    }
}

// The file's own note-off of a note closed at a stop or a locate, before the file struck it
// again, ends nothing: it is left out.
void MIDIFilePlayer::dropClosedNoteOffs(size_t k, size_t from) {
    // Compacts the list in place from the given index; earlier events stay as they are. After a
    // stop closed note 60, a file that goes on with off 60, on 60, off 60 loses the first off,
    // which also clears the mark, and keeps the other two. If the on comes first, it clears the
    // mark and the off that follows is kept. Channel and detune must match as well.
    std::vector<MIDIEvent>& list = lists[k];
    MIDINoteMonitor& closed = *closedNotes[k];
    size_t kept = from;
    for (size_t i = from; i < list.size(); ++i) {
        const MIDIEvent& event = list[i];
        const uint32_t channel = midi::channelOf(event);
        const uint8_t note = midi::keyOf(event.data1);
        if (midi::isNoteOff(event) && closed.holds(channel, note, event.detune)) {
            closed.trackNote(midi::noteOff, note, 0, channel, event.detune);
            continue;
        }
        if (midi::isNoteOn(event)) closed.trackNote(midi::noteOff, note, 0, channel, event.detune);
        list[kept++] = event;
    }
    list.resize(kept);
}

void MIDIFilePlayer::stopEdge() {
    // Events already scheduled for this block are dropped first, so that nothing but the closings
    // goes out and no note starts after them.
    clearLists();
    closeAllNotes();
    getTransportInfo().transportChanged = 1;
}

void MIDIFilePlayer::publish(size_t slot, double value) { announcer.post(slot, value); }

void MIDIFilePlayer::trackLists() {
    // tracked remembers how far each list has been fed to its monitor. The function can therefore
    // run twice in a block, as it does around an upstream loop point, without counting an event
    // twice.
    for (size_t k = 0; k < usedLists(); ++k) {
        for (size_t i = tracked[k]; i < lists[k].size(); ++i) monitors[k]->trackEvent(lists[k][i]);
        tracked[k] = lists[k].size();
    }
}

// Appends the file's events between two positions to the lists, placed relative to origin and
// shifted by base samples. The caller must have found a file and hold the lock, since the pointer
// is used without a null check.
void MIDIFilePlayer::usedRangeTo(double from, double to, double origin, double span, int32_t base) {
    const MIDIFile* current = file.load(std::memory_order_acquire);
    const double scale = static_cast<double>(dspInfo->blockSize) - 1.0;
    uint64_t refused = 0;
    if (merged) {
        const size_t before = lists[0].size();
        refused += midifile::appendRange(current->m_merged.m_events, from, to, origin, span, scale, base, lists[0]);
        dropClosedNoteOffs(0, before);
    } else {
        for (const auto& [number, track] : current->m_tracks) {
            // The track number is also the list index, so a number without an output is skipped.
            if (number < 0 || static_cast<uint64_t>(number) >= current->m_numTracks ||
                static_cast<uint32_t>(number) >= outputs)
                continue;
            const auto k = static_cast<size_t>(number);
            const size_t before = lists[k].size();
            refused += midifile::appendRange(track.m_events, from, to, origin, span, scale, base, lists[k]);
            dropClosedNoteOffs(k, before);
        }
    }
    // Events that found no room are counted for the announcer instead of being lost unnoticed.
    if (refused > 0) announcer.countRefused(refused);
}

void MIDIFilePlayer::finishBlock() {
    getTransportInfo().validate(static_cast<int32_t>(dspInfo->blockSize), typeName, dspInfo->sampleRate);
    // Kept for the next block, which compares it with its own state to notice a change of syncing.
    wasSynced = synced;
}

// Builds the events of one block and moves the position on. The order matters: lists are emptied,
// sync and transport changes are settled, then under the lock the span is computed, events are
// gathered, loops are wrapped and the record is written.
void MIDIFilePlayer::scheduleBlock() {
    if (dspInfo == nullptr || dspInfo->blockSize == 0 || !(dspInfo->sampleRate > 0.0)) return;
    const uint32_t blockSize = dspInfo->blockSize;
    const double blockSeconds = blockSize / dspInfo->sampleRate;
    const double scale = blockSize - 1.0;
    TransportInfo& record = getTransportInfo();

    // Emptied before the returns below, so a block that is given up early sends nothing from the
    // one before.
    clearLists();
    synced = getSyncSource() != nullptr;
    // The exchange takes a change of file exactly once. It is made here because the record is
    // written by this thread.
    const int32_t change = recordChange.exchange(changeNone);
    if (change == changeReset) record.reset();
    if (synced != wasSynced) {
        // The audio side drops looping at once; the check box follows later on the idle side.
        loopMode.store(false, std::memory_order_relaxed);
        publish(slotSynced, synced ? 1.0 : 0.0);
    }
    const TransportInfo* upstream = synced ? getSyncInfo() : nullptr;
    if (synced && followTransport.load(std::memory_order_relaxed)) {
        // No upstream record counts as stopped. The exchange below returns the old state, so the
        // parameter is told about changes and not once per block.
        const bool now = upstream != nullptr && upstream->playing == 1;
        if (playing.exchange(now) != now) publish(slotPlay, now ? 1.0 : 0.0);
    }
    if (!playing.load() || file.load() == nullptr) {
        if (!synced) record.transportChanged = change != changeNone ? 1 : 0;
        // Followed or not, a stop ends the notes the file started.
        if (wasPlaying && !playing.load()) stopEdge();
        upstreamRolled = false;
        // Stored after the stop test above, which would otherwise close the notes again in the
        // next block.
        wasPlaying = playing.load();
        if (!synced) record.playing = 0;
        finishBlock();
        return;
    }

    // The audio thread never waits for the control side. If a file or position is being changed
    // right now, this block stays silent and the position stays where it is.
    if (!lock.tryLock()) return;
    // Read again under the lock: the file seen above may have been swapped out before the lock was
    // taken.
    const MIDIFile* current = file.load(std::memory_order_acquire);
    if (current == nullptr) {
        lock.unlock();
        finishBlock();
        return;
    }
    // After a seek the old notes are ended before any event of the new place is added to the list.
    if (repositionPending) {
        clearLists();
        closeAllNotes();
        repositionPending = false;
    }

    const double length = current->m_length;
    double loopPoint = length;
    bool looping = loopMode.load(std::memory_order_relaxed);
    double loopStart = 0.0;
    bool upstreamLoop = false;
    double span = 0.0;
    const bool followed = synced && upstream != nullptr;
    if (followed) {
        // While following, the position comes from upstream in each block, not from what the block
        // before left behind.
        position = upstream->ppqPos;
        tempo = upstream->tempo;
        // A stopped upstream holds its position: the same stretch of the file is not played again.
        const bool rolling = upstream->playing == 1;
        span = rolling ? tempo / 60.0 * blockSeconds : 0.0;
        // Where the followed transport stops, or its position does not go on from where the block
        // before ended, the notes the file started would never get their note-offs.
        const double tolerance = std::max(span * 0.01, roundedPositionSlack);
        // The allowance is 1 % of the span, or the fixed slack where that is larger. A block that
        // starts within it of the expected position counts as a continuation; a greater distance
        // is a jump, and the sounding notes are closed.
        const bool goesOn = upstreamRolled && rolling && std::fabs(position - upstreamNext) <= tolerance;
        if (upstreamRolled && !goesOn) closeAllNotes();
        // A position that goes on (a host's rounding puts it a little off where the block before
        // ended) is played on from there to this block's end: no stretch of the file is played
        // twice or left out between the blocks.
        if (goesOn) {
            // If the block before ended at 8.0 and upstream now reports 8.0001 with a span of
            // 0.02, this plays from 8.0 for 0.0201 and ends where upstream does. The lower limit
            // of 0 keeps a position slightly behind from giving a negative span.
            span = std::max(position + span - upstreamNext, 0.0);
            position = upstreamNext;
        }
        upstreamRolled = rolling;
        // An active upstream cycle replaces the file's own start and end as the loop, whatever
        // Loop Mode says.
        if (upstream->cycleActive) {
            loopStart = upstream->cycleStartPos;
            loopPoint = upstream->cycleEndPos;
            looping = true;
            upstreamLoop = true;
        }
    } else {
        const double factor = speed.load(std::memory_order_relaxed);
        // The first span, at the old tempo, tells which stretch of the tempo map to look at; the
        // span is then computed again with the tempo found there. At 120 BPM and Speed 2, a block
        // of 0.01 s covers 0.04 quarter notes.
        const double firstSpan = blockSeconds / 60.0 * tempo * factor;
        tempo = midifile::tempoAcross(current->m_tempos, position, position + firstSpan, tempo);
        span = blockSeconds / 60.0 * tempo * factor;
    }

    usedRangeTo(position, position + span, position, span, 0);
    // From here the whole list counts as not yet tracked, including closings added at its front.
    std::fill(tracked.begin(), tracked.end(), 0);
    // The wrap happens in the block that reaches beyond the loop point. A block ending exactly on
    // it leaves the wrap to the next one, which then starts on the point and still passes this
    // test.
    if (looping && position <= loopPoint && loopPoint < position + span) {
        const int32_t wrapOffset = midifile::offsetOf(loopPoint, position, span, scale);
        if (upstreamLoop) {
            // Notes started before the loop point in this very block are closed at it too.
            trackLists();
            for (size_t k = 0; k < usedLists(); ++k) {
                monitors[k]->closeAllWithin(lists[k], wrapOffset);
                // The closings were made by the monitor itself, so they are marked as tracked and
                // not fed back to it.
                tracked[k] = lists[k].size();
            }
        }
        // With an upstream cycle from 4 to 8, position 7.75 and span 0.5, rest is 0.25: the events
        // from 4 to 4.25 follow at wrapOffset.
        const double rest = position + span - loopPoint;
        usedRangeTo(loopStart, loopStart + rest, loopStart, span, wrapOffset);
        tempo = midifile::tempoAcross(current->m_tempos, loopStart, loopStart + rest, tempo);
        // The expected position must be the one after the wrap, 4.25 in that example. Otherwise
        // the next block would look like a jump and close the notes just started.
        upstreamNext = loopStart + rest;
    } else {
        upstreamNext = position + span;
    }
    // Without an upstream record there is nothing to continue from, so the next followed block
    // counts as a fresh start.
    if (!followed) upstreamRolled = false;
    trackLists();

    // The search goes on from the bar found last; only a jump back (upstream) needs a new start.
    if (wrappedLastBlock) barIndex = 0;
    bool found = midifile::findBar(current->m_bars, position, barIndex);
    // Covers a position that went back without a wrap being noted, such as a jump of the upstream
    // transport.
    if (!found && barIndex > 0) {
        barIndex = 0;
        found = midifile::findBar(current->m_bars, position, barIndex);
    }
    wrappedLastBlock = false;

    // The record and the position are moved on here just when running free; a synced block takes
    // its position from upstream.
    if (!synced) {
        const bool loopOn = loopMode.load(std::memory_order_relaxed);
        bool wrapNow = loopOn && position + span > length;
        record.tempo = speed.load(std::memory_order_relaxed) * tempo;
        record.playing = 1;
        record.ppqPos = position;
        if (found) {
            const MIDIBar& bar = current->m_bars[barIndex];
            record.barStartPos = bar.start;
            record.timeSigNumerator = bar.numerator;
            record.timeSigDenominator = bar.denominator;
        } else if (!loopOn) {
            // The end of the last bar: stop, close what sounds, and tell the parameter.
            position = length;
            record.ppqPos = length;
            record.transportChanged = 1;
            record.playing = 0;
            clearLists();
            closeAllNotes();
            // The notes are closed already, so the next block must not see a stop edge and do it
            // again.
            wasPlaying = false;
            playing.store(false);
            if (resetAtEnd.load(std::memory_order_relaxed)) {
                position = 0.0;
                barIndex = 0;
                positionReset.store(true);
            }
            lock.unlock();
            // Told after the lock is released, to keep the locked stretch short. The Play
            // parameter then shows the stop made here.
            publish(slotPlay, 0.0);
            return;
        } else {
            record.timeSigNumerator = 4;
            record.timeSigDenominator = 4;
            record.barStartPos = 0.0;
            // No bar lies under the position although looping is on, as when the block before
            // ended exactly on the file's end. It is treated as a wrap: 16 + 0.5 - 16 puts the
            // position at 0.5, matching the events taken from the start above.
            wrapNow = true;
        }
        record.samplePos = sampleCounter;
        // Raised in the first block after a start and in the block that takes over a change of
        // file.
        record.transportChanged = wasPlaying != playing.load() || change != changeNone ? 1 : 0;
        record.samplesToNextClock = 0;
        record.cycleStartPos = 0.0;
        record.cycleEndPos = 0.0;
        record.nanoSeconds = static_cast<double>(hostTimeNanos());
        wrappedLastBlock = wrapNow;
        if (wrapNow) {
            position = position + span - length;
            // The sample position counts from the loop's start, so it begins again at each wrap.
            sampleCounter = 0.0;
        } else {
            position += span;
            sampleCounter += blockSize;
        }
    }

    // playing is an atomic that the control side can clear while this block is being built; the
    // finished events are then replaced by the closings.
    if (!playing.load() && wasPlaying) stopEdge();
    wasPlaying = playing.load();
    lock.unlock();
    finishBlock();
}

// ---------------------------------------------------------------------------------------------
// Control side

void MIDIFilePlayer::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    switch (id) {
        case idPlay:
            // Stored before the lock is taken, so a block that begins afterwards already sees the
            // new state.
            playing.store(boolOf(parameter));
            // Returns only after a block that may be running has finished.
            lock.lock();
            lock.unlock();
            return;
        case idSpeed: speed.store(rangedDoubleOf(parameter, 1.0)); return;
        case idLoopMode: loopMode.store(boolOf(parameter)); return;
        case idFollowTransport: followTransport.store(boolOf(parameter)); return;
        case idResetAtEnd: resetAtEnd.store(boolOf(parameter)); return;
        case idHome:
            // Home works as a push button: it sets itself back to false below, and a notification
            // of that value ends here without another seek.
            if (!boolOf(parameter)) return;
            seekNormalized(0.0);
            setParameterValue(parameter, false);
            homePressed.store(true);
            return;
        case idFileChoice:
            if (parameter != nullptr) chooseFile(parameter->getStringValue());
            return;
        case -1: {
            std::string name;
            if (Parameter* path = getParameter(idFilePath)) name = path->getStringValue();
            // The file path wins; the choice from the pool is used when the path is empty, as it
            // is after loading a state, since the path is not saved.
            if (name.empty())
                if (Parameter* choice = getParameter(idFileChoice)) name = choice->getStringValue();
            if (!name.empty() && name != translate(midifile::noneText)) loadFile(name);
            // Must come after loadFile, because swapFile turns playing off. In the other order a
            // state saved while playing would load stopped.
            playing.store(boolOf(getParameter(idPlay)));
            speed.store(rangedDoubleOf(getParameter(idSpeed), 1.0));
            loopMode.store(boolOf(getParameter(idLoopMode)));
            followTransport.store(boolOf(getParameter(idFollowTransport)));
            resetAtEnd.store(boolOf(getParameter(idResetAtEnd)));
            return;
        }
        default: return;
    }
}

// Finds a file by its unique name in the pool or, if the pool has no such name, takes the name
// itself as a path. The path used comes back through the last argument, since the caller needs it
// to return the reference. A file not in the pool is loaded on request; otherwise the result is
// null.
MIDIFile* MIDIFilePlayer::referenceFile(const std::string& name, bool loadWhenMissing, std::string& path) {
    MediaPool* pool = MediaPool::instance();
    path = pool->pathOfUniqueName(name);
    if (path.empty()) path = name;
    if (pool->findFile(path) == nullptr) {
        if (!loadWhenMissing) return nullptr;
        pool->load(path);
    }
    return midifile::referencePooled(path);
}

// Under the lock only the pointers change hands; the old reference is given up after it.
void MIDIFilePlayer::swapFile(MIDIFile* next, const std::string& nextPath, bool resetRecord) {
    // Replaces the file, taking over the caller's reference on the new one; next may be null for
    // no file. Playback is off first and stays off, so the caller has to start it again. Taking
    // the lock then waits for a block in progress, after which nobody reads the old file while the
    // fields change.
    playing.store(false);
    lock.lock();
    MIDIFile* old = file.load();
    // Copied before filePath is overwritten, as the old reference is returned under this name
    // after the lock is released.
    const std::string oldPath = filePath;
    filePath = nextPath;
    repositionPending = false;
    barIndex = 0;
    tempo = 120.0;
    position = 0.0;
    file.store(next, std::memory_order_release);
    // Comes after the store, because it reads the file from there. A file without a tempo map
    // keeps the 120 set above.
    if (next != nullptr) setInitialTempo();
    // The record belongs to the audio thread: it takes these at its next block.
    if (getSyncSource() == nullptr) recordChange.store(resetRecord ? changeReset : changeJump);
    lock.unlock();
    if (old != nullptr)
        if (MediaPool* pool = MediaPool::existingInstance()) pool->removeRef(oldPath);
}

void MIDIFilePlayer::setInitialTempo() {
    const MIDIFile* current = file.load();
    if (current == nullptr || current->m_tempos.empty()) return;
    tempo = current->m_tempos.begin()->second;
    logInfo() << "Initial file BPM: " << tempo << " num changes in file: " << current->m_tempos.size();
}

void MIDIFilePlayer::loadFile(const std::string& name) {
    logInfo() << "---loading new midi file:" << name << " ----";
    try {
        std::string path;
        MIDIFile* next = referenceFile(name, true, path);
        // With one output per track, a file with more tracks than outputs is refused: 40 tracks do
        // not fit the 32-output form. The merged form takes them all.
        if (next != nullptr && !merged && next->m_numTracks > outputs) {
            MediaPool::instance()->removeRef(path);
            swapFile(nullptr, "", true);
            if (Parameter* p = getParameter(idFilePath)) setParameterValue(p, "");
            char message[512];
            std::snprintf(message, sizeof message,
                          "MIDI file has %llu tracks and this dorvel can only process the first %u channel(s). "
                          "Please use the Merged tracks dorvel",
                          static_cast<unsigned long long>(next->m_numTracks), outputs);
            postError(message);
            return;
        }
        swapFile(next, path);
        if (next != nullptr)
            if (Parameter* choice = getParameter(idFileChoice)) {
                const std::string& unique = MediaPool::instance()->getUniqueName(path);
                const auto& names = choice->getChoices();
                // The choice shows the loaded file if its name is in the list and the entry for no
                // file if it is not.
                setParameterValue(choice, std::find(names.begin(), names.end(), unique) != names.end()
                                              ? unique
                                              : translate(midifile::noneText));
            }
    } catch (...) {
        postError("setMIDIFile unknown exception");
        playing.store(false);
        if (Parameter* p = getParameter(idFilePath)) setParameterValue(p, "");
    }
}

void MIDIFilePlayer::chooseFile(const std::string& uniqueName) {
    std::string path;
    MIDIFile* next = nullptr;
    if (uniqueName != translate(midifile::noneText)) next = referenceFile(uniqueName, false, path);
    // Choosing the file that is already loaded returns the extra reference just taken and leaves
    // playback alone.
    if (next != nullptr && next == file.load()) {
        MediaPool::instance()->removeRef(path);
        return;
    }
    // From no file to no file there is nothing to swap, and playback is not stopped for it.
    if (next == nullptr && file.load() == nullptr) return;
    swapFile(next, path);
    seekNormalized(0.0);
}

void MIDIFilePlayer::postError(const std::string& message) { postErrorMessage(*this, message); }

// Moves to a position in quarter notes, waiting for a running block first. The bar index is
// searched again from the start, since the new position may lie before the old bar. Without a file
// nothing happens.
void MIDIFilePlayer::setPosition(double quarters) {
    lock.lock();
    if (const MIDIFile* current = file.load()) {
        position = quarters;
        barIndex = 0;
        midifile::findBar(current->m_bars, position, barIndex);
        repositionPending = true;
    }
    lock.unlock();
}

void MIDIFilePlayer::seekNormalized(double x) {
    // While a source is followed the position is taken from it, so a seek would have no lasting
    // effect.
    if (getSyncSource() != nullptr) return;
    // Playback is held off while the position changes, then gets back the state it had.
    const bool was = playing.exchange(false);
    lock.lock();
    if (const MIDIFile* current = file.load()) {
        // The value is a share of the file's length: 0.5 in a file of 64 quarter notes is position
        // 32.
        position = x * current->m_length;
        barIndex = 0;
        midifile::findBar(current->m_bars, position, barIndex);
        repositionPending = true;
    }
    playing.store(was);
    lock.unlock();
}

void MIDIFilePlayer::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool MIDIFilePlayer::getCommandHelp(const std::string& name, std::string& help) {
    // The base class is asked first, so its text wins for a name that both know.
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

void MIDIFilePlayer::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    const std::string command = commands::commandOf(address);
    if (command == "midifile_seek") {
        if (!arguments.empty() && arguments.front().type == OSCArgument::typeFloat)
            seekNormalized(arguments.front().floatValue);
        // The command is used up here even when its argument is missing or of another type; it is
        // not passed on to the base class.
        return;
    }
    if (command != "position_set") {
        Dorvel::executeCommand(address, arguments);
        return;
    }
    const MIDIFile* current = file.load();
    if (current == nullptr || arguments.empty()) return;
    const OSCArgument& argument = arguments.front();
    if (argument.type == OSCArgument::typeFloat) {
        const double v = argument.floatValue;
        // The length itself is excluded: a file of 16 quarter notes accepts 0 up to just below 16,
        // and other values are ignored.
        if (v >= 0.0 && v < current->m_length) setPosition(v);
    } else if (argument.type == OSCArgument::typeString) {
        // A text that cannot be read as musical time leaves the position unchanged.
        if (MusicalTime::fromString(musicalTime, argument.stringValue)) setPosition(musicalTime.positionInQuarters);
    }
}

void MIDIFilePlayer::fileAdded(const std::string&, const std::string& uniqueName, int32_t kind) {
    midifile::followPool(getParameter(idFileChoice), uniqueName, kind, true);
}

void MIDIFilePlayer::fileRemoved(const std::string&, const std::string& uniqueName, int32_t kind) {
    midifile::followPool(getParameter(idFileChoice), uniqueName, kind, false);
}

std::string MIDIFilePlayer::getInfoText() {
    const MIDIFile* current = file.load();
    if (current == nullptr) return "no info yet";
    double shownTempo = tempo;
    int32_t numerator = getTransportInfo().timeSigNumerator;
    int32_t denominator = getTransportInfo().timeSigDenominator;
    const TransportInfo* upstream = getSyncSource() != nullptr ? getSyncInfo() : nullptr;
    if (upstream != nullptr) {
        numerator = upstream->timeSigNumerator;
        denominator = upstream->timeSigDenominator;
    } else {
        // Speed applies just when running free, so 120 BPM at Speed 1.5 is shown as 180.00, while
        // a followed tempo is shown as it is.
        shownTempo *= speed.load();
    }
    char text[160];
    std::snprintf(text, sizeof text, "trks:%llu bpm:%.2f %d/%d ppq:%.2f/%.2f",
                  static_cast<unsigned long long>(current->m_numTracks), shownTempo, numerator, denominator, position,
                  current->m_length);
    return text;
}

}  // namespace quorel
