// The entry points of one plug-in build. Compiled once per shared object with that build's
// identity; everything else lives in the dorvel library, and the editor in the build's GUI object.

#include <string_view>

#include "plugin/BuildIdentity.h"
#include "plugin/PluginEntry.h"

#if !defined(DORVEL_UNIQUE_ID) || !defined(DORVEL_EFFECT_NAME) || !defined(DORVEL_INSTRUMENT) || \
    !defined(DORVEL_CHANNELS) || !defined(DORVEL_BUNDLE_ID)
#error "a plug-in build needs its unique id, name, kind, channel count and bundle identifier"
#endif

namespace {

constexpr VstInt32 uniqueIdFrom(std::string_view code) {
    return code.size() == 4 ? fourCharCode(code[0], code[1], code[2], code[3]) : 0;
}

constexpr BuildIdentity identity{DORVEL_INSTRUMENT != 0, DORVEL_CHANNELS, uniqueIdFrom(DORVEL_UNIQUE_ID), DORVEL_BUNDLE_ID};

// The build's definitions must agree with the table every other build and the tests use.
constexpr BuildIdentity listed = findBuildIdentity(identity.instrument, identity.channels);
static_assert(listed.uniqueId == identity.uniqueId, "unique id differs from the build table");
static_assert(listed.bundleIdentifier == identity.bundleIdentifier, "bundle identifier differs from the build table");
static_assert(identity.effectName() == std::string_view(DORVEL_EFFECT_NAME), "effect name differs from the build's kind");

AEffect* createEffect(audioMasterCallback audioMaster) {
    return createDorvelEffect(audioMaster, identity);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
    return createEffect(audioMaster);
}

__attribute__((visibility("default"))) AEffect* main_macho(audioMasterCallback audioMaster) {
    return createEffect(audioMaster);
}

// Older Linux hosts look the entry up as "main"; C++ reserves that name, so it is set as the symbol.
__attribute__((visibility("default"))) AEffect* dorvelLegacyMain(audioMasterCallback audioMaster) __asm__("main");
AEffect* dorvelLegacyMain(audioMasterCallback audioMaster) { return createEffect(audioMaster); }

}
