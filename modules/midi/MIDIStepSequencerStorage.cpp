// The step sequencer's saved state: layout attributes (the bank compressed with zlib as base64
// text with checksums, the channel assignment, the playlist) and ".dmsd" sequence files (the raw
// bank, then the 16 channel entries). Layouts, presets, groups and sequence files come from
// outside: every length is bounded by its destination, and a bad value is logged and replaced.

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/Base64.h"
#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/CompressedBlob.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/NumberText.h"
#include "core/StringRoutines.h"
#include "modules/midi/MIDIStepSequencer.h"
#include "modules/shared/ErrorMessages.h"

namespace quorel {

// Integers are copied with memcpy into and out of the saved bytes, so the host must lay them out
// low byte first. On another byte order the build stops here instead of writing reversed channel
// entries.
static_assert(std::endian::native == std::endian::little, "the saved forms are little-endian as they lie");

namespace {

// A decimal number as the C library reads one: leading blanks, a sign, digits; 0 without
// digits, saturated beyond the range.
int64_t decimalOf(std::string_view text, bool* whole = nullptr) {
    // std::from_chars skips no blanks and accepts '-' but not '+', so both are stepped over by
    // hand before the call.
    size_t k = 0;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
    if (k < text.size() && text[k] == '+') ++k;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + k, text.data() + text.size(), value);
    // On overflow std::from_chars leaves value untouched, so the sign picks the limit:
    // "99999999999999999999" gives INT64_MAX, the same digits after '-' give INT64_MIN.
    if (error == std::errc::result_out_of_range) value = text.substr(k).starts_with('-') ? INT64_MIN : INT64_MAX;
    // True only when the digits reach the end of the text and fit the range: "12x" returns 12 with
    // whole false, and a saturated number also reports false.
    if (whole != nullptr) *whole = error == std::errc() && end == text.data() + text.size();
    return error == std::errc() || error == std::errc::result_out_of_range ? value : 0;
}

// Saturates instead of wrapping: "5000000000" becomes 2147483647, where a plain cast would give
// 705032704 and could pass a later range check as an ordinary value.
int32_t int32Of(std::string_view text) {
    return static_cast<int32_t>(std::clamp<int64_t>(decimalOf(text), INT32_MIN, INT32_MAX));
}

// Decodes at most capacity bytes of the text (a longer text is cut at a whole group).
bool decodeBounded(std::string_view text, size_t capacity, std::vector<uint8_t>& out, int64_t& checksum) {
    // Base64 turns 3 bytes into 4 characters, so the capacity is rounded up to whole groups: 64
    // bytes need 66 / 3 * 4 = 88 characters.
    const size_t characters = (capacity + 2) / 3 * 4;
    if (text.size() > characters) text = text.substr(0, characters);
    // Whole groups can decode to as many as two bytes more than the capacity (88 characters hold
    // 66 bytes for a capacity of 64). The spare room takes them, and the resize below drops them.
    out.assign(capacity + 2, 0);
    size_t count = 0;
    int64_t unused = 0;
    const bool ok = base64Decode(text, count, unused, out.data(), out.size());
    out.resize(std::min(count, capacity));
    // The sum covers only the bytes kept after the cut, not the count the decoder reports. With
    // compressed input these are the compressed bytes, so the sum can be checked even when they do
    // not inflate.
    checksum = byteChecksum(out.data(), out.size());
    return ok;
}

// Whole seconds, rounded down: 1.9 s logs as 1 and anything shorter than a second as 0. The steady
// clock keeps a change of the system time out of the result.
int64_t seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Layout

void MIDIStepSequencer::preSave() {
    // The bank is copied byte by byte with relaxed atomic loads, then encoded from the copy. Each
    // byte is whole, but an edit made meanwhile can be partly included: this is no snapshot of a
    // single moment.
    std::vector<uint8_t> bank(bankBytes);
    for (size_t k = 0; k < bankBytes; ++k)
        bank[k] = static_cast<uint8_t>(std::atomic_ref<int8_t>(sequences[k]).load(std::memory_order_relaxed));
    auto began = std::chrono::steady_clock::now();
    CompressedBlob blob;
    const bool compressed = encodeBlob(bank.data(), bank.size(), blob, "MIDIStepSequencer::preSave()") == BlobResult::Ok;
    // The fallback encodes the raw bank into the same blob, so the text and checksum written below
    // always belong to the same form. The "sequencesCompressed" attribute tells postLoad which one
    // it is.
    if (!compressed) blob.checksum = base64Encode(bank.data(), bank.size(), blob.text);
    logInfo() << "Encoding sequences took " << seconds(began) << " seconds";

    began = std::chrono::steady_clock::now();
    // Four bytes per channel in host order, the same form that follows the bank in a sequence
    // file; storeSeqsPlaying reads both.
    uint8_t playingBytes[channelCount * 4];
    for (int32_t c = 0; c < channelCount; ++c) {
        const int32_t value = sequenceOfChannel(c);
        std::memcpy(playingBytes + 4 * c, &value, 4);
    }
    std::string playingText;
    const int64_t playingSum = base64Encode(playingBytes, sizeof playingBytes, playingText);
    logInfo() << "Encoding seqsPlaying took " << seconds(began) << " seconds";

    setAttribute("sequences", blob.text);
    // After a failed compression the bank is stored as it lies, which the loader also reads.
    setAttribute("sequencesCompressed", compressed ? "yes" : "no");
    // Read back only for a compressed bank, where it caps how many bytes are decoded. It is the
    // length before base64, not the length of the text.
    setAttribute("sequencesCompressedSize", std::to_string(compressed ? blob.compressedLength : bankBytes));
    setAttribute("sequencesSum", std::to_string(blob.checksum));
    setAttribute("seqsPlaying", playingText);
    setAttribute("seqsPlayingSum", std::to_string(playingSum));
    setAttribute("playListStartEvent", std::to_string(getPlayListStartEvent()));
    setAttribute("playListEndEvent", std::to_string(getPlayListEndEvent()));
    // Read once, so the stored size and the number of lines written below agree.
    const uint32_t size = playListSize();
    setAttribute("playListSize", std::to_string(size));
    std::string number;
    doubleToString(number, true, getDefaultBPM());
    setAttribute("defaultBPM", number);
    setAttribute("defaultNumSteps", std::to_string(getDefaultNumSteps()));
    // One line per event with 18 comma-separated fields: the 16 channel sequences at 0 to 15, the
    // tempo at 16 and the step count at 17. loadPlayListLines reads them by these positions, so
    // both must change together.
    std::string lines;
    for (uint32_t i = 0; i < size; ++i) {
        const PlayListEvent event = playListEvent(i);
        for (int32_t q : event.seq) lines += std::to_string(q) + ",";
        doubleToString(number, true, static_cast<double>(event.bpm));
        lines += number + "," + std::to_string(event.numSteps) + "\n";
    }
    setAttribute("playList", lines);
}

void MIDIStepSequencer::postLoad() {
    Dorvel::postLoad();
    if (hasAttribute("sequences")) {
        // The bank and the channel assignment each have their own try block: an exception in one
        // is logged, and loading goes on with the attributes after it.
        try {
            const std::string text = getAttribute("sequences");
            const bool compressed = hasAttribute("sequencesCompressed") && getAttribute("sequencesCompressed") == "yes";
            std::vector<uint8_t> bytes;
            int64_t checksum = 0;
            bool loaded = true;
            // Cleared only when the size is refused. Nothing was decoded then, and comparing the
            // stored sum with the initial 0 would log a second, misleading error.
            bool decoded = true;
            if (compressed) {
                const int64_t size = decimalOf(getAttribute("sequencesCompressedSize"));
                // The largest size zlib can need for a bank of this length. The stored size comes
                // from the layout, so it is checked against this before it sets a buffer length.
                const auto bound = static_cast<int64_t>(compressBound(bankBytes));
                std::vector<uint8_t> bank(bankBytes);
                // Passed to uncompress as the room available and returned as the length produced,
                // so a stream that inflates to more than a bank fails instead of overrunning.
                uLongf bankLength = bankBytes;
                // Starts as a failure, so a refused size, which skips uncompress, still takes the
                // branch that empties the bank.
                int result = Z_DATA_ERROR;
                if (size < 1 || size > bound) {
                    decoded = false;
                    logError() << "MIDIStepSequencer::postLoad sequencesCompressedSize " << size << " refused (1 to "
                               << bound << ")";
                } else {
                    decodeBounded(text, static_cast<size_t>(size), bytes, checksum);
                    result = uncompress(bank.data(), &bankLength, bytes.data(), bytes.size());
                }
                // A stream that inflates cleanly to fewer bytes than a bank is refused as well, so
                // a compressed bank is taken whole or not at all.
                if (result != Z_OK || bankLength != bankBytes) {
                    if (size >= 1 && size <= bound)
                        logError() << "MIDIStepSequencer::postLoad sequences uncompress failed (" << result << ", "
                                   << bankLength << " bytes): the bank is left empty";
                    clearBank();
                    loaded = false;
                } else {
                    // Hands the inflated bank to the store loop below, which then serves both
                    // forms. The loop runs over bytes.size(), at most bankBytes in either case; a
                    // short uncompressed text leaves the rest of the bank as it was.
                    bytes.swap(bank);
                }
            } else {
                decodeBounded(text, bankBytes, bytes, checksum);
            }
            // A mismatch is logged but does not stop the load: the decoded bytes are still used.
            if (decoded && hasAttribute("sequencesSum") && decimalOf(getAttribute("sequencesSum")) != checksum)
                logError() << "ERROR! Checksum failed on sequences load!";
            if (loaded)
                for (size_t k = 0; k < bytes.size(); ++k)
                    std::atomic_ref<int8_t>(sequences[k]).store(static_cast<int8_t>(bytes[k]), std::memory_order_relaxed);
            // Runs after a cleared bank too, so the used notes follow whatever the bank now holds.
            rebuildUsedNotes();
        } catch (...) {
            logError() << "ERROR! Unhandled exception in sequences decoding!";
        }
    }
    if (hasAttribute("seqsPlaying")) {
        try {
            std::vector<uint8_t> bytes;
            int64_t checksum = 0;
            decodeBounded(getAttribute("seqsPlaying"), channelCount * 4, bytes, checksum);
            storeSeqsPlaying(bytes.data(), bytes.size(), true);
            if (hasAttribute("seqsPlayingSum") && decimalOf(getAttribute("seqsPlayingSum")) != checksum)
                logError() << "ERROR! Checksum failed on seqsPlaying load!";
        } catch (...) {
            logError() << "ERROR! Unhandled exception in seqsPlaying decoding!";
        }
    }
    if (hasAttribute("playListStartEvent"))
        setPlayListStartEvent(static_cast<uint32_t>(decimalOf(getAttribute("playListStartEvent"))));
    if (hasAttribute("playListEndEvent"))
        setPlayListEndEvent(static_cast<uint32_t>(decimalOf(getAttribute("playListEndEvent"))));
    // The resize must come before the lines are read, since loadPlayListLines stops at
    // playListSize().
    if (hasAttribute("playListSize")) {
        const int64_t size = decimalOf(getAttribute("playListSize"));
        if (!resizePlayList(size))
            logError() << "MIDIStepSequencer::postLoad playListSize " << size << " refused (1 to " << maxPlayListSize
                       << "): the playlist keeps " << playListSize() << " events";
    }
    if (hasAttribute("defaultBPM")) {
        double value = 0.0;
        if (!QStringToDouble(getAttribute("defaultBPM"), value)) {
            logError() << "Dorvel MIDI SEquencer default bpm read error!!";
            value = 120.0;
        }
        setDefaultBPM(static_cast<float>(value));
    }
    if (hasAttribute("defaultNumSteps")) setDefaultNumSteps(int32Of(getAttribute("defaultNumSteps")));
    // Bounds beyond the list (no "playListSize", or a crafted one) come back inside it.
    const uint32_t size = playListSize();
    if (getPlayListStartEvent() >= size) setPlayListStartEvent(0);
    // Relies on at least one event in the list; with a size of 0 the subtraction would wrap to
    // 4294967295.
    if (getPlayListEndEvent() >= size) setPlayListEndEvent(size - 1);
    if (hasAttribute("playList"))
        loadPlayListLines(getAttribute("playList"));
    else
        attributes.clear();
}

void MIDIStepSequencer::loadPlayListLines(const std::string& text) {
    std::istringstream stream(text);
    std::string line;
    std::vector<std::string> fields;
    bool badSequence = false;
    // Ends at the shorter of the list and the text: surplus lines are ignored, and events without
    // a line keep their content.
    for (uint32_t i = 0; i < playListSize() && getLine(stream, line); ++i) {
        fields.clear();
        splitFields(line, ",", fields);
        // An index past the last field yields the last field, so a line with too few fields never
        // reads beyond the vector's end.
        auto field = [&](size_t k) -> const std::string& { return fields[std::min(k, fields.size() - 1)]; };
        PlayListEvent event;
        for (int32_t c = 0; c < channelCount; ++c) {
            event.seq[c] = int32Of(field(static_cast<size_t>(c)));
            // The flag gathers all bad entries into one message after the loop, rather than one
            // for each channel of each event.
            if (event.seq[c] < 0 || event.seq[c] > PlayListEvent::none) {
                event.seq[c] = PlayListEvent::none;
                badSequence = true;
            }
        }
        double bpm = 0.0;
        if (!QStringToDouble(field(16), bpm)) {
            logError() << "MIDIStepSequencer::postLoad bpm";
            bpm = 120.0;
        }
        event.bpm = static_cast<float>(bpm);
        event.numSteps = int32Of(field(17));
        setPlayListEvent(i, event);
    }
    if (badSequence) logError() << "MIDIStepSequencer::postLoad playList: sequences outside 1 to 64 play nothing";
}

// The 16 entries from bytes as they lie (a short run fills what it covers). Written on a
// machine of the other byte order, the values are reversed; what is still outside the bank
// after that gets the channel's own sequence back.
void MIDIStepSequencer::storeSeqsPlaying(const uint8_t* bytes, size_t count, bool layoutTest) {
    std::array<int32_t, channelCount> values{};
    // Starting from the current assignment is what lets a short run leave the remaining channels
    // alone: 8 bytes replace channels 1 and 2 only.
    for (int32_t c = 0; c < channelCount; ++c) values[c] = sequenceOfChannel(c);
    std::memcpy(values.data(), bytes, std::min(count, sizeof values));
    uint32_t any = 0;
    bool above = false;
    for (int32_t v : values) {
        // Values below 64 use only the low six bits, so their OR also stays below 64. A 5 stored
        // high byte first reads as 0x05000000 and pushes it far above; a negative value does so
        // through its sign bit.
        any |= static_cast<uint32_t>(v);
        above = above || static_cast<uint32_t>(v) > 64;
    }
    // The swap applies to all 16 values or to none. Layouts are tested with the OR, files with
    // "above 64", so a file entry of exactly 64 triggers no swap and is left to the range check
    // below.
    if (layoutTest ? any >= 64 : above)
        for (int32_t& v : values) v = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v)));
    std::string replaced;
    for (int32_t c = 0; c < channelCount; ++c) {
        if (values[c] < 0 || values[c] >= sequenceCount) {
            // The log counts channels from 1 while the stored value counts from 0: a bad entry at
            // index 3 becomes 3 and is reported as channel 4.
            replaced += " " + std::to_string(c + 1);
            values[c] = c;
        }
        seqsPlaying[c].store(values[c], std::memory_order_relaxed);
    }
    if (!replaced.empty())
        logError() << "MIDIStepSequencer: sequences outside the bank replaced by the channel's own on channels"
                   << replaced;
}

