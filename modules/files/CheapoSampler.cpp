/*
 * Plays up to twelve files from MIDI, one for each note of the octave, each to its own output.
 * process() walks the block's events in order, calling render() for the run before an event and
 * then applyEvent(), which starts or stops voices. A slot holds the chosen file and its voice a
 * pointer into that file's data, so a new file is put in place through applyPendingFile(), called
 * under blockLock from process() or, when blocks have stopped, from onNonGuiIdle().
 */
#include "modules/files/CheapoSampler.h"

#include <algorithm>
#include <string>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "media/MediaPool.h"
#include "media/QxAudioFile.h"
#include "modules/files/InterpolationKinds.h"
#include "modules/files/MediaPoolChoice.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

const char* const slotNames[CheapoSampler::slotCount] = {
    "File for C",  "File for C#", "File for D",  "File for D#", "File for E",  "File for F",
    "File for F#", "File for G",  "File for G#", "File for A",  "File for A#", "File for B"};

// Events take effect at their offset rounded down to a multiple of this.
constexpr int32_t granularity = 4;

}  // namespace

CheapoSampler::CheapoSampler() {
    typeId = "com.quorel.QuibbetSampler";
    typeName = "CheapoSampler";
    NamedObject::setName(translate("Quibbet Sampler"));
    numMidiIn = 1;
    numSampleOut = slotCount;
    MediaPool::instance()->addUser(MediaKind::Audio, this);
    registered = true;
    // Slot numbers double as parameter ids, which parameterChanged() and the file callbacks rely
    // on.
    for (int32_t k = 0; k < slotCount; ++k) parameters.emplace(k, mediachoice::makeFileParameter(this, k, slotNames[k]));
    parameters.emplace(idShortcut, mediachoice::makeShortcut(this, idShortcut));
    parameters.emplace(idMainVolume,
                       new Parameter(this, idMainVolume, translate("Main Volume"), controlSlider, true, 1.0, 0.0,
                                     3.1622776601683795, 0.01, translate("dB"), 3, Parameter::curveCubicGain, ""));
}

CheapoSampler::~CheapoSampler() {
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
    if (registered)
        if (MediaPool* pool = MediaPool::existingInstance()) pool->removeUser(MediaKind::Audio, this);
}

void CheapoSampler::initialize() {
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
}

void CheapoSampler::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    for (int32_t k = 0; k < slotCount; ++k) {
        if (id != k && id != -1) continue;
        Parameter* file = getParameter(k);
        // fileFound changes at once, while chosen.current() changes only when the file is adopted.
        // applyEvent() asks for both, so after a name that was not found no note starts on the old
        // file.
        slots[k].fileFound.store(slots[k].chosen.choose(file != nullptr ? file->getStringValue() : std::string()) !=
                                 nullptr);
    }
    // Kept and saved, not applied to the outputs.
    if (id == idMainVolume || id == -1) volume.store(doubleOf(getParameter(idMainVolume), 1.0));
}

void CheapoSampler::fileAdded(const std::string&, const std::string& uniqueName, int32_t) {
    for (int32_t k = 0; k < slotCount; ++k)
        if (Parameter* file = getParameter(k)) file->addChoice(uniqueName);
}

void CheapoSampler::fileRemoved(const std::string&, const std::string& uniqueName, int32_t) {
    for (int32_t k = 0; k < slotCount; ++k)
        if (Parameter* file = getParameter(k)) file->removeChoice(uniqueName);
}

void CheapoSampler::applyPendingFile(int32_t slot) {
    // The voice is stopped first because its channel pointer leads into the file about to be
    // replaced.
    voices[slot].active = false;
    slots[slot].chosen.adopt();
}

void CheapoSampler::reportBadEvent(int32_t kind, int32_t a, int32_t b) {
    badA.store(a, std::memory_order_relaxed);
    badB.store(b, std::memory_order_relaxed);
    // Stored last and with release, so the idle side, which takes the kind with acquire, also sees
    // the two numbers. A second report before the next tick replaces the first.
    badKind.store(kind, std::memory_order_release);
}

void CheapoSampler::onNonGuiIdle() {
    const int32_t bad = badKind.exchange(0, std::memory_order_acquire);
    if (bad == 1) logError() << "badly sorted MIDI Events case #1 from " << badA.load() << " to " << badB.load();
    if (bad == 2) logError() << "badly sorted MIDI Events case #2 bs " << badA.load() << " at " << badB.load();
    const bool idle = idleWatch.noBlockSinceLastTick();
    if (idle && blockLock.tryLock()) {
        for (int32_t k = 0; k < slotCount; ++k)
            if (slots[k].chosen.isPending()) applyPendingFile(k);
        blockLock.unlock();
    }
    for (Slot& slot : slots) slot.chosen.releaseRetired();
}

