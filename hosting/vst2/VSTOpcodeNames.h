/*
 * Turns opcode numbers into names for log output through two constant tables, one for calls into a
 * plug-in and one for calls back to the host. The opcode is the index, so the order of the strings
 * is the mapping itself. Both functions return pointers to string literals, which need no freeing
 * and are never null.
 */
#pragma once
// The names of the VST 2.4 opcodes as the host's log lines give them.

#include <cstdint>

namespace quorel {

// The interface's name of dispatcher opcodes 0 to 79, "" for any other.
inline const char* effectOpcodeName(int32_t opcode) {
    // An entry's position is its opcode: "effOpen" is 0, "effEditOpen" is 14 and
    // "effGetNumMidiOutputChannels" is 79. Inserting or removing a string shifts the names of all
    // opcodes after it.
    static const char* const names[] = {
        "effOpen", "effClose", "effSetProgram", "effGetProgram", "effSetProgramName", "effGetProgramName",
        "effGetParamLabel", "effGetParamDisplay", "effGetParamName", "effGetVu", "effSetSampleRate",
        "effSetBlockSize", "effMainsChanged", "effEditGetRect", "effEditOpen", "effEditClose", "effEditDraw",
        "effEditMouse", "effEditKey", "effEditIdle", "effEditTop", "effEditSleep", "effIdentify", "effGetChunk",
        "effSetChunk", "effProcessEvents", "effCanBeAutomated", "effString2Parameter", "effGetNumProgramCategories",
        "effGetProgramNameIndexed", "effCopyProgram", "effConnectInput", "effConnectOutput", "effGetInputProperties",
        "effGetOutputProperties", "effGetPlugCategory", "effGetCurrentPosition", "effGetDestinationBuffer",
        "effOfflineNotify", "effOfflinePrepare", "effOfflineRun", "effProcessVarIo", "effSetSpeakerArrangement",
        "effSetBlockSizeAndSampleRate", "effSetBypass", "effGetEffectName", "effGetErrorText", "effGetVendorString",
        "effGetProductString", "effGetVendorVersion", "effVendorSpecific", "effCanDo", "effGetTailSize", "effIdle",
        "effGetIcon", "effSetViewPosition", "effGetParameterProperties", "effKeysRequired", "effGetVstVersion",
        "effEditKeyDown", "effEditKeyUp", "effSetEditKnobMode", "effGetMidiProgramName", "effGetCurrentMidiProgram",
        "effGetMidiProgramCategory", "effHasMidiProgramsChanged", "effGetMidiKeyName", "effBeginSetProgram",
        "effEndSetProgram", "effGetSpeakerArrangement", "effShellGetNextPlugin", "effStartProcess", "effStopProcess",
        "effSetTotalSampleToProcess", "effSetPanLaw", "effBeginLoadBank", "effBeginLoadProgram",
        "effSetProcessPrecision", "effGetNumMidiInputChannels", "effGetNumMidiOutputChannels",
};
    // The limit is the number of strings above and must change with the table. The opcode is
    // signed, so negative values need their own test before indexing.
    return opcode >= 0 && opcode < 80 ? names[opcode] : "";
}

// Host callback opcodes 0 to 49 with the "audioMaster" prefix shortened to "aM", "" for 5 and any other.
inline const char* hostOpcodeName(int32_t opcode) {
    // The empty string at position 5 is a placeholder. Without it "aMWantMidi" would move from 6
    // to 5 and each later name would be off by one.
    static const char* const names[] = {
        "aMAutomate", "aMVersion", "aMCurrentId", "aMIdle", "aMPinConnected", "", "aMWantMidi", "aMGetTime",
        "aMProcessEvents", "aMSetTime", "aMTempoAt", "aMGetNumAutomatableParameters", "aMGetParameterQuantization",
        "aMIOChanged", "aMNeedIdle", "aMSizeWindow", "aMGetSampleRate", "aMGetBlockSize", "aMGetInputLatency",
        "aMGetOutputLatency", "aMGetPreviousPlug", "aMGetNextPlug", "aMWillReplaceOrAccumulate",
        "aMGetCurrentProcessLevel", "aMGetAutomationState", "aMOfflineStart", "aMOfflineRead", "aMOfflineWrite",
        "aMOfflineGetCurrentPass", "aMOfflineGetCurrentMetaPass", "aMSetOutputSampleRate", "aMGetSpeakerArrangement",
        "aMGetVendorString", "aMGetProductString", "aMGetVendorVersion", "aMVendorSpecific", "aMSetIcon", "aMCanDo",
        "aMGetLanguage", "aMOpenWindow", "aMCloseWindow", "aMGetDirectory", "aMUpdateDisplay", "aMBeginEdit",
        "aMEndEdit", "aMOpenFileSelector", "aMCloseFileSelector", "aMEditFile", "aMGetChunkFile",
        "aMGetInputSpeakerArrangement",
};
    // The limit of 50 matches the table, whose last entry is "aMGetInputSpeakerArrangement" at 49.
    // An empty result tells the caller that there is no name, so a log line may want the number as
    // well.
    return opcode >= 0 && opcode < 50 ? names[opcode] : "";
}

}  // namespace quorel
