#pragma once
// Audio files played from and recorded to disk through the streamer.
//
// Read files keep one-second blocks, each with a lead-in of the frames before it (16 engine
// blocks, for reading at up to sixteen times speed). The audio thread asks for blocks with
// readBuffer and gives them back with Streamer::returnBuffer; neither waits or allocates: a block
// not in memory is a miss (underflowCount) and is queued for the disk thread. Write files fill
// two-second buffers and queue each full one.

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string>

#include "media/AudioFile.h"
#include "media/Streamer.h"

namespace quorel {

struct StreamBlock {
    uint64_t firstFrame = 0;
    uint64_t bufferBytes = 0;
    uint8_t* data = nullptr;  // one plane per channel, plane c at c * planeStride bytes
    uint32_t blockFrames = 0;
    uint32_t index = 0;
    uint32_t bytesPerSample = 0;  // 2 (16-bit integers) or 4 (floats)
    uint32_t channels = 0;
    uint32_t leadIn = 0;
    uint32_t framesRead = 0;
    ~StreamBlock() { std::free(data); }
};

struct StreamBlockSlot {
    static constexpr int32_t BLOCK_NONE = 0;
    static constexpr int32_t BLOCK_REQUESTED = 1;
    static constexpr int32_t BLOCK_LOADED = 2;
    static constexpr int32_t BLOCK_FREEING = 3;  // the disk thread is deciding whether to free it

    std::atomic<bool> pinned{false};
    std::atomic<StreamBlock*> block{nullptr};
    std::atomic<int32_t> state{BLOCK_NONE};
    std::atomic<uint64_t> handOuts{0};  // readBuffer results; a free queued before the last one frees nothing
};

class StreamedAudioFileRead : public AudioFile {
public:
    static constexpr uint32_t PRELOAD_FIRST = 0x02;
    static constexpr uint32_t PRELOAD_LAST = 0x04;
    static constexpr uint32_t RELEASE_RETURNED = 0x20;
    static constexpr uint32_t CONTINUE_ON_MISS = 0x40;
    // Requests made at open: reads and frees in flight at sixteen times speed, with room.
    static constexpr uint32_t requestCount = 48;
    // Files at higher rates are refused as damaged headers.
    static constexpr int32_t maxSampleRate = 1536000;

    static std::atomic<uint64_t> underflowCount;

    // Throws AudioFileException with the reason the file cannot be streamed.
    StreamedAudioFileRead(const std::string& path, uint32_t engineBlockSize);
    ~StreamedAudioFileRead() override;

    void execute(IORequest* request) override;
    void releaseBuffers() override;
    uint32_t outstandingRequests() const override { return pool.outstanding(); }
    IORequest* closeRequest() override { return closing.get(); }

    // The block holding `frame`, or null (queued unless synchronous).
    StreamBlock* readBuffer(uint64_t frame, bool synchronous, bool pin);
    void returnBuffer(uint32_t index, bool discard);

    uint32_t blockCount() const { return m_blockCount; }
    uint32_t blockFrames() const { return static_cast<uint32_t>(m_blockFrames); }
    uint32_t leadIn() const { return m_leadIn; }
    uint32_t planeStride() const { return m_planeStride; }
    uint32_t bytesPerSample() const { return static_cast<uint32_t>(m_bytesPerSample); }
    const AudioFormatInfo& info() const { return m_info; }
    const StreamBlockSlot& slot(uint32_t index) const { return m_blocks[index]; }
    uint32_t flags() const { return m_flags; }
    RequestPool& requests() { return pool; }

    // Reads block `index` on the caller's thread (the disk thread, or a synchronous reader).
    StreamBlock* doRead(uint32_t index, bool pin);

private:
    bool queue(uint32_t kind, uint32_t index, StreamBlock* block = nullptr, uint64_t handOuts = 0);
    int64_t readFrames(uint64_t first, int64_t frames, uint8_t* target, uint32_t offset);
    void freeSlot(uint32_t index, uint64_t handOuts);

    uint32_t m_leadIn = 0;
    uint32_t m_framesPerRead = 0;
    uint32_t m_planeStride = 0;
    uint32_t m_blockCount = 0;
    uint64_t m_position = 0;
    std::unique_ptr<uint8_t[]> m_deinterleave;
    uint32_t m_deinterleaveSize = 0;
    std::unique_ptr<StreamBlockSlot[]> m_blocks;
    uint32_t m_flags = 0;
    RequestPool pool;
    std::unique_ptr<IORequest> closing;
    bool registered = false;
};

class StreamedAudioFileWrite : public AudioFile {
public:
    // Buffers made at open, beside the one being filled: eight seconds of slack for the disk.
    static constexpr uint32_t spareBuffers = 4;

    explicit StreamedAudioFileWrite(const std::string& path);
    ~StreamedAudioFileWrite() override;

    // Opens through the factory; throws AudioFileException.
    void open(int32_t format, int32_t sampleRate, int32_t channels, bool append, bool floatSamples);

    // Interleaved floats, `count` samples (frames times channels). Direct writes at once on the
    // caller's thread; otherwise the samples join the current buffer, which is queued when full.
    // Samples that find no free buffer are lost: counted, and the recording then fails.
    void write(const float* samples, uint64_t count, bool direct);
    void execute(IORequest* request) override;
    void flush(bool immediate) override;
    uint32_t outstandingRequests() const override { return pool.outstanding(); }
    IORequest* closeRequest() override { return closing.get(); }

    uint64_t capacity() const { return static_cast<uint64_t>(m_blockFrames); }
    uint64_t used() const { return m_used; }
    // A write or the close went wrong, or samples were lost: the file is not a complete recording.
    bool failed() const { return m_failed.load(); }
    uint64_t lostSamples() const { return lost.load(); }
    // Closes the handle now (the destructor does it otherwise); false when anything failed.
    bool finish();

private:
    void fail(const char* what);
    bool writeNow(const float* samples, uint64_t count);

    IORequest* m_current = nullptr;
    uint64_t m_used = 0;
    RequestPool pool;
    std::atomic<bool> m_failed{false};
    std::atomic<uint64_t> lost{0};
    std::unique_ptr<IORequest> closing;
    bool registered = false;
};

}  // namespace quorel
