/*
 * Turns one audio file into output blocks at the engine's sample rate. A change of the file
 * parameter only posts a module command; handleCommand takes it up and calls openFile, which swaps
 * the reader, resets the play state and publishes the frame count. On each clock tick that passes
 * clockTick's conditions a block is run: process picks the section that covers it, converts the
 * samples and moves the position on. When the file runs out, process clears the playing flag and
 * leaves a notice, from which onNonGuiIdle sets the Play parameter back.
 */
#include "modules/files/AudioFileStreamer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/StringRoutines.h"
#include "engine/FileSystem.h"
#include "engine/SampleConversion.h"
#include "media/MediaPath.h"
#include "media/StreamedAudioFile.h"
#include "media/Streamer.h"
#include "modules/shared/CommandTable.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

// Posted by postOpen and answered in handleCommand. It is not in ownCommands, so getCommands and
// getCommandHelp do not add it from that table.
const char* const openCommand = "AFS_setAudioFile";
const char* const setCommand = "audiofile_set";
const char* const seekCommand = "audiofile_seek";
const commands::Command ownCommands[] = {
    {setCommand, "Set the audio file to play (use no parameter to clear the file):\n[string]"},
    {seekCommand, "Seek to a specific frame in the audio file:\n[int]"},
};
constexpr size_t maxErrorLength = 511;

}  // namespace

AudioFileStreamer::AudioFileStreamer(uint32_t outputs) {
    // Clamped before the type id and numSampleOut are derived from it: 0 becomes 1 and 100 becomes
    // 64, which keeps each channel index inside PlayState::sources.
    outputs = std::clamp<uint32_t>(outputs, 1, maxChannels);
    char id[64];
    std::snprintf(id, sizeof id, "com.quorel.AudioFileInput_%d", static_cast<int>(outputs));
    typeId = id;
    typeName = "AudioFileStreamer";
    NamedObject::setName(translate("Audio File Player"));
    numSampleOut = outputs;
    flags &= ~flagRandomizeParameters;

    auto* file = new Parameter(this, idAudioFile, translate("Audio File"), "", 7, false, "", Parameter::curveLinear);
    file->setHostListed(true);
    file->setAttribute("fileOperation", "load");
    file->setAttribute("fileType", "audio");
    file->setAttribute("isFilename", "1");
    parameters.emplace(idAudioFile, file);

    auto* play = new Parameter(this, idPlay, translate("Play"), false, 9, true, Parameter::curveLinear);
    play->setHostListed(true);
    play->setChoices({translate("Start"), translate("Stop")});
    parameters.emplace(idPlay, play);

    auto* home = new Parameter(this, idHome, translate("Home"), false, 6, true, Parameter::curveLinear);
    home->setHostListed(true);
    home->setSaveable(false);
    parameters.emplace(idHome, home);

    auto* loopMode = new Parameter(this, idLoopMode, translate("Loop Mode"), false, 2, true, Parameter::curveLinear);
    loopMode->setHostListed(true);
    parameters.emplace(idLoopMode, loopMode);

    auto* speedParameter = new Parameter(this, idSpeed, translate("Speed"), 1, true, 1.0, 0.0, 2.0, 0.01, "x", 3,
                                         Parameter::curveLinear, "");
    speedParameter->setHostListed(true);
    parameters.emplace(idSpeed, speedParameter);

    auto* frames = new Parameter(this, idFrames, translate("Number of frames in file"), 10, false, 0.0, 0.0,
                                 std::numeric_limits<double>::max(), 0.01, "", 0, Parameter::curveLinear, "");
    frames->setHostListed(true);
    // Not saved because openFile works the value out again from the file.
    frames->setSaveable(false);
    parameters.emplace(idFrames, frames);
}

AudioFileStreamer::~AudioFileStreamer() {
    // The clock and idle links go first, while the members their callbacks use still exist.
    clockLink.detach(this, getContext(), dspInfo);
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
    lock.lock();
    state.currentSection = nullptr;  // the reader frees its sections when it closes
    // release() gives the reader up to the close request, so the unique_ptr does not delete it
    // here as well.
    IORequest::createCloseRequest(reader.release(), false);
    lock.unlock();
}

void AudioFileStreamer::initialize() {
    clockLink.attach(this, getContext(), dspInfo);
    // The null check keeps a second call from registering the listener twice. The context is
    // remembered so that the destructor unregisters from the same one.
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
}

