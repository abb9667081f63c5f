/*
 * Plays a media-pool audio file as a loop with its own meter, tempo and beat count, and fits it
 * bar by bar to the host when a sync source is set. A file's settings live in a record keyed by
 * its pool name: choosing the file loads the record into the parameters, and parameter changes are
 * written back while a file is found. Loop values reach the audio thread from publish() through
 * atomics to snapshot() in process(), which rebuilds the streamer's segments when they differ.
 * recordsLock guards the records, blockLock the file swap. Saving turns the records into one text
 * attribute.
 */
#include "modules/files/AudioFileLooper2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <vector>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "core/StringRoutines.h"
#include "media/MediaPool.h"
#include "media/QxAudioFile.h"
#include "modules/audio/shared/Interpolation.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

const char* const noneText = "        None";
// Upper end of both amplitude sliders and of the clamp in sanitize(), so a stored record cannot
// bring in a gain beyond the slider's range.
constexpr double maxGain = 3.1622776601683795;

Parameter* number(ParameterSource* owner, int32_t id, const char* name, int32_t kind, double value, double min,
                  double max, double step, const char* unit, int32_t decimals, int32_t curve) {
    return new Parameter(owner, id, translate(name), kind, true, value, min, max, step, unit ? translate(unit) : "",
                         decimals, curve, "");
}

// value and max are indices into texts, not the numbers shown: for the numerator, index 3 shows
// "4" and index 63 shows "64".
Parameter* choice(ParameterSource* owner, int32_t id, const char* name, double value, const std::vector<std::string>& texts,
                  double max) {
    auto* p = new Parameter(owner, id, translate(name), controlChoice, true, value, 0.0, max, 1.0, "", 0,
                            Parameter::curveLinear, "");
    p->setChoices(texts);
    return p;
}

// These are the entries of the denominator list. loadRecord() turns the value into a list index
// with a rounded base-2 logarithm, so a 3 let through here would show as index 2, which is "4".
bool isPowerOfTwoDenominator(int32_t d) { return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32; }

// Values that would divide by zero or make the loop meaningless go back to their defaults;
// others beyond a parameter's range are held at its ends.
void sanitize(FileLoopInfo& r, const std::string& name) {
    // This part just logs. The assignment after the comma sets the default, and the if in front
    // governs both.
    auto bad = [&](const char* field) {
        logError() << "AudioFileLooper2: " << name << " " << field << " out of range, default used";
    };
    if (r.timeSigNumerator < 1) bad("time sig num"), r.timeSigNumerator = 4;
    r.timeSigNumerator = std::min(r.timeSigNumerator, 64);
    if (!isPowerOfTwoDenominator(r.timeSigDenominator)) bad("time sig denom"), r.timeSigDenominator = 4;
    // The test is negated so that NaN, which fails every ordering comparison, takes the default as
    // well. buildRegion() later divides by a bar count made from the beats.
    if (!(r.beats > 0.0 && std::isfinite(r.beats))) bad("num_beats"), r.beats = 4.0;
    if (!(r.bpm > 0.0 && std::isfinite(r.bpm))) bad("bpm"), r.bpm = 120.0;
    // NaN needs a test of its own, because the comparisons inside std::clamp would let it through.
    if (std::isnan(r.fileAmplitude)) bad("fileamp"), r.fileAmplitude = 0.0f;
    r.fileAmplitude = std::clamp(r.fileAmplitude, 0.0f, static_cast<float>(maxGain));
    if (r.interpolation < 0 || r.interpolation > 5) bad("interpolation"), r.interpolation = 0;
    if (r.meterAdaptation < 0 || r.meterAdaptation > 1) bad("meter adaptation"), r.meterAdaptation = 0;
    if (r.stretchType < 0 || r.stretchType > 2) bad("stretch"), r.stretchType = 0;
    if (std::isnan(r.pitchCents)) bad("pitch"), r.pitchCents = 0.0f;
    r.pitchCents = std::clamp(r.pitchCents, -1200.0f, 1200.0f);
    // The lower limit resets while the upper one holds: 9 becomes 800, but 5000 becomes 4000. NaN
    // fails the comparison and becomes 800 too.
    if (!(r.grainSize >= 10.0f)) bad("stretch0"), r.grainSize = 800.0f;
    r.grainSize = std::min(r.grainSize, 4000.0f);
}