// ---------------------------------------------------------------------------------------------
// Sequence files

void MIDIStepSequencer::loadSequenceBytes(const uint8_t* bytes, size_t length) {
    // The bytes split at bankBytes: the first part goes to the bank, the remainder to the channel
    // entries. A run that ends inside the bank leaves the channel entries alone.
    const size_t inBank = std::min(length, bankBytes);
    for (size_t k = 0; k < inBank; ++k)
        std::atomic_ref<int8_t>(sequences[k]).store(static_cast<int8_t>(bytes[k]), std::memory_order_relaxed);
    if (length > bankBytes) storeSeqsPlaying(bytes + bankBytes, length - bankBytes, false);
    rebuildUsedNotes();
}

bool MIDIStepSequencer::loadSequenceFile(const std::string& path, std::string& error) {
    std::string native;
    toNativeString(path, native);
    std::ifstream file(native, std::ios::binary);
    // Sized to a complete file, which also caps the read: whatever a longer file holds after that
    // is ignored.
    std::vector<uint8_t> bytes(sequenceFileBytes);
    if (file) file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short file sets both the fail and the end-of-file bits, and is accepted. A file that did
    // not open has failed without reaching the end, so it is the case reported here. An empty file
    // passes with length 0 and changes nothing.
    if (!file && !file.eof()) {
        error = translate("Midi Sequencer loading error") + " : Unable to load " + native;
        return false;
    }
    const auto length = static_cast<size_t>(file.gcount());
    if (length < sequenceFileBytes)
        logInfo() << "MIDIStepSequencer: " << native << " holds " << length << " of " << sequenceFileBytes
                  << " bytes; the rest keeps its content";
    // Taken before the load so the contents can be compared afterwards: loading a file equal to
    // the present state does not mark the patch as modified.
    const std::vector<uint8_t> before = sequenceFileImage();
    loadSequenceBytes(bytes.data(), length);
    // The bank and the channels' sequences are saved with the patch: a file that moved them is an edit.
    if (sequenceFileImage() != before) postInstanceEvent(InstanceEvent::modifiedMark);
    return true;
}

