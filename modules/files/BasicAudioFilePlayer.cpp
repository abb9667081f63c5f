/*
 * Plays one audio file as a table lookup: for each sample, process() turns the position input into
 * an interpolated read per output, scaled by the amplitude input, while two further outputs carry
 * the file's length and rate. Both ways of choosing a file end in makeCurrent(), which fills the
 * `current` record that process() reads: a name gets there through choose() and adoptPending(), an
 * index through resolveIndex() and the table built by rebuildIndexTable(). The position counts in
 * frames of the file, so nothing here converts between the file's rate and the engine's.
 */
#include "modules/files/BasicAudioFilePlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "media/MediaPool.h"
#include "media/QxAudioFile.h"
#include "modules/files/InterpolationKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

const char* const noneText = "        None";

// The gate and trigger inputs count by their integer part; beyond 32 bits nothing matches.
inline int32_t truncated(double x) {
    // The range test is negated so that NaN, which fails both comparisons, ends up here too;
    // converting such values to int32_t would be undefined. The cast drops the fraction toward
    // zero: 1.9 counts as 1, while 0.9 and -0.9 both count as 0.
    if (!(x > -2147483648.0 && x < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(x);
}

}  // namespace

BasicAudioFilePlayer::BasicAudioFilePlayer(int32_t variant, uint32_t channels)
    : secondVariant(variant == 1), outputCount(std::clamp<uint32_t>(channels, 1, maxOutputs)) {
    const char* base = secondVariant ? "com.quorel.BasicAudioFilePlayer2" : "com.quorel.BasicAudioFilePlayer";
    char id[64];
    if (outputCount >= 3)
        std::snprintf(id, sizeof id, "%s_%u", base, outputCount);
    else
        std::snprintf(id, sizeof id, "%s", base);
    typeId = id;
    typeName = "BasicAudioFilePlayer";
    NamedObject::setName(translate(secondVariant ? "Basic Audio File Player 2" : "Basic Audio File Player"));
    numSampleIn = secondVariant ? 5 : 4;
    // The length and rate outputs follow the audio outputs, so their port numbers are outputCount
    // and outputCount + 1; nameChannels() and process() rely on this.
    numSampleOut = outputCount + 2;

    MediaPool* pool = MediaPool::instance();
    pool->addUser(MediaKind::Audio, this);
    registered = true;
    if (!secondVariant) {
        auto* file = new Parameter(this, idAudioFile, translate("Audio File"), translate(noneText), 3, true, "",
                                   Parameter::curveLinear);
        file->setAttribute("isFilename", "1");
        file->setAttribute("isMediaPoolAudio", "1");
        std::vector<std::string> choices = {translate(noneText)};
        for (const std::string& path : pool->getPaths(MediaKind::Audio)) choices.push_back(pool->getUniqueName(path));
        file->setChoices(choices);
        parameters.emplace(idAudioFile, file);
    } else {
        rebuildIndexTable();
    }
    auto* shortcut = new Parameter(this, idShortcut, translate("MediaPool Shortcut"), 8, false, 0.0, 0.0, 1.0, 0.01,
                                   "", 3, Parameter::curveLinear, "");
    shortcut->setHostListed(true);
    parameters.emplace(idShortcut, shortcut);
    parameters.emplace(idInterpolation, interpolation::makeParameter(this, idInterpolation, interpolation::spline6));
}

BasicAudioFilePlayer::~BasicAudioFilePlayer() {
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
    if (registered)
        if (MediaPool* pool = MediaPool::existingInstance()) pool->removeUser(MediaKind::Audio, this);
    MediaPool* pool = MediaPool::existingInstance();
    if (secondVariant && current.path != nullptr && pool != nullptr) pool->removeRef(*current.path);
}

double BasicAudioFilePlayer::engineRate() const { return dspInfo != nullptr ? dspInfo->sampleRate : 0.0; }

void BasicAudioFilePlayer::initialize() {
    if (current.file == nullptr) current.rate = engineRate();
    // The test on idleContext makes repeated calls register just once, and the stored pointer is
    // the one the destructor unregisters from.
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
}

void BasicAudioFilePlayer::onNonGuiIdle() {
    if (secondVariant) return;
    // Asked on its own line, so that it runs on each tick whatever the tests below give; its
    // answer covers the time since the tick before.
    const bool idle = idleWatch.noBlockSinceLastTick();
    if (idle && chosen.isPending() && blockLock.tryLock()) {
        adoptPending();
        blockLock.unlock();
    }
    chosen.releaseRetired();
}

void BasicAudioFilePlayer::dspInfoChanged() {
    if (current.file == nullptr) current.rate = engineRate();
}

void BasicAudioFilePlayer::nameChannels() {
    const char* first[] = {"Play Trigger", "Play Gate", "Play Position [0, (# of samples in file-1)]",
                           "Play Amplitude"};
    size_t k = 0;
    if (secondVariant && !inputPorts.empty()) inputPorts[k++].name = translate("Audio File index [0, # of files in MediaPool]");
    for (const char* name : first)
        if (k < inputPorts.size()) inputPorts[k++].name = translate(name);
    if (outputPorts.size() < outputCount + 2) return;
    if (outputCount == 2) {
        outputPorts[0].name = translate("Audio Output L");
        outputPorts[1].name = translate("Audio Output R");
    }
    outputPorts[outputCount].name = translate("# of samples in audio file");
    outputPorts[outputCount + 1].name = translate("Sample rate of audio file");
}

// Parameter side: the name is resolved now and the file waits for the next block.
void BasicAudioFilePlayer::choose(const std::string& uniqueName) { chosen.choose(uniqueName); }

void BasicAudioFilePlayer::adoptPending() {
    if (chosen.adopt()) makeCurrent(nullptr, chosen.current());
}

// Only fills the record and neither takes nor releases a pool reference, so the caller settles
// that first: dropCurrent() gives back the old path before calling, and resolveIndex() has already
// added the new one.
void BasicAudioFilePlayer::makeCurrent(const std::string* path, QxAudioFile* file) {
    current.path = file != nullptr ? path : nullptr;  // variant 2 only
    current.file = file;
    // Cleared first because the code below sets just the channels the file can supply, and
    // process() plays a null channel as silence.
    std::fill(std::begin(current.channels), std::end(current.channels), nullptr);
    if (file == nullptr) {
        current.length = 0.0;
        current.rate = engineRate();
        return;
    }
    const uint32_t C = file->getNumChannels();
    current.length = static_cast<double>(file->getNumFrames());
    current.rate = static_cast<double>(file->getSampleRate());
    if (C == 0) return;
    if (outputCount == 2) {
        current.channels[0] = file->getChannelData(0);
        current.channels[1] = file->getChannelData(C >= 2 ? 1 : 0);
        return;
    }
    for (uint32_t k = 0; k < std::min(outputCount, C); ++k) current.channels[k] = file->getChannelData(k);
    // A mono file also fills the second output. With four outputs, outputs 0 and 1 then share its
    // data and 2 and 3 stay null.
    if (C == 1 && outputCount >= 2) current.channels[1] = current.channels[0];
}

void BasicAudioFilePlayer::dropCurrent() {
    if (current.path != nullptr)
        if (MediaPool* pool = MediaPool::existingInstance()) pool->removeRef(*current.path);
    makeCurrent(nullptr, nullptr);
}

void BasicAudioFilePlayer::rebuildIndexTable() {
    MediaPool* pool = MediaPool::existingInstance();
    std::vector<std::string> paths;
    if (pool != nullptr) paths = pool->getPaths(MediaKind::Audio);
    tableLock.lock();
    // The current file cannot leave the pool while referenced: it moves to its new entry.
    const std::string* moved = nullptr;
    if (current.path != nullptr)
        for (const std::string& path : paths)
            if (path == *current.path) moved = &path;
    // swap() exchanges the storage of the vectors without moving the strings, so `moved`, found in
    // the new list, now points into indexPaths. The old strings, one of which current.path still
    // points to, live on in `paths` until the function returns, after the unlock.
    indexPaths.swap(paths);
    if (current.path != nullptr) {
        if (moved != nullptr) {
            current.path = moved;
        } else {
            makeCurrent(nullptr, nullptr);
            // truncated() gives this value for no input inside its range, so the next call of
            // resolveIndex() looks the index up again even if the input has not moved.
            lastIndex = INT32_MIN;
        }
    }
    tableLock.unlock();
}

void BasicAudioFilePlayer::resolveIndex(double input) {
    const int32_t index = truncated(input);
    // Called for every sample, but the pool is asked only when the integer part changes: going
    // from 2.1 to 2.9 does nothing, while 3.0 drops the file and looks up entry 3. The caller must
    // hold tableLock, as indexPaths is read below.
    if (index == lastIndex) return;
    dropCurrent();
    MediaPool* pool = MediaPool::existingInstance();
    if (index >= 0 && static_cast<size_t>(index) < indexPaths.size() && pool != nullptr) {
        const std::string& path = indexPaths[static_cast<size_t>(index)];
        // The reference is taken before the lookup, so the file is already held when its pointer
        // is used; it is given back if the entry is not a QxAudioFile.
        if (pool->addRef(path)) {
            auto* file = dynamic_cast<QxAudioFile*>(pool->findFile(path));
            if (file != nullptr)
                makeCurrent(&path, file);
            else
                pool->removeRef(path);
        }
    }
    // Stored after a failure too, so an index out of range is tried once and not again for each
    // sample.
    lastIndex = index;
}

void BasicAudioFilePlayer::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // An id of -1 passes this test and the one below, so a single call refreshes both the file and
    // the interpolation.
    if ((id == idAudioFile || id == -1) && !secondVariant) {
        Parameter* file = getParameter(idAudioFile);
        choose(file != nullptr ? file->getStringValue() : std::string());
    }
    if (id == idInterpolation || id == -1)
        interpolationKind.store(std::clamp(intOf(getParameter(idInterpolation), 5), 0, 5), std::memory_order_relaxed);
}