// strtol stops at the first character that is not part of the number, so "4.7" gives 4 and text
// without digits gives 0. The clamp matters where long has 64 bits: 3000000000 becomes 2147483647
// instead of wrapping.
int32_t toInt(const std::string& text) {
    const long v = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// Starts a record from the meter, tempo, key and loop data stored with the file; the remaining
// settings begin with the same values for every file.
FileLoopInfo FileLoopInfo::ofFile(QxAudioFile& file) {
    FileLoopInfo r;
    r.timeSigNumerator = file.m_timeSigNum;
    r.timeSigDenominator = file.m_timeSigDen;
    r.beats = file.m_numBeats;
    r.bpm = file.m_bpm;
    r.rootKey = file.m_rootKey;
    r.loopFlag = file.m_isLoop ? 1 : 0;
    r.loopStart = file.m_loopStart;
    r.loopEnd = file.m_loopEnd;
    r.fileAmplitude = 1.0f;
    r.stretchType = 0;
    r.grainSize = 800.0f;
    r.meterAdaptation = 1;
    r.interpolation = 5;
    r.pitchCents = 0.0f;
    return r;
}

// Writes one line per record, the name first and twelve values after it. readFileLoopInfos() finds
// the values by position, so a change of order here has to be made there too, and a new field
// belongs at the end. Root key and loop flag are not written.
std::string writeFileLoopInfos(const std::map<std::string, FileLoopInfo>& records) {
    std::ostringstream out;
    // Keeps the decimal mark a point and integers free of grouping marks, whatever the global
    // locale is.
    out.imbue(std::locale::classic());
    for (const auto& [name, r] : records)
        out << name << ';' << r.fileAmplitude << ';' << r.interpolation << ';' << r.timeSigNumerator << ';'
            << r.timeSigDenominator << ';' << r.beats << ';' << r.bpm << ';' << r.loopStart << ';' << r.loopEnd << ';'
            << r.meterAdaptation << ';' << r.stretchType << ';' << r.pitchCents << ';' << r.grainSize << ";\n";
    return out.str();
}

// Merges the text into the given records: a name that is already there is replaced, names the text
// lacks stay as they are. A line with fewer fields is accepted, and the absent ones keep the
// defaults of a new record.
void readFileLoopInfos(const std::string& text, std::map<std::string, FileLoopInfo>& records) {
    std::istringstream in(text);
    std::string line;
    while (getLine(in, line)) {
        std::vector<std::string> f;
        splitString(line, ";", f);
        if (f.empty() || f[0].empty()) continue;
        FileLoopInfo r;
        r.grainSize = 800.0f;
        // A field beyond the end of the line leaves the target untouched. One that fails to decode
        // is logged and the line is still used; sanitize() then checks the result.
        auto decimal = [&](size_t i, const char* what, double& out) {
            if (i >= f.size()) return;
            if (!QStringToDouble(f[i], out)) logError() << "AudioFileLooper2::postLoad()" << what << " decoding";
        };
        // These three are floats in the record while the decoder fills doubles, so they take a
        // detour through locals that start with the record's defaults.
        double amp = r.fileAmplitude, pitch = r.pitchCents, grain = r.grainSize;
        decimal(1, "fileamp", amp);
        if (f.size() > 2) r.interpolation = toInt(f[2]);
        if (f.size() > 3) r.timeSigNumerator = toInt(f[3]);
        if (f.size() > 4) r.timeSigDenominator = toInt(f[4]);
        decimal(5, "num_beats", r.beats);
        decimal(6, "bpm", r.bpm);
        if (f.size() > 7) r.loopStart = toInt(f[7]);
        if (f.size() > 8) r.loopEnd = toInt(f[8]);
        if (f.size() > 9) r.meterAdaptation = toInt(f[9]);
        if (f.size() > 10) r.stretchType = toInt(f[10]);
        decimal(11, "pitch", pitch);
        decimal(12, "stretch0", grain);
        r.fileAmplitude = static_cast<float>(amp);
        r.pitchCents = static_cast<float>(pitch);
        r.grainSize = static_cast<float>(grain);
        // The text holds neither of these, so they get fixed values. When the current file's
        // record is loaded after postLoad(), loadRecord() keeps the values already in use instead.
        r.rootKey = 255;
        r.loopFlag = 0;
        sanitize(r, f[0]);
        records[f[0]] = r;
    }
}

AudioFileLooper2::AudioFileLooper2() {
    typeId = "com.quorel.AudioFileLooper2";
    typeName = "AudioFileLooper2";
    NamedObject::setName(translate("Looper"));
    numSampleOut = 2;
    MediaPool* pool = MediaPool::instance();
    pool->addUser(MediaKind::Audio, this);
    registered = true;

    auto* file = new Parameter(this, idAudioFile, translate("Audio File"), translate(noneText), controlChoice, true, "",
                               Parameter::curveLinear);
    file->setAttribute("isFilename", "1");
    file->setAttribute("isMediaPoolAudio", "1");
    // The list opens with the "none" entry. The names after it are the pool's unique names, which
    // are also the keys of loopInfos and what parameterChanged() resolves to a path.
    std::vector<std::string> files = {translate(noneText)};
    for (const std::string& path : pool->getPaths(MediaKind::Audio)) {
        const std::string& name = pool->getUniqueName(path);
        files.push_back(name);
        // A pool file of another class is listed too, but it gets no record.
        if (auto* audio = dynamic_cast<QxAudioFile*>(pool->findFile(path))) loopInfos[name] = FileLoopInfo::ofFile(*audio);
    }
    file->setChoices(files);
    parameters.emplace(idAudioFile, file);
    auto* shortcut = new Parameter(this, idShortcut, translate("MediaPool Shortcut"), 8, false, 0.0, 0.0, 1.0, 0.01, "",
                                   3, Parameter::curveLinear, "");
    shortcut->setHostListed(true);
    parameters.emplace(idShortcut, shortcut);
    parameters.emplace(idMainAmplitude, number(this, idMainAmplitude, "Main Amplitude", controlSlider, 1.0, 0.0, maxGain,
                                               0.1, "dB", 3, Parameter::curveCubicGain));
    parameters.emplace(idFileAmplitude, number(this, idFileAmplitude, "File Amplitude", controlSlider, 1.0, 0.0, maxGain,
                                               0.1, "dB", 3, Parameter::curveCubicGain));
    parameters.emplace(idInterpolation, interpolation::makeParameter(this, idInterpolation, interpolation::spline6));
    std::vector<std::string> numerators;
    for (int i = 1; i <= 64; ++i) numerators.push_back(std::to_string(i));
    // Both defaults are list indices: 3 here and 2 for the denominator each select "4", which
    // makes 4/4.
    parameters.emplace(idNumerator, choice(this, idNumerator, "time sig num", 3, numerators, 63));
    parameters.emplace(idDenominator, choice(this, idDenominator, "time sig denom", 2, {"1", "2", "4", "8", "16", "32"}, 5));
    parameters.emplace(idBeats, number(this, idBeats, "Number of beats", controlSlider, 4.0, 0.0, 256.0, 0.01, "beats",
                                       6, Parameter::curveLinear));
    parameters.emplace(idBPM, number(this, idBPM, "Orig.BPM", controlSlider, 120.0, 1.0, 999.0, 0.01, "bpm", 6,
                                     Parameter::curveLinear));
    parameters.emplace(idInPoint, new Parameter(this, idInPoint, translate("In Point"), 0, controlSlider, true,
                                                translate("offset"), 0, 2147483646, Parameter::curveLinear));
    parameters.emplace(idOutPoint, new Parameter(this, idOutPoint, translate("Out Point"), 1, controlSlider, true,
                                                 translate("offset"), 1, 2147483647, Parameter::curveLinear));
    parameters.emplace(idMeterAdaptation,
                       choice(this, idMeterAdaptation, "Meter Adaptation", 1, {translate("None"), translate("Trunc-n-Mute")}, 1));
    parameters.emplace(idStretchType,
                       choice(this, idStretchType, "Stretch Type", 0, {translate("None"), translate("CHEAP-OLA")}, 2));
    parameters.emplace(idPitchShift, number(this, idPitchShift, "Pitch Shift", controlSlider, 0.0, -1200.0, 1200.0, 0.01,
                                            "cents", 6, Parameter::curveLinear));
    parameters.emplace(idGrainSize, number(this, idGrainSize, "Stretch Grain Size", controlSlider, 800.0, 10.0, 4000.0,
                                           0.01, "samples", 6, Parameter::curveLinear));
    parameters.emplace(idUpdateLoopPoints, choice(this, idUpdateLoopPoints, "Update loop points", 0,
                                                  {translate("While Draging"), translate("On Release")}, 1));
    // Takes the presets flag out and adds the sync one, leaving the other bits as the base class
    // set them.
    flags = (flags & ~flagPresets) | flagFollowsSync;
}

// The idle lists hold plain pointers to this object, so it leaves them before its members go. The
// pool is asked for with existingInstance() because it may already be gone at this point.
AudioFileLooper2::~AudioFileLooper2() {
    leaveIdleLists();
    if (registered)
        if (MediaPool* pool = MediaPool::existingInstance()) pool->removeUser(MediaKind::Audio, this);
}

// Can be called repeatedly: a set idleContext means the module has joined already. Without a
// context it does nothing, and a later initialize() tries again.
void AudioFileLooper2::joinIdleLists() {
    if (idleContext != nullptr || getContext() == nullptr) return;
    idleContext = getContext();
    idleContext->addGuiIdleListener(this);
    idleContext->addNonGuiIdleListener(this);
}

// Leaves the context that was joined, which is remembered because getContext() may return another
// one by now.
void AudioFileLooper2::leaveIdleLists() {
    if (idleContext == nullptr) return;
    idleContext->removeGuiIdleListener(this);
    idleContext->removeNonGuiIdleListener(this);
    idleContext = nullptr;
}

void AudioFileLooper2::initialize() {
    const double r = dspInfo != nullptr ? dspInfo->sampleRate : 44100.0;
    // Keeps the beat count above zero although the slider's range starts at 0.0; at 44100 Hz the
    // floor is about 0.00038 beats.
    if (Parameter* beats = getParameter(idBeats)) beats->setHardMin(1.0 / r * 16.666666666666668);
    // The new streamer is given nothing but the rate. Its segments and settings have to be
    // supplied again, which dspInfoChanged() does after calling this.
    streamer = std::make_unique<AudioRegionStreamer>(r);
    // The ramp length in samples, rounded up: 48000 Hz gives 278.64 and so 279. It is at least 1
    // because process() divides by it.
    rampLength = std::max(1, static_cast<int32_t>(std::ceil(r * 0.005804988662131519)));
    rampRemaining = 0;
    joinIdleLists();
}

// Leaving first lets initialize() join the lists of the context that is valid now. The settings
// are then copied from the parameters into the new streamer, and a rebuild is requested because
// the segments hold a ratio to the old sample rate.
void AudioFileLooper2::dspInfoChanged() {
    leaveIdleLists();
    initialize();
    rampRemaining = 0;
    streamer->setInterpolation(intOf(getParameter(idInterpolation), 5));
    streamer->setStretchType(intOf(getParameter(idStretchType), 0));
    streamer->setGrainSize(static_cast<int32_t>(doubleOf(getParameter(idGrainSize), 800.0)));
    streamer->setPitch(static_cast<float>(doubleOf(getParameter(idPitchShift), 0.0)));
    rebuildRequested.store(true);
}

// Hands over what the audio thread needs to lay out the region. The fields are stored one by one,
// so a block may see some of them early; process() compares its snapshot with the last built one
// in later blocks and rebuilds again. File gain travels through fileGainTarget, and interpolation,
// stretch, pitch and grain go straight to the streamer.
void AudioFileLooper2::publish() {
    shared.timeSigNumerator.store(currentInfo.timeSigNumerator, std::memory_order_relaxed);
    shared.timeSigDenominator.store(currentInfo.timeSigDenominator, std::memory_order_relaxed);
    shared.beats.store(currentInfo.beats, std::memory_order_relaxed);
    shared.bpm.store(currentInfo.bpm, std::memory_order_relaxed);
    shared.rootKey.store(currentInfo.rootKey, std::memory_order_relaxed);
    shared.loopFlag.store(currentInfo.loopFlag, std::memory_order_relaxed);
    shared.loopStart.store(currentInfo.loopStart, std::memory_order_relaxed);
    shared.loopEnd.store(currentInfo.loopEnd, std::memory_order_relaxed);
    shared.meterAdaptation.store(currentInfo.meterAdaptation, std::memory_order_relaxed);
}

// The counterpart of publish(). Gain, interpolation, stretch, pitch and grain keep the defaults of
// a new record here, so they must not be read from a snapshot.
FileLoopInfo AudioFileLooper2::snapshot() const {
    FileLoopInfo r;
    r.timeSigNumerator = shared.timeSigNumerator.load(std::memory_order_relaxed);
    r.timeSigDenominator = shared.timeSigDenominator.load(std::memory_order_relaxed);
    r.beats = shared.beats.load(std::memory_order_relaxed);
    r.bpm = shared.bpm.load(std::memory_order_relaxed);
    r.rootKey = shared.rootKey.load(std::memory_order_relaxed);
    r.loopFlag = shared.loopFlag.load(std::memory_order_relaxed);
    r.loopStart = shared.loopStart.load(std::memory_order_relaxed);
    r.loopEnd = shared.loopEnd.load(std::memory_order_relaxed);
    r.meterAdaptation = shared.meterAdaptation.load(std::memory_order_relaxed);
    return r;
}

bool AudioFileLooper2::hasRecord(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(recordsLock);
    return loopInfos.count(name) != 0;
}

// Returns a copy, so the caller works on it without the lock; an unknown name gives a default
// record.
FileLoopInfo AudioFileLooper2::record(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(recordsLock);
    auto found = loopInfos.find(name);
    return found != loopInfos.end() ? found->second : FileLoopInfo{};
}

// Writes one field of the current file's record, or nothing when no file is found. The plain
// function pointer accepts lambdas without captures, and the double carries the integer fields
// exactly.
void AudioFileLooper2::whenFound(void (*write)(FileLoopInfo&, double), double value) {
    if (!fileFound.load()) return;
    std::lock_guard<std::recursive_mutex> guard(recordsLock);
    write(loopInfos[currentName], value);
}

void AudioFileLooper2::announce(int32_t id) {
    if (Parameter* p = getParameter(id)) fireParameterUpdate(p, true);
}

void AudioFileLooper2::setPendingFile(QxAudioFile* file) {
    if (file != nullptr) {
        // The record is copied and the lock released before loadRecord(), which sets and announces
        // a dozen parameters; other threads would otherwise wait for the records all that time.
        std::unique_lock<std::recursive_mutex> guard(recordsLock);
        auto found = loopInfos.find(currentName);
        if (found != loopInfos.end()) {
            const FileLoopInfo info = found->second;
            guard.unlock();
            // Stored now, before the audio thread has adopted the file, because loadRecord()
            // derives the ranges of the loop points from it.
            currentFrames.store(file->getNumFrames());
            loadRecord(info, true);
        }
    }
}

// Sets the parameters from a record and announces each, so that the window shows it and the
// exchange stores it; the derived-beats rules stay quiet meanwhile.
void AudioFileLooper2::loadRecord(const FileLoopInfo& info, bool fromChoice) {
    // Without the flag, setting the tempo below would run beatsFromTempo() and replace the beats
    // set just before it, and new loop points would rescale them once more.
    loading.store(true);
    const uint8_t key = currentInfo.rootKey;
    const uint8_t flag = currentInfo.loopFlag;
    currentInfo = info;
    // A record read back from text has no real root key or loop flag, so the current ones are put
    // back before publishing.
    if (!fromChoice) {
        currentInfo.rootKey = key;
        currentInfo.loopFlag = flag;
    }
    publish();
    auto set = [&](int32_t id, double v) {
        if (Parameter* p = getParameter(id)) {
            setParameterValue(p, v);
            fireParameterUpdate(p, true);
        }
    };
    set(idFileAmplitude, info.fileAmplitude);
    set(idInterpolation, info.interpolation);
    set(idNumerator, info.timeSigNumerator - 1);
    // log2 of a power of two, rounded: the product alone falls just below 3 for 8, which the
    // choice list would show as "4".
    set(idDenominator, std::round(std::log(static_cast<float>(info.timeSigDenominator)) * 1.4426950408889634));
    set(idBeats, info.beats);
    set(idBPM, info.bpm);
    Parameter* in = getParameter(idInPoint);
    Parameter* out = getParameter(idOutPoint);
    // The upper ends follow the new file's length and are set before the values: 1000 frames allow
    // 998 for the in point and 999 for the out point. On the way from postLoad() the ranges stay
    // as they are.
    if (fromChoice && in != nullptr && out != nullptr) {
        const double frames = currentFrames.load();
        in->setUserMax(frames - 2);
        out->setUserMax(frames - 1);
    }
    // Both values are set before either is announced, because loopPoints() reads the two together
    // and would otherwise pair a new in point with the previous file's out point.
    if (in != nullptr && out != nullptr) {
        setParameterValue(in, info.loopStart);
        setParameterValue(out, info.loopEnd);
        fireParameterUpdate(in, true);
        fireParameterUpdate(out, true);
    }
    set(idMeterAdaptation, info.meterAdaptation);
    set(idStretchType, info.stretchType);
    if (fromChoice) {
        set(idGrainSize, info.grainSize);
        set(idPitchShift, info.pitchCents);
    } else {
        set(idPitchShift, info.pitchCents);
        set(idGrainSize, info.grainSize);
    }
    loading.store(false);
}

// Copies the name under the lock and searches the pool without it. The result is 0.0 when there is
// no pool or the name leads to no audio file, and beatsFromTempo() then leaves the beats alone.
double AudioFileLooper2::fileRateForBeats() {
    const std::string name = [&] {
        std::lock_guard<std::recursive_mutex> guard(recordsLock);
        return currentName;
    }();
    MediaPool* pool = MediaPool::existingInstance();
    if (pool == nullptr) return 0.0;
    auto* file = dynamic_cast<QxAudioFile*>(pool->findFile(pool->pathOfUniqueName(name)));
    return file != nullptr ? file->getSampleRate() : 0.0;
}

// Beats are the loop's seconds times the beats per second: 88200 frames at 44100 Hz last 2 s, and
// at 120 bpm that makes 4. The tempo comes from the record, so the caller has to store it there
// first.
void AudioFileLooper2::beatsFromTempo() {
    const FileLoopInfo r = record(currentName);
    const double rate = fileRateForBeats();
    if (!(rate > 0.0)) return;
    const double beats = (static_cast<double>(r.loopEnd) - r.loopStart) * (r.bpm / 60.0) / rate;
    if (Parameter* p = getParameter(idBeats)) {
        setParameterValue(p, beats);
        fireParameterUpdate(p, true);
    }
}

// Takes the two points in either order and uses the smaller as the start. An id of -1 refreshes
// the working copy alone; a real id also updates the record and rescales the beats.
void AudioFileLooper2::loopPoints(int32_t id) {
    const int32_t a = intOf(getParameter(idInPoint), 0);
    const int32_t b = intOf(getParameter(idOutPoint), 1);
    const int32_t lo = std::min(a, b);
    const int32_t hi = std::max(a, b);
    Parameter* out = getParameter(idOutPoint);
    const double userMax = out != nullptr ? out->getUserMax() : 0.0;
    const bool report = id == -1 ? (lo < 0 && hi > userMax) : (lo < 0 || userMax < hi);
    // This is a message and nothing more. buildRegion() is where the points are held within the
    // file.
    if (report) logError() << id << " out of bound [" << lo << ";" << hi << "] :" << userMax;
    // Read before the points are overwritten, since the new beat count is scaled by it. The
    // conversion to double keeps the subtraction from overflowing int32_t.
    const double oldLength = static_cast<double>(currentInfo.loopEnd) - currentInfo.loopStart;
    currentInfo.loopStart = lo;
    // Equal points become a loop of one frame: 500 and 500 give 500 to 501. At INT32_MAX the end
    // cannot move up, so the start moves down by one instead.
    currentInfo.loopEnd = lo == hi ? (hi == INT32_MAX ? hi : hi + 1) : hi;
    if (lo == hi && hi == INT32_MAX) currentInfo.loopStart = lo - 1;
    publish();
    if (id == -1) return;
    if (fileFound.load()) {
        std::lock_guard<std::recursive_mutex> guard(recordsLock);
        FileLoopInfo& r = loopInfos[currentName];
        r.loopStart = currentInfo.loopStart;
        r.loopEnd = currentInfo.loopEnd;
    }
    // Scaling the beats with the length keeps the tempo: a loop of 88200 frames and 4 beats cut to
    // 44100 frames gets 2. While a record is loading the beats come from the record, and an old
    // length of 0 would divide by zero.
    if (!loading.load() && oldLength != 0.0) {
        const double beats = (static_cast<double>(currentInfo.loopEnd) - currentInfo.loopStart) * currentInfo.beats / oldLength;
        if (Parameter* p = getParameter(idBeats)) {
            setParameterValue(p, beats);
            fireParameterUpdate(p, true);
        }
    }
}

// An id of -1 means that every parameter may have changed. The file choice is handled first in
// that case, so the code after the switch reads the values loadRecord() has just set.
void AudioFileLooper2::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    auto value = [&](int32_t pid, double fallback) { return doubleOf(getParameter(pid), fallback); };
    auto integer = [&](int32_t pid, int32_t fallback) { return intOf(getParameter(pid), fallback); };
    if (id == idAudioFile || id == -1) {
        Parameter* p = getParameter(idAudioFile);
        const std::string text = p != nullptr ? p->getStringValue() : std::string();
        MediaPool* pool = MediaPool::existingInstance();
        const std::string path = pool != nullptr ? pool->pathOfUniqueName(text) : std::string();
        // Without a pool the path is empty, so the first test also protects the pointer used in
        // the second.
        const bool resolves = !path.empty() && pool->getFileKind(path) == MediaKind::Audio;
        if (resolves) {
            std::lock_guard<std::recursive_mutex> guard(recordsLock);
            // setPendingFile() looks the record up by this name, so it changes first. A text that
            // does not resolve leaves the old name in place.
            currentName = text;
        }
        QxAudioFile* file = chosen.choose(resolves ? text : std::string());
        // Set before the record is loaded, because the updates that follow write through
        // whenFound(), and the denominator is ignored while no file is found.
        fileFound.store(file != nullptr);
        setPendingFile(file);
    }
    switch (id) {
        case idMainAmplitude:
            // The target is stored before rampStart is raised, so the block that sees the flag
            // computes its steps towards the new value.
            mainGainTarget.store(static_cast<float>(value(idMainAmplitude, 1.0)));
            ramping.store(true);
            rampStart.store(true);
            return;
        case idFileAmplitude:
            currentInfo.fileAmplitude = static_cast<float>(value(idFileAmplitude, 1.0));
            whenFound([](FileLoopInfo& r, double v) { r.fileAmplitude = static_cast<float>(v); }, currentInfo.fileAmplitude);
            fileGainTarget.store(currentInfo.fileAmplitude);
            ramping.store(true);
            rampStart.store(true);
            return;
        case idInterpolation:
            currentInfo.interpolation = integer(idInterpolation, 5);
            if (streamer) streamer->setInterpolation(currentInfo.interpolation);
            whenFound([](FileLoopInfo& r, double v) { r.interpolation = static_cast<int32_t>(v); }, currentInfo.interpolation);
            return;
        case idNumerator:
            // From list index to meter: index 3 means 4 beats a bar, and 0 to 63 cover 1 to 64.
            currentInfo.timeSigNumerator = std::clamp(integer(idNumerator, 3), 0, 63) + 1;
            publish();
            whenFound([](FileLoopInfo& r, double v) { r.timeSigNumerator = static_cast<int32_t>(v); },
                      currentInfo.timeSigNumerator);
            return;
        case idDenominator:
            if (fileFound.load()) {
                // The index is an exponent of two: 2 gives 4 and 5 gives 32.
                const auto d = static_cast<int32_t>(std::pow(2.0f, static_cast<float>(std::clamp(value(idDenominator, 2), 0.0, 5.0))));
                currentInfo.timeSigDenominator = d;
                publish();
                whenFound([](FileLoopInfo& r, double v) { r.timeSigDenominator = static_cast<int32_t>(v); }, d);
            }
            return;
        case idBeats:
            currentInfo.beats = value(idBeats, 4.0);
            publish();
            whenFound([](FileLoopInfo& r, double v) { r.beats = v; }, currentInfo.beats);
            return;
        case idBPM:
            currentInfo.bpm = value(idBPM, 120.0);
            publish();
            if (fileFound.load() && !loading.load()) {
                whenFound([](FileLoopInfo& r, double v) { r.bpm = v; }, currentInfo.bpm);
                // Comes after the record has the new tempo, since that is where beatsFromTempo()
                // reads it.
                beatsFromTempo();
            }
            return;
        case idInPoint:
        case idOutPoint:
            loopPoints(id);
            return;
        case idMeterAdaptation:
            currentInfo.meterAdaptation = integer(idMeterAdaptation, 1);
            publish();
            whenFound([](FileLoopInfo& r, double v) { r.meterAdaptation = static_cast<int32_t>(v); },
                      currentInfo.meterAdaptation);
            return;
        case idStretchType: {
            currentInfo.stretchType = integer(idStretchType, 0);
            if (streamer) streamer->setStretchType(currentInfo.stretchType);
            const bool on = currentInfo.stretchType != 0;
            // Pitch and grain size can be edited while a stretch type is selected and are locked
            // for "None".
            setParameterEditable(getParameter(idPitchShift), on);
            setParameterEditable(getParameter(idGrainSize), on);
            whenFound([](FileLoopInfo& r, double v) { r.stretchType = static_cast<int32_t>(v); }, currentInfo.stretchType);
            return;
        }
        case idPitchShift:
            currentInfo.pitchCents = static_cast<float>(value(idPitchShift, 0.0));
            if (streamer) streamer->setPitch(currentInfo.pitchCents);
            whenFound([](FileLoopInfo& r, double v) { r.pitchCents = static_cast<float>(v); }, currentInfo.pitchCents);
            return;
        case idGrainSize:
            currentInfo.grainSize = static_cast<float>(value(idGrainSize, 800.0));
            if (streamer) streamer->setGrainSize(static_cast<int32_t>(currentInfo.grainSize));
            whenFound([](FileLoopInfo& r, double v) { r.grainSize = static_cast<float>(v); }, currentInfo.grainSize);
            return;
        default:
            break;
    }
    // From here on the full refresh copies the parameters into currentInfo without writing them to
    // the record.
    if (id != -1) return;
    currentInfo.interpolation = integer(idInterpolation, 5);
    // Starting at zero makes a full refresh fade in over the ramp instead of jumping to the
    // targets.
    mainGain = 0.0f;
    fileGain = 0.0f;
    mainGainTarget.store(static_cast<float>(value(idMainAmplitude, 1.0)));
    fileGainTarget.store(static_cast<float>(value(idFileAmplitude, 1.0)));
    ramping.store(true);
    rampStart.store(true);
    currentInfo.timeSigNumerator = std::clamp(integer(idNumerator, 3), 0, 63) + 1;
    currentInfo.timeSigDenominator =
        static_cast<int32_t>(std::pow(2.0f, static_cast<float>(std::clamp(value(idDenominator, 2), 0.0, 5.0))));
    currentInfo.beats = value(idBeats, 4.0);
    currentInfo.bpm = value(idBPM, 120.0);
    loopPoints(-1);
    currentInfo.meterAdaptation = integer(idMeterAdaptation, 1);
    currentInfo.stretchType = integer(idStretchType, 0);
    const bool on = currentInfo.stretchType != 0;
    setParameterEditable(getParameter(idPitchShift), on);
    setParameterEditable(getParameter(idGrainSize), on);
    currentInfo.grainSize = static_cast<float>(value(idGrainSize, 800.0));
    currentInfo.pitchCents = static_cast<float>(value(idPitchShift, 0.0));
    if (streamer) {
        streamer->setInterpolation(currentInfo.interpolation);
        streamer->setStretchType(currentInfo.stretchType);
        streamer->setGrainSize(static_cast<int32_t>(currentInfo.grainSize));
        streamer->setPitch(currentInfo.pitchCents);
    }
    // loopPoints(-1) has published once already, but the meter adaptation was read after that.
    publish();
}

