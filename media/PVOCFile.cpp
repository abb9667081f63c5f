/*
 * Loads a whole analysis file and splits its interleaved magnitude and frequency pairs into two
 * blocks, with one pointer per frame into each. read() brings the header into native byte order,
 * checks the formats, limits the frame count by the real file length, and only then allocates and
 * copies. The frame pointers refer to memory the object owns, so they hold until it is destroyed
 * or read() runs again.
 */
#include "media/PVOCFile.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/PluginLog.h"
#include "core/NumberText.h"
#include "core/StringRoutines.h"
#include "media/MediaPath.h"

namespace quorel {

namespace {

// The only values read() accepts for the frame, data and frequency format fields, in that order.
constexpr int32_t pvaPVOC = 7;
constexpr int32_t pvaFloat = 36;
constexpr int32_t pvaLinear = 1;

uint32_t swapped(uint32_t value) { return __builtin_bswap32(value); }

// Mirrors the bytes on disk, since read() fills it with a single fread; the order and widths of
// the fields must not change.
struct Header {
    int32_t magic, headerSize, dataSize, dataFormat;
    float sampleRate;
    int32_t channels, frameSize, frameIncrement, bytesPerFrame, frameFormat;
    float lowest, highest;
    int32_t frequencyFormat;
    uint8_t information[4];
};
static_assert(sizeof(Header) == PVOCFile::headerBytes);

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool PVOCFile::read() {
    std::string native;
    toNativeString(m_path, native);
    // A path that is no regular file gives null just as a failed open does. The unique_ptr closes
    // the file on every return and does not call the deleter for null.
    std::unique_ptr<std::FILE, CloseFile> file(isRegularFile(native) ? std::fopen(native.c_str(), "rb") : nullptr);
    if (!file) {
        logError() << "Unable to load " << m_path;
        return false;
    }
    // The real length is needed because the size in the header is not relied on alone.
    std::fseek(file.get(), 0, SEEK_END);
    const long length = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    Header header;
    if (length < headerBytes || std::fread(&header, sizeof(header), 1, file.get()) != 1) {
        logError() << "This is neither a CSound PVOC or SoundHack file!";
        return false;
    }
    bool swap = false;
    const uint32_t magic = static_cast<uint32_t>(header.magic);
    if (header.magic == csoundMagic) {
        logInfo() << "CSound file!";
    } else if (header.magic == soundHackMagic) {
        logInfo() << "SoundHack file!";
    } else if (magic == 0x62E60700u || magic == 0x65627245u) {
        // The two values tested are the known magics with their bytes reversed: 517730 is
        // 0x0007E662 and reads as 0x62E60700.
        swap = true;
        // Thirteen words reach through frequencyFormat; the four information bytes after them are
        // single bytes and stay as they are.
        uint32_t words[13];
        std::memcpy(words, &header, sizeof(words));
        for (uint32_t& word : words) word = swapped(word);
        std::memcpy(&header, words, sizeof(words));
    } else {
        logError() << "This is neither a CSound PVOC or SoundHack file!";
        return false;
    }
    // The format checks must come after the swap, as they compare native integers.
    if (header.frameFormat != pvaPVOC) {
        logError() << "Dorvel currently only Supports PVA_PVOC frame format";
        return false;
    }
    if (header.dataFormat != pvaFloat) {
        logError() << "Dorvel currently only Supports PVA_FLOAT data format";
        return false;
    }
    if (header.frequencyFormat != pvaLinear) {
        logError() << "Dorvel currently only Supports PVA_LIN freq format";
        return false;
    }
    // A damaged header must not divide by zero, read past the data or allocate without bound:
    // the data is at most what the file holds, and every frame must fit its bytes per frame.
    const int64_t available = static_cast<int64_t>(length) - headerBytes;
    int64_t dataSize = header.dataSize < 0 ? available : std::min<int64_t>(header.dataSize, available);
    // A frame stores one pair more than binCount() reports: a frame size of 1024 means 513 pairs,
    // so at least 4104 bytes per frame, of which 512 bins are kept.
    const int64_t pairs = header.frameSize >= 0 ? static_cast<int64_t>(header.frameSize) / 2 + 1 : 0;
    if (header.frameSize < 0 || header.bytesPerFrame <= 0 || pairs * 8 > header.bytesPerFrame) {
        logError() << "bad PVOC header in " << m_path << ": frame size " << header.frameSize << ", bytes per frame "
                   << header.bytesPerFrame;
        return false;
    }
    m_sampleRate = header.sampleRate;
    m_fftSize = header.frameSize;
    // Only whole frames count: 10000 bytes at 4104 per frame give 2 frames, and dataSize shrinks
    // to 8208.
    m_numFrames = static_cast<int32_t>(dataSize / header.bytesPerFrame);
    dataSize = static_cast<int64_t>(m_numFrames) * header.bytesPerFrame;

    // Zero-filled, so a short read leaves silence instead of stray values. The extra float holds
    // up to three bytes left over by the division and keeps the size above zero.
    std::unique_ptr<float[]> data(new (std::nothrow) float[static_cast<size_t>(dataSize / 4 + 1)]());
    // binCount() depends on m_fftSize, which therefore has to be set first.
    const int64_t bins = binCount();
    magnitudeBlock.reset(new (std::nothrow) float[static_cast<size_t>(m_numFrames * bins + 1)]);
    frequencyBlock.reset(new (std::nothrow) float[static_cast<size_t>(m_numFrames * bins + 1)]);
    if (!data || !magnitudeBlock || !frequencyBlock) {
        logError() << "PVOC file " << m_path << ": no memory for " << m_numFrames << " frames";
        // With no frames reported, a caller that loops over m_numFrames touches neither block.
        m_numFrames = 0;
        return false;
    }
    std::fread(data.get(), 1, static_cast<size_t>(dataSize), file.get());
    const size_t values = static_cast<size_t>(dataSize / 4);
    if (swap) {
        // The samples are swapped as integers, so a reversed pattern is never handled as a float
        // on the way.
        auto* words = reinterpret_cast<uint32_t*>(data.get());
        for (size_t i = 0; i < values; ++i) words[i] = swapped(words[i]);
    }
    m_magnitudes.assign(static_cast<size_t>(m_numFrames), nullptr);
    m_frequencies.assign(static_cast<size_t>(m_numFrames), nullptr);
    // For a frame size of 0 this is infinite but never used, because there are then no bins to
    // scale.
    const float scale = 1.0f / static_cast<float>(m_fftSize);
    // Frames are read at their stride of pairs; the bytes per frame only count them.
    for (int64_t i = 0; i < m_numFrames; ++i) {
        m_magnitudes[i] = magnitudeBlock.get() + i * bins;
        m_frequencies[i] = frequencyBlock.get() + i * bins;
        // Counted in floats, two per pair: with 513 pairs, frame 1 starts at 1026, which steps
        // over the last pair of frame 0 that is not kept.
        const int64_t base = i * 2 * pairs;
        for (int64_t j = 0; j < bins; ++j) {
            const size_t at = static_cast<size_t>(base + 2 * j);
            m_magnitudes[i][j] = at + 1 < values ? data[at] * scale : 0.0f;
            m_frequencies[i][j] = at + 1 < values ? data[at + 1] : 0.0f;
        }
    }
    return true;
}

// Shows the fields as read() left them; an object that was never read reports zeros.
bool PVOCFile::getInfo(std::vector<MediaFileInfo>& rows) {
    addPathRows(rows, m_path);
    std::string rate;
    doubleToString(rate, false, m_sampleRate);
    addRealRow(rows, "Sample Rate", m_sampleRate, rate);
    addIntegerRow(rows, "FFT Size", m_fftSize, formatText("%d", m_fftSize));
    addIntegerRow(rows, "Number of frames", m_numFrames, formatText("%d", m_numFrames));
    return true;
}

}  // namespace quorel
