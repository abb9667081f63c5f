#pragma once
// One cable as its owning group records it. A group's own uid stands for its input
// connector (as producer) or its output connector (as listener).

#include <cstdint>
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

}  // namespace quorel