// The name joins the list even when the pool returns no audio file for the path; a record is made
// for audio files alone. An existing record under the same name is replaced by the file's own
// values.
void AudioFileLooper2::fileAdded(const std::string& path, const std::string& uniqueName, int32_t) {
    if (Parameter* p = getParameter(idAudioFile)) p->addChoice(uniqueName);
    MediaPool* pool = MediaPool::existingInstance();
    auto* file = pool != nullptr ? dynamic_cast<QxAudioFile*>(pool->findFile(path)) : nullptr;
    if (file == nullptr) return;
    std::lock_guard<std::recursive_mutex> guard(recordsLock);
    loopInfos[uniqueName] = FileLoopInfo::ofFile(*file);
}

// Drops the record with the name, so settings made for the file are lost, and adding it again
// starts from the file's own data.
void AudioFileLooper2::fileRemoved(const std::string&, const std::string& uniqueName, int32_t) {
    if (Parameter* p = getParameter(idAudioFile)) p->removeChoice(uniqueName);
    std::lock_guard<std::recursive_mutex> guard(recordsLock);
    loopInfos.erase(uniqueName);
}

// The position as a fraction of the whole file, not of the loop, and 0 without a file. The value
// is remembered so that onGuiIdle() can tell whether anything moved since it was last asked for.
float AudioFileLooper2::getPlayPosition() {
    const uint32_t frames = currentFrames.load();
    if (!streamer || frames == 0) return 0.0f;
    reportedPosition = streamer->filePosition() / frames;
    return static_cast<float>(reportedPosition);
}

