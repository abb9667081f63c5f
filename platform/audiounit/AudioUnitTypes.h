/*
 * Gives hosts and units one binary vocabulary: numeric codes say what is asked for, and plain
 * records passed by pointer carry the data. A property id together with a scope and an element
 * selects a value, and the record that goes with it travels as untyped bytes, so both sides must
 * agree on its exact layout. Size assertions next to many of the records stop the build when
 * padding or pointer width shifts a field. Callback records pair a function pointer with a user
 * pointer, which is how a host gets its own context back when a unit calls it.
 */
#pragma once
// The Audio Unit interface on Linux: status codes, property and scope ids and the records that
// hosts and units exchange, with the numbers and layouts the interface defines. Four-character
// codes are unsigned 32-bit numbers, first character in the most significant byte.

#include <cstddef>
#include <cstdint>

// Forward declarations are enough, since just pointers to these classes appear below. The records
// therefore don't depend on the class definitions.
class PlistObject;
class AUUnit;

using OSStatus = int32_t;
using AudioUnitPropertyID = uint32_t;
using AudioUnitScope = uint32_t;
using AudioUnitElement = uint32_t;
using AudioUnitParameterID = uint32_t;
using AudioUnitParameterValue = float;
using AudioUnitRenderActionFlags = uint32_t;
using AudioComponentInstance = AUUnit*;
using AudioUnit = AUUnit*;
// Core Foundation objects of the interface: strings, arrays and property lists are all nodes of
// our own property-list tree, reference counted.
using CFStringRef = PlistObject*;
using CFArrayRef = PlistObject*;
using CFPropertyListRef = PlistObject*;

