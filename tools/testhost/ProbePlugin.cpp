// A tiny plug-in of our own that checks the test host itself: two channels times a gain
// (parameter 0, saved as a 4-byte chunk), MIDI received is echoed back to the host at the same
// offsets, and every block asks the host for its time info. Built only for the tests.

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/vst2/VstInterface.h"

namespace {

struct Probe {
    AEffect effect{};
    audioMasterCallback host = nullptr;
    float gain = 1.0f;
    float chunk = 0.0f;
    std::vector<VstMidiEvent> received;
    std::vector<VstMidiEvent> echo;
    VstEventsBlock<64> out;
    double lastTempo = 0.0;
};

Probe* probeOf(AEffect* e) { return static_cast<Probe*>(e->object); }

template <typename T>
void run(AEffect* e, T** inputs, T** outputs, VstInt32 n) {
    Probe* p = probeOf(e);
    if (auto* info = reinterpret_cast<VstTimeInfo*>(p->host(e, audioMasterGetTime, 0, 0xffff, nullptr, 0.0f)))
        p->lastTempo = info->tempo;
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
        p->chunk = p->gain;
        *static_cast<void**>(ptr) = &p->chunk;
        return sizeof(float);
    case effSetChunk:
        if (value != sizeof(float)) return 0;
        std::memcpy(&p->gain, ptr, sizeof(float));
        return 1;
    case effProcessEvents: {
        auto* events = static_cast<VstEvents*>(ptr);
        for (VstInt32 i = 0; i < events->numEvents; ++i)
            if (events->list()[i]->type == kVstMidiType)
                p->received.push_back(*reinterpret_cast<VstMidiEvent*>(events->list()[i]));
        return 1;
    }
    case effCanDo:
        return std::strcmp(static_cast<const char*>(ptr), "receiveVstMidiEvent") == 0 ? 1 : -1;
    case effGetVstVersion:
        return kVstVersion;
    case effGetPlugCategory:
        return kPlugCategEffect;
    default:
        return 0;
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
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