// Checks the position at most once in 50 ms: with ticks of 20 ms it acts on the third.
// reportedPosition changes in getPlayPosition(), so the notice is repeated until someone reads the
// new position.
void AudioFileLooper2::onGuiIdle(double elapsedMilliseconds) {
    positionTimer += elapsedMilliseconds;
    if (positionTimer < 50.0) return;
    const uint32_t frames = currentFrames.load();
    const double position = streamer && frames != 0 ? streamer->filePosition() / frames : 0.0;
    if (position != reportedPosition) notifyContext(AudioContextProviderListener::moved);
    positionTimer = 0.0;
}

void AudioFileLooper2::onNonGuiIdle() {
    // A module the engine no longer processes takes its pending file here, so that the file
    // it let go of can leave the pool.
    const bool idle = idleWatch.noBlockSinceLastTick();
    // The lock is tried rather than awaited, so this thread never waits for a running block; a
    // failed try leaves the file pending for a later tick.
    if (idle && chosen.isPending() && blockLock.tryLock()) {
        applyPendingFile();
        blockLock.unlock();
    }
    // Runs on every tick, also while blocks are processed, because the audio thread adopts files
    // but leaves this call to the idle side.
    chosen.releaseRetired();
    if (streamer) streamer->reportOverrun();
}

