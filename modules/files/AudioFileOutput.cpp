/*
 * Writes the module's input blocks to audio files and handles their names, takes and layout.
 * Choosing a file posts a command that comes back through handleCommand to reserveName, which
 * claims the path and enables the recording switch. Switching it on builds the paths with
 * makeFileName and opens the files; clockTick then interleaves each block into per-file buffers
 * and writes it until stopRecording closes them. The file table, its buffers and the recording
 * flag are shared with the audio thread, so they change under the lock. Changes of block size or
 * layout go through prepareFiles, which ends a running recording before it rebuilds the table.
 */
#include "modules/files/AudioFileOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/Preferences.h"
#include "core/StringRoutines.h"
#include "engine/FileSystem.h"
#include "media/AudioFile.h"
#include "media/MediaPath.h"
#include "media/StreamedAudioFile.h"
#include "media/Streamer.h"
#include "modules/files/DateStamp.h"
#include "modules/shared/CommandTable.h"
#include "modules/shared/NetworkFileName.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

// Sent by postCommand and answered in handleCommand by reserveName. It is left out of ownCommands,
// so getCommands does not add it to the listed names.
const char* const reserveCommand = "AFR_setFilename";
const commands::Command ownCommands[] = {{fileNameCommand, fileNameCommandHelp}};
const char* const depthTexts[] = {"16 bits", "24 bits", "32 bits float"};
const char* const monoTexts[] = {"mono"};
const char* const stereoTexts[] = {"mono", "stereo"};
constexpr int32_t controlFile = 7;
constexpr int32_t controlToggle = 9;

std::string defaultExtension() { return readPreference(pref::diskIOPreferredFormat) != 0 ? "wav" : "aiff"; }

// Container number passed to Streamer::openWrite. The extension must already be lowercase; "wav"
// and any extension not named here give 0.
int32_t containerOf(const std::string& extension) {
    if (extension == "aif" || extension == "aiff") return 1;
    if (extension == "flac") return 2;
    if (extension == "w64") return 3;
    return 0;
}

// Integer files hold [-1, 1]: beyond it (and NaN) the sample is clipped, not wrapped.
inline float clamped(double x) {
    // Written as a negated comparison so that NaN, for which every comparison is false, lands here
    // and becomes 1.0. So 1.5 gives 1.0, -3.0 gives -1.0 and 0.25 passes through.
    if (!(x <= 1.0)) return 1.0f;
    if (x < -1.0) return -1.0f;
    return static_cast<float>(x);
}

Parameter* makeText(ParameterSource* owner, int32_t id, const char* name, int32_t kind) {
    auto* parameter = new Parameter(owner, id, translate(name), "", kind, true, "", Parameter::curveLinear);
    return parameter;
}

}  // namespace

void AudioFileOutput::setWallClock(WallClock clock) { datestamp::setWallClock(clock); }

