#pragma once
// Counts what the calling thread does while it plays the audio thread: global operator new and
// delete, blocking mutex locks and sleeps. The counting replacements live in
// AudioThreadWatch.cpp; they serve the whole test_audiothread binary.

#include <cstddef>
#include <ostream>

namespace quorel::test::audiothread {

struct AudioThreadCounts {
    size_t allocations = 0;
    size_t releases = 0;
    size_t blockingLocks = 0;  // pthread_mutex_lock; a try-lock is what the audio thread may do
    size_t sleeps = 0;
    // A quiet span equals AudioThreadCounts{}; a failure then prints what it did.
    bool operator==(const AudioThreadCounts&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const AudioThreadCounts& c) {
    return out << "allocations " << c.allocations << ", releases " << c.releases << ", blocking locks "
               << c.blockingLocks << ", sleeps " << c.sleeps;
}

// Counting is on for the calling thread from construction to destruction; the counts are what
// happened in between.
class OnAudioThread {
public:
    OnAudioThread();
    ~OnAudioThread();
    OnAudioThread(const OnAudioThread&) = delete;
    OnAudioThread& operator=(const OnAudioThread&) = delete;

    AudioThreadCounts counts() const;

private:
    AudioThreadCounts before;
};

}  // namespace quorel::test::audiothread
