/*
 * Extends the base effect with further opcodes and host requests, and manages speaker arrangements
 * of varying length. The dispatcher unpacks the four generic arguments for an opcode, calls the
 * matching virtual and passes what it does not know to the base dispatcher. Host requests go
 * through callHost, whose 0 for a missing callback reads as a refusal or as no answer.
 * Arrangements are heap blocks owned by the caller, made by allocateArrangement or
 * matchArrangement and released by deallocateArrangement.
 */
#include "platform/vst2/AudioEffectX.h"

#include <cstdlib>
#include <cstring>

// Cuts the text at maxCharacters and then adds the terminator, so destination needs maxCharacters
// + 1 bytes: with a limit of 4, "Reverb" becomes "Reve" and the zero lands in destination[4]. Null
// text gives an empty string. The two buffers must not overlap, as memcpy copies them.
void copyHostString(char* destination, const char* text, size_t maxCharacters) {
    if (destination == nullptr) return;
    if (text == nullptr) text = "";
    const size_t length = strnlen(text, maxCharacters);
    std::memcpy(destination, text, length);
    destination[length] = 0;
}

AudioEffectX::AudioEffectX(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : AudioEffect(master, programs, params) {}

AudioEffectX::~AudioEffectX() = default;

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
    case effProcessEvents: return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter: return ptr && string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProgramNameIndexed:
        return ptr && getProgramNameIndexed(static_cast<VstInt32>(value), index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetInputProperties:
        return ptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return ptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effSetSpeakerArrangement:
        // The first arrangement's address travels as an integer in value, the second's in ptr;
        // both reach the override untested.
        return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                     static_cast<VstSpeakerArrangement*>(ptr))
                   ? 1
                   : 0;
    case effSetBlockSizeAndSampleRate:
        // Uses the same two virtuals as the separate opcodes, so an override sees an ordinary
        // block size change followed by a rate change.
        setBlockSize(static_cast<VstInt32>(value));
        setSampleRate(opt);
        return 0;
    case effSetBypass: return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName: return ptr && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString: return ptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString: return ptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
    case effCanDo: return ptr ? canDo(static_cast<const char*>(ptr)) : 0;
    case effGetTailSize: return getGetTailSize();
    case effIdle: return fxIdle();
    // The old opcode asks the other way round: 0 = keys wanted.
    case effKeysRequired: return keysRequired() ? 0 : 1;
    case effGetVstVersion: return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp: {
        AEffEditor* editor = getEditor();
        if (editor == nullptr) return 0;
        // The key comes spread over three arguments, taken in the order of VstKeyCode's fields.
        // The last one is a float: an opt of 3.0 becomes the byte 3.
        VstKeyCode key{index, static_cast<unsigned char>(value), static_cast<unsigned char>(opt)};
        return (opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key)) ? 1 : 0;
    }
    case effSetEditKnobMode: return getEditor() && getEditor()->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0;
    case effGetSpeakerArrangement:
        return getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                     static_cast<VstSpeakerArrangement**>(ptr))
                   ? 1
                   : 0;
    case effStartProcess: return startProcess();
    case effStopProcess: return stopProcess();
    case effSetTotalSampleToProcess: return value;
    case effSetProcessPrecision: return setProcessPrecision(static_cast<VstInt32>(value)) ? 1 : 0;
    case effGetNumMidiInputChannels: return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels: return getNumMidiOutputChannels();
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

VstPlugCategory AudioEffectX::getPlugCategory() {
    // Read from the record's flags, so a synth must have effFlagsIsSynth set before the host asks,
    // or override this.
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) {
    // Cleared so that a host that overlooks the false answer finds null rather than a stale
    // pointer.
    if (input) *input = nullptr;
    if (output) *output = nullptr;
    return false;
}

bool AudioEffectX::beginEdit(VstInt32 index) { return callHost(audioMasterBeginEdit, index) != 0; }

bool AudioEffectX::endEdit(VstInt32 index) { return callHost(audioMasterEndEdit, index) != 0; }

bool AudioEffectX::ioChanged() { return callHost(audioMasterIOChanged) != 0; }

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

// An answer of 0 or less keeps the rate as it was: 44100 stays without a host, while an answer of
// 48000 replaces it. The member is written directly, so an override of setSampleRate is not told
// of the change.
double AudioEffectX::updateSampleRate() {
    const VstIntPtr rate = callHost(audioMasterGetSampleRate);
    if (rate > 0) sampleRate = static_cast<float>(rate);
    return sampleRate;
}

