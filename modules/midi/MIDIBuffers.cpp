/*
 * Records incoming MIDI into a store sorted by position and plays it back in a loop. On the audio
 * thread, process() tries the lock without waiting, handles a pending clear and lets runModes()
 * capture, play and advance the position. The derived classes choose the unit, samples or quarter
 * notes, and set the loop bounds in updateGeometry(). Settings reach the audio thread through
 * atomics, while onNonGuiIdle() does the logging, the button resets and the file writing. After
 * construction, entries is touched only with the lock held.
 */
#include "modules/midi/MIDIBuffers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/MIDIMessages.h"
#include "core/OSCCallback.h"
#include "core/Parameter.h"
#include "core/SyncSource.h"
#include "engine/FileSystem.h"
#include "modules/midi/shared/MIDIFileSchedule.h"
#include "modules/midi/shared/TakeFiles.h"
#include "modules/shared/CommandTable.h"
#include "modules/shared/ErrorMessages.h"
#include "modules/shared/NetworkFileName.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1, MIDI out 1.
// 0 "Buffer Mode"     choice "Bypass", "Capture", "Playback"
// 1 "Buffer Length"   1 .. 300000 "ms" (user maximum 10000), 2000 / synced "quarternotes" (100), 8
// 2 "Loop In"         0 .. 100 "%", step 0.001, 0
// 3 "Loop Out"        0 .. 100 "%", step 0.001, 100
// 4 "Clear Buffer"    push button, not saved
// 5 "Speed"           0.001 .. 32 "x", step 0.001, 1 (MIDI Buffer only; the ids below move down by one
//                     in the synced buffer)
// 6 "File"            text, file selector (save, MIDI), not saved, offered to the host only
// 7 "Save"            push button, not saved, enabled once "File" has a name
// 8 "Create new file for each record"   check box, off
// 9 "Current take"    read-only text, not saved, offered to the host only
// 10 "Never overwrite files"            check box, off
// 11 "Save as Type 1 file"              check box, on

namespace {

const char* const modeTexts[] = {"Bypass", "Capture", "Playback"};
const char* const filenameCommand = "filename_set";
const commands::Command ownCommands[] = {{filenameCommand, "Set the filename for recording:\n[string]"}};
constexpr int32_t controlFile = 7;

Parameter* makeHostText(ParameterSource* owner, int32_t id, const char* name, int32_t kind) {
    auto* text = new Parameter(owner, id, translate(name), "", kind, false, "", Parameter::curveLinear);
    text->setSaveable(false);
    text->setHostListed(true);
    return text;
}

Parameter* makeButton(ParameterSource* owner, int32_t id, const char* name) {
    auto* button = new Parameter(owner, id, translate(name), false, controlPushButton, true, Parameter::curveLinear);
    button->setSaveable(false);
    return button;
}

}  // namespace

MIDIBufferBase::MIDIBufferBase(const char* lockName, const FileIds& ids) : fileIds(ids), lock(lockName, false) {
    numMidiIn = 1;
    numMidiOut = 1;
    entries.reserve(storeCapacity);
}

// Called from the derived constructors, because the unit, the defaults and the ids differ between
// them. A negative speedId leaves out the Speed slider.
void MIDIBufferBase::makeParameters(const char* lengthUnit, double lengthDefault, double lengthUserMax,
                                    int32_t speedId) {
    parameters.emplace(idMode, makeChoice(this, idMode, "Buffer Mode", modeTexts));
    auto* lengthParameter = new Parameter(this, idLength, translate("Buffer Length"), controlSlider, true,
                                          lengthDefault, 1.0, 300000.0, 1.0, lengthUnit, 0, Parameter::curveLinear, "");
    lengthParameter->setUserMax(lengthUserMax);
    parameters.emplace(idLength, lengthParameter);
    parameters.emplace(idLoopIn, new Parameter(this, idLoopIn, translate("Loop In"), controlSlider, true, 0.0, 0.0,
                                               100.0, 0.001, "%", 3, Parameter::curveLinear, ""));
    parameters.emplace(idLoopOut, new Parameter(this, idLoopOut, translate("Loop Out"), controlSlider, true, 100.0, 0.0,
                                                100.0, 0.001, "%", 3, Parameter::curveLinear, ""));
    parameters.emplace(idClear, makeButton(this, idClear, "Clear Buffer"));
    if (speedId >= 0)
        parameters.emplace(speedId, new Parameter(this, speedId, translate("Speed"), controlSlider, true, 1.0, 0.001,
                                                  32.0, 0.001, "x", 3, Parameter::curveLinear, ""));
    Parameter* file = makeHostText(this, fileIds.file, "File", controlFile);
    file->setAttribute("fileOperation", "save");
    file->setAttribute("fileType", "MIDI");
    file->setAttribute("isDisabled", "1");
    parameters.emplace(fileIds.file, file);
    Parameter* saveButton = makeButton(this, fileIds.save, "Save");
    saveButton->setEditable(false);
    parameters.emplace(fileIds.save, saveButton);
    parameters.emplace(fileIds.newFile, makeCheckBox(this, fileIds.newFile, "Create new file for each record", false));
    parameters.emplace(fileIds.currentTake, makeHostText(this, fileIds.currentTake, "Current take", controlValueDisplay));
    parameters.emplace(fileIds.neverOverwrite, makeCheckBox(this, fileIds.neverOverwrite, "Never overwrite files", false));
    parameters.emplace(fileIds.type1, makeCheckBox(this, fileIds.type1, "Save as Type 1 file", true));
}