// First half of a pair: the clock link is told before dspInfo changes, and dspInfoChanged tells it
// afterwards.
void AudioFileStreamer::resetStaticDSP() { clockLink.beforeChange(dspInfo); }

void AudioFileStreamer::dspInfoChanged() {
    clockLink.afterChange(this, getContext(), dspInfo);
    Parameter* file = getParameter(idAudioFile);
    // The lead-in of each section follows the block size: the file is laid out again.
    if (reader && file != nullptr && !file->getStringValue().empty()) openFile(file->getStringValue());
}

void AudioFileStreamer::reportError(const std::string& message) {
    // The log and the event get the same text, cut to 511 bytes. Without a context only the log
    // line is written.
    const std::string text = message.substr(0, maxErrorLength);
    logError() << text;
    if (DorvelContext* instance = getContext()) {
        InstanceEvent event(InstanceEvent::errorMessage, "");
        event.setText(text);
        instance->pushEvent(InstanceEvent::errorMessage, &event);
    }
}

// Holds the lock.
void AudioFileStreamer::clearFile(bool keepPath) {
    // The section pointer and channel counts are reset along with the reader, since they describe
    // memory and a format that go away with it.
    reader.reset();
    fileChannels = 0;
    state.channelCount = 0;
    state.currentSection = nullptr;
    playing.store(false);
    if (keepPath) return;
    if (Parameter* file = getParameter(idAudioFile)) setParameterValue(file, std::string());
}

bool AudioFileStreamer::openFile(const std::string& path) {
    // Cleared before the lock is taken, so that process turns to silence without trying the mutex
    // while the file is being changed.
    playing.store(false);
    lock.lock();
    if (reader) {
        // The section belongs to the reader being closed, so the pointer must not outlive it;
        // takeSection would otherwise return an old block to the new reader.
        state.currentSection = nullptr;
        IORequest::createCloseRequest(reader.release(), false);
    }
    fileChannels = 0;
    state.channelCount = 0;
    bool opened = false;
    bool missing = false;
    if (!path.empty()) {
        try {
            const uint32_t block = dspInfo != nullptr ? dspInfo->blockSize : portBlockSize;
            reader = std::make_unique<StreamedAudioFileRead>(path, block);
            const int32_t channels = reader->info().channels;
            if (static_cast<uint32_t>(channels) > maxChannels)
                logError() << getName() << ": " << path << " has " << channels << " channels; the first "
                           << maxChannels << " play";
            fileChannels = std::min<uint32_t>(static_cast<uint32_t>(channels), maxChannels);
            // fileChannels counts the planes mapped by takeSection, channelCount the outputs fed.
            // A file of 6 channels on a module with 2 outputs gives 6 and 2; a mono file gives 1
            // and 1, and process silences the second output.
            state.channelCount = std::min(fileChannels, numSampleOut);
            state.position = 0.0;
            opened = true;
        } catch (const AudioFileException& error) {
            reader.reset();
            std::string native;
            toNativeString(path, native);
            missing = !pathExists(native);
            // A file that is only gone (a drive not mounted) is the patch's to find again: no box
            // holds the editor for it, whether the module came with a layout, a paste or a redo.
            if (missing)
                logError() << getName() << ": " << error.what();
            else
                reportError(error.what());
        }
    }
    // An empty path also ends here, with missing false: the reader stays closed, the parameter is
    // cleared and the function returns false.
    if (!opened) clearFile(missing);
    // Read while the lock still protects the reader; the parameter update after the unlock needs
    // only this copy.
    const double frames = opened ? static_cast<double>(reader->info().frames) : 0.0;
    lock.unlock();
    if (Parameter* count = getParameter(idFrames)) {
        setParameterValue(count, frames);
        fireParameterUpdate(count, true);
    }
    return opened;
}

// Frames outside the file are brought into it: modulo its length with Loop Mode, else to its
// ends (at the end, the next block stops playback).
void AudioFileStreamer::setPosition(double frame) {
    // The caller holds the lock, as position and reader are used together; seek, executeCommand
    // and process each do so.
    if (!reader) return;
    const double length = static_cast<double>(reader->info().frames);
    if (loop.load(std::memory_order_relaxed)) {
        frame = std::fmod(frame, length);
        // fmod keeps the sign of its first argument: in a looped file of 1000 frames, 2500 gives
        // 500, but -100 stays -100 and becomes 900 here.
        if (frame < 0.0) frame += length;
    } else {
        frame = std::clamp(frame, 0.0, length);
    }
    state.position = frame;
}

