/*
 * Turns a span of a MIDI file into the events of one audio block, over and over, wrapping at the
 * file's end. The block is built in broadcastSyncInfo, which fills mergedEvents through
 * scheduleBlock and then lets the transport record go out; process merely copies that list to the
 * output. A chosen file comes in through pending, is taken over by applyPendingFile, and the one
 * it replaces goes out through retired to be released on the idle side. Whoever touches the list
 * or the position holds inBlock while doing so.
 */
#include "modules/midi/MIDIFileLooper.h"

#include <cmath>
#include <cstdio>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "media/MIDIFile.h"
#include "media/MediaPool.h"
#include "modules/midi/shared/MIDIFileChoice.h"
#include "modules/midi/shared/MIDIFileSchedule.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI out 1.
// 0 "MIDI File"            choice of "        None" and the pool's MIDI files
// 1 "MediaPool Shortcut"   media-pool button, no effect here
// 2 "Speed"                0.001 .. 32, step 0.01, 3 decimals, "x", 1 (ignored while synced)
// 3 "Keep current PPQ position on file changes"   check box, off

namespace {


}  // namespace

// The one registered variant plays the tracks merged (argument 1).
MIDIFileLooper::MIDIFileLooper(int32_t) {
    typeId = "com.quorel.MIDIFileLooper_1";
    typeName = "MIDI File Looper";
    NamedObject::setName(translate("MIDI File Looper"));
    numMidiOut = 1;
    flags = defaultFlags | flagIsSyncSource | flagFollowsSync;
    setOwnSyncSource(this);
    setSyncOwner(this);
    mergedEvents.reserve(listCapacity);

    MediaPool* pool = MediaPool::instance();
    pool->addUser(MediaKind::MIDI, this);
    registeredUser = true;

    parameters.emplace(idFile, midifile::makeFileChoice(this, idFile));
    parameters.emplace(idShortcut, midifile::makeShortcut(this, idShortcut));
    parameters.emplace(idSpeed, new Parameter(this, idSpeed, translate("Speed"), controlSlider, true, 1.0, 0.001, 32.0,
                                              0.01, "x", 3, Parameter::curveLinear, ""));
    parameters.emplace(idKeepPosition,
                       makeCheckBox(this, idKeepPosition, "Keep current PPQ position on file changes", false));
}

MIDIFileLooper::~MIDIFileLooper() {
    if (DorvelContext* context = getContext()) {
        if (listening) context->removeNonGuiIdleListener(this);
        if (registeredSource)
            if (SyncSourceManager* manager = context->getSyncSourceManager()) manager->removeSyncSource(this);
    }
    // The pool is asked for with existingInstance and may be null here, as it is in release, which
    // then still deletes the choice.
    if (registeredUser)
        if (MediaPool* pool = MediaPool::existingInstance()) pool->removeUser(MediaKind::MIDI, this);
    release(pending.exchange(nullptr));
    releaseRetired();
    release(current);
}

// Gives up the pool reference that goes with a choice, then the choice itself. Null is accepted,
// and a choice of no file holds no reference, so nothing is returned to the pool for it.
void MIDIFileLooper::release(Choice* choice) {
    if (choice == nullptr) return;
    if (choice->file != nullptr)
        if (MediaPool* pool = MediaPool::existingInstance()) pool->removeRef(choice->path);
    delete choice;
}

void MIDIFileLooper::releaseRetired() {
    // The exchange empties the slot in the same step, which makes it free again for the next
    // take-over.
    for (auto& slot : retired) release(slot.exchange(nullptr, std::memory_order_acq_rel));
}