MIDIBufferBase::~MIDIBufferBase() {
    if (listening)
        if (DorvelContext* context = getContext()) context->removeNonGuiIdleListener(this);
}

void MIDIBufferBase::initialize() {
    if (listening) return;
    if (DorvelContext* context = getContext()) {
        context->addNonGuiIdleListener(this);
        listening = true;
    }
}

void MIDIBufferBase::start() {
    position = loopIn.load();
    held.clearAll();
}

size_t MIDIBufferBase::storedCount() {
    lock.lock();
    const size_t count = entries.size();
    lock.unlock();
    return count;
}

// An id of -1 refreshes the settings but leaves out what only a single change may cause: the
// restart from loop in, the reset of the take number and the requests of the two push buttons.
void MIDIBufferBase::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    const bool all = id == -1;
    if (all || id == idMode) {
        const int32_t next = std::clamp(intOf(getParameter(idMode)), modeBypass, modePlayback);
        mode.store(next);
        if (!all && next != modeBypass) restartPending.store(true);  // from loop in, at the next block
    }
    if (all || id == idLength || id == idLoopIn || id == idLoopOut) updateGeometry();
    if (id == idClear) clearRequest.store(boolOf(parameter));
    if (id == fileIds.file)
        if (Parameter* saveButton = getParameter(fileIds.save))
            setParameterEditable(saveButton, !getParameter(fileIds.file)->getStringValue().empty());
    if (id == fileIds.save) saveRequest.store(boolOf(parameter));
    if (all || id == fileIds.newFile) {
        createNewFile = boolOf(getParameter(fileIds.newFile));
        if (!all && createNewFile) take = 0;
    }
    if (all || id == fileIds.neverOverwrite) neverOverwrite = boolOf(getParameter(fileIds.neverOverwrite));
    if (all || id == fileIds.type1) typeOne = boolOf(getParameter(fileIds.type1), true);
}

// ---------------------------------------------------------------------------------------------
// Block (audio thread)

void MIDIBufferBase::emit(const MIDIEvent& event) {
    if (!midiOutputs.empty()) midifile::appendBounded(midiOutputs[0], event);
}

// held covers the notes played from the store, as playWindow() tracks them; input that is passed
// straight through is not tracked.
void MIDIBufferBase::flushHeld(int32_t offset) {
    if (midiOutputs.empty()) return;
    held.closeAllWithin(midiOutputs[0], offset);
}

void MIDIBufferBase::takeClearRequest() {
    if (!clearRequest.exchange(false)) return;
    // The stored note-offs are about to disappear, so sounding notes have to be closed first or
    // they would hang.
    flushHeld(0);
    entries.clear();
    clearDone.store(true);  // the button goes back off on the idle side
}

// With a loop from 100 to 500, position 650 becomes 100 + fmod(550, 400) = 250, and 500 itself
// becomes 100. Positions below loop out come back unchanged, even those before loop in.
double MIDIBufferBase::wrapIntoLoop(double t) const {
    const double in = loopIn.load(std::memory_order_relaxed);
    const double out = loopOut.load(std::memory_order_relaxed);
    if (t < out) return t;
    // At or past loop out: an event stored at loop out itself would never be played.
    if (!(out > in)) return in;
    return in + std::fmod(t - in, out - in);
}

