/* The module interface of Dorvel: what a plug-in bundle built on the system's own module
 * interface exports, the records that pass between the bundle and the host, and the opcodes of
 * both directions. Plain C for x86-64 (little-endian, natural alignment, C calling convention);
 * every record size and field offset is fixed and checked below, so bundles built against one
 * version of this header keep working with every host.
 *
 * A bundle is a shared object ("*.so") in the "plugins" folder of the program folder. It
 * exports, with C linkage:
 *
 *   uint32_t getNumDorvels(void);
 *       number of module types in the bundle.
 *   int32_t fillDorvelInfo(uint64_t index, char record[DORVEL_SDK_INFO_SIZE]);
 *       fills three NUL-terminated texts of the type with that index (from 0): the type id at
 *       offset 0, the display name at 512, the palette path (folders each followed by a tab,
 *       then the entry's label) at 1024, each at most 511 characters. Returns 0 on success.
 *   DorvelSdkInstance* newInstance(const char* typeId, DorvelSdkHost* host);
 *       one instance of the named type, or null. The host record stays valid and in place for
 *       the instance's life.
 *   void deleteInstance(DorvelSdkInstance* instance);
 *
 * Texts: every text field of the interface is NUL-terminated inside its field. Texts the host
 * copies into plug-in memory (host callback opcode 1) are cut to DORVEL_SDK_TEXT_SIZE bytes,
 * terminator included: the plug-in supplies that much room. Texts the plug-in hands the host
 * (opcodes 4 and 9) are read up to their terminator or DORVEL_SDK_TEXT_SIZE bytes, whichever
 * comes first.
 */
#ifndef DORVEL_SDK_H
#define DORVEL_SDK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define DORVEL_SDK_ASSERT(condition, text) static_assert(condition, text)
#else
#define DORVEL_SDK_ASSERT(condition, text) _Static_assert(condition, text)
#endif

#define DORVEL_SDK_NAME_SIZE 128     /* names: parameters, ports, choices, pooled files */
#define DORVEL_SDK_TEXT_SIZE 1024    /* texts: text parameter values, display texts, paths */
#define DORVEL_SDK_INFO_FIELD 512    /* one text of the type information record */
#define DORVEL_SDK_INFO_SIZE 1536
#define DORVEL_SDK_MAX_MIDI_EVENTS 512  /* per MIDI port and block */
#define DORVEL_SDK_MAX_FILE_CHANNELS 32

/* ---- Host callback opcodes (plug-in to host); index is the parameter id unless told ---- */
enum {
    hostGetParameterDouble = 0,  /* ptr: double out */
    hostGetParameterText = 1,    /* ptr: char out, DORVEL_SDK_TEXT_SIZE bytes of room */
    hostGetParameterInt = 2,     /* ptr: int32_t out */
    hostSetParameterDouble = 3,  /* ptr: double in */
    hostSetParameterText = 4,    /* ptr: char in, NUL-terminated */
    hostSetParameterInt = 5,     /* ptr: int32_t in */
    hostSetParameterEnabled = 6, /* ptr: int32_t in, 1 enables */
    hostOpenAudioFile = 7,       /* index: file slot number; ptr: DorvelSdkAudioFile in/out */
    hostUpdatePortNames = 8,     /* the host asks for the port names again */
    hostRenameModule = 9,        /* ptr: char in, the module's new name */
    hostSetParameterRange = 10   /* ptr: two doubles in, minimum and maximum */
};

