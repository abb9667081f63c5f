#include "core/OpenURL.h"

#include <fcntl.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

#include "base/PluginLog.h"

namespace quorel {

namespace {

// A URL is printable ASCII without blanks.
bool isURLText(std::string_view text) {
    // A leading "-" would reach the handler as an option rather than as the URL.
    if (text.empty() || text.front() == '-') return false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F) return false;
    }
    return true;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool isWebAddress(std::string_view address) {
    if (!isURLText(address)) return false;
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")})
        if (startsWithIgnoringCase(address, scheme) && address.size() > scheme.size()) return true;
    return false;
}

void openURL(std::string_view url) {
    if (!isURLText(url)) {
        logError() << "openURL: not a URL: " << url;
        return;
    }
    // The handler runs in a grandchild so the caller never waits for it and leaves no zombie;
    // the URL is one argument of xdg-open, never shell text. Everything the children touch is
    // prepared before fork: between fork and exec only async-signal-safe calls are made.
    std::string urlText(url);
    char program[] = "xdg-open";
    char* argv[] = {program, urlText.data(), nullptr};
    const pid_t child = fork();
    if (child < 0) {
        logError() << "openURL: cannot start the URL handler (error " << errno << ")";
        return;
    }
    if (child == 0) {
        if (fork() == 0) {
            setsid();
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            execvp(program, argv);
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace quorel