// The caller holds the lock. A full store refuses the event and returns false, which runModes()
// counts for the log.
bool MIDIBufferBase::store(double t, const MIDIEvent& event) {
    if (entries.size() >= storeCapacity) return false;
    // upper_bound puts an event after those already at the same position, so events that share a
    // position play in the order they were captured, and entries stays sorted for the binary
    // search in playWindow().
    const auto at = std::upper_bound(entries.begin(), entries.end(), t,
                                     [](double value, const Entry& e) { return value < e.position; });
    entries.insert(at, Entry{t, event});  // within the reserved room: no allocation
    return true;
}

// Plays the half-open range that includes from but not to, so that adjoining windows do not play
// an event twice. c is the sample offset at which the window begins, and unit is the store
// distance covered by one sample.
void MIDIBufferBase::playWindow(double from, double to, int32_t c, double unit) {
    const int32_t last = portBlockSize > 0 ? static_cast<int32_t>(portBlockSize) - 1 : 0;
    auto it = std::lower_bound(entries.begin(), entries.end(), from,
                               [](const Entry& e, double value) { return e.position < value; });
    for (; it != entries.end() && it->position < to; ++it) {
        MIDIEvent event = it->event;
        // With unit 2, an event 100 positions into a window that begins at sample 0 lands on
        // sample 50.
        const double offset = c + std::trunc((it->position - from) / unit);
        // The upper bound is applied while the offset is still a double, because casting a value
        // beyond the int32_t range is undefined. The clamp then keeps the event inside the block.
        event.sampleOffset = std::clamp(static_cast<int32_t>(std::min(offset, 2147483647.0)), 0, last);
        held.trackEvent(event);
        emit(event);
    }
}

void MIDIBufferBase::runModes(double step, double unit, bool truncateCapture) {
    const int32_t current = mode.load(std::memory_order_relaxed);
    static const std::vector<MIDIEvent> none;
    const std::vector<MIDIEvent>& input = midiInputs.empty() ? none : midiInputs[0];
    if (current == modeBypass) {
        for (const MIDIEvent& event : input) emit(event);
        // The position keeps moving in bypass; the check against loop out near the start of
        // process() brings it back to loop in.
        position += step;
        return;
    }
    // Capture does not return after storing: it goes on into the playback below, so events from
    // earlier passes sound while new ones are added.
    if (current == modeCapture) {
        uint64_t full = 0;
        for (const MIDIEvent& event : input) {
            emit(event);
            const double distance = event.sampleOffset * unit;
            // The sample buffer stores whole distances: at speed 0.5, offset 101 is 50.5 positions
            // on and is cut to 50. The synced buffer keeps the fraction, as truncation there would
            // cut distances to whole quarter notes.
            if (!store(wrapIntoLoop(position + (truncateCapture ? std::trunc(distance) : distance)), event)) ++full;
        }
        if (full > 0) refused.fetch_add(full, std::memory_order_relaxed);
    }
    const double in = loopIn.load(std::memory_order_relaxed);
    const double out = loopOut.load(std::memory_order_relaxed);
    const double end = position + step;
    // The block crosses loop out. With a loop from 100 to 1000, position 900, step 256 and unit 1,
    // it plays 900 to 1000 at samples 0 to 99, closes held notes at sample 100, then plays 100 to
    // 256 from sample 100 on and leaves the position at 256.
    if (end > out) {
        playWindow(position, out, 0, unit);
        const auto w = static_cast<int32_t>(std::trunc((out - position) / unit));
        // Notes whose note-off lies past loop out would hang after the jump. They are closed
        // before the second window starts new notes, so that those are not cut off with them.
        flushHeld(w);
        playWindow(in, end + in - out, w, unit);
        position = end + in - out;
    } else {
        playWindow(position, end, 0, unit);
        position = end;
    }
}

// ---------------------------------------------------------------------------------------------
// Take files (idle side)

void MIDIBufferBase::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool MIDIBufferBase::getCommandHelp(const std::string& name, std::string& help) {
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

void MIDIBufferBase::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    if (commands::commandOf(address) != filenameCommand) {
        Dorvel::executeCommand(address, arguments);
        return;
    }
    applyNetworkFileName(*this, getParameter(fileIds.file), arguments);
}

void MIDIBufferBase::setText(int32_t id, const std::string& text) {
    if (Parameter* parameter = getParameter(id)) {
        setParameterValue(parameter, text);
        fireParameterUpdate(parameter, false);
    }
}

