#pragma once
// The shared block between a bridged plug-in's stand-in (in the host's process) and the plug-in's
// own process. One block, set up once when the stand-in starts the child; its parts:
// - the effect record as the real plug-in holds it, and what the host told the stand-in;
// - the main thread's message slot (dispatcher calls one way, host callbacks the other, nested as
//   deeply as the two sides call each other) with its payload;
// - the parameters: what the host set last (and when), what the plug-in has taken, and the
//   plug-in's values;
// - two rings of host callbacks the plug-in made outside any host call, which the stand-in hands
//   to the host on its GUI thread;
// - the audio block: one synchronous hand-over per process call, with the time info, the values
//   the host set on its audio thread and the events, in the host's order, both ways and the samples;
// - the plug-in's state as the child keeps it while it changes, which outlives the child.
// Every field is plain data at a fixed offset: both sides are this build's own code.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/vst2/VstInterface.h"

namespace quorel::bridge {

inline constexpr uint32_t blockMagic = 0x44427231;  // "DBr1"
inline constexpr int32_t maxChannels = 64;
inline constexpr int32_t maxFrames = 32768;  // per process call
inline constexpr int32_t maxParameters = 1024;
inline constexpr int32_t maxEventsIn = 1024;
inline constexpr int32_t maxEventsOut = 2048;
// Host blocks given up on before the child could take them, carried with the next block.
inline constexpr int32_t maxSkippedBlocks = 8;
// The longest of them the child plays through.
inline constexpr int32_t maxSkippedFrames = 4096;
inline constexpr int32_t maxParameterChanges = 1024;  // set on the host's audio thread, per block
inline constexpr size_t sysexBytes = 64 * 1024;
inline constexpr int32_t ringCapacity = 1024;  // a power of two
inline constexpr size_t payloadCapacity = size_t(256) << 20;
inline constexpr size_t textCapacity = 512;  // the room a text answer gets

// The child's arguments: the build file, the host's pid, and these descriptors at fixed numbers.
inline constexpr int blockDescriptor = 3;
inline constexpr int toChildDescriptor = 4;
inline constexpr int toParentDescriptor = 5;
// effGetChunk's value when the child keeps the plug-in's state for itself (see QuietStateChunks).
inline constexpr VstIntPtr quietChunkRequest = 0x44517569;  // "DQui"
// Set in the child's environment: the reason it runs bridged ("GTK 2 is in the host's process").
inline constexpr const char* childEnvironment = "DORVEL_BRIDGE_CHILD";

struct RecordMirror {
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    VstInt32 initialDelay;
    VstInt32 uniqueID;
    VstInt32 version;
    float ioRatio;
};

inline void copyRecord(const AEffect& from, RecordMirror& to) {
    to = {from.numPrograms, from.numParams, from.numInputs, from.numOutputs, from.flags,
          from.initialDelay, from.uniqueID, from.version, from.ioRatio};
}

// The host reads its effect record from any of its threads, its audio thread among them: a field
// is written only when it changes (an atomic store, as the stand-in's own threads read it), so
// that a record the child reports unchanged after a call touches nothing the host reads. True
// when the pins or the latency changed, which the host hears of by audioMasterIOChanged.
inline bool applyRecord(const RecordMirror& from, AEffect& to) {
    const auto put = [](auto& field, auto value) {
        std::atomic_ref<std::remove_reference_t<decltype(field)>> held(field);
        if (held.load(std::memory_order_relaxed) == value) return false;
        held.store(value, std::memory_order_release);
        return true;
    };
    put(to.numPrograms, from.numPrograms);
    put(to.numParams, from.numParams);
    bool io = put(to.numInputs, from.numInputs);
    io = put(to.numOutputs, from.numOutputs) || io;
    put(to.flags, from.flags);
    io = put(to.initialDelay, from.initialDelay) || io;
    put(to.uniqueID, from.uniqueID);
    put(to.version, from.version);
    put(to.ioRatio, from.ioRatio);
    return io;
}

// A field of the host's effect record as the stand-in's threads read it (see applyRecord).
inline VstInt32 recordField(const VstInt32& field) {
    return std::atomic_ref<VstInt32>(const_cast<VstInt32&>(field)).load(std::memory_order_acquire);
}

// What the stand-in learnt from the host, for the plug-in's requests that come while no host call
// is under way (the plug-in's timers, its audio thread): no round trip is possible then.
struct HostFacts {
    VstInt32 version;
    VstInt32 vendorVersion;
    VstInt32 sampleRate;
    VstInt32 blockSize;
    char vendor[kVstMaxVendorStrLen];
    char product[kVstMaxProductStrLen];
};

enum class MessageKind : uint32_t {
    none = 0,
    create,         // stand-in -> child: make the plug-in (the payload is unused)
    dispatch,       // stand-in -> child: a dispatcher call
    reply,          // child -> stand-in: the answer to create or dispatch
    callback,       // child -> stand-in: a host callback made inside a host call
    callbackReply,  // stand-in -> child
};

// How a call's pointer argument travels, per opcode (see BridgeOpcodes.cpp).
enum class PointerUse : uint32_t {
    none,          // not used, or a plain value (the editor's window)
    textIn,        // a zero-terminated text for the callee
    textOut,       // the callee writes a text (textCapacity bytes of room)
    recordOut,     // the callee fills a record of payloadSize bytes
    chunkOut,      // effGetChunk: the callee's data comes back in the payload
    chunkIn,       // effSetChunk: value bytes at ptr
    rectOut,       // effEditGetRect: an ERect comes back
    arrangements,  // effSetSpeakerArrangement: two arrangement records (value and ptr)
    arrangementsOut,  // effGetSpeakerArrangement: the callee's two records come back
    events,        // audioMasterProcessEvents from the main thread: events in the payload
    unsupported,   // not carried: answers 0
};

struct Message {
    MessageKind kind;
    VstInt32 opcode;
    VstInt32 index;
    float opt;
    VstIntPtr value;
    VstIntPtr result;
    uint64_t payloadSize;
    uint32_t serial;
    uint32_t flags;  // messageDetached
};

// The callee makes no round trip to the host inside this call: its callbacks are queued or
// answered from HostFacts, as outside any host call (a stand-in's thread of its own, not the
// host's, restarts the child).
inline constexpr uint32_t messageDetached = 1;

// One queued host callback (automate, begin and end edit, size window, update display, IO changed).
struct QueuedCall {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
    VstInt32 pad;
};

// Single producer (one thread of the child), single consumer (the stand-in's GUI side).
struct CallRing {
    std::atomic<uint32_t> head;  // written by the producer
    std::atomic<uint32_t> tail;  // written by the consumer
    QueuedCall calls[ringCapacity];

