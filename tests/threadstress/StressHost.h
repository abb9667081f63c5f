#pragma once
// What a stress's host answers its plug-in, from any of its threads: fixed answers for blocks of
// Block samples at 44.1 kHz, the time info the plug-in asks for, and each thread's own transport:
// the audio thread's is the one it advances before each block (playing at 120 bpm in 4/4); another
// thread that asks gets one of its own, stopped.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/vst2/VstInterface.h"

namespace quorel::test::threadstress {

template <int32_t Block>
struct StressHost {
    static VstIntPtr callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
        switch (opcode) {
        case audioMasterVersion: return 2400;
        case audioMasterGetSampleRate: return 44100;
        case audioMasterGetBlockSize: return Block;
        case audioMasterGetCurrentProcessLevel: return kVstProcessLevelRealtime;
        case audioMasterGetTime: return reinterpret_cast<VstIntPtr>(&time());
        case audioMasterCanDo: return ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), "sendVstTimeInfo") == 0;
        case audioMasterIOChanged: return 1;
        default: return 0;
        }
    }
    static VstTimeInfo& time() {
        thread_local VstTimeInfo info{};
        return info;
    }
    static void advance(int64_t block) {
        VstTimeInfo& info = time();
        info.sampleRate = 44100;
        info.samplePos = static_cast<double>(block * Block);
        info.tempo = 120;
        info.ppqPos = info.samplePos / 44100 * 2;
        info.barStartPos = std::floor(info.ppqPos / 4) * 4;
        info.timeSigNumerator = 4;
        info.timeSigDenominator = 4;
        info.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
    }
};

}  // namespace quorel::test::threadstress
