/*
 * Convolves the input with an impulse that is edited point by point through parameters or filled
 * from an audio file of the media pool. Writers work under writerLock on two arrays, raw for the
 * plain points and staging for the possibly faded ones, and publish copies staging into one of
 * three sets. The audio side picks up the newest set by exchanging slot indices through the atomic
 * spare, so it never waits for a writer. The block path and the one-sample path share one history.
 */
#include "modules/audio/FIRTable.h"

#include <algorithm>
#include <cstring>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/Parameter.h"
#include "modules/audio/shared/ModuleParameters.h"
#include "modules/files/MediaPoolChoice.h"

namespace quorel {

namespace {

const char* const inputName = "Audio Input";
const char* const outputName = "Audio Output";
const char* const latencyName = "Latency in samples";
const char* const noFileText = "        None";
const char* const audioFileName = "Audio File";
const char* const shortcutName = "MediaPool Shortcut";
const char* const lengthName = "Length";
const char* const fadeName = "Fade out impulse";

// At least one point stays in use, so convolve always has an index 0 to read; a Length of 0
// becomes 1.
int32_t heldLength(int32_t n) { return std::clamp(n, 1, FIRTable::pointCount); }

}  // namespace

FIRTable::FIRTable()
    : rawPoints(std::make_unique<Points>()),
      stagingPoints(std::make_unique<Points>()),
      sets(std::make_unique<ImpulseSet[]>(3)),
      history(std::make_unique<Points>()) {
    typeId = "com.quorel.FIRTable";
    typeName = "FIR Table";
    NamedObject::setName("FIR Table");
    numSampleIn = 1;
    numSampleOut = 2;
    flags |= flagValueSignal;

    raw = rawPoints->data();
    staging = stagingPoints->data();
    rawPoints->fill(0.0);
    stagingPoints->fill(0.0);
    history->fill(0.0);
    // A single 1.0 at the front passes the input through unchanged, in agreement with the default
    // of the parameter for point 0 below.
    raw[0] = staging[0] = 1.0;

    // The id of a point parameter is also its index in raw and staging; parameterChanged, takeFile
    // and loadPass rely on this.
    for (int32_t id = 0; id < pointCount; ++id) {
        const std::string name = "Point " + std::to_string(id);
        parameters.emplace(id, new Parameter(this, id, name, 1, true, id == 0 ? 1.0 : 0.0, -1.0, 1.0, 0.01, "", 6,
                                             Parameter::curveLinear, ""));
    }
    auto* file = new Parameter(this, idAudioFile, translate(audioFileName), translate(noFileText), 3, true, "",
                               Parameter::curveLinear);
    file->setAttribute("isMediaPoolAudio", "1");
    // The pool's audio files follow as the media pool tells this module of them.
    file->setChoices({translate(noFileText)});
    parameters.emplace(idAudioFile, file);
    auto* shortcut = new Parameter(this, idMediaPoolShortcut, translate(shortcutName), 8, false, 0.0, 0.0, 1.0, 0.01,
                                   "", 3, Parameter::curveLinear, "");
    shortcut->setHostListed(true);
    parameters.emplace(idMediaPoolShortcut, shortcut);
    parameters.emplace(idLength, new Parameter(this, idLength, translate(lengthName), pointCount, 1, true, "", 1,
                                               pointCount, Parameter::curveIntegerSteps));
    parameters.emplace(idFadeOut, new Parameter(this, idFadeOut, translate(fadeName), false, 2, true,
                                                Parameter::curveLinear));

    // Each of the three slots gets a valid impulse, so the audio side can read its slot before
    // anything has been published.
    for (int32_t slot = 0; slot < 3; ++slot) {
        std::copy(staging, staging + pointCount, sets[slot].working.begin());
        sets[slot].length = pointCount;
    }
    // Registered only once the parameters exist, because fileAdded and fileRemoved look up the
    // file parameter.
    pool = ensureMediaPool();
    if (pool != nullptr) pool->addUser(kindAudio, this);
}

FIRTable::~FIRTable() {
    if (pool != nullptr) pool->removeUser(kindAudio, this);
}

void FIRTable::nameChannels() {
    if (inputPorts.empty() || outputPorts.size() < 2) return;
    inputPorts[0].name = translate(inputName);
    outputPorts[0].name = translate(outputName);
    outputPorts[1].name = translate(latencyName);
}

// On the main side, like the pool's loads and unloads, so the file cannot leave the pool meanwhile.
bool FIRTable::findPooledAudio(const std::string& uniqueName, PooledAudio& out) const {
    mediachoice::FirstChannel channel;
    if (!mediachoice::pooledFirstChannel(uniqueName, channel)) return false;
    out.samples = channel.samples;
    out.frames = channel.frames;
    return true;
}

// The tail of the impulse meets the falling half of the fade; points at the length and above
// keep whatever they hold.
void FIRTable::refade() {
    bool on = false;
    if (Parameter* fade = getParameter(idFadeOut)) fade->getValue(on);
    if (!on || dspInfo == nullptr || dspInfo->fadeCurve == nullptr) return;
    const int32_t F = dspInfo->fadeLength;
    const int32_t N = length;
    // Fades the last points of the impulse, or all of them if it is shorter than the fade. With F
    // = 64 and N = 100, points 36 to 99 use curve entries 0 to 63; with N = 16, points 0 to 15 use
    // entries 48 to 63, so the fade still finishes at the end of its curve.
    const int32_t start = std::max(0, N - F);
    const int32_t offset = N < F ? F - N : 0;
    // Computed from raw and not from staging, so repeated calls do not fade the same points twice.
    for (int32_t i = start; i < N; ++i) staging[i] = (1.0 - dspInfo->fadeCurve[offset + i - start]) * raw[i];
}

// Call with writerLock held, since staging and writeSlot belong to the writers. While takeFile is
// collecting, nothing goes out, which spares a full copy per point and keeps partly filled
// impulses from being heard.
void FIRTable::publish() {
    if (collecting) return;
    ImpulseSet& set = sets[writeSlot];
    std::copy(staging, staging + pointCount, set.working.begin());
    set.length = length;
    // Writer, spare and reader each own one slot, and an exchange only swaps owners. With
    // writeSlot 0 and spare 1, spare becomes 0 with the mark and the writer continues in slot 1.
    // The release half makes the copied points visible before their index; if the reader took
    // nothing in between, the writer gets the unread older set back and overwrites it.
    writeSlot = spare.exchange(writeSlot | freshMark, std::memory_order_acq_rel) & ~freshMark;
}

// Audio side only. The mark tells that spare holds a set not yet read; without this test an
// exchange would bring back an older one. Handing in readSlot unmarked gives the old set to the
// writers, so the returned reference must not be used after the next call.
const FIRTable::ImpulseSet& FIRTable::adoptNewest() {
    if ((spare.load(std::memory_order_acquire) & freshMark) != 0)
        readSlot = spare.exchange(readSlot, std::memory_order_acq_rel) & ~freshMark;
    return sets[readSlot];
}

void FIRTable::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    ScopedLock guard(writerLock);
    if (id >= 0 && id < pointCount) {
        float value = 0.0f;
        if (Parameter* point = getParameter(id)) point->getValue(value);
        // Both arrays take the new value, then refade recomputes the tail of staging if the fade
        // is on.
        raw[id] = staging[id] = static_cast<double>(value);
        refade();
    } else if (id == idLength) {
        int32_t n = intOf(getParameter(idLength), pointCount);
        length = heldLength(n);
    } else if (id == idFadeOut) {
        bool on = boolOf(getParameter(idFadeOut));
        if (on)
            refade();
        else
            std::copy(raw, raw + pointCount, staging);
    } else if (id == idAudioFile) {
        Parameter* file = getParameter(idAudioFile);
        if (file == nullptr) return;
        const std::string name = file->getStringValue();
        // Choosing the name already in use does not reload the file, so points edited since then
        // are kept.
        if (name != currentFile) takeFile(name);
        refade();
    } else if (id == -1) {
        loadPass();
    } else {
        // Other ids do not affect the impulse, so nothing is published for them.
        return;
    }
    publish();
}

