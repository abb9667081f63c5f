/*
 * Settles how the pointer argument of each call crosses between two processes that cannot read
 * each other's memory. The opcode tables sort calls by what their pointer means, and the pack
 * functions flatten text, speaker arrangements and events into shared bytes. On the receiving side
 * CalleeRoom lends the callee local memory, filled by open before the call and read by answer
 * after it.
 */
#include "plugin/BridgeProtocol.h"

#include <algorithm>
#include <cstring>

namespace quorel::bridge {

// packEvents copies either struct whole into a slot, so the slot must hold the larger one.
static_assert(sizeof(EventSlot::bytes) >= sizeof(VstMidiSysexEvent) && sizeof(EventSlot::bytes) >= sizeof(VstMidiEvent));
// An atomic that is not lock-free may rely on a lock private to each process, which would not
// guard memory shared by two.
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<float>::is_always_lock_free &&
              std::atomic<uint64_t>::is_always_lock_free);

// Calls without pointer data are listed one by one, so an opcode missing here comes out as
// unsupported and its pointer is not mistaken for none.
PointerUse dispatchPointerUse(VstInt32 opcode) {
    switch (opcode) {
    case effSetProgramName:
    case effCanDo:
    case effString2Parameter: return PointerUse::textIn;
    case effGetProgramName:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
    case effGetProgramNameIndexed:
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString: return PointerUse::textOut;
    case effGetInputProperties:
    case effGetOutputProperties: return PointerUse::recordOut;
    case effGetChunk: return PointerUse::chunkOut;
    case effSetChunk: return PointerUse::chunkIn;
    case effEditGetRect: return PointerUse::rectOut;
    case effSetSpeakerArrangement: return PointerUse::arrangements;
    case effGetSpeakerArrangement: return PointerUse::arrangementsOut;
    case effOpen:
    case effClose:
    case effSetProgram:
    case effGetProgram:
    case effSetSampleRate:
    case effSetBlockSize:
    case effMainsChanged:
    case effEditOpen:  // the host's window id travels as the value
    case effEditClose:
    case effEditIdle:
    case effIdentify:
    case effCanBeAutomated:
    case effGetPlugCategory:
    case effSetBlockSizeAndSampleRate:
    case effSetBypass:
    case effGetVendorVersion:
    case effGetTailSize:
    case effIdle:
    case effKeysRequired:
    case effGetVstVersion:
    case effEditKeyDown:
    case effEditKeyUp:
    case effSetEditKnobMode:
    case effStartProcess:
    case effStopProcess:
    case effSetTotalSampleToProcess:
    case effSetProcessPrecision:
    case effGetNumMidiInputChannels:
    case effGetNumMidiOutputChannels:
    case effBeginSetProgram:
    case effEndSetProgram:
    case effSetPanLaw: return PointerUse::none;
    default: return PointerUse::unsupported;
    }
}

size_t dispatchRecordSize(VstInt32 opcode) {
    switch (opcode) {
    case effGetInputProperties:
    case effGetOutputProperties: return sizeof(VstPinProperties);
    default: return 0;
    }
}

// Directions are seen from the caller, here the plug-in: textIn goes to the host and textOut comes
// back from it.
PointerUse callbackPointerUse(VstInt32 opcode) {
    switch (opcode) {
    case audioMasterCanDo: return PointerUse::textIn;
    case audioMasterGetVendorString:
    case audioMasterGetProductString: return PointerUse::textOut;
    case audioMasterProcessEvents: return PointerUse::events;
    case audioMasterAutomate:
    case audioMasterVersion:
    case audioMasterCurrentId:
    case audioMasterIdle:
    case audioMasterWantMidi:
    case audioMasterIOChanged:
    case audioMasterNeedIdle:
    case audioMasterSizeWindow:
    case audioMasterGetSampleRate:
    case audioMasterGetBlockSize:
    case audioMasterGetInputLatency:
    case audioMasterGetOutputLatency:
    case audioMasterGetCurrentProcessLevel:
    case audioMasterGetAutomationState:
    case audioMasterGetVendorVersion:
    case audioMasterGetLanguage:
    case audioMasterUpdateDisplay:
    case audioMasterBeginEdit:
    case audioMasterEndEdit: return PointerUse::none;
    // audioMasterGetTime is answered in the child from the block's time info.
    default: return PointerUse::unsupported;
    }
}

// Each opcode here has PointerUse::none in callbackPointerUse, so a queued call has no pointer
// data that must outlive it.
bool isQueuedCallback(VstInt32 opcode) {
    switch (opcode) {
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    case audioMasterSizeWindow:
    case audioMasterUpdateDisplay:
    case audioMasterIOChanged:
    case audioMasterIdle: return true;
    default: return false;
    }
}

size_t arrangementBytes(const VstSpeakerArrangement* arrangement) {
    if (arrangement == nullptr) return 0;
    // The count comes from the caller's struct: a negative one counts as 0 and a huge one is
    // capped, which bounds the copy. Few channels still give the size of the whole struct.
    const int32_t channels = std::clamp<int32_t>(arrangement->numChannels, 0, 4 * maxChannels);
    return std::max(sizeof(VstSpeakerArrangement),
                    offsetof(VstSpeakerArrangement, speakers) + size_t(channels) * sizeof(VstSpeakerProperties));
}

