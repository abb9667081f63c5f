#pragma once
// What the files of the hosted VST2 module share and nothing else needs.

#include <cstdint>

namespace quorel::vst2detail {

// True on a thread while it runs a plug-in's processing: the host callback and the module then
// neither log, allocate nor post, and leave their reports to the idle side.
extern thread_local bool onAudioPath;

// Problems noticed on the audio path, reported once each from the idle side.
enum Problem : uint32_t {
    problemMIDIWithoutCando = 1u << 0,
    problemMIDIBefore = 1u << 1,
    problemMIDIAfter = 1u << 2,
    problemMIDIHighPort = 1u << 3,
    problemSendsTimeWithoutCando = 1u << 4,
    problemBadTimeInfo = 1u << 5,
    problemWantsTime = 1u << 6,
    problemTempoAt = 1u << 7,
    problemCrash = 1u << 8,
    problemTooManyEvents = 1u << 9,
    problemEventsCrash = 1u << 10,
    problemTimeInfoCrash = 1u << 11,
    problemMIDIOutFull = 1u << 12,
    problemChannelCounts = 1u << 13,
    // Not reported: the audio path bypassed the module at once, and the mode parameter (the
    // window, the saved form) is set from the idle side, where parameters are edited.
    problemBypassed = 1u << 14,
};

inline const char* problemText(uint32_t problem) {
    switch (problem) {
        case problemMIDIWithoutCando: return "is sending MIDI data even if it said it can't.";
        case problemMIDIBefore: return "is trying to send MIDI events before the current buffer.";
        case problemMIDIAfter: return "is trying to send MIDI events outside of the current buffer.";
        case problemMIDIHighPort: return "plugin is sending MIDI data with higher port than defined!!";
        case problemSendsTimeWithoutCando: return "is sending VstTimeInfo to host even though it said it cant";
        case problemBadTimeInfo: return "sent a crap VstTimeInfo struct";
        case problemWantsTime: return "wants vstTimeInfo, but no cando(receiveVstTimeInfo)";
        case problemTempoAt: return "has requested tempo at";
        case problemEventsCrash: return "crashed on effProcessEvents";
        case problemTimeInfoCrash: return "Unknown exception in using VstTimeInfo from it";
        case problemMIDIOutFull: return "sent more MIDI in one block than the outputs hold; the rest was dropped";
        case problemChannelCounts: return "counts more channels than it was set up with; its blocks are silent";
        default: return "";
    }
}

// Module command through which a plug-in's parameter-list request reaches the instance's thread.
inline constexpr const char* parameterListCommand = "DOR_vst_parameter_list";
// Parameters one request may add at most.
inline constexpr int32_t maxParameters = 65536;

}  // namespace quorel::vst2detail
