#pragma once
// The OSC receive thread: one UDP socket on the server's port, every datagram read and handed
// to the server's datagram handler on this thread. The socket is bound before the thread
// starts, so a failed bind is known to the caller at once. The wait is a poll with a short
// time-out that checks the exit flag, so ending the thread never depends on a wake-up datagram.

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

namespace quorel {

class OSCThread {
public:
    static constexpr size_t maxDatagram = 10000;  // longer datagrams are cut to this

    using DatagramHandler = std::function<void(const uint8_t* data, size_t length, const sockaddr_in& sender)>;

    // everyInterface false: the socket listens on 127.0.0.1 only.
    OSCThread(uint16_t port, bool everyInterface, DatagramHandler handler);
    ~OSCThread();  // ends the thread (die) when it still runs
    OSCThread(const OSCThread&) = delete;
    OSCThread& operator=(const OSCThread&) = delete;

    // Opens and binds the socket, then starts the thread; false (logged) when either fails.
    bool start();
    // Asks the thread to end and returns once it has; the socket is closed then.
    void die();
    // The port actually bound (the kernel's choice when asked for 0); 0 before start.
    uint16_t boundPort() const { return bound; }

private:
    void entry();

    uint16_t port;
    bool everyInterface;
    DatagramHandler handler;
    int socketFd = -1;
    uint16_t bound = 0;
    std::atomic<bool> exitFlag{false};
    std::thread thread;
};

}  // namespace quorel
