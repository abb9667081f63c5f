/*
 * Receives UDP datagrams on a thread of its own and passes them to the handler given at
 * construction. start() opens and binds the socket on the caller's thread, then leaves it to
 * entry(), which reads and closes it. die() sets exitFlag and joins, so the thread's last write to
 * socketFd is complete before the caller goes on, and start() may follow.
 */
#include "osc/OSCThread.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/PluginLog.h"

namespace quorel {

namespace {
constexpr int pollMilliseconds = 50;  // the longest that die() waits for the thread to notice
}

OSCThread::OSCThread(uint16_t port, bool everyInterface, DatagramHandler handler)
    : port(port), everyInterface(everyInterface), handler(std::move(handler)) {}

OSCThread::~OSCThread() { die(); }

bool OSCThread::start() {
    // A second call while the thread is joinable opens no second socket and reports success.
    if (thread.joinable()) return true;
    socketFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socketFd < 0) {
        logError() << "OSCServer socket creation failed: " << socketFd << " with error " << errno;
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(everyInterface ? INADDR_ANY : INADDR_LOOPBACK);
    if (::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        logError() << "unable to bind OSCServer port: " << port << " with error " << errno;
        ::close(socketFd);
        socketFd = -1;
        return false;
    }
    socklen_t length = sizeof address;
    ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
    bound = ntohs(address.sin_port);
    logInfo() << "OSCThread started on port " << bound << (everyInterface ? " (every interface)" : " (127.0.0.1)");
    // Cleared before the thread exists: after an earlier die() the flag is still true, and entry()
    // would leave its loop at once.
    exitFlag.store(false);
    thread = std::thread([this] { entry(); });
    return true;
}

void OSCThread::die() {
    // Makes the destructor's call after an explicit die() a no-op. The handler must not call
    // die(), since a thread cannot join itself.
    if (!thread.joinable()) return;
    exitFlag.store(true);
    thread.join();
}

void OSCThread::entry() {
    logInfo() << "OSCThread::entry()";
    // One buffer for the thread's life: the datagram in hand is handled to the end before the
    // next is read.
    static thread_local uint8_t buffer[maxDatagram];
    pollfd waiting{socketFd, POLLIN, 0};
    while (!exitFlag.load()) {
        int ready = ::poll(&waiting, 1, pollMilliseconds);
        if (ready < 0) {
            if (errno == EINTR) continue;
            logError() << "OSCThread select failed";
            break;
        }
        if (ready == 0 || exitFlag.load()) continue;
        // One wake-up drains the queue: the socket is non-blocking, so recvfrom fails once nothing
        // waits and control returns to poll.
        while (!exitFlag.load()) {
            sockaddr_in sender{};
            socklen_t senderLength = sizeof sender;
            // MSG_TRUNC is left out: a longer datagram is cut to the buffer and framed as cut.
            ssize_t got = ::recvfrom(socketFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender),
                                     &senderLength);
            if (got < 0) break;
            handler(buffer, size_t(got), sender);
        }
    }
    ::close(socketFd);
    socketFd = -1;
    logInfo() << "OSCServer exited";
}

}  // namespace quorel
