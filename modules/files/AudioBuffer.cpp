/*
 * Keeps a stereo store cut into slots of one audio block each and steps through it one slot per
 * block, while a recording can copy the left slots to disk. Parameter changes set atomics that the
 * audio block reads, or take the lock when they touch the store or the writer. A recording passes
 * through three hands: startRecording publishes the writer, endRecording moves it to finished from
 * whichever thread ends it, and closeFinished queues its close on the main side. The idle tick
 * then waits until the streamer has let go of the file before pooling or removing it.
 */
#include "modules/files/AudioBuffer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/StringRoutines.h"
#include "engine/FileSystem.h"
#include "media/AudioFile.h"
#include "media/MediaPath.h"
#include "media/StreamedAudioFile.h"
#include "media/Streamer.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

const char* const modeTexts[] = {"Bypass", "Capture", "Playback"};
const char* const depthTexts[] = {"16 bits", "24 bits", "32 bits float"};
constexpr int32_t controlFile = 7;
constexpr int32_t controlToggle = 9;
constexpr size_t longestPoolName = 511;

// The container of a recording from the lower-cased extension of the name's last component;
// -1 for a name the module cannot write.
int32_t containerOf(const std::string& name) {
    // The extension arrives lower-cased, so "Take.WAV" gives 0 as "take.wav" does. The result goes
    // to Streamer::openWrite as its container argument.
    std::string extension;
    getLowercaseExtension(fileNameOfPath(name), extension);
    if (extension == "aif" || extension == "aiff") return 1;
    if (extension == "wav") return 0;
    if (extension == "flac") return 2;
    return -1;
}

}  // namespace

AudioBuffer::AudioBuffer() {
    typeId = "com.quorel.AudioBuffer";
    typeName = "AudioBuffer";
    NamedObject::setName(translate("Audio Buffer"));
    numSampleIn = 2;
    numSampleOut = 2;
    parameters.emplace(idMode, makeChoice(this, idMode, "Buffer Mode", modeTexts, 0.0));
    parameters.emplace(idSize, new Parameter(this, idSize, translate("Buffer Size"), controlSlider, true, 5.0, 0.0, 5.0,
                                             0.01, translate("s"), 3, Parameter::curveLinear, ""));
    parameters.emplace(idBitDepth, makeChoice(this, idBitDepth, "Bit depth", depthTexts, 0.0));
    auto* file = new Parameter(this, idFile, translate("File"), "", controlFile, true, "", Parameter::curveLinear);
    file->setAttribute("fileOperation", "save");
    file->setAttribute("fileType", "audio");
    file->setAttribute("isDisabled", "1");
    parameters.emplace(idFile, file);
    auto* record = new Parameter(this, idRecording, translate("Recording"), false, controlToggle, true,
                                 Parameter::curveLinear);
    record->setChoices({translate("Start"), translate("Stop")});
    record->setSaveable(false);
    // Recording stays locked until a file name is set; parameterChanged switches this with each
    // change of the File parameter.
    record->setEditable(false);
    parameters.emplace(idRecording, record);
    parameters.emplace(idAmplitude,
                       new Parameter(this, idAmplitude, translate("Playback Amplitude"), controlSlider, true, 1.0, 0.0,
                                     3.1622776601683795, 0.01, translate("dB"), 3, Parameter::curveCubicGain, ""));
    auto* clear = new Parameter(this, idClear, translate("Clear Buffer"), false, controlPushButton, true,
                                Parameter::curveLinear);
    clear->setSaveable(false);
    parameters.emplace(idClear, clear);
}

// The idle listener goes first, so that no tick reaches an object being torn down. A recording
// still running is then ended and its close queued, since nothing would pick it up later.
AudioBuffer::~AudioBuffer() {
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
    endRecording();
    closeFinished();
}

void AudioBuffer::takeLock() {
    while (!lock.tryLock()) usleep(10000);
}

// Sizes the store for five seconds in whole blocks, rounding down: at 44100 Hz and 512 frames,
// 220500 / 512 gives 430 slots. The arrays start zeroed. Allocation does not throw; a missing
// array is logged and process checks for it before each use. Callers must keep the audio thread
// out while the arrays are replaced.
void AudioBuffer::buildStore() {
    frames = dspInfo != nullptr ? std::max<uint32_t>(1, static_cast<uint32_t>(dspInfo->blockSize)) : 1;
    const auto u = static_cast<float>(static_cast<int32_t>((dspInfo != nullptr ? dspInfo->sampleRate : 44100.0) * 5.0));
    const float v = static_cast<float>(frames);
    slots = static_cast<uint32_t>(u / v);
    const size_t size = static_cast<size_t>(slots) * frames;
    left.reset(new (std::nothrow) double[size]());
    right.reset(new (std::nothrow) double[size]());
    converted.reset(new (std::nothrow) float[frames]());
    if (!left || !right) logError() << getName() << ": no memory for the buffer";
}