// Limits the channel count to 1 to 64, so a request for 0 channels gives a one-channel module
// whose type id ends in "_1". The file table gets its entries here but no sample buffers; those
// need the block size and are made in prepareFiles.
AudioFileOutput::AudioFileOutput(uint32_t channels, bool multipleFiles)
    : channelCount(std::clamp<uint32_t>(channels, 1, 64)), multiple(multipleFiles) {
    char id[64];
    std::snprintf(id, sizeof id, "com.quorel.AudioFileOutput_%u", channelCount);
    typeId = id;
    typeName = "AudioFileOutput";
    NamedObject::setName(translate("Audio File Recorder"));
    numSampleIn = channelCount;
    flags &= ~flagRandomizeParameters;

    parameters.emplace(idBitDepth, makeChoice(this, idBitDepth, "Bit depth", depthTexts));
    Parameter* file = makeText(this, idFile, "File", controlFile);
    file->setAttribute("fileOperation", "save");
    file->setAttribute("fileType", "audio");
    file->setAttribute("isDisabled", "1");
    file->setAttribute("isMutableSaveable", "1");
    // The name is kept out of saved state until "Save filename" is switched on, which makes this
    // parameter saveable in parameterChanged.
    file->setSaveable(false);
    parameters.emplace(idFile, file);
    auto* record = new Parameter(this, idRecording, translate("Recording"), false, controlToggle, true,
                                 Parameter::curveLinear);
    record->setChoices({translate("Start"), translate("Stop")});
    record->setSaveable(false);
    // The switch stays locked until reserveName has claimed a file name and enables it.
    record->setEditable(false);
    parameters.emplace(idRecording, record);
    parameters.emplace(idTakes, makeCheckBox(this, idTakes, "Create new files for each record", false));
    for (auto [pid, name] : {std::pair{idCurrentTake, "Current take"}, std::pair{idElapsed, "Elapsed time"},
                             std::pair{idSize, "Size on disk"}}) {
        Parameter* text = makeText(this, pid, name, controlValueDisplay);
        text->setSaveable(false);
        if (pid != idCurrentTake) text->setAttribute("isDisabled", "1");
        parameters.emplace(pid, text);
    }
    parameters.emplace(idMultipleFiles, makeCheckBox(this, idMultipleFiles, "Create multiple files", false));
    // Stereo files are offered only for an even channel count. With 5 channels, 5 / 2 would give
    // two files and leave the last channel in none.
    if (channelCount % 2 == 0)
        parameters.emplace(idChannelsPerFile, makeChoice(this, idChannelsPerFile, "Channels per file", stereoTexts));
    else
        parameters.emplace(idChannelsPerFile, makeChoice(this, idChannelsPerFile, "Channels per file", monoTexts));
    parameters.emplace(idNeverOverwrite, makeCheckBox(this, idNeverOverwrite, "Never overwrite files", false));
    parameters.emplace(idSaveFilename, makeCheckBox(this, idSaveFilename, "Save filename", false));
    parameters.emplace(idNeverAppend, makeCheckBox(this, idNeverAppend, "Never append to files", false));
    files.resize(multiple ? channelCount / channelsPerFile : 1);
}

// The idle list and the clock both call into this object, so it leaves them before the files are
// closed. The listener is removed from the context remembered in initialize, the one it was added
// to.
AudioFileOutput::~AudioFileOutput() {
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
    clockLink.detach(this, getContext(), dspInfo);
    lock.lock();
    recording.store(false);
    closeFiles();
    lock.unlock();
}

bool AudioFileOutput::offline() const { return dspInfo != nullptr && dspInfo->offline.load() != 0; }

void AudioFileOutput::initialize() {
    prepareFiles();
    clockLink.attach(this, getContext(), dspInfo);
    // The remembered context doubles as a flag, so a repeated initialize does not add the listener
    // twice.
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
}

void AudioFileOutput::resetStaticDSP() { clockLink.beforeChange(dspInfo); }

// The interleave buffers are sized from the block size, so new DSP settings need a new table. This
// also ends a running recording. The clock link's afterChange completes what beforeChange began in
// resetStaticDSP.
void AudioFileOutput::dspInfoChanged() {
    prepareFiles();
    clockLink.afterChange(this, getContext(), dspInfo);
    if (DorvelContext* instance = getContext()) instance->pushEvent(InstanceEvent::redrawRequest, nullptr);
}

// Must be called with the lock held. Each open file goes to the streamer through a close request
// and its pointer is cleared at once, so a second call finds nothing to close. The reserved name
// is also taken off the streamer's open-for-write list, if it is still there.
void AudioFileOutput::closeFiles() {
    const bool now = offline();
    for (Entry& entry : files) {
        if (entry.file != nullptr) IORequest::createCloseRequest(entry.file, now);
        entry.file = nullptr;
    }
    if (!reservedName.empty())
        if (Streamer* streamer = Streamer::existingInstance(); streamer && streamer->isFileOpenedInWrite(reservedName))
            streamer->removeFileFromOpenWriteList(reservedName);
}

