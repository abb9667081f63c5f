/*
 * Loads an audio file whole into memory as doubles and, separately, writes recordings through the
 * same handle and format fields. read() opens the file, checks the header, takes over tempo and
 * loop data, allocates one block for the kept channels, decodes it in chunks, copies guard samples
 * around each plane and closes the handle, so a loaded object keeps samples and metadata but no
 * open file. Recording runs openForWrite(), then writeFrames() as often as needed, then
 * closeAfterWrite(); a short write is remembered in between and turns the final result false.
 */
#include "media/QxAudioFile.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "base/PluginLog.h"
#include "base/ProgressReport.h"
#include "base/Translation.h"
#include "core/StringRoutines.h"
#include "engine/FileSystem.h"
#include "media/MediaPath.h"
#include "platform/sndfile/SndfileLibrary.h"

namespace quorel {

namespace {

const std::string separator(79, '-');

// Shifts cut the remainder off instead of rounding: 1023 stays in bytes, 1536 gives 1 kilobytes,
// 1048575 gives 1023 kilobytes and 1048576 is the first size shown in megabytes.
std::string sizeText(uint64_t size) {
    if (size <= 1023) return formatText("%zu %s", static_cast<size_t>(size), translate("bytes").c_str());
    if (size <= 0xFFFFF) return formatText("%zu %s", static_cast<size_t>(size >> 10), translate("kilobytes").c_str());
    return formatText("%zu %s", static_cast<size_t>(size >> 20), translate("megabytes").c_str());
}

// Halves go up towards positive infinity, not away from zero: 2.5 gives 3, -2.5 gives -2.
int64_t rounded(double value) { return static_cast<int64_t>(std::floor(value + 0.5)); }

// What the machine could hold at all: a header promising more is damaged, not a big file.
uint64_t physicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf answers -1 when it does not know a value. The largest number then switches the limit
    // off, leaving the decision to the allocation itself.
    if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

}  // namespace

QxAudioFile::QxAudioFile(const std::string& path) : m_path(path) {}

QxAudioFile::~QxAudioFile() { closeHandle(); }

// Reports the channels that have a plane in memory, not what the header says: a 70-channel file
// counts as 64, which keeps callers inside m_channelData.
uint32_t QxAudioFile::getNumChannels() const {
    return static_cast<uint32_t>(std::clamp(m_info.channels, 0, maximumChannels));
}

// May run repeatedly: the pointer is cleared after the first call, so the destructor finds nothing
// left to close after a finished read().
void QxAudioFile::closeHandle() {
    if (m_handle != nullptr) {
        if (QRAF::Factory* factory = QRAF::Factory::existingInstance()) factory->close(m_handle);
        m_handle = nullptr;
    }
    m_isOpen = false;
}

QxAudioFile::ReadResult QxAudioFile::read() {
    if (!pathExists(m_path)) return ReadResult::cannotOpen;
    logInfo() << separator;
    m_info.clear();
    // A FIFO or a device would block the open or never end.
    if (!isRegularFile(m_path)) {
        logError() << "not a regular file: " << m_path;
        return ReadResult::cannotOpen;
    }
    QRAF::Factory* factory = QRAF::Factory::existingInstance();
    if (factory == nullptr) return ReadResult::cannotOpen;
    std::string native;
    toNativeString(m_path, native);
    m_handle = factory->openRead(native, m_info, QRAF::modeRead);
    if (m_handle == nullptr) return ReadResult::cannotOpen;
    m_isOpen = true;
    // Zero frames pass this check and yield planes made of guard samples alone. A zero sample rate
    // must stop here, because the beat estimate in readLoopInformation() divides by it.
    if (m_info.frames < 0 || m_info.channels <= 0 || m_info.sampleRate <= 0) {
        logError() << "bad audio header in " << m_path << ": " << m_info.frames << " frames, " << m_info.channels
                   << " channels, " << m_info.sampleRate << " Hz";
        closeHandle();
        return ReadResult::cannotOpen;
    }

    // Needs the handle still open, and runs before decoding, so its figures rest on the frame
    // count from the header.
    readLoopInformation();

    const int64_t frames = m_info.frames;
    const int64_t channels = m_info.channels;
    int32_t kept = static_cast<int32_t>(channels);
    if (channels > maximumChannels) {
        logError() << "there is more than " << maximumChannels << " channels!";
        kept = maximumChannels;
    }
    // Each plane carries its own guards: a stereo file of 1000 frames needs 2 * (2 + 1000 + 39) =
    // 2082 doubles.
    const uint64_t doubles = static_cast<uint64_t>(kept) * static_cast<uint64_t>(frames + guardBefore + guardAfter);
    double* block = nullptr;
    // The memory size is divided rather than the sample count multiplied, so the comparison cannot
    // overflow. The trailing parentheses zero the block: frames the decoder does not deliver, and
    // guards left unfilled, are silence.
    if (frames <= INT32_MAX && doubles <= physicalMemoryBytes() / sizeof(double))
        block = new (std::nothrow) double[doubles]();
    if (block == nullptr) {
        logError() << "internalizeIEEE - couldn't allocate: " << static_cast<uint64_t>(channels) * (frames + 41)
                   << " samples for " << m_path;
        closeHandle();
        return ReadResult::cancelled;
    }
    m_channelBlocks.reset(block);
    // Every pointer aims at frame 0 behind the leading guards, which makes indices -2 and -1
    // valid. With 1000 frames, channel 1 starts at 1 * 1041 + 2 = 1043.
    for (int32_t c = 0; c < kept; ++c)
        m_channelData[c] = block + static_cast<int64_t>(c) * (frames + guardBefore + guardAfter) + guardBefore;
    m_keptChannels = kept;

    // Order matters: readSamples() may lower m_info.frames, and fillGuards() must place the guards
    // right behind the last frame that counts. The handle can go once decoding has ended, whatever
    // the result.
    const ReadResult result = readSamples(kept);
    fillGuards(kept);
    closeHandle();
    return result;
}

void QxAudioFile::readLoopInformation() {
    SF_LOOP_INFO loop{};
    bool present = false;
    const SndfileEntryPoints& sf = SndfileLibrary::entryPoints();
    // libsndfile answers 1 when the file holds loop data. Files opened through the other library
    // go straight to the defaults.
    if (m_handle->library == librarySndfile && sf.command != nullptr)
        present = sf.command(m_handle->libraryHandle, SFC_GET_LOOP_INFO, &loop, sizeof(loop)) == 1;

    // Defaults are set first, so a field the file leaves out or gives as nonsense keeps a usable
    // value; the checks below overwrite one field at a time.
    m_loopStart = 0;
    m_loopEnd = static_cast<int32_t>(m_info.frames - 1);
    m_timeSigNum = 4;
    m_timeSigDen = 4;
    m_bpm = 120.0;
    m_numBeats = 0.0;
    m_rootKey = 255;
    m_isLoop = true;
    if (present) {
        logInfo() << "file contains some loop info:";
        if (loop.time_sig_num > 0)
            m_timeSigNum = loop.time_sig_num;
        else
            logError() << "bad time_sig_num:" << loop.time_sig_num;
        if (loop.time_sig_den > 0)
            m_timeSigDen = loop.time_sig_den;
        else
            logError() << "bad time_sig_den:" << loop.time_sig_den;
        if (loop.bpm > 1.0)
            m_bpm = loop.bpm;
        else
            logError() << "bad bpm:" << loop.bpm;
        if (loop.num_beats > 0)
            m_numBeats = loop.num_beats;
        else
            logError() << "bad num_beats:" << loop.num_beats;
        m_isLoop = loop.loop_mode != 0;
        // libsndfile uses -1 for a missing root key, and masking turns that into 255, the same
        // value as the default.
        m_rootKey = static_cast<uint8_t>(loop.root_key & 0xFF);
    } else {
        logInfo() << "file does not contain loop info, using the defaults";
    }
    // Reached without loop data as well as with a bad beat count. The length is converted by
    // tempo: 88200 frames at 44100 Hz and 120 bpm are 120 / 60 / 44100 * 88200 = 4 beats. An empty
    // file would give 0, so it gets one beat and is not looped.
    if (m_numBeats == 0.0) {
        m_numBeats = m_bpm / 60.0 / m_info.sampleRate * static_cast<double>(m_info.frames);
        if (m_numBeats == 0.0) {
            m_numBeats = 1.0;
            m_isLoop = false;
        }
        logInfo() << "guessed number of beats:" << m_numBeats;
    }
    logInfo() << "sig: " << m_timeSigNum << "/" << m_timeSigDen << " beats: " << m_numBeats
              << " key: " << static_cast<int>(m_rootKey) << " loop:" << m_isLoop << " bpm:" << m_bpm;
    logInfo() << separator;
    logInfo() << "Reading audio file and putting it in RAM as IEEE ... ";
}

// Decodes into the planes read() has set up, going through libsndfile in doubles or through QRAF
// in floats that are widened afterwards. Returns cancelled when the user stops it; a file that
// ends early still counts as loaded.
QxAudioFile::ReadResult QxAudioFile::readSamples(int32_t kept) {
    const bool viaSndfile = m_handle->library == librarySndfile;
    const SndfileEntryPoints& sf = SndfileLibrary::entryPoints();
    auto qrafRead = QRAF::entry<QRAF::ReadfEntry>(QRAF::entryReadf);
    if (viaSndfile ? sf.readfDouble == nullptr : qrafRead == nullptr) return ReadResult::cannotOpen;
    const int64_t channels = m_info.channels;
    const bool mono = channels == 1;
    std::vector<double> interleaved;
    std::vector<float> floats;
    // Sized by the file's channel count, not the kept one, since decoders deliver complete frames.
    // Mono through libsndfile needs neither buffer: it decodes straight into its plane.
    if (!viaSndfile) floats.resize(static_cast<size_t>(chunkFrames * channels));
    else if (!mono) interleaved.resize(static_cast<size_t>(chunkFrames * channels));

    const int64_t total = m_info.frames;
    // Long loads show their progress where the application allows it, and can be cancelled.
    std::unique_ptr<ProgressReport> progress;
    // The cast to int holds because read() refuses more than INT32_MAX frames.
    if (total >= progressFrames)
        progress = openProgress({.title = "MediaPool loading...", .message = m_path, .maximum = static_cast<int>(total)});
    int64_t done = 0;
    while (done < total) {
        // The last chunk shrinks to the rest: 70000 frames are read as 32768, 32768 and 4464.
        const int64_t want = std::min(chunkFrames, total - done);
        int64_t got = 0;
        const double* source = nullptr;
        if (viaSndfile) {
            double* target = mono ? m_channelData[0] + done : interleaved.data();
            got = sf.readfDouble(m_handle->libraryHandle, target, want);
            source = target;
        } else {
            got = qrafRead(m_handle->libraryHandle, floats.data(), want);
            if (got > 0) {
                interleaved.resize(static_cast<size_t>(got * channels));
                std::copy(floats.begin(), floats.begin() + got * channels, interleaved.begin());
                if (mono) std::copy(interleaved.begin(), interleaved.end(), m_channelData[0] + done);
            }
            source = interleaved.data();
        }
        // Ends the loop on an error or at the end of data; without it done would stand still and
        // the loop would not finish.
        if (got <= 0) {
            logError() << "file read zero?";
            break;
        }
        got = std::min(got, want);
        if (!mono) {
            // The source steps by the file's channels while the inner loop stops at the kept ones:
            // with 70 channels, frame 2 starts at sample 140 and its samples 64 to 69 are skipped.
            for (int64_t frame = 0; frame < got; ++frame)
                for (int32_t c = 0; c < kept; ++c) m_channelData[c][done + frame] = source[frame * channels + c];
        }
        done += got;
        if (progress && !progress->update(static_cast<int>(done), m_path)) return ReadResult::cancelled;
        // A short chunk is taken as the real end of a file whose header only estimated the length.
        // If 70000 frames were announced and the second chunk brings 20000, the count becomes
        // 52768 and getNumFrames() reports that from then on.
        if (got < want) {
            logInfo() << (mono ? "case1" : "case2") << " read less than anticipated: " << got << " instead of "
                      << want << " assuming compressed file with estimation";
            m_info.frames = done;
            break;
        }
    }
    return ReadResult::loaded;
}

// Makes each plane continue around its ends: the last two frames are repeated before the start and
// the first 39 after the end, so code reading slightly past either side meets the wrapped signal
// without testing for it. Files under 8 frames keep zeros there.
void QxAudioFile::fillGuards(int32_t kept) {
    const int64_t frames = m_info.frames;
    if (frames < 8) return;
    for (int32_t c = 0; c < kept; ++c) {
        double* data = m_channelData[c];
        data[-2] = data[frames - 2];
        data[-1] = data[frames - 1];
        // The modulo repeats files shorter than the guard: with 10 frames, k = 25 copies frame 5.
        for (int64_t k = 0; k < guardAfter; ++k) data[frames + k] = data[k % frames];
    }
}

bool QxAudioFile::getInfo(std::vector<MediaFileInfo>& rows) {
    addPathRows(rows, m_path);
    const std::string type = sndfileFormatName(m_info.format);
    addTextRow(rows, "Type", type);
    addIntegerRow(rows, "Sample Rate", m_info.sampleRate, formatText("%u", static_cast<unsigned>(m_info.sampleRate)));
    const uint32_t channels = getNumChannels();
    std::string channelText = channels == 1   ? translate("mono")
                              : channels == 2 ? translate("stereo")
                                              : formatText("%u %s", channels, translate("channels").c_str());
    addIntegerRow(rows, "Channels", channels, channelText);
    // The low 16 bits of a libsndfile format are the sample encoding; the container bits above
    // them are dropped.
    addTextRow(rows, "Encoding", sndfileFormatName(m_info.format & 0xFFFF));
    addIntegerRow(rows, "Frames", getNumFrames(), formatText("%u", getNumFrames()));
    struct stat status {};
    // A file that cannot be examined counts as size 0, which leaves the text empty.
    const uint64_t fileSize = ::stat(m_path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
    addIntegerRow(rows, "File Size", static_cast<int64_t>(fileSize), fileSize == 0 ? std::string() : sizeText(fileSize));
    // Eight bytes per double, guards not included: 1000 stereo frames show as 16000 bytes.
    const uint64_t ram = static_cast<uint64_t>(getNumFrames()) * channels * 8;
    addIntegerRow(rows, "RAM Usage", static_cast<int64_t>(ram), sizeText(ram));
    addIntegerRow(rows, "BPM", rounded(m_bpm), formatText("%f", m_bpm));
    const int32_t ratio = m_timeSigDen != 0 ? m_timeSigNum / m_timeSigDen : 0;
    addIntegerRow(rows, "Time Sig", rounded(ratio * 32.0), formatText("%d/%d", m_timeSigNum, m_timeSigDen));
    addIntegerRow(rows, "Num Beats", rounded(m_numBeats), formatText("%f", m_numBeats));
    return true;
}

// Derives the libsndfile format from extension, depth and channels. An unknown extension or a
// depth other than 16, 24 or 32 leaves its part of the format at 0, and the open call decides what
// becomes of it.
bool QxAudioFile::openForWrite(int32_t sampleRate, int32_t bitDepth, int32_t channels, int32_t wavexMode) {
    closeHandle();
    m_writeFailed = false;
    m_info.clear();
    m_info.sampleRate = sampleRate;
    m_info.channels = channels;
    std::string extension;
    const size_t dot = m_path.rfind('.');
    if (dot != std::string::npos) {
        extension = m_path.substr(dot + 1);
        // The cast to unsigned char is required: tolower is undefined for negative values, which
        // bytes beyond ASCII can be.
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    int32_t container = 0;
    if (extension == "aiff" || extension == "aif") {
        container = SF_FORMAT_AIFF;
    } else if (extension == "wav") {
        // In adaptive mode 24-bit stereo and 16-bit with three channels become extensible, while
        // 16-bit stereo stays plain WAV.
        const bool extensible = wavexMode == 2 || (wavexMode == 1 && (bitDepth > 23 || channels > 2));
        container = extensible ? SF_FORMAT_WAVEX : SF_FORMAT_WAV;
    } else if (extension == "flac") {
        container = SF_FORMAT_FLAC;
        // FLAC holds integer samples, and a depth of 32 would select float below.
        if (bitDepth == 32) bitDepth = 24;
    } else if (extension == "w64") {
        container = SF_FORMAT_W64;
    }
    int32_t sampleFormat = 0;
    if (bitDepth == 32) sampleFormat = SF_FORMAT_FLOAT;
    else if (bitDepth == 24) sampleFormat = SF_FORMAT_PCM_24;
    else if (bitDepth == 16) sampleFormat = SF_FORMAT_PCM_16;
    m_info.format = container | sampleFormat;

    QRAF::Factory* factory = QRAF::Factory::existingInstance();
    if (factory == nullptr) return false;
    std::string native;
    toNativeString(m_path, native);
    m_handle = factory->openRead(native, m_info, QRAF::modeWrite);
    if (m_handle == nullptr) return false;
    m_isOpen = true;
    return true;
}

// Logs the first short write and stays quiet afterwards, so a full disk does not flood the log.
// The flag lasts until the next openForWrite().
bool QxAudioFile::writeFailed(int64_t written, int64_t count) {
    if (written == count) return false;
    if (!m_writeFailed)
        logError() << "Error while writing " << m_path << ": " << written << " of " << count << " frames written";
    m_writeFailed = true;
    return true;
}

// `count` is in frames, so the buffer must hold count times the channel number of floats.
bool QxAudioFile::writeFrames(const float* frames, int64_t count) {
    const SndfileEntryPoints& sf = SndfileLibrary::entryPoints();
    if (m_handle == nullptr || m_handle->library != librarySndfile || sf.writefFloat == nullptr) return false;
    return !writeFailed(sf.writefFloat(m_handle->libraryHandle, frames, count), count);
}

bool QxAudioFile::writeFrames(const double* frames, int64_t count) {
    const SndfileEntryPoints& sf = SndfileLibrary::entryPoints();
    if (m_handle == nullptr || m_handle->library != librarySndfile || sf.writefDouble == nullptr) return false;
    return !writeFailed(sf.writefDouble(m_handle->libraryHandle, frames, count), count);
}

// Gives the verdict on the whole recording: closing must succeed and no earlier write may have
// come up short. A missing factory counts as a failed close. Without an open handle the result
// depends on the earlier writes alone.
bool QxAudioFile::closeAfterWrite() {
    bool closed = true;
    if (m_handle != nullptr) {
        QRAF::Factory* factory = QRAF::Factory::existingInstance();
        closed = factory != nullptr && factory->close(m_handle);
        m_handle = nullptr;
    }
    m_isOpen = false;
    if (!closed) logError() << "Error while writing " << m_path << ": closing failed";
    return closed && !m_writeFailed;
}

}  // namespace quorel
