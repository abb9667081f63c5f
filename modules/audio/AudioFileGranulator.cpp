/*
 * Plays grains from an audio file of the media pool, with a shape set by parameters. Parameter
 * changes are stored in atomics and a file choice is left pending; each block then adopts the
 * pending file, reads the settings and lets the grain engine fill both outputs through an
 * interpolating file reader. A lock keeps the block and the idle callback from swapping the file
 * at the same time, and neither side waits for it. The idle callback also releases files that are
 * no longer played.
 */
#include "modules/audio/AudioFileGranulator.h"

#include <algorithm>
#include <cmath>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "media/MediaPool.h"
#include "media/QxAudioFile.h"
#include "modules/files/MediaPoolChoice.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

namespace {

// The fields run min, max, step, value, while the Parameter constructor takes the value before the
// range. "Max Static Length" thus goes from 0 to 4000 in steps of 0.01 and starts at 2000.
struct Row {
    int32_t id;
    const char* name;
    double min, max, step, value;
    int32_t precision;
};
const Row rows[] = {
    {SEGranYouL8::idMinStatic, "Min Static Length", 0, 4000, 0.01, 0, 0},
    {SEGranYouL8::idMaxStatic, "Max Static Length", 0, 4000, 0.01, 2000, 0},
    {SEGranYouL8::idZeroPercent, "Zero Percent", 0, 1, 0.01, 0.5, 3},
    {SEGranYouL8::idMinPitch, "Min Pitch", -2, 2, 0.01, -2, 3},
    {SEGranYouL8::idMaxPitch, "Max Pitch", -2, 2, 0.01, 0, 3},
    {SEGranYouL8::idChangePitch, "Change Pitch", 0, 0.01, 0.0001, 0.005, 3},
    {SEGranYouL8::idStretch1, "Stretch 1", 0, 2, 0.01, 1, 3},
    {SEGranYouL8::idStretch2, "Stretch 2", 0, 0.01, 0.0001, 0.005, 3},
    {SEGranYouL8::idFade, "Fade", 0, 4000, 1, 4000, 0},
};

// Whole samples of a static length; a damaged layout may carry any number.
int32_t wholeSamples(double value) {
    // Written as a negated comparison so that NaN also gives 0. A value of 12.9 gives 12, and
    // anything from 2147483647 up is held at INT32_MAX before the cast could overflow.
    if (!(value > 0.0)) return 0;
    return value < 2147483647.0 ? static_cast<int32_t>(std::trunc(value)) : INT32_MAX;
}

}  // namespace

// The window gets its largest size here, so a later change of "Fade" only refills it and never
// allocates on the audio thread.
SEGranYouL8::SEGranYouL8() : window(static_cast<size_t>(maxFade), 0.0) {
    typeId = "com.quorel.AudioFileGranulator";
    typeName = "Granulator";
    NamedObject::setName(translate("Audio File Granulator"));
    numSampleOut = 2;
    MediaPool::instance()->addUser(MediaKind::Audio, this);
    registered = true;
    parameters.emplace(idAudioFile, mediachoice::makeFileParameter(this, idAudioFile, "Audio File"));
    parameters.emplace(idShortcut, mediachoice::makeShortcut(this, idShortcut));
    for (const Row& row : rows) {
        auto* p = new Parameter(this, row.id, translate(row.name), controlSlider, true, row.value, row.min, row.max,
                                row.step, "", row.precision, Parameter::curveLinear, "");
        p->setHostListed(true);
        parameters.emplace(row.id, p);
        // Seeds the setting with the same default as the parameter, so a block has usable values
        // before any change is reported.
        settings[row.id].store(row.value, std::memory_order_relaxed);
    }
    settings[idAudioFile].store(0.0, std::memory_order_relaxed);
    settings[idShortcut].store(0.0, std::memory_order_relaxed);
}

SEGranYouL8::~SEGranYouL8() {
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
    // Asks for an existing pool only, because the pool may already be gone when this module is
    // destroyed.
    if (registered)
        if (MediaPool* pool = MediaPool::existingInstance()) pool->removeUser(MediaKind::Audio, this);
    // `chosen` releases the references on the current and the pending file.
}

void SEGranYouL8::initialize() {
    engine.fadeLength = maxFade;
    GrainEngine::fillWindow(window.data(), maxFade);
    // The remembered context makes a repeated initialization harmless: the listener is added once,
    // and the destructor removes it from that same context.
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
}

// At least one sample, at most the window's size: 0 gives 1, and values above maxFade give
// maxFade.
int32_t SEGranYouL8::fadeOf(double value) {
    const int32_t n = wholeSamples(value);
    return std::clamp<int32_t>(n, 1, maxFade);
}

void SEGranYouL8::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // An id of -1 reloads every parameter. The loop starts at idMinStatic, as the file choice is
    // handled separately below as a string.
    for (int32_t i = idMinStatic; i < parameterCount; ++i) {
        if (id != -1 && id != i) continue;
        double value = 0.0;
        if (Parameter* p = getParameter(i)) p->getValue(value);
        settings[i].store(value, std::memory_order_relaxed);
    }
    if (id == idAudioFile || id == -1) {
        Parameter* p = getParameter(idAudioFile);
        chosen.choose(p != nullptr ? p->getStringValue() : std::string());
    }
    // Must follow the loop above, which has just stored the "Fade" value read here.
    if (id == idFade || id == -1) wantedFade.store(fadeOf(settings[idFade].load(std::memory_order_relaxed)));
}