void AudioFileOutput::prepareFiles() {
    // A layout change that reaches a running recording (OSC, automation) ends it first.
    lock.lock();
    recording.store(false, std::memory_order_release);
    closeFiles();
    const uint32_t block = dspInfo != nullptr ? dspInfo->blockSize : 0;
    // With 8 channels and 2 per file this makes 4 entries, each with a buffer of block size times
    // 2 floats. A single file has one buffer of block size times all channels.
    const size_t entries = multiple ? channelCount / channelsPerFile : 1;
    files.clear();
    files.resize(entries);
    if (block > 0) {
        const size_t width = multiple ? channelsPerFile : channelCount;
        for (Entry& entry : files) entry.buffer.reset(new float[static_cast<size_t>(block) * width]());
    }
    lock.unlock();
}

// Defers the reservation to a module command addressed by this module's UID, so reserveName does
// not run inside the parameter change. Without an instance nothing is posted.
void AudioFileOutput::postCommand() {
    DorvelContext* instance = getContext();
    if (instance == nullptr) return;
    InstanceEvent event(InstanceEvent::moduleCommand, getUID());
    event.setTexts(reserveCommand, "");
    instance->pushEvent(InstanceEvent::moduleCommand, &event);
}

void AudioFileOutput::reportError(const std::string& message) {
    logError() << message;
    if (DorvelContext* instance = getContext()) {
        InstanceEvent event(InstanceEvent::errorMessage, "");
        event.setText(message);
        instance->pushEvent(InstanceEvent::errorMessage, &event);
    }
}

void AudioFileOutput::setText(int32_t id, const std::string& text, bool broadcast) {
    Parameter* parameter = getParameter(id);
    if (parameter == nullptr) return;
    setParameterValue(parameter, text);
    if (broadcast) fireParameterUpdate(parameter, false);
}

void AudioFileOutput::setEnabled(int32_t id, bool enabled) {
    if (Parameter* parameter = getParameter(id)) parameter->setEditable(enabled);
}

// Builds the path to open: stem, take number, file index, then extension. For "/a/b.wav" with take
// 3 and index 1 it returns "/a/b_0003_1.wav"; an index of -1 leaves the index part out. As a side
// effect it sets lastName to the name without take and index, here "/a/b.wav", which
// startRecording compares with the next name.
std::string AudioFileOutput::makeFileName(const std::string& base, int32_t index, bool checkExisting) {
    const size_t dot = base.rfind('.');
    // For "/a.b/take" the last dot lies before the last slash, so the whole text is the stem and
    // the default extension is added.
    const size_t slash = base.rfind('/');
    // The extension is looked for in the last path component only.
    const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasDot ? base.substr(0, dot) : base;
    const std::string extension = hasDot ? base.substr(dot + 1) : defaultExtension();
    std::string name = stem;
    if (takes) {
        char number[16];
        std::snprintf(number, sizeof number, "_%04d", take);
        name += number;
    }
    const std::string indexPart = index >= 0 ? "_" + std::to_string(index) : std::string();
    std::string path = name + indexPart + "." + extension;
    lastName = stem + "." + extension;
    if (checkExisting && neverOverwrite && pathExists(path)) {
        const std::string stamp = datestamp::now();
        path = name + indexPart + "_" + stamp + "." + extension;
        // Without takes, lastName carries the stamp and so no longer equals the plain name in the
        // parameter; the next start then opens a new file instead of appending. With takes it
        // stays plain, so that the take number keeps counting up.
        if (!takes) lastName = stem + "_" + stamp + "." + extension;
        madeUnique = true;
    }
    return path;
}

