#pragma once
// What tells the eight plug-in builds apart: effect or instrument, channel count, unique id and
// bundle identifier. Each shared object passes its own values to the entry code; the table
// lets tests and the entry code check one build against the others.

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/vst2/VstInterface.h"

struct BuildIdentity {
    bool instrument = false;
    int32_t channels = 2;  // audio inputs and outputs, N
    VstInt32 uniqueId = 0;
    std::string_view bundleIdentifier;  // empty: nothing to retain

    // "Dorvel VST", "i" for instruments, then " N" except in the 2-channel builds.
    constexpr std::string_view effectName() const {
        if (channels == 2) return instrument ? "Dorvel VSTi" : "Dorvel VST";
        switch (channels) {
        case 16: return instrument ? "Dorvel VSTi 16" : "Dorvel VST 16";
        case 32: return instrument ? "Dorvel VSTi 32" : "Dorvel VST 32";
        case 64: return instrument ? "Dorvel VSTi 64" : "Dorvel VST 64";
        default: return "";
        }
    }
    // The 2-channel builds keep no speaker-arrangement records until a host sets one.
    constexpr bool hasArrangementRecords() const { return channels != 2; }
};

inline constexpr std::array<BuildIdentity, 8> allBuildIdentities = {{
    {false, 32, fourCharCode('K', 'V', 'X', 'K'), "com.quorel.dorvelvst32"},
    {false, 16, fourCharCode('K', 'V', 'X', 'J'), "com.quorel.dorvelvst16"},
    {false, 64, fourCharCode('K', 'V', 'X', 'V'), "com.quorel.dorvelvst64"},
    {false, 2, fourCharCode('K', 'V', 'X', 'I'), ""},
    {true, 32, fourCharCode('K', 'V', 'X', 'N'), "com.quorel.dorvelvsti32"},
    {true, 64, fourCharCode('K', 'V', 'X', 'W'), "com.quorel.dorvelvsti64"},
    {true, 16, fourCharCode('K', 'V', 'X', 'M'), "com.quorel.dorvelvsti16"},
    {true, 2, fourCharCode('K', 'V', 'X', 'L'), "com.quorel.dorvelvsti"},
}};

// The table's entry for a kind and channel count; an empty identity (uniqueId 0) when none.
constexpr BuildIdentity findBuildIdentity(bool instrument, int32_t channels) {
    for (const BuildIdentity& identity : allBuildIdentities)
        if (identity.instrument == instrument && identity.channels == channels) return identity;
    return {};
}
