#pragma once
// Stands in for the desktop's URL handler while a test clicks web addresses: an "xdg-open" first
// on the search path that writes the address it is handed to a file, so no browser starts.

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {

class URLHandlerStub {
public:
    URLHandlerStub() {
        const std::string script = folder.file("xdg-open");
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << folder.file("opened.tmp") << "' && mv '"
                              << folder.file("opened.tmp") << "' '" << folder.file("opened") << "'\n";
        chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        previous = path ? path : "";
        setenv("PATH", (folder.str() + ":" + previous).c_str(), 1);
    }
    ~URLHandlerStub() { setenv("PATH", previous.c_str(), 1); }
    URLHandlerStub(const URLHandlerStub&) = delete;
    URLHandlerStub& operator=(const URLHandlerStub&) = delete;

    // The address handed over, waiting up to two seconds for the handler (it runs detached);
    // empty when none was.
    std::string opened() const {
        for (int i = 0; i < 100; ++i) {
            std::ifstream in(folder.file("opened"));
            if (in) return std::string(std::istreambuf_iterator<char>(in), {});
            pump(20);
        }
        return {};
    }

private:
    TempFolder folder;
    std::string previous;
};

}  // namespace quorel::test