void MIDIBufferBase::postError(const std::string& message) { postErrorMessage(*this, message); }

// Each exchange takes what the audio thread has reported and clears it in one step, so nothing
// reported between reading and clearing is lost.
void MIDIBufferBase::onNonGuiIdle() {
    if (const uint64_t count = refused.exchange(0))
        logError() << getName() << ": the buffer is full (" << storeCapacity << " events); " << count
                   << " captured events were passed through without being stored";
    if (clearDone.exchange(false))
        if (Parameter* button = getParameter(idClear)) {
            setParameterValue(button, false);
            fireParameterUpdate(button, false);
        }
    if (!saveRequest.load()) return;
    save();
    // Cleared only once save() has returned, whether or not a file was written, so one press makes
    // one attempt.
    saveRequest.store(false);
    if (Parameter* button = getParameter(fileIds.save)) {
        setParameterValue(button, false);
        fireParameterUpdate(button, false);
    }
}

// With base solo and extension mid, numbering gives solo_ followed by the padded take and .mid. A
// time stamp is added only if never-overwrite is on and that path already exists; without
// numbering, the same test applies to the name as given.
std::string MIDIBufferBase::takePath(const std::string& text) {
    const takes::Name name = takes::split(text);
    if (createNewFile) {
        if (name.base != lastBase) take = 0;
        lastBase = name.base;
        const std::string numbered = name.base + "_" + takes::padded(take);
        std::string path = numbered + "." + name.extension;
        if (neverOverwrite && pathExists(path)) path = numbered + "_" + takes::timeStamp() + "." + name.extension;
        return path;
    }
    if (neverOverwrite && pathExists(text)) return name.base + "_" + takes::timeStamp() + "." + name.extension;
    return text;
}

void MIDIBufferBase::save() {
    Parameter* file = getParameter(fileIds.file);
    const std::string text = file != nullptr ? file->getStringValue() : std::string();
    if (text.empty()) return;
    const std::string path = takePath(text);

    // The store is copied under the lock and the file is written after its release, because
    // process() skips its work while the lock is taken.
    MIDIFileEvents events;
    while (!lock.tryLock()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const Entry& entry : entries) events.emplace(quartersOf(entry.position), entry.event);
    lock.unlock();
    MIDIFileSyncStates tempos;
    // One fixed tempo of 120 matches MIDIBuffer::quartersOf(), which counts two quarter notes a
    // second.
    tempos.emplace(0.0, MIDIFileSyncEntry{4, 4, 120.0});

    std::string error;
    if (!takes::writeTake(path, events, tempos, typeOne ? 1 : 0, error)) {
        postError(getName() + ": " + error);
        return;
    }
    if (DorvelContext* instance = getContext()) {
        InstanceEvent load(InstanceEvent::mediaFileLoad, getUID());
        load.setText(path);
        instance->pushEvent(InstanceEvent::mediaFileLoad, &load);
    }
    // Reached only after a successful write, so a failed take keeps its number for the next
    // attempt.
    if (createNewFile) {
        ++take;
        setText(fileIds.currentTake, takes::padded(take));
    }
}

// ---------------------------------------------------------------------------------------------
// MIDI Buffer: samples

MIDIBuffer::MIDIBuffer() : MIDIBufferBase("DMB", FileIds{6, 7, 8, 9, 10, 11}) {
    typeId = "com.quorel.MIDIBuffer";
    typeName = "MIDI Buffer";
    NamedObject::setName(translate("MIDI Buffer"));
    makeParameters("ms", 2000.0, 10000.0, idSpeed);
}

void MIDIBuffer::parameterChanged(int32_t id, Parameter* parameter) {
    MIDIBufferBase::parameterChanged(id, parameter);
    if (id == -1 || id == idSpeed) speed.store(rangedDoubleOf(getParameter(idSpeed), 1.0));
}

void MIDIBuffer::dspInfoChanged() { updateGeometry(); }

// At 44100 Hz, 2000 ms are 88200 samples, and a Loop In of 25 % is sample 22050. Whole numbers
// suit the whole steps of process(), and min and max let the two loop sliders cross.
void MIDIBuffer::updateGeometry() {
    const double rate = dspInfo != nullptr ? dspInfo->sampleRate : 44100.0;
    const double samples = std::trunc(rangedDoubleOf(getParameter(idLength), 2000.0) * 0.001 * rate);
    const double lo = std::trunc(0.01 * rangedDoubleOf(getParameter(idLoopIn), 0.0) * samples);
    const double hi = std::trunc(0.01 * rangedDoubleOf(getParameter(idLoopOut), 100.0) * samples);
    length.store(samples);
    loopIn.store(std::min(lo, hi));
    loopOut.store(std::max(lo, hi));
}

