/*
 * Carries disk requests from the threads that make them to one background thread and brings them
 * back for reuse. A request goes from a pool onto an atomic list, which moveIncoming empties into
 * m_requests; carryOut then runs it through its file and hands it back. m_requests has no lock
 * because only the disk thread touches it. Closing travels the same queue, so it comes after the
 * work queued before it, and deletes the file at the end. Shutdown runs in steps: die sets m_die,
 * entry drains what is left and sets dieAck, and only then may clearStreamer destroy the object.
 */
#include "media/Streamer.h"

#include <time.h>

#include <cerrno>
#include <thread>

#include "base/PluginLog.h"
#include "base/ServiceHooks.h"
#include "engine/ThreadDetached.h"
#include "media/AudioFile.h"
#include "media/StreamedAudioFile.h"

namespace quorel {

namespace {

// Monotonic, so differences between two readings hold when the wall clock is set. The nanoseconds
// are cut, not rounded: 12 s and 345678901 ns give 12345.
uint64_t nowMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

class StreamerThread : public ThreadDetached {
public:
    StreamerThread(Streamer* streamer, std::shared_ptr<Streamer::Finish> finish)
        : streamer(streamer), finish(std::move(finish)) {
        priorityPercent = 80;
        roundRobin = false;
    }
    void* run() override {
        streamer->entry();
        // The streamer may be gone once its thread has finished; the signal is shared with it.
        ::sem_post(&finish->done);
        return nullptr;
    }

private:
    Streamer* streamer;
    // Holding a share keeps the semaphore alive for the post in run, even if the streamer and its
    // own share are already gone.
    std::shared_ptr<Streamer::Finish> finish;
};

}  // namespace

// On a failed allocation the pool stays half built. That is sound for the destructor, because
// count is already set and the buffers not reached are null, which free accepts.
bool RequestPool::create(AudioFile* file, uint32_t size, uint32_t bufferSamples) {
    requests.reset(new (std::nothrow) IORequest[size]);
    if (!requests) return false;
    count = size;
    for (uint32_t i = 0; i < size; ++i) {
        requests[i].m_file = file;
        requests[i].pool = this;
        if (bufferSamples != 0) {
            requests[i].m_buffer = static_cast<float*>(std::calloc(bufferSamples, sizeof(float)));
            if (requests[i].m_buffer == nullptr) return false;
            requests[i].m_capacity = bufferSamples * static_cast<uint32_t>(sizeof(float));
        }
    }
    return true;
}

RequestPool::~RequestPool() {
    for (uint32_t i = 0; i < count; ++i) std::free(requests[i].m_buffer);
}

// The exchange on busy claims the request before its fields are reset, so two threads cannot get
// the same one. File, pool, buffer and capacity stay from create, and old samples in the buffer
// are not cleared.
IORequest* RequestPool::take(uint32_t kind) {
    for (uint32_t i = 0; i < count; ++i) {
        bool idle = false;
        if (requests[i].busy.compare_exchange_strong(idle, true)) {
            IORequest* request = &requests[i];
            request->m_kind = kind;
            request->m_frames = 0;
            request->m_blockIndex = 0;
            request->m_block = nullptr;
            request->m_handOuts = 0;
            request->next = nullptr;
            return request;
        }
    }
    return nullptr;
}

// Counts flags one by one while other threads may change them, so the sum is a snapshot. A close
// request does not come from take and is not counted, which lets carryOut wait for zero while
// holding one.
uint32_t RequestPool::outstanding() const {
    uint32_t out = 0;
    for (uint32_t i = 0; i < count; ++i) out += requests[i].busy.load() ? 1 : 0;
    return out;
}

namespace {

// A request dropped without being carried out: a discarded block it carries is freed with it.
void dispose(IORequest* request) {
    if (request->m_kind == IORequest::IO_FREE) {
        delete request->m_block;
        request->m_block = nullptr;
    }
    if (!IORequest::release(request)) delete request;
}

}  // namespace

// After true the request belongs to the pool again and another thread may take it at once, so the
// caller must not touch it. After false the caller still owns it and deletes it.
bool IORequest::release(IORequest* request) {
    if (request->pool == nullptr) return false;
    request->pool->giveBack(request);
    return true;
}

// The flush comes first, so whatever it queues lies ahead of the close. Once the disk thread has
// finished nobody would carry out a queued close, so the file is then closed on the calling
// thread, as it is for an immediate close.
void IORequest::createCloseRequest(AudioFile* file, bool immediate) {
    if (file == nullptr) return;
    file->flush(immediate);
    Streamer* streamer = Streamer::instance();
    if (immediate || streamer == nullptr || streamer->hasDied()) {
        if (streamer != nullptr)
            streamer->doCloseFile(file, true);
        else
            delete file;
        return;
    }
    file->setClosing();
    IORequest* request = file->closeRequest();
    if (request == nullptr) request = new IORequest();  // a file without one closes from the main side
    request->m_kind = IO_CLOSE;
    request->m_file = file;
    request->m_frames = 0;  // counts the waits for requests still out
    streamer->addToRequestQueue(request);
}

Streamer::Streamer() : m_openReadMutex("StreamerRead"), m_openWriteMutex("StreamerWrite") {
    logInfo() << "Streamer::Streamer()";
    ::sem_init(&m_wake, 0, 0);
    // The thread uses the history and the wake semaphore as soon as it runs, so both are set up
    // before the start that ends the constructor.
    for (auto& busy : m_busyHistory) busy.store(0.0f);
    (new StreamerThread(this, m_finish))->start();
}

Streamer::~Streamer() { ::sem_destroy(&m_wake); }

void Streamer::addToRequestQueue(IORequest* request) {
    IORequest* head = m_requestsToAdd.load();
    // The link is written before the exchange publishes the request. When another thread pushed
    // first, the failed exchange reloads head, so the link has to be written again on each turn.
    do {
        request->next = head;
    } while (!m_requestsToAdd.compare_exchange_weak(head, request));
    ::sem_post(&m_wake);
}

// Takes the whole list in one exchange, so pushers never meet a half-removed node. Requests pushed
// as A, B, C arrive linked C, B, A; the loop turns the links round and they join m_requests as A,
// B, C.
void Streamer::moveIncoming() {
    IORequest* newestFirst = m_requestsToAdd.exchange(nullptr);
    IORequest* oldestFirst = nullptr;
    while (newestFirst != nullptr) {
        IORequest* next = newestFirst->next;
        newestFirst->next = oldestFirst;
        oldestFirst = newestFirst;
        newestFirst = next;
    }
    for (; oldestFirst != nullptr; oldestFirst = oldestFirst->next) m_requests.push_back(oldestFirst);
}

void Streamer::carryOut(IORequest* request) {
    if (request->m_kind == IORequest::IO_CLOSE) {
        AudioFile* file = request->m_file;
        // A request its owner was still filling when it asked for the close: close afterwards.
        if (file->outstandingRequests() != 0) {
            moveIncoming();
            // Requests of this file that were queued behind the close are dropped, not executed.
            // The close request itself is spared, as it is still in use here.
            std::erase_if(m_requests, [&](IORequest* r) {
                if (r->m_file != file || r == request) return false;
                dispose(r);
                return true;
            });
            // Bounded: a request its owner took and never queued must not stall the disk thread.
            if (file->outstandingRequests() != 0 && ++request->m_frames < 10000) {
                m_requests.push_back(request);
                std::this_thread::yield();
                return;
            }
            if (file->outstandingRequests() != 0)
                logError() << "Streamer: closing " << file->getPath() << " with requests still taken";
        }
        // The flag must be read before doCloseFile: a request owned by the file is deleted
        // together with it.
        if (!request->ownedByFile) delete request;
        doCloseFile(file, false);
        return;
    }
    request->m_file->execute(request);
    if (!IORequest::release(request)) delete request;
}

// Adds up the time spent waiting and closes a window after at least one second. With 750 ms waited
// in a window of 1000 ms, the stored busy fraction is 0.25. It is called only after a wait, so a
// long run of requests stretches its window beyond a second. The index wraps from 3 to 0 and
// overwrites the oldest window.
void Streamer::measure(uint64_t waitedMilliseconds, uint64_t& windowStart, uint64_t& waited) {
    waited += waitedMilliseconds;
    const uint64_t now = nowMilliseconds();
    if (now - windowStart < 1000) return;
    const double elapsed = static_cast<double>(now - windowStart);
    m_busyHistory[m_busyIndex].store(static_cast<float>(1.0 - static_cast<double>(waited) / elapsed));
    m_busyIndex = static_cast<uint16_t>((m_busyIndex + 1) % busyWindows);
    windowStart = now;
    waited = 0;
}

void Streamer::entry() {
    logInfo() << "Streamer::entry() in";
    uint64_t windowStart = nowMilliseconds();
    uint64_t waited = 0;
    while (m_die.load() == 0) {
        if (m_requests.empty()) {
            const uint64_t before = nowMilliseconds();
            timespec until{};
            ::clock_gettime(CLOCK_MONOTONIC, &until);
            // An absolute end time, so a wait restarted after a signal does not get longer. The
            // one-second limit lets measure run even when no request arrives.
            until.tv_sec += 1;
            while (::sem_clockwait(&m_wake, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
            }
            if (m_die.load() != 0) {
                logInfo() << "Streamer::Entry() intercepted die signal";
                break;
            }
            measure(nowMilliseconds() - before, windowStart, waited);
        }
        moveIncoming();
        // New arrivals are fetched after each request, so the loop ends only when nothing is
        // waiting. Posts left over on the semaphore then cause just an empty turn.
        while (!m_requests.empty()) {
            IORequest* request = m_requests.front();
            m_requests.pop_front();
            carryOut(request);
            moveIncoming();
        }
    }
    // The die signal can arrive with requests still on the incoming list. They are carried out,
    // not dropped, so queued writes and closes still happen.
    moveIncoming();
    while (!m_requests.empty()) {
        IORequest* request = m_requests.front();
        m_requests.pop_front();
        logInfo() << "Streamer::Entry die set, finishing all requests NOW";
        carryOut(request);
        moveIncoming();
    }
    // From here on diskLoad returns 0 instead of the last measured windows.
    busySize.store(0);
    {
        ScopedLock read(m_openReadMutex);
        m_openRead.clear();
    }
    {
        ScopedLock write(m_openWriteMutex);
        m_openWrite.clear();
    }
    logInfo() << "Streamer::Entry() out";
    // This has to be the last use of the object on this thread: once it is set, clearStreamer may
    // destroy the streamer.
    dieAck.store(1);
}

bool Streamer::die() {
    logInfo() << "Streamer::die() in";
    // Set before the post, so the thread sees the flag when the post wakes it.
    m_die.store(1);
    ::sem_post(&m_wake);
    // Woken when the thread has finished, not polled: a host's exit waits no longer than the
    // thread takes.
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += dieTimeoutMilliseconds / 1000;
    while (dieAck.load() == 0) {
        // A signal only repeats the wait against the same deadline. On a timeout dieAck is read
        // once more, in case the thread finished at that moment. A later call finds dieAck set and
        // does not wait.
        if (::sem_clockwait(&m_finish->done, CLOCK_MONOTONIC, &deadline) != 0 && errno == ETIMEDOUT) {
            if (dieAck.load() != 0) break;
            logError() << "Streamer::die() gave up waiting for the disk thread after " << dieTimeoutMilliseconds
                       << " ms";
            return false;
        }
    }
    logInfo() << "Streamer::die() out";
    return true;
}

void Streamer::doCloseFile(AudioFile* file, bool immediate) {
    logInfo() << "Streamer::doCloseFile:" << file->getPath();
    // An immediate close may run on another thread, so it leaves the disk thread's queue alone.
    // Otherwise the file's remaining requests go first, since they point to the file deleted
    // below.
    if (!immediate) {
        std::erase_if(m_requests, [&](IORequest* r) {
            if (r->m_file != file) return false;
            dispose(r);
            return true;
        });
    }
    {
        // The inner scope releases the lock before the delete, because the mutex is reached
        // through the file itself.
        ScopedLock guard(file->getMutex());
        if (!guard.isLocked()) logError() << "Streamer::doCloseFile af->getMutex().lock() FAILED!";
        file->releaseBuffers();
    }
    delete file;
}

bool Streamer::registryHas(MutexOLD& mutex, std::set<std::string>& set, const std::string& path, const char* what) {
    ScopedLock guard(mutex);
    if (!guard.isLocked()) logError() << "Streamer::" << what << " MutexLocker FAILED!";
    return set.count(path) != 0;
}

bool Streamer::isFileOpenedInRead(const std::string& path) {
    return registryHas(m_openReadMutex, m_openRead, path, "isFileOpenedInRead");
}

bool Streamer::isFileOpenedInWrite(const std::string& path) {
    return registryHas(m_openWriteMutex, m_openWrite, path, "isFileOpenedInWrite");
}

void Streamer::addFileToOpenReadList(const std::string& path) {
    ScopedLock guard(m_openReadMutex);
    if (!guard.isLocked()) logError() << "Streamer::addFileToOpenReadList MutexLocker FAILED!";
    // The registry is a set and keeps no count: a path added twice is gone after one removal.
    m_openRead.insert(path);
}

void Streamer::removeFileFromOpenReadList(const std::string& path) {
    ScopedLock guard(m_openReadMutex);
    if (!guard.isLocked()) logError() << "Streamer::removeFileFromOpenReadList MutexLocker FAILED!";
    m_openRead.erase(path);
}

void Streamer::addFileToOpenWriteList(const std::string& path) {
    ScopedLock guard(m_openWriteMutex);
    if (!guard.isLocked()) logError() << "Streamer::addFileToOpenWriteList MutexLocker FAILED!";
    m_openWrite.insert(path);
}

void Streamer::removeFileFromOpenWriteList(const std::string& path) {
    ScopedLock guard(m_openWriteMutex);
    if (!guard.isLocked()) logError() << "Streamer::removeFileFromOpenWriteList MutexLocker FAILED!";
    m_openWrite.erase(path);
}

// Windows not yet filled count as 0. Fractions of 0.25, 0.5, 0 and 0.25 add up to 1.0, which over
// four windows gives 25.
double Streamer::diskLoad() const {
    const uint32_t size = busySize.load();
    if (size == 0) return 0.0;
    double sum = 0.0;
    for (uint32_t i = 0; i < size; ++i) sum += m_busyHistory[i].load();
    return sum / size * 100.0;
}

void startStreamer() { Streamer::instance(); }

// Uses existingInstance, so stopping does not start a streamer that was never needed. It must come
// before clearStreamer, which destroys only a streamer whose thread has finished.
void stopStreamer() {
    if (Streamer* streamer = Streamer::existingInstance()) streamer->die();
}

void clearStreamer() {
    Streamer* streamer = Streamer::existingInstance();
    if (streamer == nullptr) return;
    // A thread that never finished may still use the object: it is left to it.
    if (streamer->hasDied())
        Streamer::destroy();
    else
        logError() << "Streamer: the disk thread is still running, its object is kept";
}

}  // namespace quorel

template class quorel::Singleton<quorel::Streamer>;