// Turns the loop length in seconds into whole slots, with 0.2 making five seconds the full store.
// With 430 slots, 2.5 s gives 0.5 * 430 = 215. It depends on slots, so it has to run again after
// buildStore. Zero, negative and NaN lengths give 0, which leaves no slot to play or record.
void AudioBuffer::setUsed() {
    const double value = doubleOf(getParameter(idSize), 5.0);
    // Beyond the range (unclamped automation or OSC) the loop still ends inside the store.
    const double want = std::trunc(value * 0.2 * slots);
    usedSlots.store(want > 0.0 ? static_cast<uint32_t>(std::min(want, static_cast<double>(slots))) : 0u);
}

void AudioBuffer::initialize() {
    buildStore();
    // Registers once, however often this is called, and remembers the context so that the
    // destructor removes the listener from the same one.
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
}

void AudioBuffer::dspInfoChanged() {
    // The old arrays are freed inside buildStore, so the audio thread must not be in process
    // meanwhile. The slot returns to 0 because the old index may lie beyond the new store.
    takeLock();
    buildStore();
    setUsed();
    slot = 0;
    lock.unlock();
}

// An id of -1 refreshes the settings from all parameters but leaves out Recording and Clear, which
// act solely on their own id. A full refresh thus neither starts a file nor wipes the store.
void AudioBuffer::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idMode || id == -1) mode.store(intOf(getParameter(idMode), 0));
    if (id == idSize || id == -1) setUsed();
    if (id == idBitDepth || id == -1) {
        const int32_t choice = intOf(getParameter(idBitDepth), 0);
        // A choice outside the list keeps the previous depth. A new depth takes effect at the next
        // start, since startRecording hands it over when opening the file.
        if (choice >= 0 && choice <= 2) bitDepth = choice == 0 ? 16 : choice == 1 ? 24 : 32;
    }
    if (id == idAmplitude || id == -1) gainTarget.store(doubleOf(getParameter(idAmplitude), 1.0));
    // After a full refresh the next block fades in from silence instead of jumping to the
    // amplitude.
    if (id == -1) gain = 0.0;
    if (id == idFile || id == -1) {
        Parameter* file = getParameter(idFile);
        setParameterEditable(getParameter(idRecording), file != nullptr && !file->getStringValue().empty());
    }
    if (id == idRecording) {
        if (boolOf(getParameter(idRecording))) {
            startRecording();
        } else {
            // The lock covers just the hand-over of the writer. Closing waits until it is
            // released, because the audio thread outputs silence for as long as it finds the lock
            // taken.
            takeLock();
            endRecording();
            lock.unlock();
            closeFinished();
        }
    }
    if (id == idClear) {
        // Wiping under the lock keeps process from reading a half-cleared slot; a block that falls
        // in this time is silent. The play position is left where it is.
        takeLock();
        const size_t size = static_cast<size_t>(slots) * frames;
        if (left) std::fill_n(left.get(), size, 0.0);
        if (right) std::fill_n(right.get(), size, 0.0);
        lock.unlock();
    }
}

void AudioBuffer::startRecording() {
    // A recording that the audio thread has already ended is closed first, while writerPath still
    // holds its name.
    closeFinished();
    Parameter* fileParameter = getParameter(idFile);
    const std::string name = fileParameter != nullptr ? fileParameter->getStringValue() : std::string();
    if (writer.load() != nullptr || usedSlots.load() == 0 || name.empty() || dspInfo == nullptr) return;
    const int32_t container = containerOf(name);
    Streamer* streamer = Streamer::instance();
    // A file that the streamer already reads or writes is refused, so a recording cannot overwrite
    // a sample in use through it.
    if (container < 0 || streamer->isFileOpenedInWrite(name) || streamer->isFileOpenedInRead(name)) {
        logError() << getName() << " can't create audio file " << name;
        return;
    }
    StreamedAudioFileWrite* file = nullptr;
    try {
        // Opening happens before the lock is taken, so a slow disk does not silence the audio
        // thread. A failed open throws and leaves the writer null.
        file = Streamer::openWrite(name, container, 0, static_cast<int32_t>(dspInfo->sampleRateInt), bitDepth, 1, false);
    } catch (const AudioFileException& error) {
        logError() << getName() << " can't create audio file " << name << " (" << error.what() << ")";
        return;
    }
    takeLock();
    writerPath = name;
    // The count goes back to zero before the writer is published: process takes a count above zero
    // at the wrap as a recording that has run its course.
    recordedBlocks = 0;
    writer.store(file);
    lock.unlock();
}

// Moves the writer to finished without closing it, as this may run in the audio thread. The
// exchange lets a second call find null and do nothing. finishedEmpty is written before the
// release store, so closeFinished, which takes the pointer with acquire, sees the matching flag.
void AudioBuffer::endRecording() {
    if (StreamedAudioFileWrite* w = writer.exchange(nullptr)) {
        finishedEmpty.store(recordedBlocks == 0, std::memory_order_relaxed);
        finished.store(w, std::memory_order_release);
    }
}