void MIDIFileLooper::initialize() {
    DorvelContext* context = getContext();
    if (context == nullptr) return;
    // The two flags make repeated calls register once. If the context or the manager is not there
    // yet, a later call can still do it.
    if (!registeredSource)
        if (SyncSourceManager* manager = context->getSyncSourceManager()) {
            manager->addSyncSource(this);
            registeredSource = true;
        }
    if (!listening) {
        context->addNonGuiIdleListener(this);
        listening = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Control side

void MIDIFileLooper::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    switch (id) {
        case idFile:
            if (parameter != nullptr) setPendingFile(parameter->getStringValue());
            return;
        case idSpeed:
            if (getSyncSource() == nullptr) speed.store(rangedDoubleOf(parameter, 1.0));
            return;
        case idKeepPosition: keepPosition.store(boolOf(parameter)); return;
        // The id -1 stands for all parameters at once, so each stored copy is read afresh from its
        // parameter.
        case -1:
            speed.store(rangedDoubleOf(getParameter(idSpeed), 1.0));
            if (Parameter* choice = getParameter(idFile)) setPendingFile(choice->getStringValue());
            keepPosition.store(boolOf(getParameter(idKeepPosition)));
            return;
        default: return;
    }
}

void MIDIFileLooper::setPendingFile(const std::string& uniqueName) {
    // Choosing no file also makes a Choice, with a null file. That keeps it apart from a null
    // pending pointer, which means that nothing has been chosen. The allocation and the pool
    // lookup happen here, so the audio thread has just a pointer to exchange.
    auto* choice = new Choice;
    MediaPool* pool = MediaPool::instance();
    if (uniqueName != translate(midifile::noneText)) {
        choice->path = pool->pathOfUniqueName(uniqueName);
        choice->file = midifile::referencePooled(choice->path);
    }
    // A choice the audio thread never took over is given up here.
    release(pending.exchange(choice, std::memory_order_acq_rel));
}

void MIDIFileLooper::fileAdded(const std::string&, const std::string& uniqueName, int32_t kind) {
    midifile::followPool(getParameter(idFile), uniqueName, kind, true);
}

void MIDIFileLooper::fileRemoved(const std::string&, const std::string& uniqueName, int32_t kind) {
    midifile::followPool(getParameter(idFile), uniqueName, kind, false);
}

void MIDIFileLooper::onNonGuiIdle() {
    releaseRetired();
    if (syncChanged.exchange(false)) logInfo() << "MIDIFileLooper syncing changed on: " << getName();
    // Zero means that no tempo has been taken since the last tick; the exchange makes each one
    // appear in the log once.
    const double taken = takenTempo.exchange(0.0);
    if (taken > 0.0) logInfo() << "Initial file BPM: " << taken;
    // Not computed since the last tick: the pending file is taken over here.
    const uint64_t seen = blocksRun.load(std::memory_order_relaxed);
    // scheduleBlock counts its blocks, so an unchanged count between two ticks shows that no block
    // is taking over the pending file.
    const bool idle = seen == blocksSeenByIdle;
    blocksSeenByIdle = seen;
    if (!idle || pending.load() == nullptr) return;
    bool expected = false;
    if (!inBlock.compare_exchange_strong(expected, true, std::memory_order_acquire)) return;
    // applyPendingFile appends the note-offs of the old file to this list, so the events of the
    // last block must be gone before it runs.
    mergedEvents.clear();
    applyPendingFile();
    inBlock.store(false, std::memory_order_release);
    // The file just replaced sits in a slot now; releasing here spares it the wait for the next
    // tick.
    releaseRetired();
}

// ---------------------------------------------------------------------------------------------
// Block (audio thread)

bool MIDIFileLooper::applyPendingFile() {
    // A free slot is looked for before pending is emptied. In the other order a full set of slots
    // would leave the replaced choice with nowhere to go, and it cannot be deleted on the audio
    // thread.
    std::atomic<Choice*>* free = nullptr;
    for (auto& slot : retired)
        if (slot.load(std::memory_order_acquire) == nullptr) {
            free = &slot;
            break;
        }
    if (free == nullptr) return false;
    Choice* next = pending.exchange(nullptr, std::memory_order_acq_rel);
    if (next == nullptr) return true;
    notes.closeAllWithin(mergedEvents, 0);
    free->store(current, std::memory_order_release);
    current = next;
    barIndex = 0;
    tempo = 120.0;
    const MIDIFile* file = current->file;
    if (file == nullptr) return true;
    // A kept position must still lie inside the new file: at position 10, a file of 8 quarter
    // notes starts from 0 even with the check box on.
    if (!keepPosition.load(std::memory_order_relaxed) || position >= file->m_length) position = 0.0;
    if (!file->m_tempos.empty() && file->m_tempos.begin()->second > 0.0) tempo = file->m_tempos.begin()->second;
    takenTempo.store(tempo, std::memory_order_relaxed);
    return true;
}

void MIDIFileLooper::broadcastSyncInfo() {
    // The block is scheduled first because it writes the transport record that the base class then
    // broadcasts.
    if (isActive()) {
        bool expected = false;
        if (inBlock.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
            scheduleBlock();
            inBlock.store(false, std::memory_order_release);
        }
    }
    SyncSource::broadcastSyncInfo();
}

void MIDIFileLooper::process() {
    if (midiOutputs.empty()) return;
    // The idle side may be taking a file over (it then owns the list): this block stays silent.
    bool expected = false;
    if (!inBlock.compare_exchange_strong(expected, true, std::memory_order_acquire)) return;
    for (const MIDIEvent& event : mergedEvents) midifile::appendBounded(midiOutputs[0], event);
    inBlock.store(false, std::memory_order_release);
}

void MIDIFileLooper::scheduleBlock() {
    if (dspInfo == nullptr || dspInfo->blockSize == 0 || !(dspInfo->sampleRate > 0.0)) return;
    // Read by onNonGuiIdle to tell whether this module is being computed.
    blocksRun.fetch_add(1, std::memory_order_relaxed);
    const uint32_t blockSize = dspInfo->blockSize;
    const double blockSeconds = blockSize / dspInfo->sampleRate;
    const double scale = blockSize - 1.0;
    TransportInfo& record = getTransportInfo();

    // Cleared before the take-over below, which puts the old notes' endings into this same list.
    mergedEvents.clear();
    synced = getSyncSource() != nullptr;
    if (pending.load(std::memory_order_relaxed) != nullptr) applyPendingFile();
    if (synced != wasSynced) syncChanged.store(true, std::memory_order_relaxed);
    const TransportInfo* upstream = synced ? getSyncInfo() : nullptr;
    // Running free always counts as running. The upstream state is read as a signed byte, so zero
    // and negative values both mean stopped.
    running = !(upstream != nullptr && static_cast<int8_t>(upstream->playing) <= 0);

    const MIDIFile* file = current != nullptr ? current->file : nullptr;
    if (file != nullptr && running && file->m_length > 0.0) {
        const double length = file->m_length;
        double span = 0.0;
        if (upstream != nullptr) {
            tempo = upstream->tempo;
            // Quarter notes in this block: at 120 BPM, 480 samples at 48000 Hz last 0.01 s and
            // cover 0.02.
            span = tempo / 60.0 * blockSeconds;
        } else {
            if (wasSynced) tempo = file->m_tempos.empty() ? 120.0 : file->m_tempos.begin()->second;
            const double factor = speed.load(std::memory_order_relaxed);
            // The span depends on the tempo and the tempo on the stretch covered. A first span at
            // the old tempo finds the stretch, tempoAcross gives the tempo for it, and the span is
            // then computed again with that.
            const double firstSpan = blockSeconds / 60.0 * tempo * factor;
            tempo = midifile::tempoAcross(file->m_tempos, position, position + firstSpan, tempo);
            span = blockSeconds / 60.0 * tempo * factor;
        }
        // A position beyond the end (a faster block than the whole file) comes back into the loop.
        if (position >= length) position = std::fmod(position, length);
        uint64_t refused = midifile::appendRange(file->m_merged.m_events, position, position + span, position, span,
                                                 scale, 0, mergedEvents);
        // The part past the end is played from the file's start in the same block. With length 16,
        // position 15.75, span 0.5 and 512 samples, rest is 0.25 and wrapOffset is 256, where the
        // loop's first events begin. Ending exactly on the length is no wrap; the next block's
        // fmod brings the position to 0.
        const bool wraps = length < position + span;
        if (wraps) {
            const double rest = position + span - length;
            const auto wrapOffset = static_cast<int32_t>(blockSize * ((length - position) / span));
            refused += midifile::appendRange(file->m_merged.m_events, 0.0, rest, 0.0, span, scale, wrapOffset,
                                             mergedEvents);
        }
        (void)refused;
        // The monitor must see what goes out, as a stop or a change of file closes the notes it
        // holds.
        for (const MIDIEvent& event : mergedEvents) notes.trackEvent(event);

        if (wrappedLastBlock) barIndex = 0;
        bool found = midifile::findBar(file->m_bars, position, barIndex);
        // The search goes forward from the last bar found, so after a jump back it is tried once
        // more from the first bar.
        if (!found && barIndex > 0) {
            barIndex = 0;
            found = midifile::findBar(file->m_bars, position, barIndex);
        }
        wrappedLastBlock = wraps;
        if (upstream == nullptr) {
            // Followers get the tempo actually played: 120 BPM in the file at Speed 1.5 is
            // published as 180.
            record.tempo = speed.load(std::memory_order_relaxed) * tempo;
            record.playing = 1;
            record.ppqPos = position;
            record.barStartPos = found ? file->m_bars[barIndex].start : 0.0;
            record.timeSigNumerator = found ? file->m_bars[barIndex].numerator : 4;
            record.timeSigDenominator = found ? file->m_bars[barIndex].denominator : 4;
            record.samplePos = sampleCounter;
            record.transportChanged = wasRunning != running ? 1 : 0;
            record.samplesToNextClock = 0;
            record.cycleStartPos = 0.0;
            record.cycleEndPos = 0.0;
            record.nanoSeconds = static_cast<double>(hostTimeNanos());
            sampleCounter += blockSize;
        }
        position += span;
        // Lands where the wrapped stretch ended: 15.75 + 0.5 - 16 is 0.25, the rest played above.
        if (wraps) position -= length;
    }
    // Tests the change, not the state, so the notes are closed once per stop.
    if (!running && wasRunning) {
        mergedEvents.clear();
        notes.closeAllWithin(mergedEvents, 0);
        position = 0.0;
    }
    wasRunning = running;
    wasSynced = synced;
    record.validate(static_cast<int32_t>(blockSize), typeName, dspInfo->sampleRate);
}

}  // namespace quorel
