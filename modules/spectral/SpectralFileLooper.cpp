/*
 * Streams the frames of a chosen phase-vocoder file to one magnitude and one frequency output. A
 * choice enters through chooseFile and becomes the current file in takeOver, which process calls
 * at each block it gets the lock for and the idle call uses when no blocks run. clockTick opens a
 * window on a multiple of the FFT size, and process stays silent outside such a window. Inside it
 * process counts samples and copies one file frame whenever a hop completes. Whatever touches the
 * play state must hold playLock, and callers that fail to get it skip their work instead of
 * waiting.
 */
#include "modules/spectral/SpectralFileLooper.h"

#include <algorithm>
#include <cstring>

#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "media/MediaPool.h"
#include "media/PVOCFile.h"
#include "modules/files/MediaPoolChoice.h"

namespace quorel {

// Ports: frequency output 1, magnitude output 1.
SpectralFileLooper::SpectralFileLooper() {
    typeId = "com.quorel.SpectralFileLooper";
    typeName = "Spectral File Looper";
    NamedObject::setName(typeName);
    numFreqOut = 1;
    numMagOut = 1;
    MediaPool::instance()->addUser(MediaKind::PVOC, this);
    registered = true;
    parameters.emplace(idFile, mediachoice::makeFileParameter(this, idFile, "PVOC File", MediaKind::PVOC));
    parameters.emplace(idShortcut, mediachoice::makeShortcut(this, idShortcut));
}

SpectralFileLooper::~SpectralFileLooper() {
    clockLink.detach(this, getContext(), dspInfo);
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
    // The pool is looked up without being created and tested for null, since it may not exist when
    // the module is destroyed.
    if (registered)
        if (MediaPool* pool = MediaPool::existingInstance()) pool->removeUser(MediaKind::PVOC, this);
}

void SpectralFileLooper::initialize() {
    clockLink.attach(this, getContext(), dspInfo);
    // The context is remembered so that a repeated initialize does not register the listener twice
    // and the destructor removes it from the same context.
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
}

void SpectralFileLooper::resetStaticDSP() { clockLink.beforeChange(dspInfo); }

void SpectralFileLooper::dspInfoChanged() {
    // copyBins depends on portBins and is computed only in takeOver after an adoption, so the file
    // is chosen anew for the new DSP settings.
    chooseFile();
    clockLink.afterChange(this, getContext(), dspInfo);
    // With 0 here, a tick later than one block size counts as a gap, which resets a window still
    // open from the old settings.
    lastProcessedCycle.store(0, std::memory_order_relaxed);
}

void SpectralFileLooper::chooseFile() {
    Parameter* file = getParameter(idFile);
    chosen.choose(file != nullptr ? file->getStringValue() : std::string());
}

void SpectralFileLooper::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idFile || id == -1) chooseFile();
}

void SpectralFileLooper::resetPlay() {
    syncedThisBlock = false;
    inFirstWindow = false;
    framePosition = 0;
    framesSinceSync = 0;
    hopCounter = 0;
}

void SpectralFileLooper::start() {
    if (!playLock.tryLock()) return;
    resetPlay();
    playLock.unlock();
}

void SpectralFileLooper::channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) {
    Dorvel::channelConnectionChanged(direction, channelId, change);
    if (change != 1 || direction != portOutput) return;
    for (const ChannelInfo& port : outputPorts)
        if (port.connectionCount > 0) return;
    start();
}

// Under playLock.
void SpectralFileLooper::takeOver() {
    if (!chosen.adopt()) return;
    currentFile = chosen.current();
    framePosition = 0;
    hopCounter = 0;
    // A file swapped in halfway through a window waits for the next sync, so its first frame falls
    // on the grid.
    if (inFirstWindow && !syncedThisBlock) inFirstWindow = false;
    // Both frame lists must match m_numFrames, because process indexes them with framePosition and
    // checks it only against fileFrameCount. Any other file counts as having 0 frames, which
    // process answers with silence before touching currentFile.
    const bool usable = currentFile != nullptr && currentFile->m_numFrames > 0 &&
                        currentFile->m_magnitudes.size() == static_cast<size_t>(currentFile->m_numFrames) &&
                        currentFile->m_frequencies.size() == static_cast<size_t>(currentFile->m_numFrames);
    fileFrameCount = usable ? currentFile->m_numFrames : 0;
    copyBins = usable ? std::min<uint32_t>(static_cast<uint32_t>(std::max(0, currentFile->binCount())), portBins) : 0;
}

