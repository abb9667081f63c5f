#pragma once
// The process-wide disk thread. Streamed files hand it requests (read a block, free a block,
// write a buffer, close the file), which it carries out one after the other, in the order they
// were queued.
//
// The audio thread never waits here: requests are made when a file opens and recycled through
// the file's own pool (taking one is a flag exchange), the queue is a lock-free list and the
// wake-up is a semaphore post. The registries of open paths are for the main side.

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>

#include "base/Mutex.h"
#include "core/Singleton.h"

namespace quorel {

class AudioFile;
class StreamedAudioFileRead;
class StreamedAudioFileWrite;
struct StreamBlock;
class RequestPool;

struct IORequest {
    static constexpr uint32_t IO_READ = 0;
    static constexpr uint32_t IO_FREE = 1;
    static constexpr uint32_t IO_WRITE = 2;
    static constexpr uint32_t IO_CLOSE = 3;

    uint32_t m_frames = 0;      // IO_WRITE: samples (not frames) in m_buffer
    uint32_t m_capacity = 0;    // bytes of m_buffer
    uint32_t m_blockIndex = 0;  // IO_READ, IO_FREE
    AudioFile* m_file = nullptr;
    float* m_buffer = nullptr;  // owned by the pool
    uint32_t m_kind = IO_READ;
    StreamBlock* m_block = nullptr;  // IO_FREE of a block already taken out of its slot
    uint64_t m_handOuts = 0;         // IO_FREE: hand-outs of the block when it was given back

    bool ownedByFile = false;   // a file's close request, deleted with the file
    IORequest* next = nullptr;  // queue link
    RequestPool* pool = nullptr;
    std::atomic<bool> busy{false};

    // The close entry of the streamer: flushes the file, then closes it on this thread
    // (immediate) or queues the close. The caller must not use the file afterwards.
    static void createCloseRequest(AudioFile* file, bool immediate);
    // Gives a finished request back to its pool; false when it has none (then it is deleted).
    static bool release(IORequest* request);
};

// A file's requests, made when it opens. Taking and giving back never wait.
class RequestPool {
public:
    // `count` requests; with `bufferSamples`, each gets a zeroed buffer of that many floats.
    // False when the memory cannot be had.
    bool create(AudioFile* file, uint32_t count, uint32_t bufferSamples);
    ~RequestPool();
    IORequest* take(uint32_t kind);  // null when every request is out
    void giveBack(IORequest* request) { request->busy.store(false); }
    uint32_t outstanding() const;
    uint32_t size() const { return count; }

private:
    std::unique_ptr<IORequest[]> requests;
    uint32_t count = 0;
};

class Streamer : public Singleton<Streamer> {
public:
    static constexpr uint32_t busyWindows = 4;
    static constexpr uint32_t dieTimeoutMilliseconds = 10000;

    // Posted once, when the thread has finished; the thread holds it too, as it may outlive
    // the streamer.
    struct Finish {
        Finish() { ::sem_init(&done, 0, 0); }
        ~Finish() { ::sem_destroy(&done); }
        Finish(const Finish&) = delete;
        Finish& operator=(const Finish&) = delete;
        sem_t done;
    };

    Streamer();
    ~Streamer() override;

    // Any thread, the audio thread included: never blocks.
    void addToRequestQueue(IORequest* request);
    // Asks the thread to finish every queued request and stop; waits at most
    // dieTimeoutMilliseconds. False (logged) when the thread did not finish in time.
    bool die();
    bool hasDied() const { return dieAck.load() != 0; }

    void doCloseFile(AudioFile* file, bool immediate);
    // A player no longer uses a block (StreamedAudioFileRead::returnBuffer); audio thread.
    static void returnBuffer(StreamedAudioFileRead* file, uint32_t index, bool discard);

    bool isFileOpenedInRead(const std::string& path);
    void addFileToOpenReadList(const std::string& path);
    void removeFileFromOpenReadList(const std::string& path);
    bool isFileOpenedInWrite(const std::string& path);
    void addFileToOpenWriteList(const std::string& path);
    void removeFileFromOpenWriteList(const std::string& path);

    // Mean of the busy fractions of the last windows, times 100; 0 when none was measured.
    double diskLoad() const;
    uint32_t busyHistorySize() const { return busySize.load(); }

    // Opens a recording: container 0 WAV, 1 AIFF, 2 FLAC, 3 W64. Throws AudioFileException.
    static StreamedAudioFileWrite* openWrite(const std::string& path, int32_t container, int32_t wavexMode,
                                             int32_t sampleRate, int32_t bitDepth, int32_t channels, bool append);

    void entry();  // the thread body

private:
    void moveIncoming();
    void carryOut(IORequest* request);
    void measure(uint64_t waitedMilliseconds, uint64_t& windowStart, uint64_t& waited);
    bool registryHas(MutexOLD& mutex, std::set<std::string>& set, const std::string& path, const char* what);

    std::deque<IORequest*> m_requests;          // the thread's own
    std::atomic<IORequest*> m_requestsToAdd{nullptr};  // pushed by any thread, newest first
    sem_t m_wake;
    std::shared_ptr<Finish> m_finish = std::make_shared<Finish>();
    MutexOLD m_openReadMutex;
    MutexOLD m_openWriteMutex;
    std::set<std::string> m_openRead;
    std::set<std::string> m_openWrite;
    std::atomic<float> m_busyHistory[busyWindows];
    std::atomic<uint32_t> busySize{busyWindows};
    uint16_t m_busyIndex = 0;
    std::atomic<int32_t> m_die{0};
    std::atomic<int32_t> dieAck{0};
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<Streamer>;

// Start-up and exit: the thread runs from the first call on.
void startStreamer();
void stopStreamer();
void clearStreamer();

}  // namespace quorel
