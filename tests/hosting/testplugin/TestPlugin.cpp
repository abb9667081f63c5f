// A VST2 plug-in for the hosting tests, built in variants (TEST_PLUGIN_KIND): a pass-through
// effect with programs, parameters, MIDI and speaker arrangements; an instrument that sounds on a
// note; shells (one that ends, one that never does); a wrong magic; one that aborts in effOpen;
// and one with chunks and latency. With parameter 1 at 0.9 or more, the pass-through effect
// automates parameter 2 from its process call, to its input's last sample where that differs.
// Every dispatcher call is recorded, blocks processed while suspended are counted, the
// pass-through effect says it sends time information on request, and any call or the processing
// throws on request, a call aborts, or the processing hangs for a while
// (through the exported control functions; a host in another process sets DORVEL_TEST_HANG_MS,
// the first processing call hangs that long, or DORVEL_TEST_ABORT_IN=open, effOpen aborts).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/vst2/AudioEffectX.h"

// Puts a recording and fault-making layer between a host and a small plug-in class. The
// constructor saves the function pointers it finds in cEffect and stores wrappers in their place;
// a wrapper sleeps, aborts or throws if asked and otherwise forwards to the saved pointer.
// Forwarded calls end in the virtual methods of TestPlugin, where run does the audio work for both
// sample sizes. The exported control functions write file-level variables that all instances
// share, and read per-instance counters through a pointer to the latest instance.
#define KIND_PASS 1
#define KIND_SYNTH 2
#define KIND_SHELL 3
#define KIND_ENDLESS 4
#define KIND_MAGIC 5
#define KIND_ABORT 6
#define KIND_CHUNK 7