// The file's samples reach the points as edits do (each point then rounded to single
// precision), and Length follows the file; the impulse is published once at the end.
void FIRTable::takeFile(const std::string& name) {
    PooledAudio audio;
    if (findPooledAudio(name, audio) && audio.samples != nullptr) {
        // A file longer than the table is cut to its first pointCount samples.
        const int32_t n = static_cast<int32_t>(std::min<size_t>(audio.frames, pointCount));
        collecting = true;
        if (Parameter* lengthParameter = getParameter(idLength)) {
            setParameterValue(lengthParameter, n);
            fireParameterUpdate(lengthParameter, true);
        }
        // Runs over the whole table and not just the file's length, so that nothing of an earlier
        // impulse remains behind a shorter file.
        for (int32_t j = 0; j < pointCount; ++j) {
            Parameter* point = getParameter(j);
            if (point == nullptr) continue;
            if (j < n)
                setParameterValue(point, audio.samples[j]);
            else
                setParameterValue(point, 0.0f);
            fireParameterUpdate(point, true);
        }
        collecting = false;
    }
    currentFile = name;
}

// After loading: the stored points and Length, and a stored file's samples at full precision.
void FIRTable::loadPass() {
    for (int32_t id = 0; id < pointCount; ++id) {
        float value = 0.0f;
        if (Parameter* point = getParameter(id)) point->getValue(value);
        raw[id] = staging[id] = static_cast<double>(value);
    }
    int32_t n = intOf(getParameter(idLength), pointCount);
    // Unlike takeFile, this keeps the stored Length even when a file supplies the samples.
    length = heldLength(n);
    Parameter* file = getParameter(idAudioFile);
    const std::string name = file != nullptr ? file->getStringValue() : std::string();
    PooledAudio audio;
    if (name != currentFile && findPooledAudio(name, audio) && audio.samples != nullptr) {
        const size_t n = std::min<size_t>(audio.frames, pointCount);
        // Writes the arrays directly and leaves the point parameters alone. If the file is not in
        // the pool, the points read above stay in force.
        for (size_t j = 0; j < pointCount; ++j) raw[j] = staging[j] = j < n ? audio.samples[j] : 0.0;
    }
    currentFile = name;
    refade();
}

