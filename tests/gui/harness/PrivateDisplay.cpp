/*
 * Forks a child that becomes the display server and reads the display number back through a pipe.
 * Only a valid number makes the parent keep the child's id, register the exit handler that ends
 * and reaps it, and set DISPLAY.
 */
#include "tests/gui/harness/PrivateDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace quorel::test {

namespace {

pid_t g_server = -1;

void stopServer() {
    if (g_server <= 0) return;
    kill(g_server, SIGTERM);
    waitpid(g_server, nullptr, 0);
    g_server = -1;
}

}  // namespace

bool startPrivateDisplay(const std::string& screen) {
    int ends[2];
    if (pipe(ends) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (child == 0) {
        // The server goes with the test binary even when that one crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(ends[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        const std::string fd = std::to_string(ends[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "+extension", "GLX", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent has to give up its own write end: if the server fails to start, the read below
    // sees end of file only once no write end is left open.
    close(ends[1]);
    // Xvfb writes the display number and a newline once it accepts clients.
    std::string number;
    char c = 0;
    while (read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    close(ends[0]);
    // A failed exec closes the pipe with nothing written, so it arrives here as an empty number;
    // the child is reaped before the failure is reported.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        return false;
    }
    g_server = child;
    std::atexit(stopServer);
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

}  // namespace quorel::test