namespace {

// The entry point reserves the room once and the recorder never goes beyond it, so calls after the
// list is full are forwarded but not listed.
std::vector<int> calls;
std::vector<std::vector<int>> offered;  // input type and channels, output type and channels
// Stays set after a throw, so each later matching call throws too, until dorvelTestThrow stores
// another value. The resting value matches none of the three special codes.
int throwOpcode = -1000;  // -2: processing, -3: setParameter, -4: getParameter
// Used up by one block: run sends at most 8 events and then sets this to zero, so a request for 12
// sends 8 and drops the rest.
int sendMidiEvents = 0;   // events sent from the next process call
int sendsTimeInfo = 0;    // the pass-through effect's answer to canDo "sendVstTimeInfo"
// Zero means that no change is asked for. The next resume takes the value over and clears it.
VstInt32 requestedLatency = 0;
// Shared by all instances and never set back to zero here, so the count runs on when a plug-in is
// opened again.
int unresumedBlocks = 0;  // blocks processed while suspended, which real plug-ins are not ready for
// The call that ends the process: an opcode (-5: the entry point) with a value (-1: any value).
int abortOpcode = -1000;
VstIntPtr abortValue = -1;
// How long the next processing call sleeps; bounded, so that a test that asks ends.
constexpr int maxHangMilliseconds = 20000;
// Atomic because a test may store a request on one thread while a processing call takes it on
// another.
std::atomic<int> hangMilliseconds{0};

// One set of saved pointers serves all instances, since the effect to act on travels as the first
// argument of each call.
AEffectDispatcherProc glueDispatcher = nullptr;
AEffectProcessProc glueReplacing = nullptr;
AEffectProcessDoubleProc glueDouble = nullptr;
AEffectSetParameterProc glueSet = nullptr;
AEffectGetParameterProc glueGet = nullptr;

// Records first, then tests for the abort, then for the throw. A call that throws is therefore
// still in the list, and an opcode set for both aborts.
VstIntPtr recordingDispatcher(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    // Never grown while the host processes: that would allocate on its audio thread.
    if (calls.size() < calls.capacity()) calls.push_back(opcode);
    // With opcode 12 and value 0 set, a call of opcode 12 with value 1 passes and one with value 0
    // ends the process; with value -1 set, both end it.
    if (opcode == abortOpcode && (abortValue == -1 || value == abortValue)) std::abort();
    // Thrown before forwarding, so the plug-in's own state is as if the call had not come.
    if (opcode == throwOpcode) throw std::runtime_error("test fault");
    return glueDispatcher(e, opcode, index, value, ptr, opt);
}
// The exchange takes the request and clears it in one step, so a single processing call sleeps
// even if two arrive together. A request of 60000 sleeps for 20000 ms; zero or a negative one does
// not sleep.
void hangIfAsked() {
    const int milliseconds = std::min(hangMilliseconds.exchange(0), maxHangMilliseconds);
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
// The sleep comes before the throw, so both can be asked of the same block. A block that throws
// leaves the output buffers as the host passed them.
void throwingReplacing(AEffect* e, float** in, float** out, VstInt32 frames) {
    hangIfAsked();
    if (throwOpcode == -2) throw std::runtime_error("test fault in processing");
    glueReplacing(e, in, out, frames);
}
// Installed in all variants, so the pointer is never null; the flag set through canDoubleReplacing
// tells whether a variant offers double precision.
void throwingDouble(AEffect* e, double** in, double** out, VstInt32 frames) {
    hangIfAsked();
    if (throwOpcode == -2) throw std::runtime_error("test fault in processing");
    glueDouble(e, in, out, frames);
}
// Throws an int, which a handler for std::exception does not catch; a host needs a catch-all to
// survive this one.
void throwingSet(AEffect* e, VstInt32 index, float value) {
    if (throwOpcode == -3) throw 42;
    glueSet(e, index, value);
}
float throwingGet(AEffect* e, VstInt32 index) {
    if (throwOpcode == -4) throw std::runtime_error("get fault");
    return glueGet(e, index);
}

class TestPlugin : public AudioEffectX {
public:
    explicit TestPlugin(audioMasterCallback master) : AudioEffectX(master, programCount(), 3) {
        // The first kind gets the plain code and each later kind one more, so kind 3 adds 2 and no
        // two variants share an ID.
        setUniqueID(fourCharCode('D', 't', 'P', 'a') + TEST_PLUGIN_KIND - 1);
        cEffect.version = 7;
        const bool synth = TEST_PLUGIN_KIND == KIND_SYNTH;
        setNumInputs(synth ? 0 : 2);
        // The chunk variant has two inputs but one output, so it passes on its first input alone.
        setNumOutputs(TEST_PLUGIN_KIND == KIND_CHUNK ? 1 : 2);
        isSynth(synth);
        canProcessReplacing();
        canDoubleReplacing(TEST_PLUGIN_KIND == KIND_PASS);
        programsAreChunks(TEST_PLUGIN_KIND == KIND_CHUNK);
        if (TEST_PLUGIN_KIND == KIND_CHUNK) setInitialDelay(64);
        // Has to follow the base constructor, which sets up cEffect; everything else in the record
        // stays as in the other variants.
        if (TEST_PLUGIN_KIND == KIND_MAGIC) cEffect.magic = fourCharCode('N', 'o', 'p', 'e');
        // Each program starts with values of its own, so a program change shows: program 0 has
        // 0.1, 0.2 and 0.3, program 2 has 0.7, 0.8 and 0.9. Parameter 1 thus starts below the 0.9
        // that makes run automate, and a test has to raise it. The synth has no programs and keeps
        // zeros.
        for (int p = 0; p < programCount(); ++p)
            for (int i = 0; i < 3; ++i) values[p][i] = 0.1f * static_cast<float>(i + 1) + 0.3f * static_cast<float>(p);
        std::snprintf(names[0], sizeof(names[0]), "First");
        std::snprintf(names[1], sizeof(names[1]), "Second");
        std::snprintf(names[2], sizeof(names[2]), "Third");
        // The pointers must be saved before the wrappers replace them; in the other order a
        // wrapper would forward to itself without end.
        glueDispatcher = cEffect.dispatcher;
        glueReplacing = cEffect.processReplacing;
        glueDouble = cEffect.processDoubleReplacing;
        glueSet = cEffect.setParameter;
        glueGet = cEffect.getParameter;
        cEffect.dispatcher = recordingDispatcher;
        cEffect.processReplacing = throwingReplacing;
        cEffect.processDoubleReplacing = throwingDouble;
        cEffect.setParameter = throwingSet;
        cEffect.getParameter = throwingGet;
    }
    // Static because the constructor passes the result to the base class, before this object's own
    // members exist.
    static int programCount() { return TEST_PLUGIN_KIND == KIND_SYNTH ? 0 : 3; }

    void open() override {
        if (TEST_PLUGIN_KIND == KIND_ABORT) std::abort();
    }
    VstPlugCategory getPlugCategory() override {
        if (TEST_PLUGIN_KIND == KIND_SHELL || TEST_PLUGIN_KIND == KIND_ENDLESS) return kPlugCategShell;
        return TEST_PLUGIN_KIND == KIND_SYNTH ? kPlugCategSynth : kPlugCategEffect;
    }
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override {
        if (opcode == effShellGetNextPlugin) {
            auto* name = static_cast<char*>(ptr);
            // Never answers zero, the reply that ends a shell's list, so a host needs a limit of
            // its own. The IDs run 1000, 1001, 1002 and so on.
            if (TEST_PLUGIN_KIND == KIND_ENDLESS) {
                std::snprintf(name, 64, "Endless %d", shellIndex);
                return 1000 + shellIndex++;
            }
            // The IDs are not in ascending order, and the second entry has an ID but an empty
            // name, so an empty name does not mark the end of the list.
            static const char* const subs[] = {"Sub Two", "", "Sub One"};
            static const VstIntPtr ids[] = {5002, 5003, 5001};
            // The position is kept per instance and not rewound: after the third entry each
            // further call answers zero, and a new instance starts from the first entry.
            if (shellIndex >= 3) return 0;
            std::snprintf(name, 64, "%s", subs[shellIndex]);
            return ids[shellIndex++];
        }
        return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    }
    bool getEffectName(char* name) override {
        std::snprintf(name, 32, "%s", TEST_PLUGIN_KIND == KIND_SYNTH ? "Test Synth" : "Test Effect");
        return true;
    }
    bool getVendorString(char* text) override {
        std::snprintf(text, 64, "Dorvel; Tests");
        return true;
    }
    bool getProductString(char* text) override {
        std::snprintf(text, 64, "Test Product");
        return true;
    }
    // Follows the VST2 convention: 1 is yes, -1 is no and 0 is "don't know". The time information
    // answer is read at each question, so a test has to set it before the host asks.
    VstInt32 canDo(const char* text) override {
        if (std::strcmp(text, "receiveVstMidiEvent") == 0 || std::strcmp(text, "receiveVstEvents") == 0)
            return TEST_PLUGIN_KIND == KIND_PASS || TEST_PLUGIN_KIND == KIND_SYNTH ? 1 : -1;
        if (std::strcmp(text, "sendVstMidiEvent") == 0) return TEST_PLUGIN_KIND == KIND_PASS ? 1 : -1;
        if (std::strcmp(text, "sendVstTimeInfo") == 0) return TEST_PLUGIN_KIND == KIND_PASS ? sendsTimeInfo : 0;
        return 0;
    }
    bool setSpeakerArrangement(VstSpeakerArrangement* in, VstSpeakerArrangement* out) override {
        // Noted before the answer is chosen, so refused offers are listed too, in the order the
        // host tried them.
        offered.push_back({in->type, in->numChannels, out->type, out->numChannels});
        if (TEST_PLUGIN_KIND != KIND_PASS) return false;
        // Mono in with mono or stereo out; six channels each way only as plain channels.
        if (in->numChannels == 1) return out->numChannels == 1 || out->numChannels == 2;
        // An offer of stereo in and stereo out with two channels each ends here and is refused,
        // because only six channels each way pass.
        return in->type == kSpeakerArrStereo && in->numChannels == 6 && out->type == kSpeakerArrStereo &&
               out->numChannels == 6;
    }
    bool setProcessPrecision(VstInt32 precision) override {
        return TEST_PLUGIN_KIND == KIND_PASS || precision == kVstProcessPrecision32;
    }
    VstInt32 processEvents(VstEvents* events) override {
        for (VstInt32 i = 0; i < events->numEvents; ++i) {
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(events->list()[i]);
            // The mask drops the channel, so 0x95 counts as a note-on like 0x90. Velocity zero
            // means note-off in MIDI and is left out. Nothing clears noteOn, so the synth sounds
            // until its instance goes.
            if ((midi->midiData[0] & 0xF0) == 0x90 && midi->midiData[2] != 0) noteOn = true;
            // Overwritten by each event, so after a list the last event's values remain.
            lastDetune = midi->detune;
            lastPort = midi->midiData[3];
        }
        receivedEvents += events->numEvents;
        return 1;
    }
    // Stores into the current program's row, so a value set under one program is not seen under
    // another. Other indexes are ignored.
    void setParameter(VstInt32 index, float value) override {
        if (index >= 0 && index < 3) values[curProgram][index] = value;
    }
    float getParameter(VstInt32 index) override { return index >= 0 && index < 3 ? values[curProgram][index] : 0.0f; }
    void getParameterName(VstInt32 index, char* text) override {
        // The limit of 9 used for parameter texts is eight characters and the terminator.
        static const char* const parameterNames[] = {"Gain", "unused", "Tone"};
        std::snprintf(text, 9, "%s", index >= 0 && index < 3 ? parameterNames[index] : "");
    }
    void getParameterDisplay(VstInt32 index, char* text) override {
        std::snprintf(text, 9, "%.2f", static_cast<double>(getParameter(index)));
    }
    void getParameterLabel(VstInt32 index, char* text) override { std::snprintf(text, 9, "%s", index == 0 ? "dB" : ""); }
    void setProgram(VstInt32 program) override {
        if (program >= 0 && program < programCount()) curProgram = program;
    }
    void setProgramName(char* name) override {
        if (programCount() > 0) std::snprintf(names[curProgram], sizeof(names[0]), "%s", name);
    }
    void getProgramName(char* name) override {
        std::snprintf(name, 25, "%s", programCount() > 0 ? names[curProgram] : "");
    }
    // Writes parameter 0 of the current program, with a letter that tells program from bank. At
    // 0.5 a bank chunk is "B0.500" with size 7, the terminator counted. The data is a member
    // buffer that the next call overwrites, so the host has to copy it first.
    VstInt32 getChunk(void** data, bool isPreset) override {
        std::snprintf(chunk, sizeof(chunk), "%s%.3f", isPreset ? "P" : "B", static_cast<double>(values[curProgram][0]));
        *data = chunk;
        return static_cast<VstInt32>(std::strlen(chunk) + 1);
    }
    VstInt32 setChunk(void* data, VstInt32 size, bool) override {
        // One byte would be the letter or the terminator alone, with no number after it. The
        // letter is skipped unread, so "P0.250" and "B0.250" both set 0.25.
        if (size < 2) return 0;
        values[curProgram][0] = static_cast<float>(std::atof(static_cast<const char*>(data) + 1));
        return 1;
    }
    void processReplacing(float** in, float** out, VstInt32 frames) override { run(in, out, frames); }
    void processDoubleReplacing(double** in, double** out, VstInt32 frames) override {
        run(in, out, frames);
        doubleCalls++;
    }
    template <class T>
    void run(T** in, T** out, VstInt32 frames) {
        // The block is counted but still processed, so a missing resume shows in the counter and
        // not in the sound.
        if (!resumed) ++unresumedBlocks;
        const VstInt32 outputs = cEffect.numOutputs;
        for (VstInt32 s = 0; s < frames; ++s) {
            T sample = 0;
            if (TEST_PLUGIN_KIND == KIND_SYNTH) {
                sample = noteOn ? static_cast<T>(0.5 * std::sin(phase)) : T(0);
                // Advances once per frame, outside the channel loop, so both outputs carry the
                // same sine. It also runs on in silence.
                phase += 0.05;
            }
            for (VstInt32 c = 0; c < outputs; ++c) {
                // An output without an input of its own takes input 0; a variant without inputs
                // takes the sine.
                const T input = cEffect.numInputs > 0 ? in[c < cEffect.numInputs ? c : 0][s] : sample;
                out[c][s] = input;
            }
        }
        if (TEST_PLUGIN_KIND == KIND_PASS && frames > 0 && values[curProgram][1] >= 0.9f) {
            // The input is still intact here even if the host shares one buffer for input and
            // output, because the pass-through wrote the same samples back.
            const auto level = static_cast<float>(in[0][frames - 1]);
            // Once the level is stored as parameter 2, a next block that ends on the same sample
            // sends nothing.
            if (level != values[curProgram][2]) setParameterAutomated(2, level);
        }
        if (sendMidiEvents > 0) {
            VstEventsBlock<8> list;
            VstMidiEvent events[8] = {};
            const int count = sendMidiEvents < 8 ? sendMidiEvents : 8;
            for (int i = 0; i < count; ++i) {
                events[i].type = kVstMidiType;
                events[i].byteSize = sizeof(VstMidiEvent);
                // The first event lies before the block's start and the others at frame 300, past
                // the end of a shorter block, so a test sees how the host treats such offsets.
                events[i].deltaFrames = i == 0 ? -3 : 300;
                events[i].midiData[0] = static_cast<char>(0x90);
                events[i].midiData[1] = static_cast<char>(60 + i);
                events[i].midiData[2] = 100;
                list.events[i] = reinterpret_cast<VstEvent*>(&events[i]);
            }
            list.numEvents = count;
            sendMidiEvents = 0;
            // The events live on this stack frame, so a host that keeps them has to copy them
            // during the call.
            sendVstEventsToHost(list.asEvents());
        }
    }
    // A latency the plug-in learns when it is resumed, as plug-ins with look-ahead do.
    void resume() override {
        resumed = true;
        if (requestedLatency == 0) return;
        cEffect.initialDelay = requestedLatency;
        // Cleared before the host is told, so a host that suspends and resumes from within
        // ioChanged does not run through this again.
        requestedLatency = 0;
        ioChanged();
    }

    void suspend() override { resumed = false; }

    // False until the first resume, so blocks sent before it count as unresumed.
    bool resumed = false;
    float values[3][3] = {};
    char names[3][25] = {};
    char chunk[64] = {};
    int shellIndex = 0;
    bool noteOn = false;
    double phase = 0.0;
    int receivedEvents = 0;
    int doubleCalls = 0;
    int lastDetune = 0;
    int lastPort = 0;
};

// With several instances open, the exported counters are those of the one built last.
TestPlugin* current = nullptr;

}  // namespace

extern "C" {
__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback master) {
    // A host that answers zero for its version gets no effect, and nothing has been changed by
    // then.
    if (master(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    if (abortOpcode == -5) std::abort();
    // Read at each entry, so while the variable is set each new instance arms the hang again.
    if (const char* hang = std::getenv("DORVEL_TEST_HANG_MS")) hangMilliseconds.store(std::atoi(hang));
    if (const char* call = std::getenv("DORVEL_TEST_ABORT_IN"); call != nullptr && std::strcmp(call, "open") == 0)
        abortOpcode = effOpen;
    // Room for 65536 opcodes, taken here so that the recorder never has to allocate.
    if (calls.capacity() == 0) calls.reserve(1 << 16);
    current = new TestPlugin(master);
    return current->getAeffect();
}
__attribute__((visibility("default"))) std::vector<int>* dorvelTestCalls() { return &calls; }
__attribute__((visibility("default"))) std::vector<std::vector<int>>* dorvelTestOffered() { return &offered; }
__attribute__((visibility("default"))) void dorvelTestThrow(int opcode) { throwOpcode = opcode; }
__attribute__((visibility("default"))) void dorvelTestSendMidi(int count) { sendMidiEvents = count; }
__attribute__((visibility("default"))) void dorvelTestSendsTimeInfo(int answer) { sendsTimeInfo = answer; }
__attribute__((visibility("default"))) void dorvelTestLatency(int samples) { requestedLatency = samples; }
__attribute__((visibility("default"))) void dorvelTestAbortAt(int opcode, int value) {
    abortOpcode = opcode;
    abortValue = value;
}
__attribute__((visibility("default"))) void dorvelTestHang(int milliseconds) { hangMilliseconds.store(milliseconds); }
// The -1 tells "no instance yet" from an instance that received no events.
__attribute__((visibility("default"))) int dorvelTestReceived() { return current ? current->receivedEvents : -1; }
__attribute__((visibility("default"))) int dorvelTestLastDetune() { return current ? current->lastDetune : 0; }
__attribute__((visibility("default"))) int dorvelTestDoubleCalls() { return current ? current->doubleCalls : 0; }
__attribute__((visibility("default"))) int dorvelTestUnresumedBlocks() { return unresumedBlocks; }
}
