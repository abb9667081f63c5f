/*
 * Turns a group's ports into per-kind counts and a typed field into a bounded number; the
 * functions keep no state.
 */
#include "groups/GroupProperties.h"

#include <cerrno>
#include <cstdlib>

#include "core/DorvelGroup.h"

namespace quorel {

GroupPortCounts portCounts(const DorvelGroup& group) {
    GroupPortCounts counts;
    // Both directions share one switch, and a port of a kind outside these five is not counted.
    for (int32_t direction : {portInput, portOutput}) {
        const bool out = direction == portOutput;
        for (const ChannelInfo& port : group.getPorts(direction)) {
            switch (port.kind) {
                case portSample: ++(out ? counts.sampleOut : counts.sampleIn); break;
                case portMIDI: ++(out ? counts.midiOut : counts.midiIn); break;
                case portDiscrete: ++(out ? counts.discreteOut : counts.discreteIn); break;
                case portFrequency: ++(out ? counts.frequencyOut : counts.frequencyIn); break;
                case portMagnitude: ++(out ? counts.magnitudeOut : counts.magnitudeIn); break;
                default: break;
            }
        }
    }
    return counts;
}

GroupPortCounts proposedCounts(const DorvelGroup& group) {
    GroupPortCounts counts = portCounts(group);
    // Only these four counts are replaced; the other kinds keep what portCounts found.
    if (!group.areChannelsConfigured()) {
        counts.sampleIn = 2;
        counts.midiIn = 1;
        counts.sampleOut = 2;
        counts.midiOut = 1;
    }
    return counts;
}

uint32_t parseClippedNumber(const std::string& text, uint32_t limit) {
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // With limit 128, "12ab" gives 12 and "500" gives 128, but a number too long for long long
    // gives 0, not the limit. errno is cleared first because strtoll sets it only on failure.
    if (end == text.c_str() || errno == ERANGE || value < 0) return 0;
    return value > static_cast<long long>(limit) ? limit : static_cast<uint32_t>(value);
}

}  // namespace quorel
