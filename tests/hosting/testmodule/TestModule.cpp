// Our own bundle on the module interface, for the hosting tests. Variant 1 (the default) holds
// five types:
//   "com.dorvel.test.Full"    2 audio, 1 MIDI, 1 frequency and 1 magnitude port each way; one
//                             parameter of every type (plus a duplicate id and an unknown
//                             type); audio times the gain, MIDI an octave up in reverse order,
//                             spectra copied; state; sends and receives time.
//   "com.dorvel.test.Sink"    one audio input and no outputs, no parameters.
//   "com.dorvel.test.Refuse"  refuses activation.
//   "com.dorvel.test.Missing" newInstance returns null.
//   "com.dorvel.test.Plain"   1 audio in and out, one number parameter (a gain before a one-pole
//                             low-pass), no time: the benchmark's.
// Variant 2 holds three types of which the second cannot be described, the first being Full
// again; variant 3 declares none; variant 4 exports nothing of the interface.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "tests/hosting/testmodule/TestModule.h"

#ifndef TEST_MODULE_VARIANT
// The guard lets the build set the number, so this one source compiles into a different bundle for
// each value.
#define TEST_MODULE_VARIANT 1
#endif

// C linkage keeps the names unmangled, so a lookup by plain name finds them, and default
// visibility exports them even when the build hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

using dorveltest::TestModuleRecord;