void SEGranYouL8::fileAdded(const std::string&, const std::string& uniqueName, int32_t) {
    if (Parameter* p = getParameter(idAudioFile)) p->addChoice(uniqueName);
}

void SEGranYouL8::fileRemoved(const std::string&, const std::string& uniqueName, int32_t) {
    if (Parameter* p = getParameter(idAudioFile)) p->removeChoice(uniqueName);
}

void SEGranYouL8::onNonGuiIdle() {
    // A module the engine no longer processes takes its pending file here, so that the file it
    // let go of can leave the pool.
    const bool idle = idleWatch.noBlockSinceLastTick();
    // If a block holds the lock, nothing is lost: that block adopts the pending file itself, or a
    // later tick tries again.
    if (idle && chosen.isPending() && blockLock.tryLock()) {
        takeOver();
        blockLock.unlock();
    }
    // Files let go of by a takeover are released here on the idle side, which keeps that work out
    // of the block.
    chosen.releaseRetired();
}

// Audio thread, or the idle side while the audio thread is kept out.
void SEGranYouL8::takeOver() {
    // With nothing new pending, this returns before touching the engine, so calling it in every
    // block does not restart the grains.
    if (!chosen.adopt()) return;
    current = chosen.current();
    // Reset before the checks, so a file that fails any of them leaves no stale pointers and a
    // frame count of 0, which the block plays as silence.
    left = right = nullptr;
    frames = 0;
    // A file of fewer than two frames has nothing to interpolate between: it plays silence.
    if (current != nullptr && current->getNumChannels() > 0 && current->getNumFrames() >= 2 &&
        current->getNumFrames() <= static_cast<size_t>(INT32_MAX)) {
        left = current->getChannelData(0);
        // A mono file feeds both sides from its one channel.
        right = current->getNumChannels() > 1 ? current->getChannelData(1) : left;
        frames = static_cast<int32_t>(current->getNumFrames());
    }
    if (left == nullptr || right == nullptr) frames = 0;
    engine.restart();
    // One less than the frame count, because reading a position also needs the frame after it.
    // With 1000 frames, position 998.5 reads frames 998 and 999, the last one.
    engine.wrapLength = frames - 1;
    engine.jitterUnit = frames;
}

void SEGranYouL8::readParameters() {
    auto value = [&](int32_t id) { return settings[id].load(std::memory_order_relaxed); };
    engine.setShape(wholeSamples(value(idMinStatic)), wholeSamples(value(idMaxStatic)), value(idZeroPercent),
                    value(idMinPitch), value(idMaxPitch), value(idChangePitch), value(idStretch1), value(idStretch2));
    engine.singlePrecisionDraws = true;
    const int32_t fade = wantedFade.load(std::memory_order_relaxed);
    if (fade != engine.fadeLength) {
        // At most maxFade cosines, once per change of "Fade".
        GrainEngine::fillWindow(window.data(), fade);
        // Length and index change together with the window; an old index could otherwise lie past
        // the end of a shorter fade.
        engine.fadeLength = fade;
        engine.fadeIndex = 0;
    }
}

void SEGranYouL8::readFile(double pos, double& l, double& r) const {
    // The negated test also catches NaN, which would make the cast below undefined.
    if (!(pos >= 0.0 && pos < engine.wrapLength)) pos = 0.0;  // keeps a stray position inside the file
    const auto c = static_cast<size_t>(pos);
    const double fraction = pos - static_cast<double>(c);
    // Linear interpolation: position 10.25 gives three quarters of frame 10 plus one quarter of
    // frame 11.
    l = left[c] + (left[c + 1] - left[c]) * fraction;
    r = right[c] + (right[c + 1] - right[c]) * fraction;
}

void SEGranYouL8::process() {
    if (m_sampleOut.size() < 2) return;
    const uint32_t length = portBlockSize;
    double* outL = sampleOutput(0);
    double* outR = sampleOutput(1);
    // The audio thread must not wait, so a block that meets a takeover on the idle side is silent.
    // Past this point, each way out has to unlock.
    if (!blockLock.tryLock()) {
        std::fill_n(outL, length, 0.0);
        std::fill_n(outR, length, 0.0);
        return;
    }
    // Tells the idle side that blocks still run, so it leaves pending files to them.
    idleWatch.blockRan(getCurrentCycle());
    // Comes before the frame check and the settings, so a newly chosen file is already heard in
    // this block.
    takeOver();
    if (frames < 2) {
        std::fill_n(outL, length, 0.0);
        std::fill_n(outR, length, 0.0);
        blockLock.unlock();
        return;
    }
    readParameters();
    engine.run(length, window.data(), outL, outR,
               [this](double pos, double& l, double& r) { readFile(pos, l, r); });
    blockLock.unlock();
}

}  // namespace quorel
