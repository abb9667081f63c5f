#include "platform/qraf/QRAFBundle.h"

namespace quorel {

void* openQRAFBundle(const std::string&) { return nullptr; }

void* qrafEntryPoint(void*, const char*) { return nullptr; }

void releaseQRAFBundle(void*) {}

}  // namespace quorel
