/*
 * Loops a file from the media pool with an interpolated read, at a speed of its own or stretched
 * to one bar of a sync source. A chosen file is not used directly: parameterChanged leaves it
 * pending and applyPendingFile adopts it under blockLock, from process or, when no blocks run,
 * from the idle tick. The play head is kept both in frames and as a share of the loop, so it
 * survives a change of file.
 */
#include "modules/files/AudioFileLooper.h"

#include <algorithm>
#include <cmath>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "media/MediaPool.h"
#include "media/QxAudioFile.h"
#include "modules/audio/shared/Interpolation.h"
#include "modules/files/InterpolationKinds.h"
#include "modules/files/MediaPoolChoice.h"
#include "modules/shared/Parameters.h"

namespace quorel {

AudioFileLooper::AudioFileLooper() {
    typeId = "com.quorel.AudioFileLooper";
    typeName = "AudioFileLooper";
    NamedObject::setName(translate("Quibbet Looper"));
    numSampleOut = 2;
    MediaPool::instance()->addUser(MediaKind::Audio, this);
    registered = true;
    parameters.emplace(idAudioFile, mediachoice::makeFileParameter(this, idAudioFile, "Audio File"));
    parameters.emplace(idShortcut, mediachoice::makeShortcut(this, idShortcut));
    parameters.emplace(idSpeed, new Parameter(this, idSpeed, translate("Speed"), controlSlider, true, 1.0, -2.0, 2.0,
                                              0.01, translate("x"), 3, Parameter::curveLinear, ""));
    parameters.emplace(idAmplitude,
                       new Parameter(this, idAmplitude, translate("Amplitude"), controlSlider, true, 1.0, 0.0,
                                     3.1622776601683795, 0.1, translate("dB"), 3, Parameter::curveCubicGain, ""));
    parameters.emplace(idInterpolation, interpolation::makeParameter(this, idInterpolation, interpolation::spline6));
    flags |= flagFollowsSync;
}

AudioFileLooper::~AudioFileLooper() {
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
    // Asks for an existing pool instead of creating one, as the pool may be gone by the time this
    // object is destroyed.
    if (registered)
        if (MediaPool* pool = MediaPool::existingInstance()) pool->removeUser(MediaKind::Audio, this);
}

void AudioFileLooper::initialize() {
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
}

void AudioFileLooper::dspInfoChanged() {
    // File frames per output sample at normal speed: a 44100 Hz file on an 88200 Hz engine gives
    // 0.5. Until a file is adopted there is no file rate to divide, and applyPendingFile computes
    // the ratio itself.
    if (frames > 0 && dspInfo != nullptr) rateRatio = fileRate * (1.0 / dspInfo->sampleRate);
}

void AudioFileLooper::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // With a sync source the speed parameter is left unread here, since process then takes its
    // step from the tempo.
    if (id == -1 || (id == idSpeed && getSyncSource() == nullptr))
        speed.store(rangedDoubleOf(getParameter(idSpeed), 1.0));
    if (id == idAudioFile || id == -1) {
        Parameter* file = getParameter(idAudioFile);
        // The flag silences process as soon as a name finds no file, even while an earlier file is
        // still the adopted one.
        fileFound.store(chosen.choose(file != nullptr ? file->getStringValue() : std::string()) != nullptr);
    }
    if (id == idInterpolation || id == -1)
        interpolationKind.store(std::clamp(intOf(getParameter(idInterpolation), 5), 0, 5));
    if (id == idAmplitude || id == -1) amplitude.store(rangedDoubleOf(getParameter(idAmplitude), 1.0));
}

void AudioFileLooper::fileAdded(const std::string&, const std::string& uniqueName, int32_t) {
    if (Parameter* file = getParameter(idAudioFile)) file->addChoice(uniqueName);
}

void AudioFileLooper::fileRemoved(const std::string&, const std::string& uniqueName, int32_t) {
    if (Parameter* file = getParameter(idAudioFile)) file->removeChoice(uniqueName);
}