// Opens the files for the current name and only then lets the audio thread in. An empty name
// switches the parameter back off. Files left from an earlier recording are closed first, and the
// reservation is released with them before the paths are opened.
void AudioFileOutput::startRecording() {
    frames.store(0);
    lock.lock();
    recording.store(false);
    Parameter* record = getParameter(idRecording);
    std::string name = getParameter(idFile)->getStringValue();
    if (name.empty()) {
        setParameterValue(record, false);
        lock.unlock();
        return;
    }
    std::string extension;
    // Only the copy used to pick the container is lowercased; the name keeps its own case. A
    // missing extension is appended to the name too, so that it can match lastName, which always
    // has one.
    getLowercaseExtension(fileNameOfPath(name), extension);
    if (extension.empty()) {
        extension = defaultExtension();
        name += "." + extension;
    }
    bool append = false;
    // The same name as last time means a further recording of it. With takes on, "_0001" is
    // followed by "_0002"; otherwise the old file is extended, unless appending is switched off or
    // a stamped name was made for it.
    if (!lastName.empty() && lastName == name) {
        if (takes)
            ++take;
        else
            append = !neverAppend && !madeUnique;
    }
    closeFiles();
    const int32_t container = containerOf(extension);
    const int32_t wavex = readPreference(pref::diskIOWavex);
    const int32_t rate = dspInfo != nullptr ? static_cast<int32_t>(dspInfo->sampleRateInt) : 44100;
    std::string path;
    try {
        const size_t count = multiple ? files.size() : 1;
        for (size_t k = 0; k < count && k < files.size(); ++k) {
            // When appending, the check for existing files is skipped: the file is expected to
            // exist, and a stamped path would start a new one.
            path = makeFileName(name, multiple ? static_cast<int32_t>(k) : -1, !append);
            std::string native;
            toNativeString(path, native);
            files[k].file = Streamer::openWrite(native, container, wavex, rate, depth,
                                                static_cast<int32_t>(multiple ? channelsPerFile : channelCount), append);
        }
    } catch (const AudioFileException& error) {
        // Files opened before the one that failed stay in the table. The recording flag is still
        // false, so clockTick does not write to them, and the next closeFiles hands them over.
        setParameterValue(record, false);
        lock.unlock();
        reportError(error.what());
        return;
    }
    if (takes) setText(idCurrentTake, path, true);
    for (int32_t id : {idBitDepth, idFile, idMultipleFiles, idChannelsPerFile}) setEnabled(id, false);
    floatSamples = depth == 32 && container != 2;  // FLAC holds 24-bit integers at most
    reservedName.clear();
    // Set last, after the files, the sample format and the names, so that a tick that sees true
    // finds them ready.
    recording.store(true, std::memory_order_release);
    lock.unlock();
    if (DorvelContext* instance = getContext()) instance->pushEvent(InstanceEvent::redrawRequest, nullptr);
}

void AudioFileOutput::stopRecording() {
    // Waits for a block being written to finish, so the files are not closed under the audio
    // thread.
    lock.lock();
    recording.store(false, std::memory_order_release);
    closeFiles();
    // Bit depth is left locked here. It is enabled again in reserveName, once another name has
    // been chosen, as the same name may still be appended to.
    for (int32_t id : {idFile, idMultipleFiles, idChannelsPerFile}) setEnabled(id, true);
    lock.unlock();
    if (DorvelContext* instance = getContext()) instance->pushEvent(InstanceEvent::redrawRequest, nullptr);
}

