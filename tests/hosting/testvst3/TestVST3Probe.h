#pragma once
// What our test VST3 plug-ins record for the tests (one record per shared object, reached through
// the exported "dorvelTestVST3Probe"), and what the tests may set to steer them.

#include <cstdint>

#include "platform/vst3/VST3Interfaces.h"

struct TestVST3Probe {
    // Steering.
    uint32_t latency = 0;         // what getLatencySamples answers
    bool refuse64 = false;        // canProcessSampleSize(kSample64) answers kResultFalse
    bool stateNotImplemented = false;  // getState answers kNotImplemented
    uint32_t activationMicros = 0;     // setActive(true) takes this long, as real plug-ins that allocate there
    int32_t hangMilliseconds = 0;      // how long the next process call sleeps (at most 20 s)

    // Calls.
    int32_t initializeCalls = 0, terminateCalls = 0, connectCalls = 0, disconnectCalls = 0;
    int32_t setupCalls = 0, setActiveTrue = 0, setActiveFalse = 0, setProcessingTrue = 0, setProcessingFalse = 0;
    int32_t componentSetState = 0, controllerSetComponentState = 0, controllerSetState = 0;
    int32_t messagesReceived = 0;
    int32_t processCalls = 0;
    // The "Delay" kind refuses blocks, as real plug-ins do, unless it is active and processing:
    // those blocks are counted here and not in processCalls. Calls out of order are counted too.
    int32_t unreadyBlocks = 0;
    int32_t setupWhileActive = 0;
    Steinberg::Vst::ProcessSetup lastSetup{};

    // The last block.
    int32_t numSamples = 0, processMode = -1, symbolicSampleSize = -1, numInputs = 0, numOutputs = 0;
    int32_t inputChannels[4] = {};
    double firstInput[4] = {};
    Steinberg::Vst::ProcessContext context{};
    int32_t eventCount = 0;
    Steinberg::Vst::Event events[512]{};
    int32_t changeCount = 0;
    struct Change {
        uint32_t id;
        int32_t offset;
        double value;
    } changes[64]{};

    // The controller's handler and the component's last values.
    Steinberg::Vst::IComponentHandler* handler = nullptr;
    double gain = 0.5;
    double cutoff = 0.25;

    // The editor view (the "Editor" kind; the others create none).
    int32_t viewWidth = 300, viewHeight = 200;  // what getSize answers
    int32_t grownWidth = 0, grownHeight = 0;    // when set, the size getSize answers once attached
    Steinberg::IPlugView* view = nullptr;       // the view alive now
    Steinberg::IPlugFrame* frame = nullptr;
    int32_t viewsCreated = 0, viewsAttached = 0, viewsRemoved = 0, viewsReleased = 0;
    int32_t onSizeCalls = 0, timerCalls = 0;
    bool runLoopFound = false;
    Steinberg::ViewRect lastOnSize{};
    unsigned long viewParent = 0, viewWindow = 0;  // X11 ids
};