void BasicAudioFilePlayer::fileAdded(const std::string&, const std::string& uniqueName, int32_t) {
    if (secondVariant) {
        rebuildIndexTable();
        return;
    }
    if (Parameter* file = getParameter(idAudioFile)) file->addChoice(uniqueName);
}

void BasicAudioFilePlayer::fileRemoved(const std::string&, const std::string& uniqueName, int32_t) {
    if (secondVariant) {
        rebuildIndexTable();
        return;
    }
    if (Parameter* file = getParameter(idAudioFile)) file->removeChoice(uniqueName);
}

void BasicAudioFilePlayer::process() {
    const uint32_t N = portBlockSize;
    const uint32_t first = secondVariant ? 1 : 0;
    const double* trigger = sampleInput(first);
    const double* gate = sampleInput(first + 1);
    const double* position = sampleInput(first + 2);
    const double* amplitude = sampleInput(first + 3);
    double* lengthOut = sampleOutput(outputCount);
    double* rateOut = sampleOutput(outputCount + 1);
    const int32_t kind = interpolationKind.load(std::memory_order_relaxed);
    // Variant 2 reads its index table only while no rebuild holds it; a busy block keeps its file.
    const bool indexed = secondVariant && tableLock.tryLock();
    if (!secondVariant) {
        if (!blockLock.tryLock()) {
            // The lock is held elsewhere, so this block is zero on all outputs, length and rate
            // included.
            for (uint32_t k = 0; k < outputCount + 2; ++k) std::fill_n(sampleOutput(k), N, 0.0);
            return;
        }
        idleWatch.blockRan(getCurrentCycle());
        adoptPending();
    }
    withKind(kind, [&](auto K) {
        for (uint32_t i = 0; i < N; ++i) {
            if (indexed) resolveIndex(sampleInput(0)[i]);
            const bool haveFile = current.file != nullptr && current.length > 0.0;
            // In the index variant `playing` keeps its value while there is no file, so playback
            // goes on once a file appears; the name variant follows gate and trigger even then.
            if (haveFile || !secondVariant) {
                // A closed gate wins over a trigger in the same sample. The trigger is tested as a
                // level, not an edge, and once set, `playing` lasts until the gate's integer part
                // is 0.
                if (truncated(gate[i]) == 0)
                    playing = false;
                else if (truncated(trigger[i]) == 1)
                    playing = true;
            }
            if (haveFile && playing) {
                // With 0.0 as its first argument std::max also turns NaN into 0. A position at or
                // past the end is held one frame before it: with 100 frames, 99.5 stays as it is,
                // and 100 and 250 become 99.
                double pos = std::max(0.0, position[i]);
                if (!(pos < current.length)) pos = current.length - 1.0;
                const double a = amplitude[i];
                for (uint32_t k = 0; k < outputCount; ++k)
                    sampleOutput(k)[i] =
                        current.channels[k] != nullptr ? interpolateAs<K()>(current.channels[k], pos) * a : 0.0;
            } else {
                for (uint32_t k = 0; k < outputCount; ++k) sampleOutput(k)[i] = 0.0;
            }
            lengthOut[i] = current.length;
            rateOut[i] = current.rate;
        }
    });
    // `indexed` is false when the try failed, and then there is nothing to release.
    if (indexed) tableLock.unlock();
    if (!secondVariant) blockLock.unlock();
}

}  // namespace quorel