// Main side: queues the close of an ended recording; the file goes to the media pool once the
// streamer has closed it (it then leaves the streamer's files open for writing).
void AudioBuffer::closeFinished() {
    StreamedAudioFileWrite* file = finished.exchange(nullptr, std::memory_order_acquire);
    if (file == nullptr) return;
    const bool empty = finishedEmpty.load(std::memory_order_relaxed);
    const bool offline = dspInfo != nullptr && dspInfo->offline.load() != 0;
    IORequest::createCloseRequest(file, offline);
    const bool tooLong = writerPath.size() > longestPoolName;
    if (tooLong) logError() << "AudioBuffer::endRecording, filename is too long!!";
    // A name over 511 characters is not pooled, but an empty recording is listed whatever its
    // length, since its file has to be removed.
    if (empty || !tooLong) toPool.push_back({writerPath, empty});
}

void AudioBuffer::onNonGuiIdle() {
    // Catches recordings that process ended at the loop's wrap, where no parameter change follows
    // to close them.
    closeFinished();
    Streamer* streamer = Streamer::existingInstance();
    std::erase_if(toPool, [&](const EndedRecording& ended) {
        // Returning false keeps the entry for the next tick. Without a streamer nothing can hold
        // the file open, so the entry is handled at once.
        if (streamer != nullptr && streamer->isFileOpenedInWrite(ended.path)) return false;
        if (ended.empty) {
            std::error_code ignored;
            std::filesystem::remove(ended.path, ignored);
        } else if (DorvelContext* instance = getContext()) {
            InstanceEvent event(InstanceEvent::mediaFileLoad, "");
            event.setText(ended.path);
            instance->pushEvent(InstanceEvent::mediaFileLoad, &event);
        }
        return true;
    });
}

// Works in a fixed order: wrap the slot, write the slot to the file, then play or overwrite it.
// The lock is tried, not awaited, and held to the end because the slot pointers and the writer are
// used throughout.
void AudioBuffer::process() {
    const uint32_t n = portBlockSize;
    const double* inL = sampleInput(0);
    const double* inR = sampleInput(1);
    double* outL = sampleOutput(0);
    double* outR = sampleOutput(1);
    if (!lock.tryLock()) {
        std::fill_n(outL, n, 0.0);
        std::fill_n(outR, n, 0.0);
        return;
    }
    const double target = gainTarget.load(std::memory_order_relaxed);
    // The gain moves by this much per sample and arrives at the target as the block ends: from 0
    // to 1 over 512 samples it rises 1/512 each.
    const double step = (target - gain) * (1.0 / n);
    const int32_t m = mode.load(std::memory_order_relaxed);
    const uint32_t use = usedSlots.load(std::memory_order_relaxed);
    // The slots were cut for a block of frames samples. With another n, slot * n would address the
    // wrong place or run past the end, so the store then counts as absent.
    const bool stored = left && right && frames == n && slots > 0;
    // The wrap: also with a store that is not there, the slot stays below used and capacity. A
    // recording switched on since the last block has no block yet: it starts here, at slot 0
    // (unless no block could ever reach it).
    if (m != previousMode || slot >= use || slot >= slots) {
        // With 215 slots in use, slot 214 is the last one written; the next block finds 215, ends
        // the recording and starts again at 0.
        if (recordedBlocks > 0 || use == 0 || !stored) endRecording();
        slot = 0;
    }
    // Slot 3 with 512 frames starts at sample 1536.
    double* l = stored ? left.get() + static_cast<size_t>(slot) * n : nullptr;
    double* r = stored ? right.get() + static_cast<size_t>(slot) * n : nullptr;
    StreamedAudioFileWrite* file = writer.load(std::memory_order_acquire);
    if (file != nullptr && l != nullptr && converted) {
        // The slot as it was before this block's capture.
        for (uint32_t i = 0; i < n; ++i) converted[i] = static_cast<float>(l[i]);
        file->write(converted.get(), n, dspInfo->offline.load(std::memory_order_relaxed) != 0);
        ++recordedBlocks;
    }
    switch (m) {
        case 2:
            // The store holds the plain input, so the amplitude acts on playback here. Without a
            // store the output is silent, yet the slot still advances and the ramp still runs.
            for (uint32_t i = 0; i < n; ++i) {
                outL[i] = l != nullptr ? gain * l[i] : 0.0;
                outR[i] = r != nullptr ? gain * r[i] : 0.0;
                gain += step;
            }
            ++slot;
            break;
        case 1:
            if (l != nullptr) {
                std::copy_n(inL, n, l);
                std::copy_n(inR, n, r);
            }
            ++slot;
            // Capture goes on into Bypass, which passes the input through with the gain; the slot
            // has already moved on.
            [[fallthrough]];
        case 0:
            for (uint32_t i = 0; i < n; ++i) {
                outL[i] = gain * inL[i];
                outR[i] = gain * inR[i];
                gain += step;
            }
            break;
        default:
            break;
    }
    previousMode = m;
    lock.unlock();
}

}  // namespace quorel