/* ---- Instance dispatcher opcodes (host to plug-in) ---- */
enum {
    plugActivate = 0,            /* p1: int32_t out pre-set to 1 (0 back: failure), or null */
    plugSetAudioContext = 1,     /* p1: DorvelSdkAudioContext in */
    plugGetSampleInputs = 2,     /* p2: int64_t out; opcodes 2 to 9 likewise */
    plugGetSampleOutputs = 3,
    plugGetMidiInputs = 4,
    plugGetMidiOutputs = 5,
    plugGetFrequencyInputs = 6,
    plugGetFrequencyOutputs = 7,
    plugGetMagnitudeInputs = 8,
    plugGetMagnitudeOutputs = 9,
    plugGetInputNames = 10,      /* p1: name slots out; p2: int64_t in/out, the slot count */
    plugGetOutputNames = 11,
    plugGetParameterInfo = 12,   /* p1: null, then DorvelSdkParameterInfo[n]; p2: int64_t in/out n */
    plugCanDo = 13,              /* p1: int32_t out pre-set to 0; p2: int64_t in, capability code */
    plugParameterChanged = 14,   /* p2: int64_t in, parameter id */
    plugStart = 15,
    plugStop = 16,
    plugSetState = 17,           /* p1: state bytes in; p2: int64_t in, length */
    plugGetState = 18,           /* p1: const void* out, the plug-in's own bytes; p2: int64_t out */
    plugGetChoiceNames = 19,     /* p1: name slots out, as many as the choice count; p2: int64_t in id */
    plugIdle = 20,
    plugGetNumColumns = 21       /* p2: int64_t in/out, pre-set to 1 */
};

/* Capability codes of plugCanDo. */
enum {
    dorvelCanSendTime = 2,       /* the plug-in sends time information (time-out record) */
    dorvelCanReceiveTime = 4     /* the plug-in wants time information (time-in record) */
};

/* Parameter types, units and curves of DorvelSdkParameterInfo. */
enum {
    dorvelParameterNumber = 0,
    dorvelParameterText = 1,
    dorvelParameterSwitch = 2,
    dorvelParameterChoice = 3,
    dorvelParameterAudioFile = 4
};

typedef struct DorvelSdkHost DorvelSdkHost;
typedef struct DorvelSdkInstance DorvelSdkInstance;

/* Called with the host record the instance was made with. The answer is 1 when the host served
 * the request and 0 when it did nothing (unknown opcode or parameter id, null ptr); plug-ins
 * built for older hosts may ignore it. */
typedef int64_t (*DorvelSdkHostCallback)(DorvelSdkHost* host, int32_t opcode, int64_t index, void* ptr);

struct DorvelSdkHost {
    DorvelSdkHostCallback callback; /* 0 */
    void* context;                  /* 8: the hosting module, opaque to the plug-in */
};

typedef struct DorvelSdkMidiBuffer DorvelSdkMidiBuffer;
typedef struct DorvelSdkTimeInfo DorvelSdkTimeInfo;

/* The host ignores the answer. */
typedef int64_t (*DorvelSdkDispatcher)(DorvelSdkInstance* instance, int32_t opcode, void* p1, void* p2);

/* One block. Audio: one array of block-size floats per port. Spectral: per port, one pointer per
 * spectral frame of the block (port p, frame f at p * framesPerBlock + f), each to the frame's
 * bins. The plug-in sets the event count of every MIDI output buffer on every call. timeIn is
 * null unless the module follows a sync source; timeOut is always given. */
typedef void (*DorvelSdkProcess)(DorvelSdkInstance* instance, float** audioIn, float** audioOut,
                                 DorvelSdkMidiBuffer* midiIn, DorvelSdkMidiBuffer* midiOut,
                                 const float* const* frequencyIn, float* const* frequencyOut,
                                 const float* const* magnitudeIn, float* const* magnitudeOut,
                                 const DorvelSdkTimeInfo* timeIn, DorvelSdkTimeInfo* timeOut);

struct DorvelSdkInstance {
    void* user;                     /* 0: the plug-in's own */
    DorvelSdkDispatcher dispatcher; /* 8 */
    DorvelSdkProcess process;       /* 16 */
};