void AudioFileLooper2::preSave() {
    Dorvel::preSave();
    std::lock_guard<std::recursive_mutex> guard(recordsLock);
    if (!loopInfos.empty()) setAttribute("FileLoopInfos", writeFileLoopInfos(loopInfos));
}

// Parses under the lock but loads from a copy after releasing it, as setPendingFile() does. The
// current file's record then overrides what its parameters held; without the attribute nothing
// changes.
void AudioFileLooper2::postLoad() {
    Dorvel::postLoad();
    if (!hasAttribute("FileLoopInfos")) return;
    FileLoopInfo info;
    bool found = false;
    {
        std::lock_guard<std::recursive_mutex> guard(recordsLock);
        readFileLoopInfos(getAttribute("FileLoopInfos"), loopInfos);
        auto it = loopInfos.find(currentName);
        found = it != loopInfos.end();
        if (found) info = it->second;
    }
    if (found) loadRecord(info, false);
}

// The caller must hold blockLock, since process() uses currentFile under it. adopt() may leave no
// current file; the length is then 0 and process() stays silent. The rebuild flag waits for the
// next block when the idle side made the swap.
void AudioFileLooper2::applyPendingFile() {
    if (!chosen.adopt()) return;
    currentFile = chosen.current();
    currentFrames.store(currentFile != nullptr ? currentFile->getNumFrames() : 0);
    rebuildRequested.store(true);
}

