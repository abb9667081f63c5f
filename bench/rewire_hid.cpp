// A ReWire device's drive per block through the device module (transport, channel requests,
// MIDI both ways, the audio copy) next to the test library's drive call alone on the same
// records, both in the same run; and the HID-to-MIDI module's conversion of an element change
// (parameter, ring, MIDI event) next to a plain copy of a MIDI event. Ratios: module / library
// and conversion / copy.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchContext.h"
#include "devices/QHIDToMIDI.h"
#include "devices/ReWireDevice.h"
#include "devices/ReWireManager.h"
#include "engine/DeviceFactories.h"
#include "platform/rewire/ReWireLibrary.h"
#include "tests/support/HIDTestSupport.h"

namespace {

using namespace quorel;

constexpr int32_t block = 256;

// Naming the members through a derived class makes them reachable even where they are protected,
// and each pointer keeps the type of the class that declares the member. It can therefore be
// applied to a module that a factory made, which a probe subclass could not wrap. No Ports object
// is created.
struct Ports : Dorvel {
    static constexpr auto outs = &Ports::outputPorts;
    static constexpr auto midiIns = &Ports::midiInputs;
    static constexpr auto midiOuts = &Ports::midiOutputs;
};

#ifdef DORVEL_TEST_REWIRE
void BM_ReWireDrivePerBlock(benchmark::State& state) {
    // The folder is set and the device registered before the manager's init() below, so that its
    // start can already find them.
    setReWireFolderForTests(DORVEL_TEST_REWIRE);
    // Opening a file that is already loaded yields the same image, so the trw_ calls act on the
    // state that any other user of this file in the process sees.
    void* library = dlopen(DORVEL_TEST_REWIRE "/ReWire.bundle", RTLD_NOW);
    if (library == nullptr) {
        state.SkipWithError("the test ReWire library is not built");
        return;
    }
    reinterpret_cast<void (*)()>(dlsym(library, "trw_reset"))();
    reinterpret_cast<int32_t (*)(const char*, int32_t, int32_t)>(dlsym(library, "trw_addDevice"))("Synth", 2, 16);
    ReWireManager::destroy();
    ReWireManager::instance()->init();
    installReWireServices();
    bench::Rig rig(block);
    {
        ReWireDeviceFactory factory({{ModuleInfo("Synth", "Synth", "", "", false), 0}});
        std::unique_ptr<ReWireDevice> module(dynamic_cast<ReWireDevice*>(factory.newInstance(&rig.context, "Synth")));
        module->init(&rig.context, &rig.settings);
        module->start();
        // Marks every output as connected without making a cable.
        for (ChannelInfo& port : (*module).*Ports::outs) port.connectionCount = 1;
        auto& inputs = (*module).*Ports::midiIns;
        auto& outputs = (*module).*Ports::midiOuts;
        // The library alone: the same records, as the module leaves them after a drive.
        module->driveBlock(block);
        ReWireDriveIn in = module->lastDriveIn();
        ReWireDriveOut out{};
        std::vector<ReWireEvent> returned(16);
        out.size = sizeof out;
        // Must not exceed the size of returned, which has to stay alive and unresized while out
        // points into it.
        out.eventCapacity = 16;
        out.events = returned.data();
        const ReWireEntryPoints& rw = ReWireManager::library();
        const int64_t handle = module->getHandle();
        // Each result is the time of one call of its lambda, here one block. Both sides drive the
        // same device handle.
        auto [moduleNanos, libraryNanos] = bench::alternate(
            state, 64,
            [&] {
                for (auto& list : outputs) list.clear();
                // Refilled on every call, so each block carries four note-ons; the refill and the
                // clearing above count towards the module's time.
                inputs[0].assign(4, MIDIEvent{0x90, 60, 100, 0, 0});
                module->process();
                benchmark::DoNotOptimize(outputs);
            },
            [&] {
                // The record is reused, so the count from the previous drive is cleared first.
                out.eventCount = 0;
                rw.driveAudio(handle, &in, &out);
                benchmark::DoNotOptimize(out);
            });
        state.counters["module_ns"] = moduleNanos;
        state.counters["library_ns"] = libraryNanos;
        state.counters["ratio"] = libraryNanos > 0 ? moduleNanos / libraryNanos : 0.0;
    }
    // The inner scope has already destroyed the module, so nothing of it outlives the manager; the
    // library is closed last.
    ReWireManager::destroy();
    setReWireFolderForTests("");
    dlclose(library);
}
BENCHMARK(BM_ReWireDrivePerBlock)->Iterations(2000);
#endif

// Can be a plain subclass, since this benchmark constructs the module itself.
class HIDProbe : public QHIDToMIDI {
public:
    std::vector<MIDIEvent>& out() { return midiOutputs[0]; }
};

void BM_HIDConversionPerEvent(benchmark::State& state) {
    test::useInjectedDevices({test::testPad()});
    bench::Rig rig(block);
    HIDProbe module;
    module.init(&rig.context, &rig.settings);
    Parameter* device = module.getParameter(QHIDToMIDI::idDevice);
    module.setParameterValue(device, 1);
    module.fireParameterUpdate(device, true);
    module.start();
    // Borrowed from the manager, so it is valid only until destroy() below.
    QHIDDevice& pad = *QHIDManager::instance()->devices[0];
    constexpr int events = 64;
    std::vector<MIDIEvent> source(events, MIDIEvent{0xB0, 1, 64, 0, 0}), copy;
    // With room for all 64 events, the timed push_back calls never allocate.
    copy.reserve(events);
    int64_t value = 0;
    auto [conversionNanos, copyNanos] = bench::alternate(
        state, 16,
        [&] {
            module.out().clear();
            // The raw value runs from 0 to 255 and wraps, so successive deliveries always differ
            // and each is a real change; at 64 per call the pattern repeats every fourth call.
            for (int i = 0; i < events; ++i) pad.deliver(0x30001, (value++) & 0xFF);
            module.process();
            benchmark::DoNotOptimize(module.out());
        },
        [&] {
            copy.clear();
            for (const MIDIEvent& event : source) copy.push_back(event);
            benchmark::DoNotOptimize(copy);
        });
    // One call handles 64 events, so 6,400 ns per call gives 100 ns per event. The ratio needs no
    // such division, as both sides handle the same number.
    state.counters["conversion_ns_per_event"] = conversionNanos / events;
    state.counters["copy_ns_per_event"] = copyNanos / events;
    state.counters["ratio"] = copyNanos > 0 ? conversionNanos / copyNanos : 0.0;
    // Stopped while the manager and its device still exist; the injected source is then removed so
    // that later code does not inherit it.
    module.stop();
    QHIDManager::destroy();
    QHIDManager::setDeviceSource(nullptr);
}
BENCHMARK(BM_HIDConversionPerEvent)->Iterations(2000);

}  // namespace