void CheapoSampler::applyEvent(const MIDIEvent& event) {
    const int32_t type = event.status >> 4;
    const int32_t note = event.data1 & 0x7F;
    const int32_t velocity = event.data2 & 0x7F;
    // Octaves share a slot: notes 36, 48 and 60 all give slot 0. The note does not enter the step
    // below, so they sound at the same pitch.
    const int32_t slot = note % 12;
    // A note-on with velocity 0 counts as a note-off, as is usual in MIDI.
    if (type == 0x8 || (type == 0x9 && velocity == 0)) {
        voices[slot].active = false;
    } else if (type == 0x9) {
        QxAudioFile* file = slots[slot].chosen.current();
        if (!slots[slot].fileFound.load(std::memory_order_relaxed) || file == nullptr || file->getNumChannels() == 0)
            return;
        Voice& v = voices[slot];
        // There is one voice per slot, so a repeated note starts the file again from its beginning
        // instead of adding a second voice.
        v.position = 0.0;
        v.gain = static_cast<float>(velocity) * (1.0f / 127.0f);
        v.channel = file->getChannelData(0);
        v.length = static_cast<float>(file->getNumFrames());
        // Frames of the file per output sample: a 44100 Hz file in a 48000 Hz engine advances by
        // 0.91875. dspInfo must be set before the first note arrives.
        v.step = file->getSampleRate() * (1.0 / dspInfo->sampleRate);
        v.active = true;
    } else if (type == 0xB && (note == 120 || note == 123)) {
        // Here `note` is the controller number: 120 is all sound off and 123 all notes off. Either
        // one stops the voices of all slots, whatever the MIDI channel.
        for (Voice& v : voices) v.active = false;
    }
}

// A run of n samples from sample `at`: whole groups of four only, the group that would pass
// the file's end dropped.
void CheapoSampler::render(uint32_t at, uint32_t n) {
    if (n < 4) return;
    for (int32_t k = 0; k < slotCount; ++k) {
        Voice& v = voices[k];
        // A voice that has run out stays active with its position at or past the length, and is
        // skipped here until a note restarts it.
        if (!v.active || !(v.position < v.length)) continue;
        double* out = sampleOutput(static_cast<uint32_t>(k)) + at;
        for (uint32_t g = 0; g < n / 4; ++g) {
            const double p0 = v.position;
            const double p1 = p0 + v.step;
            const double p2 = p1 + v.step;
            const double p3 = p2 + v.step;
            const double p4 = p3 + v.step;
            // With 10 frames and a step of 1, the groups from 0 and 4 are played; the next would
            // reach 12, so the position becomes 12 and frames 8 and 9 are not heard. A group
            // ending exactly on the length is still played.
            if (p4 > v.length) {
                v.position = p4;
                break;
            }
            const double gain = static_cast<double>(v.gain);
            out[4 * g] = interpolateAs<interpolation::linear>(v.channel, p0) * gain;
            out[4 * g + 1] = interpolateAs<interpolation::linear>(v.channel, p1) * gain;
            out[4 * g + 2] = interpolateAs<interpolation::linear>(v.channel, p2) * gain;
            out[4 * g + 3] = interpolateAs<interpolation::linear>(v.channel, p3) * gain;
            v.position = p4;
        }
    }
}

void CheapoSampler::process() {
    const uint32_t N = portBlockSize;
    // render() writes only where a voice sounds, so silence has to be laid down first; it is also
    // what remains when the lock is busy.
    for (int32_t k = 0; k < slotCount; ++k) std::fill_n(sampleOutput(static_cast<uint32_t>(k)), N, 0.0);
    if (!blockLock.tryLock()) return;
    idleWatch.blockRan(getCurrentCycle());
    for (int32_t k = 0; k < slotCount; ++k)
        if (slots[k].chosen.isPending()) applyPendingFile(k);
    // The events in order, each at its offset rounded down to the granularity, with the runs
    // between them rendered: what the block splitting gives, walked without an item list.
    uint32_t position = 0;
    const std::vector<MIDIEvent>& events = midiInputs.empty() ? scratchMIDI : midiInputs[0];
    for (const MIDIEvent& event : events) {
        // Offset 7 becomes 4. Negative offsets are mapped to -1 explicitly, since the integer
        // division would turn -3 into 0 and let it pass the order test below.
        const int32_t offset = event.sampleOffset >= 0 ? event.sampleOffset / granularity * granularity : -1;
        // Reported from the idle side: a log line allocates.
        if (offset < static_cast<int32_t>(position)) {
            reportBadEvent(1, static_cast<int32_t>(position), event.sampleOffset);
            // Keeps the last run below from being rendered: the rest of the block stays silent,
            // and the remaining events are dropped.
            position = N;
            break;
        }
        // An offset equal to N passes: the block is rendered in full and the event takes effect
        // from the next one. With N = 64, offset 67 rounds to 64 and is taken, while 68 is
        // refused. After a refusal here the rest of the block is still rendered.
        if (static_cast<uint32_t>(offset) > N) {
            reportBadEvent(2, static_cast<int32_t>(N), offset);
            break;
        }
        render(position, static_cast<uint32_t>(offset) - position);
        position = static_cast<uint32_t>(offset);
        applyEvent(event);
    }
    if (position < N) render(position, N - position);
    blockLock.unlock();
}

}  // namespace quorel