// Lays the loop out as segments whose times are in quarter notes. It needs the lock and a file
// with at least one frame and one channel, which process() checks before the call.
void AudioFileLooper2::buildRegion(const FileLoopInfo& info, bool synced, double hostBar, double tempo) {
    QxAudioFile& file = *currentFile;
    const double frames = file.getNumFrames();
    const double r = dspInfo->sampleRate;
    // Loop points from records or layouts may name frames beyond the file.
    const double start = std::clamp(static_cast<double>(info.loopStart), 0.0, std::max(0.0, frames - 1.0));
    // With the next line this leaves at least one frame to play: loop points of 1200 and 1500 in a
    // file of 1000 frames become 999 and 1000.
    double stop = std::clamp(static_cast<double>(info.loopEnd), 0.0, frames);
    if (stop <= start) stop = std::min(frames, start + 1.0);
    RegionSegment base;
    base.channel0 = file.getChannelData(0);
    base.channel1 = file.getNumChannels() >= 2 ? file.getChannelData(1) : nullptr;
    base.rateRatio = file.getSampleRate() / r;
    base.lastReadable = frames;
    const double beats = info.beats > 0.0 ? info.beats : 4.0;
    // Numerator and denominator are divisors below, so neither may be 0.
    const int32_t n = std::max(1, info.timeSigNumerator);
    const int32_t d = std::max(1, info.timeSigDenominator);
    streamer->beginRegion();
    // Returns the length so that the caller can move its time on by the same amount.
    auto add = [&](int32_t kind, double t, double length, double first, double end) {
        RegionSegment s = base;
        s.kind = kind;
        s.start = t;
        s.length = length;
        s.firstFrame = first;
        s.endFrame = end;
        streamer->addSegment(s);
        return length;
    };
    // Free running, or without adaptation, the loop is a single piece. Beats are counted in the
    // file's own denominator, so 8 beats in eighths last 8 / 8 * 4 = 4 quarter notes.
    if (!synced || info.meterAdaptation == 0) {
        add(RegionSegment::audio, 0.0, beats / d * 4.0, start, stop);
        streamer->endRegion();
        return;
    }
    // The file's bar in quarter notes; 3/4 and 6/8 both give 3.
    const double f = n * 4.0 / d;
    // May be fractional: 6 beats in 4/4 make 1.5 bars, so nb is 2, a bar holds the loop's frames
    // divided by 1.5, and half a bar, or 2 quarter notes, is missing at the end.
    const double bars = beats / n;
    const auto nb = static_cast<int64_t>(std::ceil(bars));
    const double framesPerBar = (stop - start) / bars;
    // Positive when the host's bar is longer and silence must fill it, negative when the file's
    // bar has to be cut.
    const double diff = hostBar - f;
    // The block size cancels out, which leaves one sample in quarter notes: about 0.000045 at 120
    // bpm and 44100 Hz. Gaps up to this size are treated as rounding and get no segment.
    const double eps = (dspInfo->blockSize / r) / 60.0 * tempo / dspInfo->blockSize;
    const double missing = (static_cast<double>(nb) - bars) * f;
    double x = start;
    double t = 0.0;
    // Two segments a bar at most: the walk ends where the streamer's storage does.
    const int64_t walk = std::min<int64_t>(nb, AudioRegionStreamer::segmentCapacity / 2);
    // The file position moves by a whole file bar each time, however much of it was played, so
    // every host bar begins on a bar line of the file.
    for (int64_t i = 0; i < walk; ++i, x += framesPerBar) {
        const bool last = i == nb - 1;
        // The host's bar is as long as the file's or longer. A 3/4 file under 4/4 gets 3 quarter
        // notes of audio and 1 of silence; in a short last bar the missing part is added to the
        // silence, so the bar still fills the host's.
        if (diff == 0.0 || diff > 0.0) {
            const bool shortBar = last && missing > eps;
            t += add(RegionSegment::audio, t, shortBar ? f - missing : f, x, std::min(x + framesPerBar, stop));
            if (diff == 0.0) {
                if (shortBar) t += add(RegionSegment::silence, t, missing, 0.0, 0.0);
            } else {
                t += add(RegionSegment::silence, t, shortBar ? missing + diff : diff, 0.0, 0.0);
            }
        } else {
            // The host's bar is shorter and the rest of each file bar is skipped. For 6 beats in
            // 4/4 under 3/4, the first bar plays 3 of its 4 quarter notes; the last has s = 2
            // left, so it plays 2 and is silent for 1.
            const double frac = static_cast<double>(nb) - bars;
            const double s = frac > eps ? (1.0 - frac) * f : 0.0;
            const double m = std::min(hostBar, s);
            const bool shortBar = last && m > eps;
            t += add(RegionSegment::audio, t, shortBar ? m : hostBar, x, std::min(x + hostBar * framesPerBar / f, stop));
            if (shortBar && hostBar - m > 0.0) t += add(RegionSegment::silence, t, hostBar - m, 0.0, 0.0);
        }
    }
    streamer->endRegion();
}

