// Arbitrary bytes as a received OSC datagram: framing, both argument readers and the dispatch
// of address patterns into a fixed tree must end, bounded in time and memory, and never read
// past the datagram. A message's first two texts also stand for a format text set over OSC and
// the text it is applied to, as the OSC extractors and creators use them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "modules/osc/OSCModuleShared.h"
#include "osc/OSCAddressSpace.h"
#include "osc/OSCPacket.h"

namespace {

void readArguments(const char*, void*, size_t length, const uint8_t* block, quorel::OSCTimeTag,
                   const sockaddr_in*) {
    quorel::OSCInArgument first;
    quorel::parseFirstOSCArgument(block, length, first);
}

// Containers and leaves named like a small patch's, several handlers on one leaf.
const quorel::OSCContainer& fixedTree() {
    static quorel::OSCContainer* root = [] {
        auto* made = new quorel::OSCContainer;
        made->setMethod("mediapool_load", readArguments, nullptr);
        for (const char* module : {"Mixer", "Gain_1", "Gain_1_1", ""}) {
            quorel::OSCContainer* container = made->addChild(module);
            for (const char* leaf : {"gain", "Cut_Off", "Mode", "a"}) container->appendHandler(leaf, readArguments, nullptr);
            container->appendHandler("gain", readArguments, nullptr);
            container->addChild("inner")->setMethod("x", readArguments, nullptr);
        }
        return made;
    }();
    return *root;
}

}  // namespace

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
        std::vector<std::string> texts;
        for (const OSCInArgument& argument : parseOSCArguments(message.arguments, message.argumentsLength))
            if (argument.type == OSCInArgument::typeString) texts.push_back(argument.stringValue);
        if (texts.size() >= 2) {
            double value = 0.0;
            osc::scanOne(texts[1], texts[0], osc::FormatKind::scanFloat, value);
            osc::scanOne(texts[1], texts[0], osc::FormatKind::scanInt, value);
            char printed[512];
            osc::printOne(printed, sizeof printed, texts[0], osc::FormatKind::printDouble, 440.0);
            osc::printOne(printed, sizeof printed, texts[0], osc::FormatKind::printInt, -2.9);
        }
        if (message.addressLength == 0 || message.address[0] != '/') return;
        OSCHandlerCall calls[maxOSCHandlerCalls];
        size_t count = dispatchOSC(fixedTree(), message.address + 1, message.addressLength - 1, calls);
        for (size_t i = 0; i < count; ++i)
            calls[i].handler(message.address, calls[i].userData, message.argumentsLength, message.arguments,
                             OSCTimeTag::immediately(), nullptr);
    });
    return 0;
}