// Claims the chosen name on the streamer's write list so that a conflict shows before recording
// starts. An empty name, the one already reserved and the last one recorded need no new claim. On
// success the recording switch is enabled and the time and size displays are cleared; on a
// conflict the error is reported and the switch is locked.
void AudioFileOutput::reserveName() {
    const std::string name = getParameter(idFile)->getStringValue();
    if (name.empty() || name == reservedName || name == lastName) return;
    Streamer* streamer = Streamer::instance();
    if (!reservedName.empty() && streamer->isFileOpenedInWrite(reservedName))
        streamer->removeFileFromOpenWriteList(reservedName);
    setEnabled(idBitDepth, true);
    // makeFileName overwrites lastName, but nothing has been recorded under this name yet. Without
    // restoring it, the first recording would look like a repeat and would append or skip to take
    // 2.
    const std::string keptLast = lastName;
    const bool keptUnique = madeUnique;
    const std::string candidate = makeFileName(name, multiple ? 0 : -1, false);
    lastName = keptLast;
    madeUnique = keptUnique;
    const bool writing = streamer->isFileOpenedInWrite(candidate);
    if (!writing && !streamer->isFileOpenedInRead(candidate)) {
        streamer->addFileToOpenWriteList(candidate);
        reservedName = candidate;
        setEnabled(idRecording, true);
        if (takes) take = 1;
        setText(idElapsed, "", true);
        setText(idSize, "", true);
        return;
    }
    reportError(translate(writing ? "File is already opened for writing" : "File is already opened for reading"));
    setText(idFile, translate("No Selection"), false);
    setEnabled(idRecording, false);
}

void AudioFileOutput::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    switch (id) {
        case idBitDepth:
        // An id of -1 reads the settings again from all their parameters, while a bit depth change
        // stops after the depth. A choice outside 0 to 2 leaves the depth as it was.
        case -1: {
            const int32_t choice = intOf(getParameter(idBitDepth), -1);
            if (choice >= 0 && choice <= 2) depth = choice == 0 ? 16 : (choice == 1 ? 24 : 32);
            if (id == idBitDepth) break;
            takes = boolOf(getParameter(idTakes));
            if (takes) take = 1;
            multiple = boolOf(getParameter(idMultipleFiles));
            // The choice is an index: 0 means one channel per file, 1 means two. A one-channel
            // module is held at one.
            channelsPerFile = std::min<uint32_t>(intOf(getParameter(idChannelsPerFile)) + 1, channelCount);
            channelsPerFile = std::clamp<uint32_t>(channelsPerFile, 1, 2);
            // Comes after the layout fields, since the table is sized from them.
            prepareFiles();
            neverOverwrite = boolOf(getParameter(idNeverOverwrite));
            if (boolOf(getParameter(idSaveFilename))) {
                getParameter(idFile)->setSaveable(true);
                // A file name restored with the saved state has to be reserved before the
                // recording switch is enabled.
                postCommand();
            }
            neverAppend = boolOf(getParameter(idNeverAppend));
            break;
        }
        case idFile:
            madeUnique = false;
            postCommand();
            break;
        case idRecording:
            if (boolOf(parameter))
                startRecording();
            else
                stopRecording();
            break;
        case idTakes:
            takes = boolOf(parameter);
            if (takes) take = 1;
            break;
        case idMultipleFiles: {
            const bool value = boolOf(parameter);
            // prepareFiles ends a running recording, so a value that is sent again unchanged must
            // not reach it.
            if (value != multiple) {
                multiple = value;
                logInfo() << "Diff state.";
                prepareFiles();
            }
            break;
        }
        case idChannelsPerFile: {
            const uint32_t value =
                std::clamp<uint32_t>(std::min<uint32_t>(intOf(parameter) + 1, channelCount), 1, 2);
            if (value != channelsPerFile) {
                channelsPerFile = value;
                // A single file holds all channels whatever this value is, so the table is rebuilt
                // only in multiple-file mode.
                if (multiple) {
                    logInfo() << "Diff channels";
                    prepareFiles();
                }
            }
            break;
        }
        case idNeverOverwrite:
            neverOverwrite = boolOf(parameter);
            madeUnique = false;
            break;
        case idSaveFilename:
            getParameter(idFile)->setSaveable(boolOf(parameter));
            break;
        case idNeverAppend:
            neverAppend = boolOf(parameter);
            break;
        default:
            break;
    }
}

bool AudioFileOutput::handleCommand(const std::string& command, const std::string& argument) {
    const bool handled = Dorvel::handleCommand(command, argument);
    if (command != reserveCommand) return handled;
    reserveName();
    return true;
}