    bool push(const QueuedCall& call) {
        const uint32_t h = head.load(std::memory_order_relaxed);
        if (h - tail.load(std::memory_order_acquire) >= static_cast<uint32_t>(ringCapacity)) return false;
        calls[h % ringCapacity] = call;
        head.store(h + 1, std::memory_order_release);
        return true;
    }
    bool pop(QueuedCall& call) {
        const uint32_t t = tail.load(std::memory_order_relaxed);
        if (t == head.load(std::memory_order_acquire)) return false;
        call = calls[t % ringCapacity];
        tail.store(t + 1, std::memory_order_release);
        return true;
    }
};

// An event as it crosses: the record's own bytes (a MIDI event is 32, a SysEx event 48) and, for
// SysEx, where its dump lies in the block's SysEx area.
struct EventSlot {
    alignas(8) char bytes[48];
    uint32_t sysexOffset;
    uint32_t sysexSize;
};

enum class ProcessKind : int32_t { replacing = 0, doubleReplacing, accumulating };

// A value the host set before a block, after `eventsBefore` of the block's events. stamp: when,
// by the stand-in's count of the host's settings (see ParameterArea).
struct ParameterChange {
    VstInt32 index;
    float value;
    uint64_t stamp;
    VstInt32 eventsBefore;
    VstInt32 pad;
};

struct AudioBlock {
    std::atomic<uint32_t> posted;    // the stand-in's block number (futex word)
    std::atomic<uint32_t> finished;  // the last block number the child finished (futex word)
    std::atomic<uint32_t> standInSleeps;  // the stand-in waits on `finished` in the kernel: wake it
    std::atomic<uint32_t> childSleeps;    // the child waits on `posted` in the kernel: wake it
    // The child serves a block from either of two audio threads: the one that watches for blocks,
    // or the one the stand-in calls when that one has not taken a live block soon after its post
    // (its CPU kept from it). `claimed` is the block number one of them took on (compared and
    // swapped from `finished`: never both, never two blocks at once).
    std::atomic<uint32_t> claimed;
    std::atomic<uint32_t> standByCall;    // the stand-in's call to the second thread (futex word)
    std::atomic<uint32_t> standBySleeps;  // the second thread waits on `standByCall` in the kernel
    ProcessKind kind;
    VstInt32 frames;
    VstInt32 numIns;
    VstInt32 numOuts;
    VstInt32 processLevel;
    VstInt32 hasTime;
    VstTimeInfo time;
    // The host blocks the stand-in gave up on since the last block it posted, because the child
    // was still at work on an earlier one, oldest first: their lengths and time info. The child
    // plays them on silence before this block, their sound dropped, so that the plug-in's
    // transport goes on through them as the host's did.
    VstInt32 skipped;
    VstInt32 skippedFrames[maxSkippedBlocks];
    VstInt32 skippedHasTime[maxSkippedBlocks];
    VstTimeInfo skippedTime[maxSkippedBlocks];
    VstInt32 changes;
    VstInt32 eventsIn;
    VstInt32 eventsOut;
    uint32_t sysexInUsed;
    uint32_t sysexOutUsed;
    // Set by the child when the plug-in said its i/o changed during the block (count of calls).
    VstInt32 ioChangedCalls;
    // The host's audio thread's scheduling (policy, priority), which the child's audio thread
    // takes on where it may; the system's refusal (an errno, 0: none) comes back.
    VstInt32 hostPolicy;
    VstInt32 hostPriority;
    std::atomic<int32_t> priorityRefused;
    // The child's two audio threads (their kernel thread ids, 0 until they run): at a new host
    // audio thread's first block the stand-in gives them its real-time priority itself, before
    // the block wakes them (see BridgeBlockPath::process).
    std::atomic<int32_t> audioThreads[2];
    RecordMirror record;  // the record after the block
    ParameterChange change[maxParameterChanges];
    EventSlot in[maxEventsIn];
    EventSlot out[maxEventsOut];
    char sysexIn[sysexBytes];
    char sysexOut[sysexBytes];
};

// A value the host sets on its audio thread goes with the next block (AudioBlock::change); one
// set on any other thread is pending here, and the child's audio thread takes it before the next
// block, or its main thread while no blocks come. Stamps count the host's settings (parameters,
// states, programs) in the order it made them: the plug-in has the host's last value of a
// parameter when taken is not below stamp.
struct ParameterArea {
    std::atomic<uint32_t> anyPending;
    // The stand-in gives the pending values itself, in order with settings the child has not got
    // yet: the child's own threads leave them alone meanwhile.
    std::atomic<uint32_t> held;
    std::atomic<uint32_t> pending[maxParameters];
    std::atomic<float> wanted[maxParameters];  // what the host set last
    std::atomic<uint64_t> stamp[maxParameters];  // when (0: never)
    std::atomic<uint64_t> taken[maxParameters];  // the stamp of the host's value the plug-in took last
    std::atomic<float> current[maxParameters];  // the plug-in's values as last read
};

struct ControlHeader {
    uint32_t magic;
    std::atomic<uint32_t> childReady;
    std::atomic<uint64_t> pulse;      // the child's liveness beat (every 10 ms, a thread of its own)
    std::atomic<uint64_t> mainPulse;  // its main loop's turns (every 10 ms, nested loops included)
    RecordMirror record;
    HostFacts host;
    Message message;
    ParameterArea parameters;
    CallRing mainRing;   // from the child's main thread
    CallRing audioRing;  // from the child's audio thread
    // The plug-in's state as the child kept it last (in the kept area), for the next child
    // should this one end: odd while the child writes it.
    std::atomic<uint32_t> keptSerial;
    uint64_t keptSize;
};

// Offsets in the shared block, each on a page boundary.
constexpr size_t pageRound(size_t bytes) { return (bytes + 4095) / 4096 * 4096; }
inline constexpr size_t controlOffset = 0;
inline constexpr size_t audioOffset = pageRound(sizeof(ControlHeader));
inline constexpr size_t samplesOffset = audioOffset + pageRound(sizeof(AudioBlock));
// Each direction holds maxChannels channels of maxFrames samples of the wider type.
inline constexpr size_t channelBytes = size_t(maxFrames) * sizeof(double);
inline constexpr size_t samplesBytes = 2 * size_t(maxChannels) * channelBytes;
inline constexpr size_t payloadOffset = samplesOffset + samplesBytes;
inline constexpr size_t keptOffset = payloadOffset + payloadCapacity;
inline constexpr size_t blockSize = keptOffset + payloadCapacity;

struct BlockView {
    char* base = nullptr;
    ControlHeader* control() const { return reinterpret_cast<ControlHeader*>(base + controlOffset); }
    AudioBlock* audio() const { return reinterpret_cast<AudioBlock*>(base + audioOffset); }
    template <typename T>
    T* input(int32_t channel) const {
        return reinterpret_cast<T*>(base + samplesOffset + size_t(channel) * channelBytes);
    }
    template <typename T>
    T* output(int32_t channel) const {
        return reinterpret_cast<T*>(base + samplesOffset + size_t(maxChannels + channel) * channelBytes);
    }
    char* payload() const { return base + payloadOffset; }
    char* kept() const { return base + keptOffset; }
};

// How each opcode's pointer travels.
PointerUse dispatchPointerUse(VstInt32 opcode);
PointerUse callbackPointerUse(VstInt32 opcode);
// The size of the record a recordOut opcode fills.
size_t dispatchRecordSize(VstInt32 opcode);
// Callbacks the plug-in may make outside a host call that the stand-in hands on later (the host
// takes them on its GUI thread); the plug-in gets 1.
bool isQueuedCallback(VstInt32 opcode);
// The bytes of a speaker arrangement record with its speakers (at least the record's size).
size_t arrangementBytes(const VstSpeakerArrangement* arrangement);
// Two arrangement records (either may be null) into a payload; the payload's size.
uint64_t packArrangements(char* payload, const VstSpeakerArrangement* in, const VstSpeakerArrangement* out);
// The sizes of the two records in a payload of `size` (0 for an absent one); false when they do
// not fill it exactly.
bool unpackArrangements(const char* payload, uint64_t size, uint64_t& inBytes, uint64_t& outBytes);
// A zero-terminated text (cut to textCapacity) into a payload; its size with the zero.
uint64_t packText(char* payload, const char* text);

// The callee's side of a text or a record that a call's pointer carries (textIn, textOut,
// recordOut): the room the callee gets, made from the payload, and what goes back. A room the
// callee left alone goes back as nothing, so that the caller's own buffer stays as it was (a name
// asked past the last parameter, a pin past the build's pins).
class CalleeRoom {
public:
    // The pointer for the callee; null for any other use.
    void* open(PointerUse use, const char* payload, uint64_t payloadSize, size_t recordSize);
    // What the callee wrote, into the payload; its size (0 when it wrote nothing).
    uint64_t answer(char* payload);

private:
    PointerUse use = PointerUse::none;
    std::vector<char> bytes;
};

// Copies events into slots, their SysEx dumps into sysex from sysexUsed on; the count taken (up
// to capacity, while the SysEx room lasts). No allocation: the audio thread's.
size_t packEvents(const VstEvents* events, EventSlot* slots, size_t capacity, char* sysex, uint32_t& sysexUsed);

// The list of events whose records lie in slots (their SysEx dumps in sysex).
template <size_t capacity>
void linkEvents(EventSlot* slots, size_t count, char* sysex, VstEventsBlock<capacity>& list) {
    list.numEvents = static_cast<VstInt32>(count < capacity ? count : capacity);
    list.reserved = 0;
    for (VstInt32 i = 0; i < list.numEvents; ++i) {
        auto* event = reinterpret_cast<VstEvent*>(slots[i].bytes);
        if (event->type == kVstSysExType)
            reinterpret_cast<VstMidiSysexEvent*>(event)->sysexDump = sysex + slots[i].sysexOffset;
        list.events[i] = event;
    }
}

}  // namespace quorel::bridge
