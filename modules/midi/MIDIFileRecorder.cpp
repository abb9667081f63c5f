#include "modules/midi/MIDIFileRecorder.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/SyncSource.h"
#include "engine/FileSystem.h"
#include "modules/midi/shared/TakeFiles.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1.
// 0 "File"            text, file selector (save, MIDI); saved only with "Save filename"
// 1 "Recording"       toggle "Start" / "Stop", enabled once "File" has a name, not saved
// 2 "Elapsed time"    read-only text, not saved
// 3 "Create new file for each record"   check box, off
// 4 "Current take"    read-only text, not saved
// 5 "Add recorded file to Mediapool"    check box, off
// 6 "Never overwrite files"             check box, off
// 7 "Save filename"                     check box, off
// 8 "Save as Type 1 file"               check box, on

namespace {

const char* const endCommand = "DMFR_endRecording";
constexpr int32_t controlFile = 7;
constexpr int32_t controlToggle = 9;

Parameter* makeText(ParameterSource* owner, int32_t id, const char* name, int32_t kind) {
    auto* text = new Parameter(owner, id, translate(name), "", kind, true, "", Parameter::curveLinear);
    text->setSaveable(false);
    return text;
}

}  // namespace

MIDIFileRecorder::MIDIFileRecorder() {
    typeId = "com.quorel.MIDIFileRecorder";
    typeName = "MIDI File Recorder";
    NamedObject::setName(translate("MIDI File Recorder"));
    numMidiIn = 1;
    flags = (flags | flagFollowsSync) & ~flagRandomizeParameters;
    active.reserve();
    finished.reserve();

    Parameter* file = makeText(this, idFile, "File", controlFile);
    file->setAttribute("fileOperation", "save");
    file->setAttribute("fileType", "MIDI");
    file->setAttribute("isDisabled", "1");
    file->setAttribute("isMutableSaveable", "1");
    parameters.emplace(idFile, file);
    auto* record = new Parameter(this, idRecording, translate("Recording"), false, controlToggle, true,
                                 Parameter::curveLinear);
    record->setChoices({translate("Start"), translate("Stop")});
    record->setSaveable(false);
    record->setEditable(false);
    parameters.emplace(idRecording, record);
    Parameter* elapsedText = makeText(this, idElapsed, "Elapsed time", controlValueDisplay);
    elapsedText->setAttribute("isDisabled", "1");
    parameters.emplace(idElapsed, elapsedText);
    parameters.emplace(idNewFile, makeCheckBox(this, idNewFile, "Create new file for each record", false));
    parameters.emplace(idCurrentTake, makeText(this, idCurrentTake, "Current take", controlValueDisplay));
    parameters.emplace(idAddToPool, makeCheckBox(this, idAddToPool, "Add recorded file to Mediapool", false));
    parameters.emplace(idNeverOverwrite, makeCheckBox(this, idNeverOverwrite, "Never overwrite files", false));
    parameters.emplace(idSaveFilename, makeCheckBox(this, idSaveFilename, "Save filename", false));
    parameters.emplace(idTypeOne, makeCheckBox(this, idTypeOne, "Save as Type 1 file", true));
}

MIDIFileRecorder::~MIDIFileRecorder() {
    if (recording.load()) endRecording();
    DorvelContext* context = getContext();
    if (listening && context != nullptr) context->removeNonGuiIdleListener(this);
    clockLink.detach(this, context, dspInfo);
}

void MIDIFileRecorder::initialize() {
    clockLink.attach(this, getContext(), dspInfo);
    if (!listening)
        if (DorvelContext* context = getContext()) {
            context->addNonGuiIdleListener(this);
            listening = true;
        }
}

void MIDIFileRecorder::resetStaticDSP() { clockLink.beforeChange(dspInfo); }

void MIDIFileRecorder::dspInfoChanged() { clockLink.afterChange(this, getContext(), dspInfo); }

// ---------------------------------------------------------------------------------------------
// Control side