void SpectralFileLooper::onNonGuiIdle() {
    const int64_t cycle = lastProcessedCycle.load(std::memory_order_relaxed);
    // Two idle calls that see the same cycle mean no block ran in between. The starting value -1
    // differs from the initial cycle 0, so the first call does not count as idle.
    const bool idle = cycle == cycleAtLastIdle;
    cycleAtLastIdle = cycle;
    if (idle && chosen.isPending() && playLock.tryLock()) {
        takeOver();
        playLock.unlock();
    }
    chosen.releaseRetired();
}

void SpectralFileLooper::clockTick(int64_t cycleId, int32_t) {
    if (dspInfo == nullptr || !playLock.tryLock()) return;
    const int64_t last = lastProcessedCycle.load(std::memory_order_relaxed);
    const uint32_t n = dspInfo->fftSize;
    // A difference of exactly one block size is the normal step; more means that a block was
    // missed. Such a tick never syncs, so playing resumes only at a later multiple of the FFT
    // size.
    if (cycleId - last > static_cast<int64_t>(dspInfo->blockSize)) {
        if (inFirstWindow) resetPlay();
    } else if (!syncedThisBlock && n > 0 && static_cast<uint64_t>(cycleId) % n == 0) {
        // The frame grid restarts; the file position runs on, so the whole file loops.
        syncedThisBlock = true;
        inFirstWindow = true;
        framesSinceSync = 0;
        hopCounter = 0;
    }
    playLock.unlock();
}

void SpectralFileLooper::process() {
    if (!buffersReady || portFrames == 0 || dspInfo == nullptr) return;
    float* const* magnitudes = magnitudeOutputFrames(0);
    float* const* frequencies = frequencyOutputFrames(0);
    const auto silence = [&] {
        for (uint32_t f = 0; f < portFrames; ++f) {
            std::fill_n(magnitudes[f], portBins, 0.0f);
            std::fill_n(frequencies[f], portBins, 0.0f);
        }
    };
    if (!playLock.tryLock()) {
        silence();
        return;
    }
    // Stored even when the block ends up silent; otherwise clockTick would see a gap at each tick
    // and never sync.
    lastProcessedCycle.store(getCurrentCycle(), std::memory_order_relaxed);
    takeOver();
    if (fileFrameCount == 0 || (!syncedThisBlock && !inFirstWindow)) {
        silence();
        playLock.unlock();
        return;
    }
    const int64_t n = dspInfo->fftSize;
    const int64_t overlap = std::max<int64_t>(1, dspInfo->fftOverlap);
    const int64_t hop = std::max<int64_t>(1, n / overlap);
    // Counting starts one hop short of the FFT size, so the first frame is due after one hop. With
    // an FFT size of 1024 and an overlap of 4, the counter runs from 768 and reaches 1024 at the
    // 256th sample.
    if (hopCounter == 0) hopCounter = n - hop;
    uint32_t next = 0;
    for (uint32_t s = 0; s < portBlockSize; ++s) {
        if (++hopCounter < n) continue;
        hopCounter = n - hop;
        // Hops beyond the frames the port holds are not written, yet the file position still
        // advances with time.
        if (next < portFrames) {
            const size_t at = static_cast<size_t>(framePosition);
            std::memcpy(magnitudes[next], currentFile->m_magnitudes[at], copyBins * sizeof(float));
            std::memcpy(frequencies[next], currentFile->m_frequencies[at], copyBins * sizeof(float));
            ++next;
        }
        if (++framePosition >= fileFrameCount) framePosition = 0;
        // After overlap frames, a full FFT size of samples has passed, and only a new sync keeps
        // the output playing.
        if (++framesSinceSync == overlap) inFirstWindow = false;
    }
    syncedThisBlock = false;
    playLock.unlock();
}

void SpectralFileLooper::fileAdded(const std::string&, const std::string& uniqueName, int32_t) {
    if (Parameter* file = getParameter(idFile)) file->addChoice(uniqueName);
}

void SpectralFileLooper::fileRemoved(const std::string&, const std::string& uniqueName, int32_t) {
    if (Parameter* file = getParameter(idFile)) file->removeChoice(uniqueName);
}

}  // namespace quorel
