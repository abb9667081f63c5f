/*
 * Opens and closes audio files through one of two libraries and tidies up both bindings at the
 * end. openRead produces a record tagged with the library that accepted the file, and close uses
 * that tag to pick the matching close call. openRead only tests sndfileAvailable and qrafLoaded,
 * so both must be set, and the entry point tables bound, before the first open. Sndfile holds the
 * libsndfile binding, which Factory's destructor takes down with the QRAF one.
 */
#include "media/AudioFileFactory.h"

#include <sndfile.h>

#include <cstring>
#include <new>
#include <sstream>
#include <string>

#include "base/PluginLog.h"
#include "platform/qraf/QRAFBundle.h"
#include "platform/sndfile/SndfileLibrary.h"

namespace quorel {

// openRead passes an AudioFormatInfo where libsndfile expects its SF_INFO; a larger SF_INFO would
// overwrite the fields that start at byte 64.
static_assert(sizeof(SF_INFO) <= 64, "SF_INFO must fit the head of AudioFormatInfo");
static_assert(sizeof(SF_INSTRUMENT) == 272);

// The memset also clears the reserved bytes, and leaves format at 0, as libsndfile expects before
// opening a file for reading. The constructed mark must be set after it, or it would be wiped.
void AudioFormatInfo::clear() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    constructed = 1;
}

namespace QRAF {

// A function-local static is built on first use, so the table is ready whatever the order of
// static initialisation.
std::array<void*, 9>& entryPoints() {
    static std::array<void*, 9> points{};
    return points;
}

void logCallback(const char* text, int32_t level) {
    // Levels other than 0 and 3 are dropped; a null text is logged as an empty one.
    if (level == 0)
        logInfo() << "QRAF:" << (text ? text : "");
    else if (level == 3)
        logError() << "QRAF:" << (text ? text : "");
}

Factory::~Factory() {
    Sndfile::destroy();
    if (bundle != nullptr) releaseQRAFBundle(bundle);
    bundle = nullptr;
    // Once the bundle is released these pointers lead nowhere, so entry() must give null from here
    // on.
    entryPoints().fill(nullptr);
}

namespace {

void copyInstrument(const SF_INSTRUMENT& instrument, AudioFormatInfo& info) {
    info.gain = instrument.gain;
    info.baseNote = instrument.basenote;
    info.detune = instrument.detune;
    info.lowKey = instrument.key_lo;
    info.highKey = instrument.key_hi;
    info.lowVelocity = instrument.velocity_lo;
    info.highVelocity = instrument.velocity_hi;
    // A chunk may claim more loops than the record (and libsndfile) hold.
    const int count = instrument.loop_count < 0 ? 0 : (instrument.loop_count > 16 ? 16 : instrument.loop_count);
    // The clamped count is stored, so a reader may walk loops up to loopCount: a claimed 40
    // becomes 16, a claimed -1 becomes 0.
    info.loopCount = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i) {
        AudioFormatInfo::Loop& loop = info.loops[i];
        loop.start = instrument.loops[i].start;
        loop.end = instrument.loops[i].end;
        loop.count = instrument.loops[i].count;
        const int mode = instrument.loops[i].mode;
        // libsndfile numbers its modes upwards from SF_LOOP_NONE, so the difference gives 0 to 3.
        // An unknown mode leaves the field as it was.
        if (mode >= SF_LOOP_NONE && mode <= SF_LOOP_ALTERNATING) loop.mode = static_cast<uint8_t>(mode - SF_LOOP_NONE);
    }
}

// libsndfile opens a file whose header promises more than the file holds (data cut short, a size
// field gone wrong) and reads what is there; its parse log marks each such size "(should be N)".
// A container's own size that is off (a missing pad byte, common and harmless) costs no sample
// and goes unmentioned unless a chunk's size is off too.
void logSizeMismatches(const SndfileEntryPoints& sf, void* file, const std::string& path, const AudioFormatInfo& info) {
    if (sf.command == nullptr) return;
    char text[4096] = {};
    // One byte less than the buffer keeps the last zero in place, so the text is terminated even
    // when the log fills it.
    if (sf.command(file, SFC_GET_LOG_INFO, text, sizeof(text) - 1) <= 0) return;
    std::string mismatches;
    bool chunkOff = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(should be ") == std::string::npos) continue;
        line.erase(0, line.find_first_not_of(" \t"));
        // The tag is the line's first word: "data : 1000 (should be 800)" gives "data", which is
        // no container and so sets chunkOff.
        const std::string tag = line.substr(0, line.find(' '));
        chunkOff = chunkOff || (tag != "RIFF" && tag != "RIFX" && tag != "RF64" && tag != "FORM");
        if (!mismatches.empty()) mismatches += "; ";
        mismatches += line;
    }
    if (!chunkOff) return;
    logError() << "The audio file " << path << " is damaged: its header gives sizes the file does not have ("
               << mismatches << "); only the " << info.frames << " frames it holds are read";
}

void logParseLog(const SndfileEntryPoints& sf) {
    if (sf.command == nullptr) return;
    char text[1024] = {};
    // With a null handle libsndfile answers with the log of the last failed open, so this must run
    // before another open replaces it.
    if (sf.command(nullptr, SFC_GET_LOG_INFO, text, sizeof(text)) > 0 && text[0] != '\0') {
        logInfo() << "trying to extract some juice out of it from parsing log:";
        logInfo() << text;
        logInfo() << std::string(79, '-');
    }
}

}  // namespace

