#include "platform/vst2/SharedObject.h"

#include <dlfcn.h>

bool retainOwnSharedObject(std::string& path) {
    path.clear();
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&retainOwnSharedObject), &info) == 0 || info.dli_fname == nullptr) return false;
    path = info.dli_fname;
    // Already loaded, so RTLD_NOLOAD only takes a reference; RTLD_NODELETE keeps it for good.
    void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return handle != nullptr;
}