std::vector<uint8_t> MIDIStepSequencer::sequenceFileImage() const {
    std::vector<uint8_t> bytes(sequenceFileBytes);
    // std::atomic_ref<int8_t> binds only to a non-const object, hence the const_cast; the bank is
    // only read.
    for (size_t k = 0; k < bankBytes; ++k)
        bytes[k] = static_cast<uint8_t>(std::atomic_ref<int8_t>(const_cast<int8_t&>(sequences[k])).load(std::memory_order_relaxed));
    for (int32_t c = 0; c < channelCount; ++c) {
        const int32_t value = sequenceOfChannel(c);
        std::memcpy(bytes.data() + bankBytes + 4 * c, &value, 4);
    }
    return bytes;
}

bool MIDIStepSequencer::saveSequenceFile(const std::string& path, std::string& error) const {
    std::string native;
    toNativeString(path, native);
    const std::vector<uint8_t> bytes = sequenceFileImage();
    // Written beside the target and moved over it, so a failed write leaves the old file whole.
    const std::string partial = native + ".part";
    bool written = false;
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        if (file) {
            file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            // Closed explicitly so that the buffered bytes are flushed and a late failure, such as
            // a full disk, shows in fail(). The destructor would flush too, but its error would be
            // lost.
            file.close();
            written = !file.fail();
        }
    }
    // Reached after the block has ended, so the stream is closed before the file is renamed.
    if (written && std::rename(partial.c_str(), native.c_str()) == 0) return true;
    // Covers both a failed write and a failed rename, so no partial file is left beside the
    // target. The result is ignored, as the file may not exist if opening it failed.
    std::remove(partial.c_str());
    error = translate("Midi Sequencer saving error") + " : Unable to save " + native;
    return false;
}

void MIDIStepSequencer::reportError(const std::string& message) { postErrorMessage(*this, message); }

}  // namespace quorel