// The array parameter of five takes exactly four characters and the closing NUL, so a literal of
// another length doesn't compile. Each character passes through uint8_t first, because a plain
// char above 127 may be negative and would spread its sign over the higher bytes. For example
// "aufx" gives 0x61756678.
constexpr uint32_t auCode(const char (&code)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

// ---- Status codes -------------------------------------------------------------------------------
constexpr OSStatus noErr = 0;
// Failures are negative numbers and noErr is zero, so a caller tests for inequality with noErr.
// The values belong to the interface and must not be renumbered.
constexpr OSStatus paramErr = -50;
constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
constexpr OSStatus kAudioUnitErr_InvalidElement = -10877;
constexpr OSStatus kAudioUnitErr_NoConnection = -10876;
constexpr OSStatus kAudioUnitErr_FailedInitialization = -10875;
constexpr OSStatus kAudioUnitErr_TooManyFramesToProcess = -10874;
constexpr OSStatus kAudioUnitErr_InvalidFile = -10871;
constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
constexpr OSStatus kAudioUnitErr_InvalidScope = -10866;
constexpr OSStatus kAudioUnitErr_PropertyNotWritable = -10865;
constexpr OSStatus kAudioUnitErr_CannotDoInCurrentContext = -10863;
constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;
constexpr OSStatus kAudioUnitErr_PropertyNotInUse = -10850;
constexpr OSStatus kAudioUnitErr_Initialized = -10849;
constexpr OSStatus kAudioUnitErr_InvalidOfflineRender = -10848;
constexpr OSStatus kAudioUnitErr_Unauthorized = -10847;
constexpr OSStatus kAudioComponentErr_InstanceInvalidated = -66749;

// ---- Component types ----------------------------------------------------------------------------
constexpr uint32_t kAudioUnitType_Effect = auCode("aufx");
constexpr uint32_t kAudioUnitType_MusicDevice = auCode("aumu");
constexpr uint32_t kAudioUnitType_MusicEffect = auCode("aumf");
constexpr uint32_t kAudioUnitType_Panner = auCode("aupn");
constexpr uint32_t kAudioUnitType_Generator = auCode("augn");
constexpr uint32_t kAudioUnitType_MIDIProcessor = auCode("aumi");
constexpr uint32_t kAudioUnitSubType_SpeechSynthesis = auCode("ttsp");
constexpr uint32_t kAudioUnitManufacturer_Apple = auCode("appl");

// ---- Scopes -------------------------------------------------------------------------------------
constexpr AudioUnitScope kAudioUnitScope_Global = 0;
constexpr AudioUnitScope kAudioUnitScope_Input = 1;
constexpr AudioUnitScope kAudioUnitScope_Output = 2;
constexpr AudioUnitScope kAudioUnitScope_Group = 3;
constexpr AudioUnitScope kAudioUnitScope_Part = 4;

// ---- Property ids -------------------------------------------------------------------------------
constexpr AudioUnitPropertyID kAudioUnitProperty_ClassInfo = 0;
// Ids have gaps and are part of the interface: a new one takes the number the interface gives it,
// not the next free one here.
constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterList = 3;
constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterInfo = 4;
constexpr AudioUnitPropertyID kAudioUnitProperty_StreamFormat = 8;
constexpr AudioUnitPropertyID kAudioUnitProperty_ElementCount = 11;
constexpr AudioUnitPropertyID kAudioUnitProperty_Latency = 12;
constexpr AudioUnitPropertyID kAudioUnitProperty_SupportedNumChannels = 13;
constexpr AudioUnitPropertyID kAudioUnitProperty_MaximumFramesPerSlice = 14;
constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterValueStrings = 16;
constexpr AudioUnitPropertyID kAudioUnitProperty_TailTime = 20;
constexpr AudioUnitPropertyID kAudioUnitProperty_SetRenderCallback = 23;
constexpr AudioUnitPropertyID kAudioUnitProperty_FactoryPresets = 24;
constexpr AudioUnitPropertyID kAudioUnitProperty_ContextName = 25;
constexpr AudioUnitPropertyID kAudioUnitProperty_HostCallbacks = 27;
constexpr AudioUnitPropertyID kAudioUnitProperty_CurrentPreset = 28;
constexpr AudioUnitPropertyID kAudioUnitProperty_CocoaUI = 31;
constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterStringFromValue = 33;
constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterClumpName = 35;
constexpr AudioUnitPropertyID kAudioUnitProperty_PresentPreset = 36;
constexpr AudioUnitPropertyID kAudioUnitProperty_OfflineRender = 37;
constexpr AudioUnitPropertyID kAudioUnitProperty_AUHostIdentifier = 46;
constexpr AudioUnitPropertyID kAudioUnitProperty_MIDIOutputCallbackInfo = 47;
constexpr AudioUnitPropertyID kAudioUnitProperty_MIDIOutputCallback = 48;
constexpr AudioUnitPropertyID kAudioUnitProperty_SpeechChannel = 3330;

// ---- Parameter units and flags ------------------------------------------------------------------
enum AudioUnitParameterUnit : uint32_t {
    // The fixed uint32_t base keeps a field of this type at four bytes, which the size of
    // AudioUnitParameterInfo counts on.
    kAudioUnitParameterUnit_Generic = 0,
    kAudioUnitParameterUnit_Indexed = 1,
    kAudioUnitParameterUnit_Boolean = 2,
    kAudioUnitParameterUnit_Percent = 3,
    kAudioUnitParameterUnit_Seconds = 4,
    kAudioUnitParameterUnit_SampleFrames = 5,
    kAudioUnitParameterUnit_Phase = 6,
    kAudioUnitParameterUnit_Rate = 7,
    kAudioUnitParameterUnit_Hertz = 8,
    kAudioUnitParameterUnit_Cents = 9,
    kAudioUnitParameterUnit_RelativeSemiTones = 10,
    kAudioUnitParameterUnit_MIDINoteNumber = 11,
    kAudioUnitParameterUnit_MIDIController = 12,
    kAudioUnitParameterUnit_Decibels = 13,
    kAudioUnitParameterUnit_LinearGain = 14,
    kAudioUnitParameterUnit_Degrees = 15,
    kAudioUnitParameterUnit_EqualPowerCrossfade = 16,
    kAudioUnitParameterUnit_MixerFaderCurve1 = 17,
    kAudioUnitParameterUnit_Pan = 18,
    kAudioUnitParameterUnit_Meters = 19,
    kAudioUnitParameterUnit_AbsoluteCents = 20,
    kAudioUnitParameterUnit_Octaves = 21,
    kAudioUnitParameterUnit_BPM = 22,
    kAudioUnitParameterUnit_Beats = 23,
    kAudioUnitParameterUnit_Milliseconds = 24,
    kAudioUnitParameterUnit_Ratio = 25,
    kAudioUnitParameterUnit_CustomUnit = 26,
};
// Tells whoever reads the parameter info that the reference in cfNameString is theirs to release.
// Missing it leaks the name, and releasing without the flag drops a reference the unit still
// holds.
constexpr uint32_t kAudioUnitParameterFlag_CFNameRelease = 1u << 4;
constexpr uint32_t kAudioUnitParameterFlag_HasClump = 1u << 20;
constexpr uint32_t kAudioUnitParameterFlag_ValuesHaveStrings = 1u << 21;
constexpr uint32_t kAudioUnitParameterFlag_HasCFNameString = 1u << 27;
constexpr uint32_t kAudioUnitParameterFlag_IsReadable = 1u << 30;
// The shifted one is unsigned so that bit 31 is an ordinary value bit (0x80000000) and not a sign.
constexpr uint32_t kAudioUnitParameterFlag_IsWritable = 1u << 31;
// Stored in the signed inDesiredLength of AudioUnitParameterNameInfo this becomes -1, so a
// comparison there has to convert one side first.
constexpr uint32_t kAudioUnitParameterName_Full = 0xFFFFFFFFu;
constexpr AudioUnitParameterID kAUParameterListener_AnyParameter = 0xFFFFFFFFu;

// ---- Render flags, formats, time stamps --------------------------------------------------------
constexpr AudioUnitRenderActionFlags kAudioUnitRenderAction_OutputIsSilence = 16;
constexpr uint32_t kAudioFormatLinearPCM = auCode("lpcm");
constexpr uint32_t kAudioFormatFlagIsFloat = 1;
constexpr uint32_t kAudioFormatFlagIsPacked = 8;
constexpr uint32_t kAudioFormatFlagIsNonInterleaved = 32;
// The sum of the three flags above: float 1, packed 8 and non-interleaved 32 make 41.
constexpr uint32_t kAudioFormatFlagsNativeFloatNonInterleaved = 41;
constexpr uint32_t kAudioTimeStampSampleTimeValid = 1;

// With non-interleaved data the byte and frame sizes describe one channel, while mChannelsPerFrame
// still gives the number of channels and so the number of buffers. The assertions pin the total
// size and the offset of the channel count, so a field can't be inserted or reordered unnoticed.
struct AudioStreamBasicDescription {
    double mSampleRate;
    uint32_t mFormatID;
    uint32_t mFormatFlags;
    uint32_t mBytesPerPacket;
    uint32_t mFramesPerPacket;
    uint32_t mBytesPerFrame;
    uint32_t mChannelsPerFrame;
    uint32_t mBitsPerChannel;
    uint32_t mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);
static_assert(offsetof(AudioStreamBasicDescription, mChannelsPerFrame) == 28);

// mDataByteSize counts bytes, not frames: 512 frames of 32-bit float in a one-channel buffer are
// 2048. The pointer needs 8-byte alignment, which the two 32-bit fields before it fill without
// padding.
struct AudioBuffer {
    uint32_t mNumberChannels;
    uint32_t mDataByteSize;
    void* mData;
};
// A list of variable length whose declared array has a single entry. sizeof covers one buffer (24
// bytes), so a list for more needs an allocation of audioBufferListSize(n): for two buffers 8 + 2
// * 16 = 40. Copying the struct by value would lose the buffers after the first.
struct AudioBufferList {
    uint32_t mNumberBuffers;
    AudioBuffer mBuffers[1];  // mNumberBuffers entries in the allocation
};
static_assert(sizeof(AudioBuffer) == 16 && offsetof(AudioBufferList, mBuffers) == 8);
// Bytes of a list with n buffers.
constexpr size_t audioBufferListSize(uint32_t n) { return offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * (n == 0 ? 1 : n); }

struct SMPTETime {
    int16_t mSubframes, mSubframeDivisor;
    uint32_t mCounter, mType, mFlags;
    int16_t mHours, mMinutes, mSeconds, mFrames;
};
// mFlags says which of the time fields hold a value. With kAudioTimeStampSampleTimeValid alone, a
// receiver may use mSampleTime and must ignore the host time, the rate and the rest.
struct AudioTimeStamp {
    double mSampleTime;
    uint64_t mHostTime;
    double mRateScalar;
    uint64_t mWordClockTime;
    SMPTETime mSMPTETime;
    uint32_t mFlags;
    uint32_t mReserved;
};
static_assert(sizeof(AudioTimeStamp) == 64);

// One supported pairing of input and output channels, such as 1 in and 2 out for mono to stereo.
// The fields are signed because the interface uses negative counts as wildcards.
struct AUChannelInfo {
    int16_t inChannels;
    int16_t outChannels;
};

// Mixes a fixed character array with string references, so padding matters: name ends at byte 52
// and unitName starts at 56, clumpID is followed by 4 unused bytes, and 4 more at the end bring
// the size to 104. The flags tell whether cfNameString and clumpID mean anything.
struct AudioUnitParameterInfo {
    char name[52];
    CFStringRef unitName;
    uint32_t clumpID;
    CFStringRef cfNameString;
    AudioUnitParameterUnit unit;
    float minValue;
    float maxValue;
    float defaultValue;
    uint32_t flags;
};
static_assert(sizeof(AudioUnitParameterInfo) == 104);

// Works in both directions within one property read: the caller fills the fields starting with
// "in", and the unit answers in outName.
struct AudioUnitParameterNameInfo {
    uint32_t inID;
    int32_t inDesiredLength;
    CFStringRef outName;
};
// The value comes by pointer so that null can stand for a request about the current value, which
// no float could express.
struct AudioUnitParameterStringFromValue {
    AudioUnitParameterID inParamID;
    const float* inValue;  // null: the current value
    CFStringRef outString;
};

using AURenderCallback = OSStatus (*)(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                                      uint32_t bus, uint32_t frames, AudioBufferList* data);
// inputProcRefCon comes back as the first argument of inputProc, so what it points to must outlive
// the registration of the callback.
struct AURenderCallbackStruct {
    AURenderCallback inputProc;
    void* inputProcRefCon;
};
static_assert(sizeof(AURenderCallbackStruct) == 16);

// MIDI packets as a unit hands them over (the MIDI layer has its own): they follow each other
// directly, time stamp, length, data.
#pragma pack(push, 4)
struct AUMIDIPacket {
    // With packing of 4 this field needs just 4-byte alignment, so in the list the first packet
    // starts at byte 4, right after numPackets. Default alignment would move it to byte 8 and
    // break the exchange with units.
    uint64_t timeStamp;
    uint16_t length;
    // Starts at byte 10 of the packet. The array size is room, not content: length says how many
    // bytes count, so sizeof can't be used to step to the next packet.
    uint8_t data[256];
};
struct AUMIDIPacketList {
    uint32_t numPackets;
    AUMIDIPacket packet[1];
};
#pragma pack(pop)
using AUMIDIOutputCallback = OSStatus (*)(void* userData, const AudioTimeStamp* timeStamp, uint32_t midiOutNum,
                                          const AUMIDIPacketList* packets);
struct AUMIDIOutputCallbackStruct {
    AUMIDIOutputCallback midiOutputCallback;
    void* userData;
};
static_assert(sizeof(AUMIDIOutputCallbackStruct) == 16);

using HostCallback_GetBeatAndTempo = OSStatus (*)(void* user, double* beat, double* tempo);
using HostCallback_GetMusicalTimeLocation = OSStatus (*)(void* user, uint32_t* samplesToNextBeat, float* numerator,
                                                         uint32_t* denominator, double* downBeat);
using HostCallback_GetTransportState = OSStatus (*)(void* user, uint8_t* playing, uint8_t* changed, double* sample,
                                                    uint8_t* cycling, double* cycleStart, double* cycleEnd);
using HostCallback_GetTransportState2 = OSStatus (*)(void* user, uint8_t* playing, uint8_t* recording, uint8_t* changed,
                                                     double* sample, uint8_t* cycling, double* cycleStart,
                                                     double* cycleEnd);
// hostUserData is the first argument of all four procedures. The order of the pointers is the
// layout a unit reads, so transportStateProc2 stays at the end.
struct HostCallbackInfo {
    void* hostUserData;
    HostCallback_GetBeatAndTempo beatAndTempoProc;
    HostCallback_GetMusicalTimeLocation musicalTimeLocationProc;
    HostCallback_GetTransportState transportStateProc;
    HostCallback_GetTransportState2 transportStateProc2;
};
static_assert(sizeof(HostCallbackInfo) == 40);

// Four bytes of padding follow the number, which puts the name at byte 8.
struct AUPreset {
    int32_t presetNumber;
    CFStringRef presetName;
};
static_assert(sizeof(AUPreset) == 16);

// The bytes run from least to most significant, so on a little-endian machine the record read as
// one 32-bit number has majorRev at the top, and versions compare in order.
struct NumVersion {
    uint8_t nonRelRev;
    uint8_t stage;
    uint8_t minorAndBugRev;
    uint8_t majorRev;
};
struct AUHostIdentifier {
    CFStringRef hostName;
    NumVersion hostVersion;
};
static_assert(sizeof(AUHostIdentifier) == 16);

// The full address of a parameter. The same id in another scope or element is a different
// parameter, so all four fields take part when two addresses are compared.
struct AudioUnitParameter {
    AudioUnit mAudioUnit;
    AudioUnitParameterID mParameterID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

struct AudioUnitProperty {
    AudioUnit mAudioUnit;
    AudioUnitPropertyID mPropertyID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

enum AudioUnitEventType : uint32_t {
    kAudioUnitEvent_ParameterValueChange = 0,
    kAudioUnitEvent_BeginParameterChangeGesture = 1,
    kAudioUnitEvent_EndParameterChangeGesture = 2,
    kAudioUnitEvent_PropertyChange = 3,
};
// mEventType decides which union member may be read: mProperty for kAudioUnitEvent_PropertyChange,
// mParameter for the value change and the two gesture events. Set the type together with the
// matching member.
struct AudioUnitEvent {
    AudioUnitEventType mEventType;
    union {
        AudioUnitParameter mParameter;
        AudioUnitProperty mProperty;
    } mArgument;
};

// Non-interleaved 32-bit float, one buffer per channel: the format hosts and units here use.
inline AudioStreamBasicDescription floatStreamFormat(double rate, uint32_t channels) {
    // Zeroes the whole record first, so mReserved doesn't carry stray bytes to the other side.
    AudioStreamBasicDescription format{};
    format.mSampleRate = rate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagsNativeFloatNonInterleaved;
    // Four bytes whatever the channel count, because a packet holds one frame of one channel.
    // Stereo at 48000 still has 4 here and in mBytesPerFrame, not 8; the second channel is in its
    // own buffer.
    format.mBytesPerPacket = 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 4;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 32;
    return format;
}
