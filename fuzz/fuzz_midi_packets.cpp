// Arbitrary packet lists through the MIDI driver's read procedure, its ring and its
// system-exclusive buffer, then a MIDI device module's intake of each block; and arbitrary
// "CCTypes" texts through a CC source's postLoad. Nothing may overrun, hang or leave a message
// without its bytes.
//
// Also arbitrary event lists through the MIDI-to-parameter modules' decoding.
//
// Input: the first byte chooses (its value modulo 3): 0, packets; 1, a "CCTypes" text (the rest
// of the input); 2, events of three bytes each (status, data 1, data 2) for every
// MIDI-to-parameter module. Packets: records of a length byte (0xFF: take the block now), a
// time byte, then that many bytes; the packets of one record run go in one list.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DSPInfo.h"
#include "devices/MIDIAftertouchToParams.h"
#include "devices/MIDICCToParams.h"
#include "devices/MIDICPToParam.h"
#include "devices/MIDIDevice.h"
#include "devices/MIDIRPNToParams.h"
#include "fuzz/FuzzSupport.h"
#include "platform/midi/InProcessMIDI.h"
#include "platform/midi/MIDIDriver.h"

namespace {

using namespace quorel;

// A module whose input list the fuzzer fills.
template <class M>
class Fed : public M {
public:
    Fed() : M(true) {}
    void run(const std::vector<MIDIEvent>& events) {
        this->midiInputs[0] = events;
        for (auto& list : this->midiOutputs) list.clear();
        this->process();
    }
};

struct Rig {
    Rig() : instance(fuzz::sharedInstance()) {
        auto made = std::make_unique<InProcessMIDI>();
        service = made.get();
        MIDIDriver::shutdown();
        MIDIDriver::setBackend(std::move(made));
        MIDIDriver::virtualDestinationCount = 1;
        MIDIDriver::virtualSourceCount = 0;
        MIDIDriver::setupClient();
        MIDIDriver::clientReady = true;
        destination = MIDIDriver::virtualEndpoints().at(0);
        device = std::make_unique<MIDIDevice>("MidiVirtual_0", 0, 1, 0, 0);
        device->init(&instance, &settings);
        device->start();
        ccSource = std::make_unique<MIDICCToParams>(false);
        ccSource->init(&instance, &settings);
        rpn.init(&instance, &settings);
        nrpn.init(&instance, &settings);
        aftertouch.init(&instance, &settings);
        pressure.init(&instance, &settings);
        ccs.init(&instance, &settings);
    }

    DorvelInstance& instance;
    DSPInfo settings{44100, 64, 512, 2, 0, false};
    InProcessMIDI* service = nullptr;
    MIDIEndpointRef destination = 0;
    std::unique_ptr<MIDIDevice> device;
    std::unique_ptr<MIDICCToParams> ccSource;
    Fed<MIDIRPNToParams> rpn;
    Fed<MIDINRPNToParams> nrpn;
    Fed<MIDIAftertouchToParams> aftertouch;
    Fed<MIDICPToParam> pressure;
    Fed<MIDICCToParams> ccs;
};

Rig& rig() {
    static Rig* made = new Rig;
    return *made;
}

void feedPackets(const uint8_t* data, size_t size) {
    Rig& r = rig();
    std::vector<MIDIPacket> list;
    std::vector<std::vector<uint8_t>> storage;
    auto flush = [&] {
        if (list.empty()) return;
        for (size_t k = 0; k < list.size(); ++k) list[k].data = storage[k].data();
        MIDIPacketList packets{static_cast<uint32_t>(list.size()), list.data()};
        r.service->injectList(r.destination, &packets);
        list.clear();
        storage.clear();
    };
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t length = data[at];
        const uint8_t time = data[at + 1];
        at += 2;
        if (length == 0xFF) {
            flush();
            r.device->process();
            continue;
        }
        const size_t taken = std::min<size_t>(length, size - at);
        storage.emplace_back(data + at, data + at + taken);
        MIDIPacket packet;
        packet.timeNs = time;
        packet.length = static_cast<uint16_t>(taken);
        list.push_back(packet);
        at += taken;
    }
    flush();
    r.device->process();
    size_t length = 0;
    if (r.device->getExternalBuffer(length) != nullptr && length >= MIDIDriver::sysexCapacity) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] % 3 == 0) {
        feedPackets(data + 1, size - 1);
        return 0;
    }
    if (data[0] % 3 == 2) {
        std::vector<MIDIEvent> events;
        for (size_t at = 1; at + 3 <= size && events.size() < 256; at += 3) {
            MIDIEvent event;
            event.status = data[at];
            event.data1 = data[at + 1];
            event.data2 = data[at + 2];
            events.push_back(event);
        }
        Rig& r = rig();
        r.ccs.setCCTypeOf(data[0] % 128, data[0] % 6);
        r.rpn.run(events);
        r.nrpn.run(events);
        r.aftertouch.run(events);
        r.pressure.run(events);
        r.ccs.run(events);
        return 0;
    }
    MIDICCToParams& source = *rig().ccSource;
    source.setAttribute("CCTypes", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    source.postLoad();
    const std::vector<MIDIEvent> events = {MIDIEvent{0xB0, 7, 64, 0, 0, 0, 0.0f, 0, 0},
                                           MIDIEvent{0xB3, 39, 1, 0, 1, 0, 0.0f, 0, 0}};
    source.processCCMessages(events);
    return 0;
}
