// Arbitrary bytes as the update service's answer: the version text reader takes any body of any
// length without a crash, and shows a message only for a short "major.minor" text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "groups/VersionCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    uint32_t major = 0, minor = 0;
    const bool parsed = quorel::parseVersionText(body, major, minor);
    if (parsed && size > quorel::versionTextCap) __builtin_trap();
    if (quorel::versionCheckMessage(body).empty() == parsed) __builtin_trap();
    return 0;
}
