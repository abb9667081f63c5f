#pragma once
// Loopback peers for the OSC tests: a UDP socket standing for a remote server, the decoding of
// what it received, and liblo's oscdump run as a child process and ended by its id.

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "osc/OSCPacket.h"

extern char** environ;

namespace quorel::test {

// A UDP socket on a kernel-chosen loopback port.
class LoopbackReceiver {
public:
    LoopbackReceiver() : fd(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~LoopbackReceiver() { ::close(fd); }
    LoopbackReceiver(const LoopbackReceiver&) = delete;
    LoopbackReceiver& operator=(const LoopbackReceiver&) = delete;
    // The next datagram, or empty after the wait.
    std::vector<uint8_t> next(int milliseconds = 2000) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, milliseconds) != 1) return {};
        std::vector<uint8_t> bytes(2048);
        ssize_t got = ::recv(fd, bytes.data(), bytes.size(), 0);
        bytes.resize(got > 0 ? size_t(got) : 0);
        return bytes;
    }
    int32_t port = 0;

private:
    int fd;
};

// A peer that sends to a loopback port: one float to an address a datagram, in a bundle to be
// carried out at once.
class LoopbackSender {
public:
    explicit LoopbackSender(uint16_t port) : fd(::socket(AF_INET, SOCK_DGRAM, 0)) {
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~LoopbackSender() { ::close(fd); }
    LoopbackSender(const LoopbackSender&) = delete;
    LoopbackSender& operator=(const LoopbackSender&) = delete;
    void sendFloat(const std::string& address, float value) {
        OSCPacketBuffer packet;
        packet.openBundle(OSCTimeTag::immediately());
        packet.writeMessage(address.c_str(), {OSCOutArgument::ofFloat(value)});
        packet.closeBundle();
        ::sendto(fd, packet.data(), packet.getPacketSize(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

private:
    int fd;
    sockaddr_in to{};
};

// The address and the arguments of the messages a datagram holds, as one line.
inline std::string decodedOSC(const std::vector<uint8_t>& datagram) {
    std::string line;
    frameOSCDatagram(datagram.data(), datagram.size(), [&](const OSCMessageView& message) {
        line.append(message.address, message.addressLength);
        for (const OSCInArgument& argument : parseOSCArguments(message.arguments, message.argumentsLength))
            appendOSCArgumentText(line, argument);
    });
    return line;
}

inline bool haveProgram(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A loopback port that was free a moment ago.
inline int32_t freeLoopbackPort() {
    LoopbackReceiver probe;
    return probe.port;
}

// oscdump -L on a port, its standard output read through a pipe; killed by its id at the end.
class OscDump {
public:
    explicit OscDump(int32_t port) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        std::string portText = std::to_string(port);
        char* arguments[] = {const_cast<char*>("oscdump"), const_cast<char*>("-L"), portText.data(), nullptr};
        if (posix_spawnp(&pid, "oscdump", &actions, nullptr, arguments, environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        output = pipeFds[0];
        ::fcntl(output, F_SETFL, O_NONBLOCK);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let it bind
    }
    ~OscDump() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (output >= 0) ::close(output);
    }
    OscDump(const OscDump&) = delete;
    OscDump& operator=(const OscDump&) = delete;
    bool running() const { return pid > 0; }
    // What it printed until it has printed the given number of lines or five seconds passed.
    std::vector<std::string> lines(size_t count) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end && split().size() < count) {
            pollfd waiting{output, POLLIN, 0};
            if (::poll(&waiting, 1, 100) == 1) {
                char buffer[4096];
                ssize_t got = ::read(output, buffer, sizeof buffer);
                if (got > 0) text.append(buffer, size_t(got));
            }
        }
        return split();
    }

private:
    std::vector<std::string> split() const {
        std::vector<std::string> result;
        size_t start = 0;
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
            result.push_back(text.substr(start, at - start));
            start = at + 1;
        }
        return result;
    }
    pid_t pid = -1;
    int output = -1;
    std::string text;
};

}  // namespace quorel::test