#if TEST_MODULE_VARIANT != 4
namespace {

struct TypeEntry {
    const char* id;
    const char* name;
    const char* path;
};

#if TEST_MODULE_VARIANT == 1
constexpr TypeEntry typeList[] = {
    {"com.dorvel.test.Full", "Full Test", "Plugins\tTests\tFull Test"},
    {"com.dorvel.test.Sink", "Sink Test", "Plugins\tTests\tSink Test"},
    {"com.dorvel.test.Refuse", "Refuse Test", "Plugins\tTests\tRefuse Test"},
    {"com.dorvel.test.Missing", "Missing Test", "Plugins\tTests\tMissing Test"},
    {"com.dorvel.test.Plain", "Plain Test", "Plugins\tTests\tPlain Test"},
};
#elif TEST_MODULE_VARIANT == 2
// Broken still counts towards typeCount, but fillDorvelInfo returns 1 for its index. Index 2 can
// be described again, so a host that stops at the first failure misses Other.
constexpr TypeEntry typeList[] = {
    {"com.dorvel.test.Full", "Full Again", "Plugins\tTests\tFull Test"},
    {"com.dorvel.test.Broken", "Broken", "Plugins\tTests\tBroken"},
    {"com.dorvel.test.Other", "Other Test", "Plugins\tTests\tOther Test"},
};
#else
// C++ has no arrays of length zero, so one blank entry stands in. With a typeCount of 0,
// fillDorvelInfo turns every index away before it reads the entry.
constexpr TypeEntry typeList[1] = {{"", "", ""}};
#endif

#if TEST_MODULE_VARIANT == 3
constexpr uint32_t typeCount = 0;
#else
constexpr uint32_t typeCount = sizeof(typeList) / sizeof(typeList[0]);
#endif

// The instance's user field points at the record part. The type is looked up once, at
// creation: the process routine runs on the audio thread and allocates nothing.
enum class Kind { full, sink, refuse, plain, other };

// One allocation holds the record the tests read, the instance the host sees and the private
// state. newInstance makes it and deleteInstance frees it.
struct Plug : TestModuleRecord {
    DorvelSdkInstance instance{};
    Kind kind = Kind::other;
    float filterState = 0.0f;
};

// A void pointer must be cast back to the very type it was made from, so this cast has to match
// the one in newInstance.
TestModuleRecord& recordOf(DorvelSdkInstance* instance) { return *static_cast<TestModuleRecord*>(instance->user); }
// The downcast holds because newInstance makes every record as the base of a Plug; a record made
// on its own must not come here.
Kind kindOf(const TestModuleRecord& record) { return static_cast<const Plug&>(record).kind; }
bool is(const TestModuleRecord& record, Kind kind) { return kindOf(record) == kind; }

void setCount(void* slot, int64_t value) {
    if (slot != nullptr) *static_cast<int64_t*>(slot) = value;
}

// The slots are one flat block of characters: index 2 starts at twice DORVEL_SDK_NAME_SIZE. Longer
// text is cut to fit and still ends in a zero.
void name(char* slots, int64_t index, const char* text) {
    std::snprintf(slots + index * DORVEL_SDK_NAME_SIZE, DORVEL_SDK_NAME_SIZE, "%s", text);
}

// The descriptions of Full: every type, a repeated id and an unknown type.
constexpr int64_t fullParameterCount = 7;

// The caller must provide room for fullParameterCount records. Fields not written here, such as
// the range of "Shape Again", keep what the caller put in them.
void describeFull(DorvelSdkParameterInfo* infos) {
    DorvelSdkParameterInfo* p = infos;
    p[0].id = 0;
    std::snprintf(p[0].name, sizeof(p[0].name), "Gain");
    p[0].type = dorvelParameterNumber;
    p[0].unit = 1;
    p[0].listed = 1;
    p[0].u.number.value = 1.0;
    std::snprintf(p[0].u.number.unitText, sizeof(p[0].u.number.unitText), "x");
    p[0].u.number.precision = 2;
    p[0].u.number.minimum = 0.0;
    p[0].u.number.maximum = 2.0;
    p[0].u.number.curve = 3;

    p[1].id = 1;
    std::snprintf(p[1].name, sizeof(p[1].name), "Label");
    p[1].type = dorvelParameterText;
    p[1].unit = 4;
    p[1].listed = 1;
    p[1].marksModified = 0;
    std::snprintf(p[1].u.text, sizeof(p[1].u.text), "hello");

    p[2].id = 2;
    std::snprintf(p[2].name, sizeof(p[2].name), "Invert");
    p[2].type = dorvelParameterSwitch;
    p[2].unit = 2;
    p[2].u.switchValue.value = 1;
    p[2].u.switchValue.strict = 1;

    p[3].id = 3;
    std::snprintf(p[3].name, sizeof(p[3].name), "Shape");
    p[3].type = dorvelParameterChoice;
    p[3].u.choice.selected = 1;
    // Must match the number of names that plugGetChoiceNames writes.
    p[3].u.choice.count = 3;

    p[4].id = 4;
    std::snprintf(p[4].name, sizeof(p[4].name), "Sample");
    p[4].type = dorvelParameterAudioFile;

    // Position 5 carries id 3, already taken by "Shape" and with another type, so here position
    // and id cannot stand in for each other.
    p[5].id = 3;
    std::snprintf(p[5].name, sizeof(p[5].name), "Shape Again");
    p[5].type = dorvelParameterNumber;

    p[6].id = 6;
    std::snprintf(p[6].name, sizeof(p[6].name), "Unknown");
    p[6].type = 7;
}

// Fetches parameter 0 from the host and stores it for process to load. If the callback writes
// nothing, the gain becomes 0 and the audio falls silent.
void readGain(TestModuleRecord& record) {
    double gain = 0.0;
    record.host->callback(record.host, hostGetParameterDouble, 0, &gain);
    record.gain.store(gain);
}

// Records each opcode before acting on it, including those the switch does not know. The return
// value is 0 in every case; answers travel through p1 and p2.
int64_t dispatcher(DorvelSdkInstance* instance, int32_t opcode, void* p1, void* p2) {
    TestModuleRecord& record = recordOf(instance);
    record.opcodes.push_back(opcode);
    const bool full = is(record, Kind::full);
    const bool plain = is(record, Kind::plain);
    switch (opcode) {
        case plugActivate:
            if (p1 == nullptr) {
                ++record.activateWithoutPointer;
            } else {
                ++record.activateWithPointer;
                // The flag behind p1 is written for a refusal alone. The other kinds leave it as
                // the caller set it.
                if (is(record, Kind::refuse)) *static_cast<int32_t*>(p1) = 0;
            }
            return 0;
        case plugSetAudioContext:
            // process takes its block size, frame count, bin count and sample rate from this copy,
            // so the context has to arrive before the first block.
            record.context = *static_cast<DorvelSdkAudioContext*>(p1);
            return 0;
        case plugGetSampleInputs: setCount(p2, full ? 2 : 1); return 0;
        case plugGetSampleOutputs: setCount(p2, full ? 2 : plain ? 1 : 0); return 0;
        case plugGetMidiInputs:
        case plugGetMidiOutputs:
        case plugGetFrequencyInputs:
        case plugGetFrequencyOutputs:
        case plugGetMagnitudeInputs:
        case plugGetMagnitudeOutputs: setCount(p2, full ? 1 : 0); return 0;
        case plugGetInputNames:
        case plugGetOutputNames: {
            if (!full || p1 == nullptr) return 0;
            const bool inputs = opcode == plugGetInputNames;
            char* slots = static_cast<char*>(p1);
            // Slots run across the port kinds in order: audio 0 and 1, MIDI 2, frequency 3,
            // magnitude 4. The caller's block must hold five.
            name(slots, 0, inputs ? "Left In" : "Left Out");
            // Slot 1 stays empty: that port keeps its default name.
            name(slots, 2, inputs ? "Notes In" : "Notes Out");
            name(slots, 3, inputs ? "Phases In" : "Phases Out");
            name(slots, 4, inputs ? "Spectrum In" : "Spectrum Out");
            return 0;
        }
        case plugGetParameterInfo:
            // Asked in two steps: without p1 the count goes to p2, then a second call with p1
            // fills that many records.
            if (p1 == nullptr) {
                setCount(p2, full ? fullParameterCount : plain ? 1 : 0);
            } else if (full) {
                describeFull(static_cast<DorvelSdkParameterInfo*>(p1));
            } else if (plain) {
                // Sets just the name, value and maximum; id, type and minimum stay as the caller
                // prepared them.
                auto* info = static_cast<DorvelSdkParameterInfo*>(p1);
                std::snprintf(info->name, sizeof(info->name), "Gain");
                info->u.number.value = 1.0;
                info->u.number.maximum = 2.0;
            }
            return 0;
        case plugCanDo: {
            // The question comes in through p2 and the answer goes out through p1, which is left
            // untouched for a no. Sink claims to receive time but not to send it.
            const int64_t code = *static_cast<int64_t*>(p2);
            if (full && (code == dorvelCanSendTime || code == dorvelCanReceiveTime)) *static_cast<int32_t*>(p1) = 1;
            if (is(record, Kind::sink) && code == dorvelCanReceiveTime) *static_cast<int32_t*>(p1) = 1;
            return 0;
        }
        case plugParameterChanged: {
            const int64_t id = *static_cast<int64_t*>(p2);
            record.changedIds.push_back(id);
            // The call brings the id without the value, so the gain is read back from the host.
            if (id == 0) readGain(record);
            return 0;
        }
        case plugSetState:
            ++record.restoreCalls;
            // The bytes are copied to a field of their own. plugGetState goes on handing out
            // record.state, so a restore does not change what is saved next.
            record.restoredState.assign(static_cast<const uint8_t*>(p1),
                                        static_cast<const uint8_t*>(p1) + *static_cast<int64_t*>(p2));
            return 0;
        // Hands out a pointer into the record's own storage, not a copy: it holds until the state
        // changes or the instance is deleted. An empty state gives null and size 0.
        case plugGetState:
            *static_cast<const void**>(p1) = record.state.empty() ? nullptr : record.state.data();
            *static_cast<int64_t*>(p2) = static_cast<int64_t>(record.state.size());
            return 0;
        case plugGetChoiceNames: {
            char* slots = static_cast<char*>(p1);
            name(slots, 0, "Sine");
            name(slots, 1, "Saw");
            name(slots, 2, "Square");
            return 0;
        }
        case plugIdle: ++record.idleCalls; return 0;
        case plugGetNumColumns: setCount(p2, full ? 3 : 1); return 0;
        default: return 0;
    }
}

void process(DorvelSdkInstance* instance, float** audioIn, float** audioOut, DorvelSdkMidiBuffer* midiIn,
             DorvelSdkMidiBuffer* midiOut, const float* const* frequencyIn, float* const* frequencyOut,
             const float* const* magnitudeIn, float* const* magnitudeOut, const DorvelSdkTimeInfo* timeIn,
             DorvelSdkTimeInfo* timeOut) {
    TestModuleRecord& record = recordOf(instance);
    // The exchange takes the request and clears it, so one request delays one block. The wait is
    // capped at 20 seconds, and zero or less does not sleep.
    if (const int hang = std::min(record.hangMilliseconds.exchange(0), 20000); hang > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(hang));
    ++record.processCalls;
    // Without time information lastTimeIn keeps the previous block's values, so this flag tells
    // whether they are current.
    record.lastTimeInGiven = timeIn != nullptr;
    if (timeIn != nullptr) record.lastTimeIn = *timeIn;
    const int64_t block = record.context.blockSize;
    const bool full = is(record, Kind::full);
    const bool plain = is(record, Kind::plain);
    const float gain = static_cast<float>(record.gain.load());
    // A time-out record that a plug-in which does not send time writes all the same.
    if (is(record, Kind::sink)) timeOut->tempo = 77.0;
    if (plain) {
        // A one-pole low-pass after the gain: a plug-in's typical work, one sample after another.
        float state = static_cast<Plug&>(record).filterState;
        for (int64_t s = 0; s < block; ++s) {
            // Each sample moves the state an eighth of the way to the input. From 0, with a steady
            // input of 1 and gain 1, it gives 0.125, then 0.234375.
            state += 0.125f * (audioIn[0][s] * gain - state);
            audioOut[0][s] = state;
        }
        // Kept for the next block; starting again from 0 would make a jump at every block border.
        static_cast<Plug&>(record).filterState = state;
        return;
    }
    if (!full) return;
    for (int port = 0; port < 2; ++port)
        for (int64_t s = 0; s < block; ++s) audioOut[port][s] = audioIn[port][s] * gain;
    record.lastMidiInCount = midiIn[0].count;
    std::memcpy(record.lastMidiIn, midiIn[0].events, sizeof(DorvelSdkMidiEvent) * static_cast<size_t>(midiIn[0].count));
    const int64_t count = midiIn[0].count;
    for (int64_t e = 0; e < count; ++e) {
        // With three events, output 0 takes input 2, and a note 60 leaves as 72.
        DorvelSdkMidiEvent event = midiIn[0].events[count - 1 - e];
        event.data1 = static_cast<uint8_t>(event.data1 + 12);
        midiOut[0].events[e] = event;
    }
    // -1 reports the true count. Any other value, 0 included, is reported as it stands, whatever
    // number of events was written.
    midiOut[0].count = record.forcedMidiOutCount != -1 ? record.forcedMidiOutCount : count;
    for (int64_t f = 0; f < record.context.framesPerBlock; ++f) {
        // Keeps the first bin of each frame, for at most the first 64 frames.
        if (f < 64) record.lastFrequencyIn[f] = frequencyIn[f][0];
        for (int64_t b = 0; b < record.context.numBins; ++b) {
            frequencyOut[f][b] = frequencyIn[f][b];
            // Magnitudes leave doubled, 0.5 as 1.0, while frequencies leave unchanged.
            magnitudeOut[f][b] = magnitudeIn[f][b] * 2.0f;
        }
    }
    *timeOut = DorvelSdkTimeInfo{};
    timeOut->tempo = 99.0;
    timeOut->sampleRate = record.context.sampleRate;
    timeOut->timeSigNumerator = 7;
    timeOut->timeSigDenominator = 8;
    // One ahead of the time received, 4.0 becoming 5.0, so the plug-in's time differs from the
    // host's.
    timeOut->ppqPos = timeIn != nullptr ? timeIn->ppqPos + 1.0 : 0.0;
    timeOut->playing = 1;
}

}  // namespace