void AudioFileStreamer::seek(uint64_t frame) {
    lock.lock();
    setPosition(static_cast<double>(frame));
    lock.unlock();
}

// The fraction that resampling leaves in the position is dropped: 1234.75 is reported as 1234.
uint64_t AudioFileStreamer::getPosition() { return static_cast<uint64_t>(state.position); }

void AudioFileStreamer::postOpen() {
    DorvelContext* instance = getContext();
    if (instance == nullptr) return;
    InstanceEvent event(InstanceEvent::moduleCommand, getUID());
    // The event carries no path. handleCommand reads the parameter when the command arrives, so
    // after several quick changes the latest value is the one opened.
    event.setTexts(openCommand, "");
    instance->pushEvent(InstanceEvent::moduleCommand, &event);
}

bool AudioFileStreamer::takeSection(uint64_t frame, bool offline) {
    StreamBlock* previous = state.currentSection;
    StreamBlock* section = reader->readBuffer(frame, offline, false);
    // The previous section is given back even when the new one is not in memory. currentSection is
    // then null, which makes process ask again at the next block.
    if (previous != nullptr) Streamer::returnBuffer(reader.get(), previous->index, offline);
    state.currentSection = section;
    if (section == nullptr) return false;
    // Channels lie one after another as planes, planeStride() bytes apart: with a stride of 4000,
    // channel 2 starts at byte 8000. fileChannels is at most maxChannels, so the array cannot
    // overrun.
    for (uint32_t c = 0; c < fileChannels; ++c)
        state.sources[c] = section->data + static_cast<size_t>(c) * reader->planeStride();
    return true;
}

void AudioFileStreamer::startPlaying() {
    // With no file there is nothing to start: the flag set by parameterChanged is taken back and
    // Play is shown as off again.
    if (!reader) {
        playing.store(false);
        stopPending.store(false);
        if (Parameter* play = getParameter(idPlay)) {
            setParameterValue(play, false);
            fireParameterUpdate(play, true);
        }
        return;
    }
    lock.lock();
    // Drops a notice left by the run before; otherwise the next idle pass would switch Play off
    // just after it was started.
    stopPending.store(false);
    if (state.position >= static_cast<double>(reader->info().frames)) state.position = 0.0;
    const bool offline = dspInfo != nullptr && dspInfo->offline.load() != 0;
    // The result can be ignored: if the section is not there yet, currentSection stays null and
    // process requests the one it needs.
    takeSection(0, offline);
    lock.unlock();
}

void AudioFileStreamer::takeSettings() {
    loop.store(boolOf(getParameter(idLoopMode)));
    // The parameter goes down to 0, but a speed of 0 would make the increment 0, by which process
    // divides near the end of the file. A setting of 0 therefore plays at 0.1.
    speed.store(std::max(doubleOf(getParameter(idSpeed), 1.0), minSpeed));
}

void AudioFileStreamer::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    switch (id) {
        case idAudioFile:
            postOpen();
            break;
        case idPlay:
            playing.store(boolOf(parameter));
            if (playing.load()) startPlaying();
            break;
        case idHome:
            // Acts on the change to true only, so setting Home back to false does not seek again.
            if (boolOf(parameter) && reader) seek(0);
            break;
        case idLoopMode:
        case idSpeed:
            takeSettings();
            break;
        case -1: {
            // Settings come before the file, so loop and speed are already current once it is
            // open.
            takeSettings();
            Parameter* file = getParameter(idAudioFile);
            if (file != nullptr && !file->getStringValue().empty()) openFile(file->getStringValue());
            // openFile clears the flag too; this line covers an empty path, where it is not
            // called.
            playing.store(false);
            break;
        }
        default:
            break;
    }
}

void AudioFileStreamer::channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) {
    Dorvel::channelConnectionChanged(direction, channelId, change);
    bool any = false;
    // Counts afresh over every output port instead of following the reported change, so the flag
    // cannot drift. clockTick reads it.
    for (const ChannelInfo& port : outputPorts) any = any || port.connectionCount > 0;
    anyOutputConnected.store(any);
}

bool AudioFileStreamer::handleCommand(const std::string& command, const std::string& argument) {
    // The base class sees every command first, but its answer is returned only for commands other
    // than openCommand.
    const bool handled = Dorvel::handleCommand(command, argument);
    if (command != openCommand) return handled;
    Parameter* file = getParameter(idAudioFile);
    openFile(file != nullptr ? file->getStringValue() : std::string());
    return true;
}