typedef struct DorvelSdkAudioContext {
    double sampleRate;          /* 0 */
    int64_t sampleRateInt;      /* 8 */
    double samplePeriod;        /* 16 */
    int64_t blockSize;          /* 24 */
    double blockTime;           /* 32: seconds */
    double inverseBlockSize;    /* 40 */
    double nyquist;             /* 48 */
    int64_t fadeLength;         /* 56: samples */
    int64_t fftSize;            /* 64 */
    int64_t numBins;            /* 72: fftSize / 2 */
    int64_t fftOverlap;         /* 80 */
    int64_t framesPerBlock;     /* 88 */
    uint8_t hasMMX;             /* 96 */
    uint8_t hasSSE;             /* 97 */
    uint8_t hasSSE2;            /* 98 */
    uint8_t hasSSE3;            /* 99 */
    uint8_t reserved;           /* 100: always 0 */
    uint8_t padding[3];
} DorvelSdkAudioContext;

typedef struct DorvelSdkParameterInfo {
    int64_t id;                          /* 0: low 32 bits used; 0 or greater */
    char name[DORVEL_SDK_NAME_SIZE];     /* 8 */
    int32_t type;                        /* 136: dorvelParameter* */
    int32_t unit;                        /* 140: 0 to 9 */
    int32_t listed;                      /* 144 */
    int32_t marksModified;               /* 148 */
    union {                              /* 152 */
        struct {
            double value;                     /* 152 */
            char unitText[DORVEL_SDK_NAME_SIZE]; /* 160 */
            int32_t precision;                /* 288 */
            int32_t padding;
            double minimum;                   /* 296 */
            double maximum;                   /* 304 */
            int32_t curve;                    /* 312: 0 to 3 */
        } number;
        char text[DORVEL_SDK_TEXT_SIZE];      /* 152 */
        struct {
            int32_t value;                    /* 152: 1 = on */
            int32_t strict;                   /* 156 */
        } switchValue;
        struct {
            int32_t selected;                 /* 152 */
            int32_t count;                    /* 156 */
        } choice;
        uint8_t data[DORVEL_SDK_TEXT_SIZE];
    } u;
} DorvelSdkParameterInfo;

typedef struct DorvelSdkMidiEvent {
    uint8_t status;         /* 0 */
    uint8_t data1;          /* 1 */
    uint8_t data2;          /* 2 */
    uint8_t data3;          /* 3: carried unchanged */
    int32_t sampleOffset;   /* 4 */
    float detune;           /* 8: cents */
} DorvelSdkMidiEvent;

struct DorvelSdkMidiBuffer {
    int64_t count;                                        /* 0: 0 to 512 */
    DorvelSdkMidiEvent events[DORVEL_SDK_MAX_MIDI_EVENTS]; /* 8 */
};

struct DorvelSdkTimeInfo {
    double samplePos;           /* 0 */
    double sampleRate;          /* 8 */
    double nanoSeconds;         /* 16 */
    double ppqPos;              /* 24 */
    double tempo;               /* 32 */
    double barStartPos;         /* 40 */
    double cycleStartPos;       /* 48 */
    double cycleEndPos;         /* 56 */
    int64_t timeSigNumerator;   /* 64 */
    int64_t timeSigDenominator; /* 72 */
    int64_t samplesToNextClock; /* 80 */
    int64_t endPosition;        /* 88 */
    uint8_t playing;            /* 96 */
    uint8_t cycleActive;        /* 97 */
    uint8_t transportChanged;   /* 98 */
    uint8_t padding[5];
};

typedef struct DorvelSdkAudioFile {
    char name[DORVEL_SDK_NAME_SIZE];  /* 0: in, the media-pool name */
    char path[DORVEL_SDK_TEXT_SIZE];  /* 128 */
    uint32_t channels;                /* 1152 */
    uint32_t padding;
    uint64_t frames;                  /* 1160 */
    uint64_t sampleRate;              /* 1168 */
    const float* channelData[DORVEL_SDK_MAX_FILE_CHANNELS]; /* 1176: valid while the slot holds the file */
} DorvelSdkAudioFile;

