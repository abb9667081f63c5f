// OSC against its peers in the same run: our writer, framing and decoding of a one-argument
// message against liblo's own serialise and deserialise of the same message, and the cost of a
// received message reaching a parameter in a tree of 1,000 modules of 10 parameters against a
// bare loopback send and receive of the same datagram.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <lo/lo.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "core/UnknownDorvel.h"
#include "osc/OSCServer.h"

namespace {

using namespace quorel;

const char* const address = "/Gain_1/Gain";

void BM_OurWriteFrameDecode(benchmark::State& state) {
    float value = 0.0f;
    for (auto _ : state) {
        OSCPacketBuffer packet;
        OSCOutArgument argument = OSCOutArgument::ofFloat(value);
        packet.writeMessage(address, &argument, 1);
        OSCMessageView message;
        OSCInArgument decoded;
        readOSCMessage(packet.data(), packet.getPacketSize(), message);
        parseFirstOSCArgument(message.arguments, message.argumentsLength, decoded);
        benchmark::DoNotOptimize(decoded.floatValue);
        value += 1.0f;
    }
}
BENCHMARK(BM_OurWriteFrameDecode);

// liblo builds a message object and serialises it; the reader makes a message object back.
void BM_LibloSerialiseDeserialise(benchmark::State& state) {
    float value = 0.0f;
    char buffer[1024];
    for (auto _ : state) {
        lo_message message = lo_message_new();
        lo_message_add_float(message, value);
        size_t size = sizeof buffer;
        lo_message_serialise(message, address, buffer, &size);
        int result = 0;
        lo_message back = lo_message_deserialise(buffer, size, &result);
        lo_arg** arguments = lo_message_get_argv(back);
        benchmark::DoNotOptimize(arguments[0]->f);
        lo_message_free(back);
        lo_message_free(message);
        value += 1.0f;
    }
}
BENCHMARK(BM_LibloSerialiseDeserialise);

// Two loopback sockets: what any receiver pays before it looks at a datagram.
struct Loopback {
    int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    Loopback() {
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(receiver, reinterpret_cast<sockaddr*>(&to), sizeof to);
        socklen_t length = sizeof to;
        ::getsockname(receiver, reinterpret_cast<sockaddr*>(&to), &length);
    }
    ~Loopback() {
        ::close(sender);
        ::close(receiver);
    }
    size_t roundTrip(const OSCPacketBuffer& packet, uint8_t* into, size_t capacity) {
        ::sendto(sender, packet.data(), packet.getPacketSize(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        ssize_t got = ::recv(receiver, into, capacity, 0);
        return got > 0 ? size_t(got) : 0;
    }
};

// 1,000 modules of 10 parameters under one group, registered with a running server.
struct Tree {
    DorvelGroup outer{nullptr};
    std::vector<std::unique_ptr<UnknownDorvel>> modules;
    std::vector<std::unique_ptr<Parameter>> parameters;
    Tree() {
        OSCServer* server = OSCServer::instance();
        server->start();
        for (int m = 0; m < 1000; ++m) {
            auto module = std::make_unique<UnknownDorvel>("com.example.Module");
            module->setName("M " + std::to_string(m));
            module->setParentGroup(&outer);
            for (int p = 0; p < 10; ++p) {
                parameters.push_back(std::make_unique<Parameter>(module.get(), p, "p" + std::to_string(p), 0, true,
                                                                 0.0, 0.0, 1.0, 0.1, "", 3, 0, ""));
                server->addParameter(parameters.back().get());
            }
            modules.push_back(std::move(module));
        }
    }
    ~Tree() {
        OSCServer::destroy();
        for (auto& module : modules) module->setParentGroup(nullptr);
    }
};

OSCPacketBuffer valueMessage(float value) {
    OSCPacketBuffer packet;
    packet.openBundle(OSCTimeTag::immediately());
    OSCOutArgument argument = OSCOutArgument::ofFloat(value);
    packet.writeMessage("/M_500/p5", &argument, 1);
    packet.closeBundle();
    return packet;
}

void BM_LoopbackBare(benchmark::State& state) {
    Loopback loopback;
    OSCPacketBuffer packets[2] = {valueMessage(0.25f), valueMessage(0.75f)};
    uint8_t buffer[10000];
    size_t at = 0;
    for (auto _ : state) benchmark::DoNotOptimize(loopback.roundTrip(packets[at++ & 1], buffer, sizeof buffer));
}
BENCHMARK(BM_LoopbackBare);

// The same datagram, then what the receive thread does with it: framing, dispatch in the tree
// and the parameter handler setting the value (alternating, so every message sets it).
void BM_LoopbackToParameter(benchmark::State& state) {
    Tree tree;
    Loopback loopback;
    OSCServer* server = OSCServer::instance();
    OSCPacketBuffer packets[2] = {valueMessage(0.25f), valueMessage(0.75f)};
    uint8_t buffer[10000];
    size_t at = 0;
    for (auto _ : state) {
        size_t length = loopback.roundTrip(packets[at++ & 1], buffer, sizeof buffer);
        server->handleDatagram(buffer, length, nullptr);
    }
    double value = 0.0;
    tree.parameters[5005]->getValue(value);
    if (value != 0.25 && value != 0.75) state.SkipWithError("the parameter was not set");
}
BENCHMARK(BM_LoopbackToParameter);

}  // namespace