void AudioFileStreamer::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool AudioFileStreamer::getCommandHelp(const std::string& name, std::string& help) {
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

void AudioFileStreamer::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    const std::string command = commands::commandOf(address);
    if (command == setCommand) {
        Parameter* file = getParameter(idAudioFile);
        if (file == nullptr) return;
        // No argument and an empty string both clear the file; the empty string skips the folder
        // check for that reason.
        if (arguments.empty()) {
            setParameterValue(file, std::string());
        } else if (arguments.front().type == OSCArgument::typeString) {
            // A path from the network may name only files in the user's audio folder.
            const std::string& path = arguments.front().stringValue;
            if (!path.empty() && !isInsideFolder(path, userAudioFolder())) {
                reportError("File: " + path + " is outside the audio folder; not opened");
                return;
            }
            setParameterValue(file, path);
        }
        fireParameterUpdate(file, true);
        return;
    }
    if (command == seekCommand) {
        if (arguments.empty()) return;
        const OSCArgument& a = arguments.front();
        double frame = 0.0;
        if (a.type == OSCArgument::typeInt)
            frame = static_cast<double>(a.intValue);
        else if (a.type == OSCArgument::typeFloat)
            frame = std::trunc(static_cast<double>(a.floatValue));
        else
            return;
        lock.lock();
        // Calls setPosition rather than seek because the frame may be negative, which seek's
        // unsigned argument cannot hold.
        setPosition(frame);
        lock.unlock();
        return;
    }
    Dorvel::executeCommand(address, arguments);
}

void AudioFileStreamer::onNonGuiIdle() {
    // exchange reads and clears the notice in one step, so each one is handled once and a notice
    // set meanwhile waits for the next pass.
    if (!stopPending.exchange(false)) return;
    playbackEnded.store(true);
    if (Parameter* play = getParameter(idPlay)) {
        setParameterValue(play, false);
        fireParameterUpdate(play, true);
    }
}

void AudioFileStreamer::clockTick(int64_t cycleId, int32_t) {
    // No block is started from here while nothing is connected, the module is not processing, its
    // mode has just changed or a fade is running.
    if (!anyOutputConnected.load(std::memory_order_relaxed) || getMode() != modeProcessing || previousMode != getMode() ||
        fadeCounter != 0)
        return;
    processCycle(cycleId);
}

void AudioFileStreamer::silence(uint32_t first, uint32_t count) {
    // The second bound lets first + count reach beyond the outputs without writing past them.
    for (uint32_t k = first; k < first + count && k < numSampleOut; ++k)
        std::fill_n(sampleOutput(k), portBlockSize, 0.0);
}

void AudioFileStreamer::convert(double r, uint32_t n, float increment) {
    // Two bytes per sample means 16-bit integers; anything else is read as float.
    const bool wide = reader->bytesPerSample() == 2;
    for (uint32_t c = 0; c < state.channelCount; ++c) {
        double* out = sampleOutput(c);
        if (wide) {
            const auto* plane = reinterpret_cast<const int16_t*>(state.sources[c]);
            // At exactly 1 the samples are converted without interpolation, and the fraction of r
            // is dropped.
            if (increment == 1.0f)
                convertInt16Samples(plane, out, static_cast<int32_t>(n), static_cast<int32_t>(r));
            else
                interpolateInt16Samples(plane, out, static_cast<int32_t>(n), r, increment);
        } else {
            const auto* plane = reinterpret_cast<const float*>(state.sources[c]);
            if (increment == 1.0f)
                convertFloatSamples(plane, out, static_cast<int32_t>(n), static_cast<int32_t>(r));
            else
                interpolateFloatSamples(plane, out, static_cast<int32_t>(n), r, increment);
        }
    }
}