// 44100 positions at 44100 Hz are one second, which makes 2 quarter notes at the file's 120 beats
// a minute.
double MIDIBuffer::quartersOf(double storePosition) const {
    const double rate = dspInfo != nullptr ? dspInfo->sampleRate : 44100.0;
    return storePosition * 2.0 / rate;
}

void MIDIBuffer::process() {
    if (portBlockSize == 0) return;
    if (restartPending.exchange(false)) position = loopIn.load(std::memory_order_relaxed);
    // Loop out may have been moved below the position, or bypass may have run past it.
    if (position > loopOut.load(std::memory_order_relaxed)) {
        position = loopIn.load(std::memory_order_relaxed);
        flushHeld(0);
    }
    // The audio thread must not wait while save() copies the store. A block that finds the lock
    // taken ends here, and a pending clear request stays for a later one.
    if (!lock.tryLock()) return;
    takeClearRequest();
    // Whole store positions per block; the fraction carries over, so that a slow speed still moves.
    const double factor = speed.load(std::memory_order_relaxed);
    // At speed 0.001 a block of 64 samples moves 0.064: starting without a carry, fifteen blocks
    // step by 0, and the sixteenth reaches 1.024, steps by 1 and carries 0.024.
    const double exact = portBlockSize * factor + carry;
    const double step = std::trunc(exact);
    carry = exact - step;
    runModes(step, factor, true);
    lock.unlock();
}

// ---------------------------------------------------------------------------------------------
// MIDI Synced Buffer: quarter notes

MIDISyncedBuffer::MIDISyncedBuffer() : MIDIBufferBase("DMSB", FileIds{5, 6, 7, 8, 9, 10}) {
    typeId = "com.quorel.MIDISyncedBuffer";
    typeName = "MIDI Synced Buffer";
    NamedObject::setName(translate("MIDI Synced Buffer"));
    flags |= flagFollowsSync;
    makeParameters("quarternotes", 8.0, 100.0, -1);
}

void MIDISyncedBuffer::updateGeometry() {
    const double quarters = rangedDoubleOf(getParameter(idLength), 8.0);
    const double a = rangedDoubleOf(getParameter(idLoopIn), 0.0);
    const double b = rangedDoubleOf(getParameter(idLoopOut), 100.0);
    length.store(quarters);
    // A length of 8 quarter notes with loop points at 25 and 75 % gives a loop from 2 to 6,
    // whichever slider holds the lower value.
    loopIn.store(quarters * 0.01 * std::min(a, b));
    loopOut.store(quarters * 0.01 * std::max(a, b));
}

void MIDISyncedBuffer::process() {
    if (portBlockSize == 0 || dspInfo == nullptr || !(dspInfo->sampleRate > 0.0)) return;
    if (restartPending.exchange(false)) position = loopIn.load(std::memory_order_relaxed);
    if (position > loopOut.load(std::memory_order_relaxed)) {
        position = loopIn.load(std::memory_order_relaxed);
        flushHeld(0);
    }
    if (!lock.tryLock()) return;
    takeClearRequest();
    const double seconds = portBlockSize / dspInfo->sampleRate;
    const TransportInfo* record = getSyncSource() != nullptr ? getSyncInfo() : nullptr;
    // Without a sync source the buffer runs at 120 beats a minute, two quarter notes a second: 480
    // samples at 48000 Hz are 0.01 s and move it by 0.02.
    double q = seconds * 2.0;
    if (record != nullptr) {
        // The transport is stopped: held notes are closed once, at the change from running, and
        // the position waits. The lock was taken above and has to be released on this way out too.
        if (record->playing == 0) {
            if (running) flushHeld(0);
            running = false;
            lock.unlock();
            return;
        }
        q = seconds * record->tempo / 60.0;
    }
    // The first block after a stop begins at loop in, not where playback halted.
    if (!running) position = loopIn.load(std::memory_order_relaxed);
    // A stopped or absurd tempo moves nothing: no division by a zero step.
    if (q > 0.0 && std::isfinite(q)) runModes(q, q / portBlockSize, false);
    running = true;
    lock.unlock();
}

}  // namespace quorel
