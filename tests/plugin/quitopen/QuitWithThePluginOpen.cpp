// A host that quits with the plug-in still open: no effClose, only exit() from its main thread,
// which runs the exit handlers while the plug-in's own threads go on. Without idle calls the
// plug-in beats on a thread of its own. This host's own exit handler, registered before the build
// was loaded, runs after the build's handlers have destroyed its statics and waits there 300 ms: a
// beat of the plug-in's meanwhile reaches what is gone. The run passes when the process ends by
// its own exit status 0, not by a signal.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/vst2/VstInterface.h"

namespace {

VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    switch (opcode) {
        case audioMasterVersion: return 2400;
        case audioMasterGetSampleRate: return 44100;
        case audioMasterGetBlockSize: return 512;
        default: return 0;
    }
}

void lingerAfterThePluginsHandlers() { usleep(300 * 1000); }

}  // namespace

#ifdef DORVEL_SANITIZE_ADDRESS
// A host quitting with the plug-in open leaves everything the plug-in holds: no leak to look for.
extern "C" int __lsan_is_turned_off() { return 1; }
#endif

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s BUILD.so\n", argv[0]);
        return 2;
    }
    std::atexit(lingerAfterThePluginsHandlers);
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    using Entry = AEffect* (*)(audioMasterCallback);
    auto entry = reinterpret_cast<Entry>(dlsym(library, "VSTPluginMain"));
    AEffect* effect = entry != nullptr ? entry(host) : nullptr;
    if (effect == nullptr) {
        std::fprintf(stderr, "no effect from %s\n", argv[1]);
        return 1;
    }
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    // Longer than the plug-in waits for an idle call before it beats by itself.
    usleep(300 * 1000);
    return 0;
}
