/*
 * Arms one pending sample offset from a button press, a start, a load or a bar start, then spends
 * it as a single pulse. The offset is one slot, with -1 for nothing armed, so two requests that
 * arrive before the next step give one trigger. Arming may happen outside the audio thread;
 * emission clears the slot, and what follows depends on whether the pulse was manual or automatic.
 * A manual press is released later on the idle side, through a flag set here. The clock listened
 * to is changed whenever the settings change, always by leaving before joining.
 */
#include "modules/control/Trigger.h"

#include <vector>

#include "base/Translation.h"
#include "core/Clock.h"
#include "core/DSPInfo.h"
#include "core/DiscreteEvent.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "core/SyncSource.h"
#include "core/TransportInfo.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

const char* const outputName = "Trigger Output";
const char* const triggerAtName = "Trigger at";
const char* const sendTriggerName = "Send Trigger";
// The position in this list is the value stored as trigger mode, so the order must match the mode
// constants: entry 2, "Start of each measure", is modeMeasure.
const char* const modeNames[] = {"Manual only", "Start of Processing", "Start of each measure", "At Load"};

}  // namespace

Trigger::Trigger(int discrete) : discreteFlag(discrete), press(*this, {idSendTrigger}, "Trigger") {
    if (discreteFlag == 0) {
        typeId = "com.quorel.Trigger";
        numSampleOut = 1;
        flags |= flagFollowsSync | flagValueSignal;
    } else {
        typeId = "com.quorel.discrete.Trigger";
        numDiscreteOut = 1;
        flags |= flagFollowsSync;
    }
    typeName = "Trigger";
    NamedObject::setName("Trigger");

    Parameter* at = makeChoice(this, idTriggerAt, triggerAtName, modeNames);
    at->setHostListed(true);
    parameters.emplace(idTriggerAt, at);

    sendParameter = new Parameter(this, idSendTrigger, translate(sendTriggerName), false, controlPushButton, true,
                                  Parameter::curveLinear);
    sendParameter->setHostListed(true);
    sendParameter->setSaveable(false);
    sendParameter->setStrictBool(true);
    parameters.emplace(idSendTrigger, sendParameter);
    // Linked parameters and OSC clients see a press; this module is not told again.
    press.setPublisher([this](size_t, double) {
        // Back to false right after the update, so the button rests at off and the next pulse is
        // again a change from off to on.
        sendParameter->setValue(true);
        fireParameterUpdate(sendParameter, false);
        sendParameter->setValue(false);
    });
    press.setFollowUp([this](size_t) {
        sendParameter->setValue(true);
        sendAlongLinksToOSC(sendParameter);
        sendParameter->setValue(false);
    });
}

Trigger::~Trigger() {
    leaveClock();
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
}

Clock* Trigger::clockOf(DSPInfo* settings) const { return settings != nullptr ? settings->clock : nullptr; }

// The settings' own clock wins over the instance. With the instance joinedClock stays null, so
// joined alone tells "listening to the instance" from "listening to nothing".
void Trigger::joinClock() {
    joinedClock = clockOf(getDSPInfo());
    if (joinedClock != nullptr) {
        joinedClock->addPreClockListener(this);
        joined = true;
    } else if (DorvelContext* instance = getContext()) {
        instance->addPreClockListener(this);
        joined = true;
    }
}

// Works from the remembered clock, not from the current settings, which may already name another
// one. Calling it when nothing was joined does nothing, which init() and the destructor rely on.
void Trigger::leaveClock() {
    if (!joined) return;
    if (joinedClock != nullptr)
        joinedClock->removePreClockListener(this);
    else if (DorvelContext* instance = getContext())
        instance->removePreClockListener(this);
    joined = false;
    joinedClock = nullptr;
}

bool Trigger::init(DorvelContext* instance, DSPInfo* settings) {
    const bool ok = Dorvel::init(instance, settings);
    // Leaving first keeps a repeated init() from registering this module twice.
    leaveClock();
    joinClock();
    // Registered for idle only once, however often init() runs; the destructor uses the remembered
    // context to undo it.
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
    press.listen(getContext());
    return ok;
}

// New settings may bring their own clock or drop it: follow whichever clock now drives the blocks.
bool Trigger::setDSPInfo(DSPInfo* settings) {
    leaveClock();
    const bool ok = Dorvel::setDSPInfo(settings);
    joinClock();
    return ok;
}

void Trigger::nameChannels() {
    if (!outputPorts.empty()) outputPorts[0].name = translate(outputName);
}

void Trigger::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // An id of -1 stands for all parameters, so the mode is fetched by its own id; without a
    // parameter it falls back to 0, manual.
    if (id == idTriggerAt || id == -1) {
        Parameter* at = id == -1 ? getParameter(idTriggerAt) : parameter;
        int32_t mode = 0;
        if (at != nullptr) at->getValue(mode);
        triggerMode.store(mode, std::memory_order_relaxed);
    } else if (id == idSendTrigger && parameter != nullptr) {
        bool on = false;
        parameter->getValue(on);
        // Only the change to on arms a trigger. The release to off passes through here without
        // effect.
        if (on) {
            // Released with the offset: a step that sees this press also sees it is manual.
            manualRequest.store(true, std::memory_order_relaxed);
            pendingOffset.store(0, std::memory_order_release);
        }
    }
}

