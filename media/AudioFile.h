#pragma once
// The base of the streamed audio files: the open handle, what the file is, and the lock that the
// disk thread and the file's owner share.

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "engine/Mutex.h"
#include "media/AudioFileFactory.h"

namespace quorel {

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

    virtual void execute() {}
    virtual void releaseBuffers() {}
    virtual void flush() {}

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
    bool m_closing = false;
};

}  // namespace quorel