void AudioFileLooper2::process() {
    const uint32_t N = portBlockSize;
    double* out1 = sampleOutput(0);
    double* out2 = sampleOutput(1);
    // The audio thread does not wait: if the idle side is swapping the file, this block is silent.
    // Every return after this one has to release the lock.
    if (!blockLock.tryLock()) {
        std::fill_n(out1, N, 0.0);
        std::fill_n(out2, N, 0.0);
        return;
    }
    // Tells onNonGuiIdle() that blocks are still running, so that it leaves pending files to this
    // method.
    idleWatch.blockRan(getCurrentCycle());
    const double r = dspInfo->sampleRate;
    const TransportInfo* S = getSyncSource() != nullptr ? getSyncInfo() : nullptr;
    const bool synced = S != nullptr;
    const bool playing = synced ? S->playing != 0 : true;
    const bool swapped = chosen.isPending();
    if (swapped) applyPendingFile();
    const FileLoopInfo info = snapshot();
    // The host's bar in quarter notes, 3 for 6/8; without a sync source or with a denominator of 0
    // it is 4.
    const double h = synced && S->timeSigDenominator != 0 ? S->timeSigNumerator * 4.0 / S->timeSigDenominator : 4.0;
    // The exchange stands first so that the request is cleared even when another condition already
    // calls for a rebuild.
    bool rebuild = rebuildRequested.exchange(false) || swapped || synced != builtSynced;
    if (playing && synced && (h != builtHostBar || info.meterAdaptation != builtInfo.meterAdaptation)) rebuild = true;
    // Changes made while the transport stands still are not built at once. builtInfo keeps the old
    // values, so the difference is found when playing starts.
    if (playing && !info.sameRegion(builtInfo)) rebuild = true;
    bool rebuilt = false;
    if (rebuild) {
        if (currentFile != nullptr && currentFile->getNumFrames() > 0 && currentFile->getNumChannels() > 0)
            buildRegion(info, synced, h, synced ? S->tempo : info.bpm);
        // Updated even when there was nothing to build, so that an empty file does not ask for a
        // rebuild in every block.
        builtInfo = info;
        builtSynced = synced;
        if (synced) builtHostBar = h;
        rebuilt = true;
    }
    // The steps start from the present gains, so a change in the middle of a ramp bends it without
    // a jump and begins a full ramp length again.
    if (rampStart.exchange(false)) {
        rampRemaining = rampLength;
        mainGainStep = static_cast<float>((static_cast<double>(mainGainTarget.load()) - mainGain) / rampLength);
        fileGainStep = static_cast<float>((static_cast<double>(fileGainTarget.load()) - fileGain) / rampLength);
    }
    const bool haveRegion = currentFile != nullptr && streamer->segmentCount() > 0 && currentFile->getNumFrames() > 0;
    if (!fileFound.load() || !playing || !haveRegion) {
        // Nothing is heard here, so the gains jump to their targets and playback later starts at
        // the right level.
        if (ramping.load()) {
            mainGain = mainGainTarget.load();
            fileGain = fileGainTarget.load();
            mainGainStep = fileGainStep = 0.0f;
            ramping.store(false);
            rampRemaining = 0;
        }
        std::fill_n(out1, N, 0.0);
        std::fill_n(out2, N, 0.0);
        blockLock.unlock();
        return;
    }
    double Q = streamer->regionLength();
    // An active cycle that ends before the region does shortens the length at which the position
    // counts as past the end.
    if (synced && S->cycleActive && S->cycleEndPos > 0.0) Q = std::min(S->cycleEndPos, Q);
    double T = info.bpm;
    double x = playhead;
    if (!synced) {
        // A free play head wraps here: 4.25 in a loop of 4 quarter notes continues at 0.25, so the
        // overshoot is not lost.
        if (x > Q) x = std::fmod(x, Q);
    } else if (info.meterAdaptation == 0) {
        // Without adaptation the position comes from the host's in every block, so the loop
        // follows jumps of the transport but not its bar lines.
        T = S->tempo;
        x = S->ppqPos;
        if (x > Q) x = std::fmod(x, Q);
    } else {
        T = S->tempo;
        if (S->cycleActive) {
            playhead = std::max(playhead, S->cycleStartPos);
            if (playhead > S->cycleEndPos) playhead = S->ppqPos;
            if (playhead > Q) playhead = S->ppqPos;
        }
        // Otherwise the play head runs on by itself; these events set it anew, counted from the
        // bar start: host position 9.5 in a bar that begins at 8 gives 1.5. An active cycle counts
        // from its own start if the region is longer than that.
        if (playhead > Q || S->transportChanged || rebuilt) {
            const double base =
                S->cycleActive && streamer->regionLength() > S->cycleStartPos ? S->cycleStartPos : S->barStartPos;
            playhead = S->ppqPos - base;
        }
        x = playhead;
    }
    // std::fmod yields NaN for a length of 0 or an infinite position; the block then starts at 0.
    if (!std::isfinite(x)) x = 0.0;
    // The block's length in quarter notes: 512 samples at 120 bpm and 44100 Hz are about 0.0232.
    const double q = T / 60.0 / r * N;
    const bool stereo = currentFile->getNumChannels() >= 2;
    // A mono file renders into the first output alone; the second is copied from it at the end,
    // with the gain already applied.
    streamer->setPosition(out1, stereo ? out2 : nullptr, N, q, x);
    playhead = x + q;

    uint32_t k = 0;
    // A ramp may span blocks: 279 samples in blocks of 128 are taken as 128, 128 and 23. The inner
    // loop leaves k where the constant gain takes over.
    if (ramping.load() && rampRemaining > 0) {
        const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(rampRemaining), N);
        for (; k < count; ++k) {
            const double g = static_cast<double>(mainGain) * static_cast<double>(fileGain);
            out1[k] *= g;
            if (stereo) out2[k] *= g;
            mainGain += mainGainStep;
            fileGain += fileGainStep;
        }
        rampRemaining -= static_cast<int32_t>(count);
        // Sets the exact targets, because repeated float additions end slightly beside them.
        if (rampRemaining == 0) {
            mainGain = mainGainTarget.load();
            fileGain = fileGainTarget.load();
            mainGainStep = fileGainStep = 0.0f;
            ramping.store(false);
        }
    }
    const double g = static_cast<double>(mainGain) * static_cast<double>(fileGain);
    for (; k < N; ++k) {
        out1[k] *= g;
        if (stereo) out2[k] *= g;
    }
    if (!stereo) std::copy_n(out1, N, out2);
    blockLock.unlock();
}

}  // namespace quorel
