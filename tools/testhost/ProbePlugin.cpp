// A tiny plug-in of our own that checks the test host itself: two channels times a gain
// (parameter 0, saved as a 4-byte chunk), MIDI received is echoed back to the host at the same
// offsets, and every block asks the host for its time info, which it keeps for the test to read
// (ProbeTimes.h). Built only for the tests.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "platform/vst2/VstInterface.h"
#include "tools/testhost/ProbeTimes.h"

namespace {

constexpr int32_t keptTimes = 16384;
quorel::ProbeTime times[keptTimes];
// Number of finished records in times, one count for the whole shared object and not per probe.
// run() fills the slot first and then publishes the count with release, so a reader that loads it
// with acquire sees complete records below it.
std::atomic<int32_t> timeCount{0};

// One plug-in instance. The AEffect given to the host lives inside it and its object field points
// back here, so both go together at effClose.
struct Probe {
    AEffect effect{};
    audioMasterCallback host = nullptr;
    float gain = 1.0f;
    float chunk = 0.0f;
    std::vector<VstMidiEvent> received;
    // Events being sent back. out holds pointers into this vector, so it must stay unchanged until
    // the host call returns.
    std::vector<VstMidiEvent> echo;
    VstEventsBlock<64> out;
    double lastTempo = 0.0;
};

Probe* probeOf(AEffect* e) { return static_cast<Probe*>(e->object); }

// Shared by both precisions. MIDI delivered before the block goes back after the audio is written,
// with its deltaFrames untouched, so the host gets it while the same block is still running.
template <typename T>
void run(AEffect* e, T** inputs, T** outputs, VstInt32 n) {
    Probe* p = probeOf(e);
    if (auto* info = reinterpret_cast<VstTimeInfo*>(p->host(e, audioMasterGetTime, 0, 0xffff, nullptr, 0.0f))) {
        p->lastTempo = info->tempo;
        const int32_t i = timeCount.load(std::memory_order_relaxed);
        if (i < keptTimes) {
            times[i] = {info->samplePos, info->ppqPos, info->tempo, info->flags, n};
            timeCount.store(i + 1, std::memory_order_release);
        }
    }
    for (int c = 0; c < 2; ++c)
        for (VstInt32 i = 0; i < n; ++i) outputs[c][i] = inputs[c][i] * static_cast<T>(p->gain);
    p->echo = p->received;
    p->received.clear();
    if (p->echo.empty()) return;
    p->out.numEvents = static_cast<VstInt32>(std::min<size_t>(p->echo.size(), 64));
    for (VstInt32 i = 0; i < p->out.numEvents; ++i) p->out.events[i] = reinterpret_cast<VstEvent*>(&p->echo[i]);
    p->host(e, audioMasterProcessEvents, 0, 0, p->out.asEvents(), 0.0f);
}

void processFloat(AEffect* e, float** in, float** out, VstInt32 n) { run(e, in, out, n); }
void processDouble(AEffect* e, double** in, double** out, VstInt32 n) { run(e, in, out, n); }

void setParameter(AEffect* e, VstInt32 index, float value) {
    if (index == 0) probeOf(e)->gain = value;
}
float getParameter(AEffect* e, VstInt32 index) { return index == 0 ? probeOf(e)->gain : 0.0f; }

VstIntPtr dispatcher(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float) {
    Probe* p = probeOf(e);
    switch (opcode) {
    case effClose:
        // This also frees e, which is a member of p, so the effect must not be touched after this
        // return.
        delete p;
        return 1;
    case effGetEffectName:
    case effGetProductString:
        std::strcpy(static_cast<char*>(ptr), "Test Probe");
        return 1;
    case effGetVendorString:
        std::strcpy(static_cast<char*>(ptr), "Quorel");
        return 1;
    case effGetParamName:
        if (index == 0) std::strcpy(static_cast<char*>(ptr), "Gain");
        return 0;
    case effGetChunk:
        // The host gets the address of a member, not of a local, so the bytes are still there when
        // it copies them after the call.
        p->chunk = p->gain;
        *static_cast<void**>(ptr) = &p->chunk;
        return sizeof(float);
    case effSetChunk:
        // A chunk of any other size is refused and leaves the gain as it was.
        if (value != sizeof(float)) return 0;
        std::memcpy(&p->gain, ptr, sizeof(float));
        return 1;
    case effProcessEvents: {
        auto* events = static_cast<VstEvents*>(ptr);
        // The events are copied by value because the host's records need not outlive this call.
        for (VstInt32 i = 0; i < events->numEvents; ++i)
            if (events->list()[i]->type == kVstMidiType)
                p->received.push_back(*reinterpret_cast<VstMidiEvent*>(events->list()[i]));
        return 1;
    }
    case effCanDo:
        for (const char* can : {"receiveVstMidiEvent", "receiveVstTimeInfo"})
            if (std::strcmp(static_cast<const char*>(ptr), can) == 0) return 1;
        return -1;
    case effGetVstVersion:
        return kVstVersion;
    case effGetPlugCategory:
        return kPlugCategEffect;
    default:
        return 0;
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t dorvelProbeTimes(const quorel::ProbeTime** records) {
    *records = times;
    return timeCount.load(std::memory_order_acquire);
}

extern "C" __attribute__((visibility("default"))) void dorvelProbeResetTimes() {
    // Just the count goes back to 0; old records stay in place until new blocks overwrite them.
    timeCount.store(0, std::memory_order_release);
}

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
    // No effect exists yet, so the host is asked with a null one; the test host then finds itself
    // through constructingHost. An answer of 0 stops the load before anything is allocated.
    if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    auto* p = new (std::nothrow) Probe;
    if (p == nullptr) return nullptr;
    p->host = host;
    p->received.reserve(64);
    AEffect& e = p->effect;
    e.magic = kEffectMagic;
    e.dispatcher = dispatcher;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.numParams = 1;
    e.numInputs = 2;
    e.numOutputs = 2;
    e.flags = effFlagsCanReplacing | effFlagsCanDoubleReplacing | effFlagsProgramChunks;
    e.ioRatio = 1.0f;
    e.object = p;
    e.uniqueID = fourCharCode('T', 's', 'P', 'r');
    e.version = 1;
    e.processReplacing = processFloat;
    e.processDoubleReplacing = processDouble;
    return &e;
}