void Trigger::start() {
    if (triggerMode.load(std::memory_order_relaxed) == modeStart) pendingOffset.store(0, std::memory_order_relaxed);
}

void Trigger::postLoad() {
    Dorvel::postLoad();
    // The mode is read after the base has finished its own post-load work. The pulse itself waits
    // for the next processing step.
    if (triggerMode.load(std::memory_order_relaxed) == modeLoad) pendingOffset.store(0, std::memory_order_relaxed);
}

bool Trigger::outputHasCable() const { return !outputPorts.empty() && outputPorts[0].connectionCount > 0; }

// A press nobody listens to is dropped, so it does not fire later when a cable appears.
void Trigger::clockTick(int64_t, int32_t) {
    // Only manual presses are dropped; an offset armed by start or load stays armed without a
    // cable. The button must still be released, hence the flag for the idle side.
    if (manualRequest.load(std::memory_order_relaxed) && !outputHasCable()) {
        pendingOffset.store(-1, std::memory_order_relaxed);
        manualRequest.store(false, std::memory_order_relaxed);
        releasePending.store(true, std::memory_order_release);
    }
}

// Audio thread: the button's release is only marked here, for the idle side; the pulse of an
// automatic trigger reaches what is linked to it in this block.
void Trigger::afterEmission() {
    // The exchange takes the manual mark exactly once, so a later automatic pulse is not mistaken
    // for a press.
    if (manualRequest.exchange(false, std::memory_order_relaxed))
        releasePending.store(true, std::memory_order_release);
    else
        press.post(0, 1.0);
}

void Trigger::onNonGuiIdle() {
    if (sendParameter == nullptr) return;
    // Pairs with the release stores in afterEmission() and clockTick(). The value is checked
    // first, so a button that is already off is not set again.
    if (releasePending.exchange(false, std::memory_order_acquire)) {
        bool on = false;
        sendParameter->getValue(on);
        if (on) setParameterValue(sendParameter, false);
    }
}

void Trigger::process() {
    // A bar start is armed only if it falls inside this block: with 512 samples, offset 100 fires
    // at sample 100, while 512 or a negative offset arms nothing.
    if (triggerMode.load(std::memory_order_relaxed) == modeMeasure) {
        SyncSource* source = getSyncSource();
        const TransportInfo* info = source != nullptr ? getSyncInfo() : nullptr;
        if (info != nullptr && info->playing != 0 && info->barStartOffset >= 0 &&
            static_cast<uint32_t>(info->barStartOffset) < portBlockSize)
            pendingOffset.store(info->barStartOffset, std::memory_order_relaxed);
    }
    // Acquire matches the release store in parameterChanged(), so afterEmission() sees the manual
    // mark that belongs to this offset.
    const int32_t offset = pendingOffset.load(std::memory_order_acquire);
    if (emit(offset)) afterEmission();
}

// Returns true only when a pulse went out, which is what lets process() run afterEmission() once
// per trigger. Without an output the offset stays armed.
bool Trigger::emit(int32_t offset) {
    if (discreteFlag != 0) {
        if (offset < 0 || discreteOutputs.empty()) return false;
        discreteOutputs[0].push_back(DiscreteEvent::makeValue(static_cast<uint32_t>(offset), 1.0));
        pendingOffset.store(-1, std::memory_order_relaxed);
        return true;
    }
    if (m_sampleOut.empty()) return false;
    double* out = sampleOutput(0);
    // Zeros are written only in the block after a pulse; other silent blocks leave the buffer
    // alone. This counts on the buffer keeping its contents between blocks.
    if (outputWritten) {
        for (uint32_t i = 0; i < portBlockSize; ++i) out[i] = 0.0;
        outputWritten = false;
    }
    // An offset beyond the block (settings changed while armed) fires at the block's last sample.
    if (offset < 0 || portBlockSize == 0) return false;
    // Armed at 700 with a block of 512, the pulse lands on sample 511. The empty block was ruled
    // out above, so the subtraction cannot wrap.
    const uint32_t at = static_cast<uint32_t>(offset) < portBlockSize ? static_cast<uint32_t>(offset) : portBlockSize - 1;
    out[at] = 1.0;
    pendingOffset.store(-1, std::memory_order_relaxed);
    outputWritten = true;
    return true;
}

void Trigger::processDiscrete() {
    if (sampleOutputValues.empty()) return;
    sampleOutputValues[0] = 0.0;
    const int32_t offset = pendingOffset.load(std::memory_order_acquire);
    // The offset counts down by one per call: armed at 3, three calls give 0.0 and the fourth
    // gives 1.0.
    if (offset == 0) {
        sampleOutputValues[0] = 1.0;
        pendingOffset.store(-1, std::memory_order_relaxed);
        afterEmission();
    } else if (offset > 0) {
        pendingOffset.store(offset - 1, std::memory_order_relaxed);
    }
}

}  // namespace quorel
