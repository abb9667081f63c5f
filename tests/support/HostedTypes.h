#pragma once
// Hosted VST2 module types for the tests that run over module types: our own pass-through and
// chunk test plug-ins, scanned once into caches of a temporary folder, with the registry made
// anew so that it offers them. Only in binaries that know where the test plug-ins are.

#include <cstdlib>
#include <string>
#include <vector>

#include "base/ServiceHooks.h"
#include "hosting/vst2/VSTFactory.h"
#include "platform/vst2/VstInterface.h"
#include "registry/Factory.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {

inline std::vector<std::string> hostedTestTypeIds() {
#ifdef DORVEL_TEST_VST
    static TempFolder caches;
    static const std::string folder = caches.str();
    static std::vector<std::string> ids = [] {
        setenv("VST_PATH", DORVEL_TEST_VST, 1);
        serviceHooks().userDataFolder = [] { return folder; };
        {
            VSTFactory scanner;
            scanner.rescan();
        }
        installVST2Hooks();
        Factory::destroy();
        return std::vector<std::string>{std::to_string(fourCharCode('D', 't', 'P', 'a')),
                                        std::to_string(fourCharCode('D', 't', 'P', 'a') + 6)};
    }();
    return ids;
#else
    return {};
#endif
}

}  // namespace quorel::test
