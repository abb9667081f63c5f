#pragma once
// A real HTTP server on 127.0.0.1 for the catalog tests: tests/fixtures/catalog_server.py serving
// a folder the test fills, started and ended by the test. Without python3 it does not start and
// the tests skip.

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace quorel::test {

class CatalogServer {
public:
    explicit CatalogServer(const std::string& folder) {
        if (access("/usr/bin/python3", X_OK) != 0) return;
        int input[2];
        int output[2];
        if (pipe(input) != 0) return;
        if (pipe(output) != 0) {
            close(input[0]);
            close(input[1]);
            return;
        }
        const std::string script = std::string(DORVEL_FIXTURES) + "/catalog_server.py";
        child = fork();
        if (child == 0) {
            dup2(input[0], 0);
            dup2(output[1], 1);
            close(input[1]);
            close(output[0]);
            execl("/usr/bin/python3", "python3", script.c_str(), folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        stdinWrite = input[1];
        std::string line;
        char c = 0;
        while (child > 0 && read(output[0], &c, 1) == 1 && c != '\n') line += c;
        close(output[0]);
        port = std::atoi(line.c_str());
    }
    ~CatalogServer() {
        if (stdinWrite >= 0) close(stdinWrite);
        if (child > 0) {
            // Closing its input ends it; a server that does not go is ended.
            for (int i = 0; i < 50; ++i) {
                if (waitpid(child, nullptr, WNOHANG) == child) return;
                usleep(20000);
            }
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
    CatalogServer(const CatalogServer&) = delete;
    CatalogServer& operator=(const CatalogServer&) = delete;

    bool running() const { return port > 0; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + "/" + path; }

private:
    pid_t child = -1;
    int stdinWrite = -1;
    int port = 0;
};

}  // namespace quorel::test