// Must run with blockLock held, since it replaces the pointers and bounds that process reads.
void AudioFileLooper::applyPendingFile() {
    if (!chosen.adopt()) return;
    QxAudioFile* file = chosen.current();
    // Cleared before anything can return, so no pointer into the previous file outlives it when
    // the new choice is empty.
    channels[0] = channels[1] = nullptr;
    frames = file != nullptr && file->getNumChannels() > 0 ? file->getNumFrames() : 0;
    if (frames == 0) return;
    loopStart = 0.0;
    // The loop end is the index of the last frame: 44100 frames give 44099. A single frame gives
    // 0, and the inverse is then set to 0 instead of dividing by it.
    loopEnd = static_cast<double>(frames) - 1.0;
    inverseLength = loopEnd == 0.0 ? 0.0 : 1.0 / loopEnd;
    // The play head keeps its relative place in the new file.
    position = loopEnd * normalised;
    channels[0] = file->getChannelData(0);
    // A mono file leaves the second pointer null, and process then sends the first channel to both
    // outputs.
    channels[1] = file->getNumChannels() >= 2 ? file->getChannelData(1) : nullptr;
    fileRate = file->getSampleRate();
    rateRatio = fileRate * (1.0 / dspInfo->sampleRate);
}

void AudioFileLooper::onNonGuiIdle() {
    // While blocks run, process adopts the file itself; this branch serves a stopped engine, where
    // a pending file would otherwise wait. The lock is tried because a block may start just now,
    // and a failed try waits for the next tick.
    const bool idle = idleWatch.noBlockSinceLastTick();
    if (idle && chosen.isPending() && blockLock.tryLock()) {
        applyPendingFile();
        blockLock.unlock();
    }
    chosen.releaseRetired();
}

void AudioFileLooper::process() {
    const uint32_t N = portBlockSize;
    double* out1 = sampleOutput(0);
    double* out2 = sampleOutput(1);
    if (!blockLock.tryLock()) {
        std::fill_n(out1, N, 0.0);
        std::fill_n(out2, N, 0.0);
        return;
    }
    idleWatch.blockRan(getCurrentCycle());
    const double target = amplitude.load(std::memory_order_relaxed);
    const double increment = (target - gain) * (1.0 / N);
    if (chosen.isPending()) applyPendingFile();
    const TransportInfo* S = getSyncSource() != nullptr ? getSyncInfo() : nullptr;
    double step = rateRatio * speed.load(std::memory_order_relaxed);
    bool stopped = false;
    int64_t restartAt = -1;
    if (S != nullptr && frames > 0) {
        // Fits the loop into four quarter notes, 240 / tempo seconds. At 120 that is 2 s, or 88200
        // samples at 44100 Hz, so a loop end of 44099 gives a step of about 0.5. The file's own
        // rate drops out.
        step = (loopEnd - loopStart) / ((240.0 / S->tempo) * dspInfo->sampleRate);
        stopped = S->playing != 1;
        if (S->barStartOffset >= 0 && static_cast<uint32_t>(S->barStartOffset) <= N) restartAt = S->barStartOffset;
    }
    // An infinite or NaN step would spoil the position for good; with 0 the head stays where it
    // is.
    if (!std::isfinite(step)) step = 0.0;
    if (stopped || !fileFound.load() || frames == 0) {
        std::fill_n(out1, N, 0.0);
        std::fill_n(out2, N, 0.0);
        // Silence also rewinds, so playback resumes from the start of the file. The gain is left
        // as it was, and the next audible block ramps on from there.
        position = 0.0;
        normalised = 0.0;
        blockLock.unlock();
        return;
    }
    const double* c0 = channels[0];
    const double* c1 = channels[1];
    // Turns the kind into a compile-time constant, so the choice of interpolation is made once per
    // block and not for each sample.
    withKind(interpolationKind.load(std::memory_order_relaxed), [&](auto K) {
        for (uint32_t i = 0; i < N; ++i) {
            // A bar start inside the block restarts the loop on its exact sample and takes
            // precedence over the wrap tests. Those look in the direction of travel: forwards past
            // the end goes to the start, backwards past the start goes to the end.
            if (restartAt == static_cast<int64_t>(i)) {
                position = loopStart;
                normalised = 0.0;
            } else if (step > 0.0 && position > loopEnd) {
                position = loopStart;
                normalised = 0.0;
            } else if (step <= 0.0 && position < loopStart) {
                position = loopEnd;
                normalised = 1.0;
            }
            // Inside the loop already, unless the speed changed sign beyond it: the read is kept
            // on the file's frames either way.
            if (!(position >= loopStart)) position = std::isnan(position) ? loopStart : position;
            const double at = std::clamp(position, loopStart, loopEnd);
            const double v0 = interpolateAs<K()>(c0, at);
            out1[i] = v0 * gain;
            out2[i] = (c1 != nullptr ? interpolateAs<K()>(c1, at) : v0) * gain;
            position += step;
            // Updated with each sample so that a file adopted at the next block picks up at the
            // same share: 0.5 in a file ending at 44099 becomes 22049.5.
            normalised = position * inverseLength;
            gain += increment;
        }
    });
    blockLock.unlock();
}

}  // namespace quorel
