#pragma once
// A host program started for a test, with its output in a file, and the waits its tests make on it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quorel::test {

// Started in a process group of its own with the test's environment, ENVIRONMENT's entries in
// place of the same names; ended (the whole group: hosts start scanner and plug-in children)
// when the object goes.
class HostProcess {
public:
    HostProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                const std::filesystem::path& output) {
        std::vector<std::string> env = environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string entry = *variable;
            const std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const std::string& own : environment) replaced = replaced || own.rfind(name + "=", 0) == 0;
            if (!replaced) env.push_back(entry);
        }
        std::vector<char*> argv, envp;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;
    // Asked to end first, so that a virtual display removes its lock and socket.
    ~HostProcess() {
        if (pid <= 0) return;
        ::kill(-pid, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(-pid, SIGKILL);
        if (!ended) {
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
    bool started() const { return pid > 0; }
    bool running() {
        if (pid <= 0 || ended) return false;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) != pid) return true;
        ended = true;
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    // The exit status once it ended (128 and the signal for a signal), -1 before.
    int status() const { return exitStatus; }

private:
    pid_t pid = -1;
    bool ended = false;
    int exitStatus = -1;
};

// Polls until done says so, the host ends, or the time is up; false unless done said so.
inline bool waitFor(HostProcess& host, const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        if (!host.running()) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace quorel::test
