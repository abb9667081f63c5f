// Arbitrary bytes as a received OSC datagram: framing and both argument readers must end,
// bounded in time and memory, and never read past the datagram.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "osc/OSCPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorel;
    // The receive thread reads at most 10000 bytes per datagram; a copy of exactly the input's
    // length lets the sanitizer see any read past it.
    std::vector<uint8_t> datagram(data, data + std::min<size_t>(size, 10000));
    frameOSCDatagram(datagram.data(), datagram.size(), [](const OSCMessageView& message) {
        std::string line(message.address, message.addressLength);
        for (const OSCInArgument& argument : parseOSCArguments(message.arguments, message.argumentsLength))
            appendOSCArgumentText(line, argument);
        OSCInArgument first;
        if (parseFirstOSCArgument(message.arguments, message.argumentsLength, first)) appendOSCArgumentText(line, first);
    });
    return 0;
}
