// Cost of the MIDI device path. The receive parser per byte (packets of notes, controllers,
// real-time bytes and a system-exclusive message split over two packets, the ring and sysex
// buffer emptied after each list as the audio side does) next to a plain memcpy of the same
// packets. The device module's intake of 64 messages per 64-sample block (ring to event list
// with offsets, CC decoding) next to a plain loop copying 64 events into a list; the intake's
// row includes filling the ring with one 192-byte packet, which the "fill" row measures alone.
// Counters per_byte and per_message.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/BenchContext.h"
#include "devices/MIDIDevice.h"
#include "platform/midi/InProcessMIDI.h"
#include "platform/midi/MIDIDriver.h"

namespace {

using namespace quorel;

constexpr int32_t messagesPerBlock = 64;

std::vector<std::vector<uint8_t>> receivedPackets() {
    std::vector<std::vector<uint8_t>> packets;
    for (int32_t k = 0; k < 16; ++k) {
        const auto note = static_cast<uint8_t>(36 + k);
        packets.push_back({0x90, note, 100, 0xB0, static_cast<uint8_t>(k), 64, 0xF8, 0x80, note, 0});
    }
    packets.push_back({0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00});
    packets.push_back({0x01, 0x02, 0x03, 0xF7, 0xE0, 0x00, 0x40});
    return packets;
}

size_t byteCount(const std::vector<std::vector<uint8_t>>& packets) {
    size_t total = 0;
    for (const auto& packet : packets) total += packet.size();
    return total;
}

void perUnit(benchmark::State& state, const char* name, double units) {
    state.counters[name] =
        benchmark::Counter(units, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReceiveParser(benchmark::State& state) {
    const auto packets = receivedPackets();
    MIDIDriver driver(true);
    driver.setEnabled(true);
    std::vector<uint8_t> sysex(MIDIDriver::sysexCapacity);
    MIDIDriver::ReceivedMessage message;
    for (auto _ : state) {
        for (const auto& packet : packets) driver.readPacket(packet.data(), packet.size(), 1000);
        while (driver.takeMessage(message)) benchmark::DoNotOptimize(message);
        benchmark::DoNotOptimize(driver.takeSysex(sysex.data()));
    }
    perUnit(state, "per_byte", static_cast<double>(byteCount(packets)));
}
BENCHMARK(BM_ReceiveParser);

void BM_PacketMemcpy(benchmark::State& state) {
    const auto packets = receivedPackets();
    std::vector<uint8_t> out(4096);
    for (auto _ : state) {
        size_t at = 0;
        for (const auto& packet : packets) {
            std::memcpy(out.data() + at, packet.data(), packet.size());
            at += packet.size();
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    perUnit(state, "per_byte", static_cast<double>(byteCount(packets)));
}
BENCHMARK(BM_PacketMemcpy);

// One 192-byte packet: 64 messages, every fourth a controller.
std::vector<uint8_t> blockPacket() {
    std::vector<uint8_t> bytes;
    for (int32_t k = 0; k < messagesPerBlock; ++k) {
        if (k % 4 == 3)
            bytes.insert(bytes.end(), {0xB0, static_cast<uint8_t>(k % 120), 64});
        else
            bytes.insert(bytes.end(), {static_cast<uint8_t>(k % 2 ? 0x80 : 0x90), static_cast<uint8_t>(40 + k % 40), 90});
    }
    return bytes;
}

struct DeviceRig {
    DeviceRig() {
        MIDIDriver::shutdown();
        MIDIDriver::setBackend(std::make_unique<InProcessMIDI>());
        MIDIDriver::virtualDestinationCount = 1;
        MIDIDriver::virtualSourceCount = 0;
        MIDIDriver::setupClient();
        MIDIDriver::clientReady = true;
        device = std::make_unique<MIDIDevice>("MidiVirtual_0", 0, 1, 0, 0);
        device->init(&rig.context, &rig.settings);
        device->start();
        driver = MIDIDriver::virtualDrivers().at(0);
    }
    ~DeviceRig() {
        device.reset();
        MIDIDriver::shutdown();
        MIDIDriver::virtualDestinationCount = 0;
    }

    bench::Rig rig;
    std::unique_ptr<MIDIDevice> device;
    MIDIDriver* driver = nullptr;
};

void BM_DeviceIntake(benchmark::State& state) {
    DeviceRig rig;
    const std::vector<uint8_t> packet = blockPacket();
    for (auto _ : state) {
        rig.driver->readPacket(packet.data(), packet.size(), 1000);
        rig.device->clearChannels(true, portMIDI);
        rig.device->process();
        benchmark::ClobberMemory();
    }
    perUnit(state, "per_message", messagesPerBlock);
}
BENCHMARK(BM_DeviceIntake);

void BM_DeviceIntakeFill(benchmark::State& state) {
    DeviceRig rig;
    const std::vector<uint8_t> packet = blockPacket();
    for (auto _ : state) {
        rig.driver->readPacket(packet.data(), packet.size(), 1000);
        rig.driver->dropReceived();
        benchmark::ClobberMemory();
    }
    perUnit(state, "per_message", messagesPerBlock);
}
BENCHMARK(BM_DeviceIntakeFill);

void BM_PlainEventCopy(benchmark::State& state) {
    std::vector<MIDIEvent> events(messagesPerBlock);
    for (int32_t k = 0; k < messagesPerBlock; ++k) {
        events[k].status = 0x90;
        events[k].data1 = static_cast<uint8_t>(k);
        events[k].sampleOffset = k;
    }
    std::vector<MIDIEvent> out;
    out.reserve(256);
    for (auto _ : state) {
        out.clear();
        for (const MIDIEvent& e : events) out.push_back(e);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    perUnit(state, "per_message", messagesPerBlock);
}
BENCHMARK(BM_PlainEventCopy);

}  // namespace