void AudioFileStreamer::process() {
    const uint32_t N = portBlockSize;
    // The lock is tried only when playing, and once it is held every return below must release it.
    // The position does not move in a block skipped here.
    if (!playing.load(std::memory_order_relaxed) || !lock.tryLock()) {
        silence(0, numSampleOut);
        return;
    }
    if (!reader || dspInfo == nullptr) {
        lock.unlock();
        silence(0, numSampleOut);
        return;
    }
    const bool offline = dspInfo->offline.load(std::memory_order_relaxed) != 0;
    const uint32_t channels = state.channelCount;
    silence(channels, numSampleOut - channels);

    const AudioFormatInfo& info = reader->info();
    // File frames per output sample: a 44100 Hz file in a 48000 Hz engine at speed 1 gives
    // 0.91875, at speed 2 1.8375.
    const double increment64 = (1.0 / dspInfo->sampleRate) * speed.load(std::memory_order_relaxed) * info.sampleRate;
    // Rounding to float also removes tiny errors of the double product, so equal rates at speed 1
    // give exactly 1 and convert takes its direct path.
    const float increment = static_cast<float>(increment64);
    state.increment = increment;
    // Written as a negated comparison so that NaN is refused too.
    if (!(increment <= maxIncrement)) {
        silence(0, channels);
        lock.unlock();
        return;
    }
    const double F = static_cast<double>(info.frames);
    const uint64_t S = reader->blockFrames();
    const double M = reader->leadIn();
    const uint32_t K = reader->blockCount();
    const bool looping = loop.load(std::memory_order_relaxed);
    if (state.position < 0.0 || state.position > F) setPosition(state.position);
    const double pos = state.position;
    const double span = static_cast<double>(increment) * N;
    // The furthest frame this block may need, with two more for the interpolation. It decides the
    // section and whether the end of the file is reached.
    const double L = pos + 2.0 + span;

    uint64_t section = 0;
    double r = 0.0;
    uint32_t n = N;
    double next = pos + span;
    bool continues = true;
    if (L < F) {
        // Chosen by the block's end, not its start. Index M in a section is its first frame, so
        // the start may fall into the lead-in: with S 48000, pos 47990, increment 1 and N 64, L is
        // 48056, section is 1 and r is M - 10.
        section = static_cast<uint64_t>(L) / S;
        r = pos - static_cast<double>(section * S) + M;
    } else if (looping) {
        // The loop seam is read from section 0, with the position counted back from its first
        // frame. For F 1000, pos 990 and a span of 64, r is M - 10 and next is 54.
        r = pos - F + M;
        next = std::fmod(pos + span - F, F);  // a file shorter than a block wraps more than once
        // The two extra frames in L can bring a block here before it crosses the end: F 1000, pos
        // 935 and span 64 give -1, which becomes 999.
        if (next < 0.0) next += F;
    } else {
        section = K > 1 ? K - 1 : 0;
        const double left = std::max(F - (pos + 2.0), 0.0);
        // Only the samples the file can still supply, rounded down to a multiple of four: 30
        // frames left at increment 1 give 28, at increment 2 they give 12. The rest of the block
        // is zeroed after convert.
        n = std::min<uint32_t>(static_cast<uint32_t>(left / increment), N) & ~3u;
        // Fewer than four samples are left, so playback ends now, rewound to frame 0 for the next
        // start.
        if (n == 0) {
            state.position = 0.0;
            silence(0, channels);
            playing.store(false, std::memory_order_relaxed);
            stopNotice();
            lock.unlock();
            return;
        }
        r = pos - static_cast<double>(section * S) + M;
        next = 0.0;
        continues = false;
    }

    // Consecutive blocks mostly share a section, so a new one is fetched only when the index
    // changes or none is held.
    if (state.currentSection == nullptr || state.currentSection->index != section) {
        if (!takeSection(section * S, offline)) {
            // Not read yet: the outputs keep the previous block and the position waits for it.
            StreamedAudioFileRead::underflowCount.fetch_add(1, std::memory_order_relaxed);
            lock.unlock();
            return;
        }
    }
    // Every read of the block, the sample before the first and the two after the last, stays
    // inside the section's planes; a block that would leave them is silent.
    const double planeFrames = static_cast<double>(reader->planeStride() / reader->bytesPerSample());
    // For r at M, increment 1 and n 4, the reads run from M - 1 to M + 5.
    const double first = std::floor(r) - 1.0;
    const double last = std::floor(r + static_cast<double>(increment) * (n > 0 ? n - 1 : 0)) + 2.0;
    if (first < 0.0 || last >= planeFrames) {
        silence(0, channels);
    } else {
        convert(r, n, increment);
        for (uint32_t c = 0; c < channels; ++c) std::fill(sampleOutput(c) + n, sampleOutput(c) + N, 0.0);
    }
    // Moves on even if the block was silenced by the bounds check, so playback cannot stick at
    // that place.
    state.position = next;
    if (!continues) {
        // The position is already 0 here; the parameter itself is left to the idle pass, which
        // picks up the notice.
        playing.store(false, std::memory_order_relaxed);
        stopNotice();
    }
    lock.unlock();
}

}  // namespace quorel