EXPORT uint32_t getNumDorvels(void) { return typeCount; }

// Returns 0 on success and 1 on refusal, which leaves info untouched. The buffer must hold three
// fields of DORVEL_SDK_INFO_FIELD characters: id, name, path.
EXPORT int32_t fillDorvelInfo(uint64_t index, char* info) {
    if (index >= typeCount) return 1;
    const TypeEntry& entry = typeList[index];
    if (std::string(entry.id) == "com.dorvel.test.Broken") return 1;
    std::snprintf(info, DORVEL_SDK_INFO_FIELD, "%s", entry.id);
    std::snprintf(info + DORVEL_SDK_INFO_FIELD, DORVEL_SDK_INFO_FIELD, "%s", entry.name);
    std::snprintf(info + 2 * DORVEL_SDK_INFO_FIELD, DORVEL_SDK_INFO_FIELD, "%s", entry.path);
    return 0;
}

// Refuse is created normally and declines later, at activation. An unknown id also gets an
// instance, of Kind::other. The host pointer is kept for later callbacks, so it must outlive the
// instance.
EXPORT DorvelSdkInstance* newInstance(const char* typeId, DorvelSdkHost* host) {
    if (typeId == nullptr || std::string(typeId) == "com.dorvel.test.Missing") return nullptr;
    auto* plug = new Plug;
    plug->instance.user = static_cast<TestModuleRecord*>(plug);
    plug->instance.dispatcher = &dispatcher;
    plug->instance.process = &process;
    plug->typeId = typeId;
    const std::string type = typeId;
    plug->kind = type == "com.dorvel.test.Full"     ? Kind::full
                 : type == "com.dorvel.test.Sink"   ? Kind::sink
                 : type == "com.dorvel.test.Refuse" ? Kind::refuse
                 : type == "com.dorvel.test.Plain"  ? Kind::plain
                                                    : Kind::other;
    plug->host = host;
    const char state[] = "test state";
    // sizeof counts the closing zero, so one is taken off: the state is 10 bytes, not 11.
    plug->state.assign(state, state + sizeof(state) - 1);
    return &plug->instance;
}

EXPORT void deleteInstance(DorvelSdkInstance* instance) {
    // The instance is a member inside the Plug and cannot be deleted by itself; the user field
    // leads back to the whole object.
    delete static_cast<Plug*>(static_cast<TestModuleRecord*>(instance->user));
}

#else
// Gives variant 4 one symbol to export, so the library can load while a lookup of the interface's
// functions finds none.
EXPORT int notAModule(void) { return 0; }
#endif
