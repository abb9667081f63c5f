#pragma once
// What the hosting tests read of an instance of our own module-interface test bundle: the
// instance's user field points at this record, so a test sees every call the host made and can
// call the host back with the record the instance was given.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "hosting/module/DorvelSdk.h"

namespace dorveltest {

struct TestModuleRecord {
    std::string typeId;
    DorvelSdkHost* host = nullptr;
    std::vector<int32_t> opcodes;          // every dispatcher call, in order
    std::vector<int64_t> changedIds;       // plugParameterChanged
    DorvelSdkAudioContext context{};
    int activateWithPointer = 0;
    int activateWithoutPointer = 0;
    int processCalls = 0;
    int idleCalls = 0;
    bool lastTimeInGiven = false;
    DorvelSdkTimeInfo lastTimeIn{};
    std::vector<uint8_t> state;            // what plugGetState hands out
    std::vector<uint8_t> restoredState;    // the last plugSetState
    int restoreCalls = 0;
    // Read back through the host on parameter 0's change, which may come from another thread.
    std::atomic<double> gain{1.0};
    int64_t forcedMidiOutCount = -1;       // when not -1, written as the MIDI output count
    std::atomic<int> hangMilliseconds{0};  // how long the next process call sleeps (at most 20 s)
    int64_t lastMidiInCount = 0;
    DorvelSdkMidiEvent lastMidiIn[DORVEL_SDK_MAX_MIDI_EVENTS];
    float lastFrequencyIn[64] = {};        // the first bin of each frequency input frame
};

}  // namespace dorveltest