VstInt32 AudioEffectX::updateBlockSize() {
    const VstIntPtr size = callHost(audioMasterGetBlockSize);
    // As with the rate, only a positive answer is taken, and setBlockSize is not called.
    if (size > 0) blockSize = static_cast<VstInt32>(size);
    return blockSize;
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
    // The host answers with an address held in an integer; 0 turns into a null pointer, which
    // callers must test for.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

VstInt32 AudioEffectX::getCurrentProcessLevel() {
    return static_cast<VstInt32>(callHost(audioMasterGetCurrentProcessLevel));
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
    // Only an answer of exactly 1 counts as sent, unlike beginEdit, where any nonzero answer is a
    // success.
    return events && callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

bool AudioEffectX::getHostVendorString(char* text) {
    if (text == nullptr) return false;
    // Emptied first, so that the caller has a valid string even if the host writes nothing.
    text[0] = 0;
    return callHost(audioMasterGetVendorString, 0, 0, text) != 0;
}

bool AudioEffectX::getHostProductString(char* text) {
    if (text == nullptr) return false;
    text[0] = 0;
    return callHost(audioMasterGetProductString, 0, 0, text) != 0;
}

VstInt32 AudioEffectX::getHostVendorVersion() { return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion)); }

VstInt32 AudioEffectX::canHostDo(const char* text) {
    return text && callHost(audioMasterCanDo, 0, 0, const_cast<char*>(text)) != 0 ? 1 : 0;
}

bool AudioEffectX::needIdle() { return callHost(audioMasterNeedIdle) != 0; }

void AudioEffectX::wantEvents(VstInt32 filter) { callHost(audioMasterWantMidi, 0, filter); }

// ---- Speaker arrangements ------------------------------------------------------------------------

namespace {

// The struct already holds eight speakers, so only the surplus is added: 2 channels take the plain
// struct, 10 take it plus 2 speaker records. The comparison also keeps a count below 8 from
// wrapping to a huge size_t.
size_t arrangementBytes(VstInt32 numChannels) {
    const size_t extra = numChannels > 8 ? static_cast<size_t>(numChannels - 8) : 0;
    return sizeof(VstSpeakerArrangement) + extra * sizeof(VstSpeakerProperties);
}

// Records are allocated longer than the struct for more than eight speakers: address them
// through the bytes rather than the eight-entry array.
VstSpeakerProperties* speakersOf(VstSpeakerArrangement* arrangement) {
    return reinterpret_cast<VstSpeakerProperties*>(reinterpret_cast<char*>(arrangement) +
                                                   offsetof(VstSpeakerArrangement, speakers));
}

const VstSpeakerProperties* speakersOf(const VstSpeakerArrangement* arrangement) {
    return reinterpret_cast<const VstSpeakerProperties*>(reinterpret_cast<const char*>(arrangement) +
                                                         offsetof(VstSpeakerArrangement, speakers));
}

}  // namespace

// On failure *arrangement is left null. The old pointer is overwritten without being freed, so a
// caller that still holds a block there must release it first.
bool AudioEffectX::allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 numChannels) {
    if (arrangement == nullptr) return false;
    *arrangement = nullptr;
    if (numChannels < 0) return false;
    // Comes from calloc because deallocateArrangement gives it back with std::free; new would not
    // pair with that. Even 0 channels yield a full struct.
    auto* fresh = static_cast<VstSpeakerArrangement*>(std::calloc(1, arrangementBytes(numChannels)));
    if (fresh == nullptr) return false;
    fresh->numChannels = numChannels;
    VstSpeakerProperties* speakers = speakersOf(fresh);
    // Only the slots in use are marked: with 2 channels, slots 2 to 7 keep the zero fill.
    for (VstInt32 i = 0; i < numChannels; ++i) speakers[i].type = kSpeakerUndefined;
    *arrangement = fresh;
    return true;
}

bool AudioEffectX::deallocateArrangement(VstSpeakerArrangement** arrangement) {
    if (arrangement == nullptr) return false;
    // Freeing null does nothing, and the pointer is cleared afterwards, so releasing the same
    // variable twice is harmless and still answers true.
    std::free(*arrangement);
    *arrangement = nullptr;
    return true;
}

// *to must be null or a block from allocateArrangement, since it is freed here; an uninitialised
// pointer would be passed to free.
bool AudioEffectX::matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from) {
    if (to == nullptr || from == nullptr || from->numChannels < 0) return false;
    VstSpeakerArrangement* fresh = nullptr;
    if (!allocateArrangement(&fresh, from->numChannels)) return false;
    fresh->type = from->type;
    std::memcpy(speakersOf(fresh), speakersOf(from), static_cast<size_t>(from->numChannels) * sizeof(VstSpeakerProperties));
    // The old record goes only after the copy is complete: a failed allocation thus leaves *to
    // untouched, and from may be the very record *to points at.
    deallocateArrangement(to);
    *to = fresh;
    return true;
}
