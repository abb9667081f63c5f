/*
 * Wraps the dynamic loader: the handle from opening serves symbol lookup and then release, and
 * both of these accept the null of a failed open.
 */
#include "platform/qraf/QRAFBundle.h"

#include <dlfcn.h>

namespace quorel {

void* openQRAFBundle(const std::string& resourcesFolder) {
    if (resourcesFolder.empty()) return nullptr;
    return ::dlopen((resourcesFolder + "/QRAF.bundle").c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* qrafEntryPoint(void* bundle, const char* name) {
    return bundle != nullptr ? ::dlsym(bundle, name) : nullptr;
}

void releaseQRAFBundle(void* bundle) {
    if (bundle != nullptr) ::dlclose(bundle);
}

}  // namespace quorel