void MIDIFileRecorder::claim() {
    bool expected = false;
    while (!busy.compare_exchange_weak(expected, true, std::memory_order_acquire)) {
        expected = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void MIDIFileRecorder::setText(int32_t id, const std::string& text) {
    if (Parameter* parameter = getParameter(id)) {
        setParameterValue(parameter, text);
        fireParameterUpdate(parameter, false);
    }
}

void MIDIFileRecorder::postEvent(int32_t kind, const std::string& text) {
    DorvelContext* instance = getContext();
    if (instance == nullptr) return;
    InstanceEvent event(kind, getUID());
    if (kind == InstanceEvent::moduleCommand)
        event.setTexts(text, "");
    else
        event.setText(text);
    instance->pushEvent(kind, kind == InstanceEvent::redrawRequest ? nullptr : &event);
}

void MIDIFileRecorder::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    switch (id) {
        case idFile: {
            const std::string text = parameter != nullptr ? parameter->getStringValue() : std::string();
            if (text.empty()) return;
            if (createNewFile && text != fileName) take = 0;
            fileName = text;
            const takes::Name name = takes::split(text);
            base = name.base;
            extension = name.extension;
            if (Parameter* record = getParameter(idRecording)) setParameterEditable(record, true);
            setText(idElapsed, "");
            return;
        }
        case idRecording: {
            const bool requested = boolOf(parameter);
            if (requested == startRequested.load()) return;
            if (requested)
                startTake();
            else {
                startRequested.store(false);
                postEvent(InstanceEvent::moduleCommand, endCommand);
            }
            return;
        }
        case idNewFile:
            createNewFile = boolOf(parameter);
            if (createNewFile) take = 0;
            return;
        case idAddToPool: addToPool = boolOf(parameter); return;
        case idNeverOverwrite: neverOverwrite = boolOf(parameter); return;
        case idTypeOne: typeOne = boolOf(parameter, true); return;
        case idSaveFilename:
            if (Parameter* file = getParameter(idFile)) file->setSaveable(boolOf(parameter));
            return;
        case -1:
            createNewFile = boolOf(getParameter(idNewFile));
            addToPool = boolOf(getParameter(idAddToPool));
            neverOverwrite = boolOf(getParameter(idNeverOverwrite));
            typeOne = boolOf(getParameter(idTypeOne), true);
            if (Parameter* file = getParameter(idFile)) {
                file->setSaveable(boolOf(getParameter(idSaveFilename)));
                if (!file->getStringValue().empty()) parameterChanged(idFile, file);
            }
            return;
        default: return;
    }
}

void MIDIFileRecorder::startTake() {
    claim();
    // A take whose end has not been served yet is written first, not thrown away.
    const bool unfinished = handOver();
    active.clear();
    position = 0.0;
    elapsed.store(0.0);
    lastBarStart = -1.0;
    barTotal = 0.0;
    if (createNewFile) ++take;
    active.number = take;
    const bool follows = getSyncSource() != nullptr;
    synced.store(follows);
    if (follows) {
        lastTempo = -1.0;
    } else {
        lastTempo = 120.0;
        addTempo(0.0, 4, 4, 120.0);
        recording.store(true);
    }
    startRequested.store(true);
    unclaim();
    if (unfinished) writeFinished();
    if (createNewFile) setText(idCurrentTake, takes::padded(take));
    if (!follows) postEvent(InstanceEvent::redrawRequest);
}

bool MIDIFileRecorder::handOver() {
    if (!recording.load()) return false;
    recording.store(false);
    std::swap(active, finished);
    return true;
}

bool MIDIFileRecorder::handleCommand(const std::string& command, const std::string& argument) {
    const bool handled = Dorvel::handleCommand(command, argument);
    if (command != endCommand) return handled;
    endRecording();
    return true;
}

void MIDIFileRecorder::endRecording() {
    claim();
    const bool had = handOver();
    unclaim();
    if (had) writeFinished();
    postEvent(InstanceEvent::redrawRequest);
}

void MIDIFileRecorder::writeFinished() {
    if (finished.refused > 0)
        logError() << getName() << ": the take was full; " << finished.refused << " events were not recorded";
    if (fileName.empty()) return;
    const std::string number = createNewFile ? "_" + takes::padded(finished.number) : std::string();
    std::string path = createNewFile ? base + number + "." + extension : fileName;
    if (neverOverwrite && pathExists(path)) path = base + number + "_" + takes::timeStamp() + "." + extension;

    MIDIFileEvents events;
    for (const Timed& t : finished.events) events.emplace(t.time, t.event);
    MIDIFileSyncStates tempos;
    for (const TempoEntry& t : finished.tempos)
        if (tempos.find(t.time) == tempos.end()) tempos.emplace(t.time, t.entry);
    std::string error;
    if (!takes::writeTake(path, events, tempos, typeOne ? 1 : 0, error)) {
        const std::string message = getName() + ": " + error;
        logError() << message;
        postEvent(InstanceEvent::errorMessage, message);
        if (createNewFile && take == finished.number && take > 0) --take;  // the number goes to the next take
        return;
    }
    writtenPath = path;
    if (!addToPool) return;
    if (path.size() > 511) {
        logError() << "MIDIFileRecorder::endRecording, filename is too long!!";
        return;
    }
    postEvent(InstanceEvent::mediaFileLoad, path);
}

std::string MIDIFileRecorder::elapsedText(double quarters) {
    const double bar = std::trunc(quarters / 4.0);
    const double beat = std::trunc(quarters - 4.0 * bar);
    const double tick = std::trunc((quarters - 4.0 * bar - beat) * 120.0);
    char text[48];
    std::snprintf(text, sizeof text, "%d.%02d.%03d", static_cast<int32_t>(bar) + 1, static_cast<int32_t>(beat) + 1,
                  static_cast<int32_t>(tick));
    return text;
}

void MIDIFileRecorder::onNonGuiIdle() {
    if (recording.load()) setText(idElapsed, elapsedText(elapsed.load()));
}

// ---------------------------------------------------------------------------------------------
// Audio thread

void MIDIFileRecorder::addTempo(double time, int32_t numerator, int32_t denominator, double tempo) {
    if (active.tempos.size() >= tempoCapacity) {
        ++active.refused;
        return;
    }
    active.tempos.push_back({time, MIDIFileSyncEntry{numerator, denominator, tempo}});
}

void MIDIFileRecorder::clockTick(int64_t cycleId, int32_t) {
    if (getMode() != modeProcessing) return;
    processAsSink(cycleId, true);
    if (!startRequested.load(std::memory_order_relaxed) && !recording.load(std::memory_order_relaxed)) return;
    if (dspInfo == nullptr || portBlockSize == 0 || !(dspInfo->sampleRate > 0.0)) return;
    bool expected = false;
    if (!busy.compare_exchange_strong(expected, true, std::memory_order_acquire)) return;

    const double size = portBlockSize;
    const double seconds = size / dspInfo->sampleRate;
    const TransportInfo* record = getSyncSource() != nullptr ? getSyncInfo() : nullptr;
    const double length = record != nullptr ? seconds / 60.0 * record->tempo : seconds * 2.0;
    double skip = 0.0;  // quarter notes of this block before the take's first bar line

    if (!recording.load(std::memory_order_relaxed)) {
        // A synced take waits for the followed transport to play and for a bar line: at the block
        // start, or inside the block.
        if (record == nullptr || record->playing == 0 || !startRequested.load(std::memory_order_relaxed) ||
            !(length > 0.0)) {
            unclaim();
            return;
        }
        const double x = record->ppqPos;
        const double y = record->barStartPos;
        const double bar = record->timeSigDenominator > 0
                               ? 4.0 * record->timeSigNumerator / record->timeSigDenominator
                               : 4.0;
        if (x != y) {
            const double next = y + bar;
            if (!(x + length > next)) {
                unclaim();
                return;
            }
            // The take begins at the bar line: that bar is its first tempo entry.
            skip = next - x;
            addTempo(0.0, record->timeSigNumerator, record->timeSigDenominator, record->tempo);
            lastTempo = record->tempo;
            lastBarStart = next;
            barTotal = bar;
        }
        recording.store(true, std::memory_order_relaxed);
    }

    if (record != nullptr) {
        const double bar = record->timeSigDenominator > 0
                               ? 4.0 * record->timeSigNumerator / record->timeSigDenominator
                               : 4.0;
        if (record->barStartPos != lastBarStart && skip == 0.0) {
            addTempo(barTotal, record->timeSigNumerator, record->timeSigDenominator, record->tempo);
            lastTempo = record->tempo;
            lastBarStart = record->barStartPos;
            barTotal += bar;
        } else if (record->tempo != lastTempo) {
            lastTempo = record->tempo;
            addTempo(position, record->timeSigNumerator, record->timeSigDenominator, record->tempo);
        }
    }

    if (!midiInputs.empty())
        for (const MIDIEvent& event : midiInputs[0]) {
            const double time = position + event.sampleOffset * length / size - skip;
            if (time < position) continue;  // before the take's first bar line
            if (active.events.size() >= eventCapacity) {
                ++active.refused;
                continue;
            }
            active.events.push_back({time, event});
        }
    position += length - skip;
    elapsed.store(position, std::memory_order_relaxed);
    unclaim();
}

}  // namespace quorel