void FIRTable::fileAdded(const std::string&, const std::string& uniqueName, int32_t) {
    Parameter* file = getParameter(idAudioFile);
    if (file == nullptr) return;
    {
        // The lock covers only the change to the list of choices and is released before the
        // notification.
        ScopedLock guard(writerLock);
        file->addChoice(uniqueName);
    }
    parameterChoicesChanged(file);
}

void FIRTable::fileRemoved(const std::string&, const std::string& uniqueName, int32_t) {
    ScopedLock guard(writerLock);
    Parameter* file = getParameter(idAudioFile);
    if (file == nullptr) return;
    // Read before the choice is removed, because the comparison below needs the selection as it
    // was.
    const std::string current = file->getStringValue();
    file->removeChoice(uniqueName);
    parameterChoicesChanged(file);
    if (current != uniqueName) return;
    // Index 0 is the entry for no file, placed first in the constructor.
    setParameterValue(file, static_cast<int32_t>(0));
    fireParameterUpdate(file, true);
}

// Keeps the newest input at index 0 and sums from the oldest entry in use to the newest. With
// length 3 and points 1, 0.5, 0.25, an input of 1 followed by zeros gives 1, 0.5, 0.25, 0.
double FIRTable::convolve(const ImpulseSet& set, double x) {
    const int32_t n = set.length;
    double* h = history->data();
    // Only the positions in use move, so a longer length later brings older entries back.
    if (n > 1) std::memmove(h + 1, h, static_cast<size_t>(n - 1) * sizeof(double));
    h[0] = x;
    const double* k = set.working.data();
    double y = 0.0;
    for (int32_t i = n - 1; i >= 0; --i) y += k[i] * h[i];
    return y;
}

void FIRTable::process() {
    if (sampleInputs.empty() || m_sampleOut.size() < 2) return;
    // Adopted once per block, so points, length and reported latency belong to the same impulse
    // throughout.
    const ImpulseSet& set = adoptNewest();
    // Half the length, rounded down: 5 points give 2, the centre of a symmetric impulse, and 4
    // points also give 2.
    const double latency = static_cast<double>(set.length >> 1);
    const double* in = sampleInput(0);
    double* out = sampleOutput(0);
    double* delay = sampleOutput(1);
    for (uint32_t i = 0; i < portBlockSize; ++i) {
        out[i] = convolve(set, in[i]);
        delay[i] = latency;
    }
}

void FIRTable::processDiscrete() {
    if (sampleInputValues.empty() || sampleOutputValues.size() < 2) return;
    // Here a newly published impulse can take effect at any sample.
    const ImpulseSet& set = adoptNewest();
    sampleOutputValues[0] = convolve(set, sampleInputValues[0]);
    sampleOutputValues[1] = static_cast<double>(set.length >> 1);
}

}  // namespace quorel