AudioFileHandle* Factory::openRead(const std::string& path, AudioFormatInfo& info, int32_t mode) {
    auto* handle = new (std::nothrow) AudioFileHandle();
    if (handle == nullptr) return nullptr;
    const SndfileEntryPoints& sf = SndfileLibrary::entryPoints();
    const bool writing = mode == modeWrite || mode == modeAppend;

    if (sndfileAvailable && sf.open != nullptr) {
        // libsndfile has no append mode; SFM_RDWR keeps the existing content, where SFM_WRITE
        // would empty the file.
        const int sfMode = mode == modeWrite ? SFM_WRITE : (mode == modeAppend ? SFM_RDWR : SFM_READ);
        if (void* file = sf.open(path.c_str(), sfMode, &info)) {
            handle->library = librarySndfile;
            handle->libraryHandle = file;
            const int sampleFormat = info.format & SF_FORMAT_SUBMASK;
            // Integer samples read as float are scaled to -1..1; float and double files already
            // store their own scale.
            if (sampleFormat != SF_FORMAT_FLOAT && sampleFormat != SF_FORMAT_DOUBLE)
                sf.command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
            SF_INSTRUMENT instrument;
            std::memset(&instrument, 0, sizeof(instrument));
            // The answer is non-zero only when the file carries an instrument chunk; otherwise the
            // instrument fields of info stay untouched.
            if (sf.command(file, SFC_GET_INSTRUMENT, &instrument, sizeof(instrument)) != 0)
                copyInstrument(instrument, info);
            if (!writing) logSizeMismatches(sf, file, path, info);
            return handle;
        }
    }
    // Writes and appends never go through QRAF: it cannot write.
    if (!writing && qrafLoaded) {
        auto open = entry<OpenEntry>(entryOpen);
        // Plain reading is turned into QRAF's streaming mode; another mode value is passed on as
        // it is.
        if (void* file = open(path.c_str(), &info, mode == modeRead ? modeStreamRead : mode)) {
            handle->library = libraryQRAF;
            handle->libraryHandle = file;
            // The description is written from byte 576 of info, which is where loops[8] starts
            // (320 + 8 x 32), so loops 8 to 15 hold no loops after a QRAF open.
            entry<GetFormatInfoEntry>(entryGetFormatInfo)(file, info.formatDescription());
            return handle;
        }
    }
    if (writing) {
        if (sndfileAvailable && sf.errorStr != nullptr && sf.perror != nullptr) {
            char text[128] = {};
            sf.errorStr(nullptr, text, sizeof(text));
            logError() << "::OpenHeader() QRAF::Factory::instance().open_read *" << path
                       << "* failed with error: " << sf.perror(nullptr) << " (" << text << ")";
        } else {
            logError() << "libsndfile is not there, currently cannot write through QRAF";
        }
    }
    if (sndfileAvailable) logParseLog(sf);
    // A failed open leaves the caller nothing to close.
    delete handle;
    return nullptr;
}

bool Factory::close(AudioFileHandle* handle) {
    if (handle == nullptr) return true;
    bool closed = true;
    if (handle->libraryHandle != nullptr) {
        if (handle->library == libraryQRAF) {
            if (auto close = entry<CloseEntry>(entryClose)) close(handle->libraryHandle);
        } else if (handle->library == librarySndfile) {
            if (auto close = SndfileLibrary::entryPoints().close) closed = close(handle->libraryHandle) == 0;
        }
    }
    // The record goes even when the library reports an error, so a handle must not be used or
    // closed again after a false answer.
    delete handle;
    return closed;
}

}  // namespace QRAF

Sndfile::~Sndfile() { SndfileLibrary::unload(); }

bool Sndfile::attach() {
    if (!attachPending) return usable;
    // Cleared before the attempt and set again on failure, so that only a success makes later
    // calls return early.
    attachPending = false;
    std::string why;
    std::string missing;
    usable = SndfileLibrary::load(why, &missing);
    if (!usable) {
        if (!missing.empty()) {
            logError() << "CFBundleGetFunctionPointerForName failed for " << missing;
        } else {
            logError() << "CFBundleCreate failed for libsndfile";
            logError() << "libsndfile: " << why;
        }
        // Only a success is kept: the next start-up looks for the library again.
        attachPending = true;
        return false;
    }
    char version[1024] = {};
    SndfileLibrary::entryPoints().command(nullptr, SFC_GET_LIB_VERSION, version, sizeof(version) - 1);
    logInfo() << "Success attaching to " << version;
    return true;
}

std::string sndfileFormatName(int32_t format) {
    const SndfileEntryPoints& sf = SndfileLibrary::entryPoints();
    // Asks for an existing instance only, so looking up a name never creates the binding.
    Sndfile* sndfile = Sndfile::existingInstance();
    if (sndfile == nullptr || !sndfile->isUsable() || sf.command == nullptr) return "Unknown";
    SF_FORMAT_INFO description;
    std::memset(&description, 0, sizeof(description));
    // The code goes in through the same record the name comes back in, so it must be set after the
    // memset.
    description.format = format;
    if (sf.command(nullptr, SFC_GET_FORMAT_INFO, &description, sizeof(description)) != 0 ||
        description.name == nullptr)
        return "Unknown";
    return description.name;
}

}  // namespace quorel

// Matches the extern template declarations in the header, which keep other source files from
// instantiating these singletons themselves.
template class quorel::Singleton<quorel::Sndfile>;

template class quorel::Singleton<quorel::QRAF::Factory>;