// Layout: two 8-byte sizes, then the input arrangement, then the output one. Sizes of 100 and 120
// put the output at byte 116 and return 236. A null arrangement has size 0 and adds no bytes; the
// caller provides the room.
uint64_t packArrangements(char* payload, const VstSpeakerArrangement* in, const VstSpeakerArrangement* out) {
    const uint64_t inBytes = arrangementBytes(in), outBytes = arrangementBytes(out);
    std::memcpy(payload, &inBytes, sizeof(inBytes));
    std::memcpy(payload + 8, &outBytes, sizeof(outBytes));
    if (in != nullptr) std::memcpy(payload + 16, in, inBytes);
    if (out != nullptr) std::memcpy(payload + 16 + inBytes, out, outBytes);
    return 16 + inBytes + outBytes;
}

bool unpackArrangements(const char* payload, uint64_t size, uint64_t& inBytes, uint64_t& outBytes) {
    inBytes = outBytes = 0;
    if (size < 16) return false;
    std::memcpy(&inBytes, payload, 8);
    std::memcpy(&outBytes, payload + 8, 8);
    // Each size is held against the total first, so that a huge one cannot wrap the sum around to
    // a match. Sizes 100 and 120 pass with 236 only; on failure both come back as 0.
    if (inBytes > size || outBytes > size || 16 + inBytes + outBytes != size) {
        inBytes = outBytes = 0;
        return false;
    }
    return true;
}

uint64_t packText(char* payload, const char* text) {
    // Stops one short of textCapacity to leave room for the terminator. Null is packed as an empty
    // text and returns 1.
    const size_t length = text != nullptr ? strnlen(text, textCapacity - 1) : 0;
    if (length > 0) std::memcpy(payload, text, length);
    payload[length] = 0;
    return length + 1;
}

namespace {
// What an output room holds before the callee writes: no text or record the build writes is
// all of this byte.
constexpr char untouched = '\x7f';
}  // namespace

void* CalleeRoom::open(PointerUse kind, const char* payload, uint64_t payloadSize, size_t recordSize) {
    use = kind;
    switch (kind) {
    case PointerUse::textIn:
        // The terminator is added here, so the callee gets an ended text even if the payload has
        // none. The pointer returned belongs to bytes and holds until the next open.
        bytes.assign(payload, payload + std::min<uint64_t>(payloadSize, textCapacity - 1));
        bytes.push_back(0);
        return bytes.data();
    case PointerUse::textOut: bytes.assign(textCapacity, untouched); return bytes.data();
    // At least one byte, so that a record size of 0 still gives the callee a real address.
    case PointerUse::recordOut: bytes.assign(std::max<size_t>(recordSize, 1), untouched); return bytes.data();
    default: bytes.clear(); return nullptr;
    }
}

uint64_t CalleeRoom::answer(char* payload) {
    if (use != PointerUse::textOut && use != PointerUse::recordOut) return 0;
    // A room still full of the filler means the callee wrote nothing, which is reported as 0 and
    // leaves the payload alone. An empty text differs, since its terminator was written, and
    // returns 1.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == untouched; })) return 0;
    uint64_t size = bytes.size();
    if (use == PointerUse::textOut) {
        // Bounds strlen if the callee filled the room without ending its text.
        bytes.back() = 0;
        size = std::strlen(bytes.data()) + 1;
    }
    std::memcpy(payload, bytes.data(), size);
    return size;
}

size_t packEvents(const VstEvents* events, EventSlot* slots, size_t capacity, char* sysex, uint32_t& sysexUsed) {
    size_t count = 0;
    for (VstInt32 i = 0; events != nullptr && i < events->numEvents && count < capacity; ++i) {
        const VstEvent* event = events->list()[i];
        if (event == nullptr) continue;
        // The slot is counted only at the end of the loop, so a skipped event leaves no gap and
        // the next one reuses its slot.
        EventSlot& slot = slots[count];
        if (event->type == kVstSysExType) {
            const auto* dump = reinterpret_cast<const VstMidiSysexEvent*>(event);
            const auto size = static_cast<uint32_t>(std::max(dump->dumpBytes, 0));
            // A dump that does not fit is left out, but later, smaller events can still go in.
            if (dump->sysexDump == nullptr || sysexUsed + size > sysexBytes) continue;
            // The copied struct still holds the sender's sysexDump address, meaningless in the
            // other process; the offset and size locate the bytes instead. With 10 bytes used, a
            // dump of 6 gets offset 10 and leaves 16 used.
            std::memcpy(slot.bytes, dump, sizeof(VstMidiSysexEvent));
            std::memcpy(sysex + sysexUsed, dump->sysexDump, size);
            slot.sysexOffset = sysexUsed;
            slot.sysexSize = size;
            sysexUsed += size;
        } else {
            std::memcpy(slot.bytes, event, sizeof(VstMidiEvent));
            slot.sysexOffset = slot.sysexSize = 0;
        }
        ++count;
    }
    return count;
}

}  // namespace quorel::bridge