DORVEL_SDK_ASSERT(sizeof(void*) == 8, "the module interface is defined for 64-bit code");
DORVEL_SDK_ASSERT(sizeof(DorvelSdkHost) == 16, "DorvelSdkHost");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkHost, context) == 8, "DorvelSdkHost.context");
DORVEL_SDK_ASSERT(sizeof(DorvelSdkInstance) == 24, "DorvelSdkInstance");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkInstance, dispatcher) == 8, "DorvelSdkInstance.dispatcher");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkInstance, process) == 16, "DorvelSdkInstance.process");

DORVEL_SDK_ASSERT(sizeof(DorvelSdkAudioContext) == 104, "DorvelSdkAudioContext");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkAudioContext, sampleRateInt) == 8, "sampleRateInt");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkAudioContext, blockSize) == 24, "blockSize");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkAudioContext, fadeLength) == 56, "fadeLength");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkAudioContext, framesPerBlock) == 88, "framesPerBlock");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkAudioContext, hasMMX) == 96, "hasMMX");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkAudioContext, hasSSE3) == 99, "hasSSE3");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkAudioContext, reserved) == 100, "reserved");

DORVEL_SDK_ASSERT(sizeof(DorvelSdkParameterInfo) == 1176, "DorvelSdkParameterInfo");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkParameterInfo, name) == 8, "name");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkParameterInfo, type) == 136, "type");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkParameterInfo, unit) == 140, "unit");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkParameterInfo, listed) == 144, "listed");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkParameterInfo, marksModified) == 148, "marksModified");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkParameterInfo, u.number.value) == 152, "number.value");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkParameterInfo, u.number.unitText) == 160, "number.unitText");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkParameterInfo, u.number.precision) == 288, "number.precision");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkParameterInfo, u.number.minimum) == 296, "number.minimum");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkParameterInfo, u.number.maximum) == 304, "number.maximum");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkParameterInfo, u.number.curve) == 312, "number.curve");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkParameterInfo, u.text) == 152, "text");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkParameterInfo, u.switchValue.strict) == 156, "switch.strict");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkParameterInfo, u.choice.count) == 156, "choice.count");

DORVEL_SDK_ASSERT(sizeof(DorvelSdkMidiEvent) == 12, "DorvelSdkMidiEvent");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkMidiEvent, data3) == 3, "data3");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkMidiEvent, sampleOffset) == 4, "sampleOffset");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkMidiEvent, detune) == 8, "detune");
DORVEL_SDK_ASSERT(sizeof(DorvelSdkMidiBuffer) == 6152, "DorvelSdkMidiBuffer");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkMidiBuffer, events) == 8, "events");

DORVEL_SDK_ASSERT(sizeof(DorvelSdkTimeInfo) == 104, "DorvelSdkTimeInfo");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkTimeInfo, cycleEndPos) == 56, "cycleEndPos");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkTimeInfo, timeSigNumerator) == 64, "timeSigNumerator");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkTimeInfo, endPosition) == 88, "endPosition");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkTimeInfo, playing) == 96, "playing");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkTimeInfo, transportChanged) == 98, "transportChanged");

DORVEL_SDK_ASSERT(sizeof(DorvelSdkAudioFile) == 1432, "DorvelSdkAudioFile");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkAudioFile, path) == 128, "path");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkAudioFile, channels) == 1152, "channels");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkAudioFile, frames) == 1160, "frames");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkAudioFile, sampleRate) == 1168, "sampleRate");
DORVEL_SDK_ASSERT(offsetof(DorvelSdkAudioFile, channelData) == 1176, "channelData");

/* The exports, as the host looks them up. */
typedef uint32_t (*DorvelSdkGetNumDorvels)(void);
typedef int32_t (*DorvelSdkFillDorvelInfo)(uint64_t index, char* record);
typedef DorvelSdkInstance* (*DorvelSdkNewInstance)(const char* typeId, DorvelSdkHost* host);
typedef void (*DorvelSdkDeleteInstance)(DorvelSdkInstance* instance);

#ifdef __cplusplus
}
#endif

#endif
