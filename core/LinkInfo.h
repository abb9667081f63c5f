#pragma once
// One cable as its owning group records it. A group's own uid stands for its input
// connector (as producer) or its output connector (as listener).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quorel {

struct LinkInfo {
    std::string producerId;        // uid of the source module
    uint32_t producerChannel = 0;  // channelId of the source's output port
    std::string listenerId;        // uid of the destination module
    uint32_t listenerChannel = 0;  // channelId of the destination's input port

    // Cheapest fields first.
    bool operator==(const LinkInfo& other) const {
        return listenerChannel == other.listenerChannel && listenerId == other.listenerId &&
               producerId == other.producerId && producerChannel == other.producerChannel;
    }
};

// Hashes the fields == compares, for sets of cables.
struct LinkInfoHash {
    size_t operator()(const LinkInfo& link) const {
        const std::hash<std::string> text;
        size_t seed = text(link.producerId);
        auto mix = [&seed](size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
        mix(text(link.listenerId));
        mix(link.producerChannel);
        mix(static_cast<size_t>(link.listenerChannel) << 32);
        return seed;
    }
};

}  // namespace quorel
