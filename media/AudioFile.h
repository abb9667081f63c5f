#pragma once
// The base of the streamed audio files: the open handle, what the file is, and the lock that the
// disk thread and the file's owner share.

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "base/Mutex.h"
#include "media/AudioFileFactory.h"

namespace quorel {

struct IORequest;

class AudioFileException : public std::exception {
public:
    explicit AudioFileException(std::string message) : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};

class AudioFile {
public:
    AudioFile(const std::string& mutexName, const std::string& path) : m_mutex(mutexName), m_path(path) {}
    virtual ~AudioFile() = default;
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    // On the disk thread: carries out one of the file's requests.
    virtual void execute(IORequest* request) { (void)request; }
    // Frees every buffer before the file is deleted.
    virtual void releaseBuffers() {}
    // Hands pending data on before a close (immediate: the close happens on this thread now).
    virtual void flush(bool immediate) { (void)immediate; }
    // The requests of this file not given back yet.
    virtual uint32_t outstandingRequests() const { return 0; }
    // The request that carries this file's close, made with the file; null for none.
    virtual IORequest* closeRequest() { return nullptr; }
    bool isClosing() const { return m_closing.load(); }
    void setClosing() { m_closing.store(true); }

    MutexOLD& getMutex() { return m_mutex; }
    const std::string& getPath() const { return m_path; }

protected:
    AudioFileHandle* m_handle = nullptr;
    AudioFormatInfo m_info;
    MutexOLD m_mutex;
    int32_t m_bytesPerSample = 0;
    int32_t m_sampleFormat = 0;
    std::string m_path;
    int32_t m_blockFrames = 0;
    std::atomic<bool> m_closing{false};
};

}  // namespace quorel