void AudioFileOutput::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool AudioFileOutput::getCommandHelp(const std::string& name, std::string& help) {
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

void AudioFileOutput::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    if (commands::commandOf(address) != fileNameCommand) {
        Dorvel::executeCommand(address, arguments);
        return;
    }
    applyNetworkFileName(*this, getParameter(idFile), arguments);
}

// Runs on the audio thread. The flag is tested first so that an idle recorder does not touch the
// lock, and again once the lock is held, because a stop may have come in between. A block that
// finds the lock busy is dropped and is not counted in the elapsed frames.
void AudioFileOutput::clockTick(int64_t cycleId, int32_t) {
    if (getMode() == modeMute || getMode() == modeBypass || !buffersReady) return;
    processAsSink(cycleId, true);
    if (!recording.load(std::memory_order_acquire) || !lock.tryLock()) return;
    if (!recording.load(std::memory_order_relaxed) || files.empty() || files[0].file == nullptr) {
        lock.unlock();
        return;
    }
    // Must not exceed the block size in dspInfo, from which prepareFiles sized the buffers.
    const uint32_t m = portBlockSize;
    frames.fetch_add(m, std::memory_order_relaxed);
    const bool keepRange = floatSamples;
    auto sample = [keepRange](double x) { return keepRange ? static_cast<float>(x) : clamped(x); };
    const bool direct = offline();
    if (!multiple) {
        float* buffer = files[0].buffer.get();
        for (uint32_t c = 0; c < channelCount; ++c) {
            const double* in = sampleInput(c);
            // Interleaves the channels frame by frame: with 2 channels, frame 3 of channel 1 goes
            // to index 7.
            for (uint32_t i = 0; i < m; ++i) buffer[i * channelCount + c] = sample(in[i]);
        }
        files[0].file->write(buffer, static_cast<uint64_t>(m) * channelCount, direct);
    } else {
        for (size_t k = 0; k < files.size(); ++k) {
            float* buffer = files[k].buffer.get();
            for (uint32_t c = 0; c < channelsPerFile; ++c) {
                // Consecutive inputs go to consecutive files: with two channels per file, channel
                // 1 of file 2 reads input 5.
                const double* in = sampleInput(static_cast<uint32_t>(k) * channelsPerFile + c);
                for (uint32_t i = 0; i < m; ++i) buffer[i * channelsPerFile + c] = sample(in[i]);
            }
            if (files[k].file != nullptr) files[k].file->write(buffer, static_cast<uint64_t>(m) * channelsPerFile, direct);
        }
    }
    lock.unlock();
}

// Refreshes the displays only when the whole second changes, so the file size is queried at most
// once per second shown. 3725 seconds appear as "01:02:05".
void AudioFileOutput::onNonGuiIdle() {
    if (dspInfo == nullptr || dspInfo->sampleRate <= 0.0) return;
    const auto seconds = static_cast<int64_t>(static_cast<double>(frames.load()) / dspInfo->sampleRate);
    if (seconds == lastShownSeconds) return;
    lastShownSeconds = seconds;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    setText(idElapsed, text, true);
    // The lock keeps a stop from closing the file while its size is read.
    if (!lock.tryLock()) return;
    double size = 0.0;
    if (recording.load() && !files.empty() && files[0].file != nullptr) {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(files[0].file->getPath(), error);
        // The first file stands for all, as each gets the same number of samples: four files of
        // 10485760 bytes show as 40 MB.
        if (!error) size = static_cast<double>(bytes) / 1048576.0 * static_cast<double>(files.size());
    }
    lock.unlock();
    // Size stays 0 when nothing is recording or the query fails, so the last size shown remains
    // after a stop.
    if (size > 0.001) {
        std::snprintf(text, sizeof text, "%f MB", size);
        setText(idSize, text, true);
    }
}

}  // namespace quorel
