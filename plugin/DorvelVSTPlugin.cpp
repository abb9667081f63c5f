#include "plugin/DorvelVSTPlugin.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/PluginLog.h"
#include "core/NonGuiIdleListener.h"
#include "core/PreferenceKeys.h"
#include "engine/DorvelInstance.h"
#include "platform/vst2/SharedObject.h"
#include "plugin/Adapter.h"
#include "plugin/DorvelApp.h"
#include "plugin/GuiObject.h"
#include "plugin/HostGUITimer.h"
#include "plugin/ParameterRelay.h"
#include "plugin/PluginDevice.h"
#include "plugin/PluginDeviceInterface.h"
#include "plugin/wxDelayEditor.h"

namespace {

// Process-wide: the host creates and deletes plug-in objects on its main thread, so plain values.
int32_t s_objectCount = 0;
bool s_started = false;
char s_effectName[256] = {};
bool s_bundleLookedUp = false;
DorvelVSTPlugin::StartHook s_startHook = nullptr;
DorvelVSTPlugin::StopHook s_stopHook = nullptr;

bool startApplication() { return s_startHook ? s_startHook() : quorel::startDorvelApp(); }

// Why the start-up that just ran failed, as the application recorded it.
std::string startFailure() {
    const quorel::DorvelApp* app = quorel::currentDorvelApp();
    if (app != nullptr && !app->startFailure.empty()) return app->startFailure;
    return "the application did not start";
}

void stopApplication() {
    if (s_stopHook)
        s_stopHook();
    else
        quorel::stopDorvelApp();
}

bool isHostParameter(VstInt32 index) { return index >= 0 && index < DorvelVSTPlugin::numHostParameters; }

class RelayBeat : public quorel::NonGuiIdleListener {
public:
    explicit RelayBeat(DorvelVSTPlugin& owner) : owner(owner) {}
    // Only tries for the relay's turn: the heartbeat's stand-in holds the host call gate, which
    // the turn's holder may be waiting for. A busy turn leaves the values to the next beat, and
    // while blocks come the values are theirs.
    void onNonGuiIdle() override {
        owner.applyPendingParameters(false, true);
        owner.beatInstance();
    }

private:
    DorvelVSTPlugin& owner;
};

}  // namespace

int32_t DorvelVSTPlugin::objectCount() { return s_objectCount; }
bool DorvelVSTPlugin::startupSucceeded() { return s_started; }
bool DorvelVSTPlugin::isLive() const { return s_started && !m_inert; }
const char* DorvelVSTPlugin::effectName() { return s_effectName; }

void DorvelVSTPlugin::setApplicationHooks(StartHook start, StopHook stop) {
    s_startHook = start;
    s_stopHook = stop;
}

DorvelVSTPlugin::DorvelVSTPlugin(audioMasterCallback master, const BuildIdentity& identity)
    : AudioEffectX(master, 0, numHostParameters), m_identity(identity), m_mainThread(pthread_self()) {
    cEffect.ioRatio = 1.0f;
    cEffect.version = 1;
    cEffect.initialDelay = 0;
    setUniqueID(identity.uniqueId);
    setNumInputs(identity.channels);
    setNumOutputs(identity.channels);
    m_numIns = m_numOuts = identity.channels;

    // The build without an identifier of its own keeps the table's default.
    if (!identity.bundleIdentifier.empty()) quorel::bundleIdentifier = std::string(identity.bundleIdentifier);
    if (!s_bundleLookedUp && !identity.bundleIdentifier.empty()) {
        s_bundleLookedUp = true;
        std::string path;
        if (!retainOwnSharedObject(path)) quorel::logError() << "Could not retain the plug-in's own bundle " << path;
    }

    needIdle();
    canProcessReplacing();
    canDoubleReplacing();
    programsAreChunks();
    if (identity.instrument) isSynth();

    m_midiIn.reserve(32);
    m_midiOut.reserve(32);
    m_relay = std::make_unique<quorel::ParameterRelay>();
    m_relayBeat = std::make_unique<RelayBeat>(*this);

    const int32_t previousCount = s_objectCount++;
    if (previousCount == 0 || !s_started) {
        // A start-up that failed for an earlier object is tried again: what it lacked (a
        // library installed meanwhile) may be there now. The failed cycle is closed first.
        if (previousCount > 0) stopApplication();
        copyHostString(s_effectName, std::string(identity.effectName()).c_str(), sizeof(s_effectName) - 1);
        s_started = startApplication();
    }

    if (!s_started) {
        m_inert = true;
        quorel::logError() << s_effectName << " nogo ctor: " << startFailure();
        return;
    }
    quorel::logInfo() << s_effectName << " log file";
    if (identity.hasArrangementRecords()) {
        if (allocateArrangement(&m_inArrangement, identity.channels)) m_inArrangement->type = kSpeakerArrStereo;
        if (allocateArrangement(&m_outArrangement, identity.channels)) m_outArrangement->type = kSpeakerArrStereo;
    }
    // The editor flag only where an editor can open (a display, no GTK 2 in the process, the
    // build's GUI object beside it); the object itself loads on the first editor request.
    if (quorel::editorCanOpen()) setEditor(new wxDelayEditor(this));
    quorel::logInfo() << "DorvelVSTPlugin ctor out";
}

DorvelVSTPlugin::~DorvelVSTPlugin() {
    quorel::logInfo() << static_cast<const void*>(m_instance) << " DorvelVSTPlugin::~DorvelVSTPlugin() in";
    if (quorel::HostGUITimer* timer = quorel::HostGUITimer::existingInstance()) timer->removeBeatListener(m_relayBeat.get());
    // The editor's windows show the instance: they go first.
    setEditor(nullptr);
    delete m_instance;
    m_instance = nullptr;
    if (m_initialized) {
        clean();
        m_initialized = false;
    }
    deallocateArrangement(&m_inArrangement);
    deallocateArrangement(&m_outArrangement);
    quorel::logInfo() << "DorvelVSTPlugin::~DorvelVSTPlugin() out";

    const int32_t previousCount = s_objectCount--;
    if (previousCount == 1) stopApplication();
}

void DorvelVSTPlugin::beatInstance() {
    if (m_instance != nullptr && m_instance->isInitialised() && onMainThread()) m_instance->onBeat();
}

bool DorvelVSTPlugin::onMainThread() const {
    // The engine's idle side runs on the thread that initialised the instance; before that, the
    // thread that made this object stands for the host's main thread.
    if (m_instance && m_instance->isInitialised()) return m_instance->isOwnerThread();
    return pthread_equal(pthread_self(), m_mainThread) != 0;
}

quorel::PluginDeviceInterface* DorvelVSTPlugin::device() const {
    return m_instance ? m_instance->pluginDeviceLink : nullptr;
}

bool DorvelVSTPlugin::readyToProcess() const {
    // The buffers and the adapter were built for the counts of the lazy start; any other count
    // would address channels that were never allocated (resume rebuilds them first).
    return isLive() && m_instance != nullptr && m_initialized && device() != nullptr && m_adapter != nullptr &&
           m_outEvents != nullptr && m_outMidiEvents != nullptr && m_numIns == m_scratchIns &&
           m_numOuts == m_scratchOuts;
}

bool DorvelVSTPlugin::blockFits(VstInt32 sampleFrames) const {
    return sampleFrames > 0 && sampleFrames <= blockSize && sampleFrames <= m_preparedBlockSize;
}

// ---- Parameters --------------------------------------------------------------------------------

void DorvelVSTPlugin::setParameter(VstInt32 index, float value) {
    if (!isHostParameter(index) || !isLive() || device() == nullptr) return;
    if (!onMainThread()) {
        // The host's audio, automation or export thread: the next process call applies it on its
        // own thread before its block, the idle side while none comes.
        m_relay->post(index, value);
        return;
    }
    const quorel::ParameterRelayTurn turn(*m_relay, quorel::ParameterRelayTurn::wait);
    m_relay->discard(index);
    device()->setHostParameter(index, value);
}

float DorvelVSTPlugin::getParameter(VstInt32 index) {
    if (!isHostParameter(index) || !isLive() || device() == nullptr) return 0.0f;
    float waiting = 0.0f;
    if (m_relay->pending(index, waiting)) return waiting;
    return device()->getHostParameter(index);
}

void DorvelVSTPlugin::applyPendingParameters(bool waitForTurn, bool leaveToBlocks) {
    if (!m_relay || (!m_relay->hasPending() && !m_relay->hasFollowUp()) || !onMainThread()) return;
    if (m_relay->hasPending() && (!leaveToBlocks || !blocksComing())) {
        const quorel::ParameterRelayTurn turn(*m_relay, waitForTurn ? quorel::ParameterRelayTurn::wait
                                                                    : quorel::ParameterRelayTurn::tryOnly);
        if (turn.held())
            m_relay->drain(
                [](void* context, int32_t index, float value) {
                    auto* self = static_cast<DorvelVSTPlugin*>(context);
                    if (quorel::PluginDeviceInterface* target = self->device()) target->setHostParameter(index, value);
                },
                this);
    }
    // What the process thread left of the values it walked: their OSC sends and the host's record
    // of host parameters the patch moved, which carry no value into the patch and so leave the
    // process thread its turn. What the blocks did to the patch comes first (a module's name that
    // follows a host value): the sends go to the name the value gave.
    if (m_relay->hasFollowUp() && m_instance != nullptr) m_instance->applyQueuedEvents();
    m_relay->drainFollowUps(
        [](void* context, int32_t index, uint8_t kinds) {
            auto* target = dynamic_cast<quorel::PluginDevice*>(static_cast<DorvelVSTPlugin*>(context)->device());
            if (target == nullptr) return;
            if (kinds & quorel::ParameterRelay::oscEcho)
                quorel::ParameterSource::sendAlongLinksToOSC(target->getParameter(index));
            if (kinds & quorel::ParameterRelay::hostEcho) target->echoToHost(index);
        },
        this);
}

void DorvelVSTPlugin::getParameterLabel(VstInt32 /*index*/, char* label) { copyHostString(label, "", kVstMaxParamStrLen); }

void DorvelVSTPlugin::getParameterDisplay(VstInt32 index, char* text) {
    if (text == nullptr) return;
    const float value = isHostParameter(index) ? getParameter(index) : 0.0f;
    char display[64];
    std::snprintf(display, sizeof(display), "%f", static_cast<double>(value));
    copyHostString(text, display, kVstMaxParamStrLen);
}

void DorvelVSTPlugin::getParameterName(VstInt32 index, char* text) {
    if (text == nullptr || !isHostParameter(index)) return;
    char name[16];
    std::snprintf(name, sizeof(name), "Param%03d", static_cast<int>(index) + 1);
    copyHostString(text, name, kVstMaxParamStrLen);
}

// ---- Properties --------------------------------------------------------------------------------

namespace {

bool pinProperties(VstInt32 index, int32_t channels, const char* prefix, VstPinProperties* properties) {
    if (properties == nullptr || index < 0 || index >= channels) return false;
    char label[32];
    std::snprintf(label, sizeof(label), "%s %d", prefix, static_cast<int>(index) + 1);
    // The host's record may be uninitialised: every field a host reads is written ("Out 64" fits
    // the short label too).
    copyHostString(properties->label, label, sizeof(properties->label) - 1);
    copyHostString(properties->shortLabel, label, sizeof(properties->shortLabel) - 1);
    // Pins pair as 1-2, 3-4, ...: the first of each pair carries the stereo flag.
    properties->flags = kVstPinIsActive | ((index % 2 == 0) ? kVstPinIsStereo : 0);
    properties->arrangementType = kSpeakerArrStereo;
    return true;
}

}  // namespace

bool DorvelVSTPlugin::getInputProperties(VstInt32 index, VstPinProperties* properties) {
    return pinProperties(index, m_identity.channels, "In", properties);
}

bool DorvelVSTPlugin::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
    return pinProperties(index, m_identity.channels, "Out", properties);
}

// Hosts sort plug-ins by it; the base's answer for anything but a synth is "unknown".
VstPlugCategory DorvelVSTPlugin::getPlugCategory() {
    return m_identity.instrument ? kPlugCategSynth : kPlugCategEffect;
}

bool DorvelVSTPlugin::getEffectName(char* name) {
    copyHostString(name, s_effectName, kVstMaxEffectNameLen);
    return true;
}

bool DorvelVSTPlugin::getVendorString(char* text) {
    copyHostString(text, "Quorel", kVstMaxVendorStrLen);
    return true;
}

bool DorvelVSTPlugin::getProductString(char* text) {
    copyHostString(text, s_effectName, kVstMaxProductStrLen);
    return true;
}

VstInt32 DorvelVSTPlugin::getVendorVersion() { return vendorVersion; }

VstInt32 DorvelVSTPlugin::canDo(const char* text) {
    if (text == nullptr) return -1;
    static const char* const yes[] = {"sendVstMidiEvent", "sendVstEvents", "receiveVstEvents", "receiveVstMidiEvent",
                                      "receiveVstTimeInfo"};
    for (const char* answer : yes)
        if (std::strcmp(text, answer) == 0) return 1;
    return -1;
}

bool DorvelVSTPlugin::setProcessPrecision(VstInt32 precision) {
    m_doublePrecision = precision == kVstProcessPrecision64;
    return true;
}

void DorvelVSTPlugin::setSampleRate(float newRate) { sampleRate = newRate; }

void DorvelVSTPlugin::setBlockSize(VstInt32 newSize) { blockSize = newSize; }

// A process call under way, or one within two blocks' time (at least 100 ms): a stopped transport
// sends none.
bool DorvelVSTPlugin::blocksComing() const {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const int64_t quiet = std::max<int64_t>(100000000, 2 * m_lastBlockLength.load(std::memory_order_relaxed));
    return m_processCalls.load() > 0 || now - m_lastBlockAt.load(std::memory_order_relaxed) < quiet;
}

VstInt32 DorvelVSTPlugin::fxIdle() {
    // An idle call from another thread (a host that idles on its audio thread) is no beat of the
    // main thread: counted as one, it would keep the heartbeat's stand-in away while the beat's
    // work, which is the main thread's, waits for the render to end.
    if (!onMainThread()) return 1;
    applyPendingParameters(true, true);
    quorel::HostGUITimer::hostIdle();
    return 1;
}

bool DorvelVSTPlugin::keysRequired() { return true; }

std::recursive_mutex* DorvelVSTPlugin::hostCallLock(VstInt32 opcode) {
    // The calls that build, change, save or show the patch: the heartbeat's stand-in beats
    // between them. The rest only read a property or come from the host's audio thread, as does
    // an idle call off the main thread, which does nothing.
    if (opcode == effIdle && !onMainThread()) return nullptr;
    switch (opcode) {
    case effOpen:
    case effClose:
    case effSetProgram:
    case effSetProgramName:
    case effSetSampleRate:
    case effSetBlockSize:
    case effSetBlockSizeAndSampleRate:
    case effMainsChanged:
    case effEditGetRect:
    case effEditOpen:
    case effEditClose:
    case effEditIdle:
    case effEditKeyDown:
    case effEditKeyUp:
    case effIdle:
    case effGetChunk:
    case effSetChunk:
    case effSetSpeakerArrangement:
    case effSetProcessPrecision:
    case effBeginSetProgram:
    case effEndSetProgram:
    case effBeginLoadBank:
    case effBeginLoadProgram:
    case effVendorSpecific: return &quorel::HostGUITimer::hostCallGate();
    default: return nullptr;
    }
}

void DorvelVSTPlugin::reportException(const char* operation, const char* what) {
    quorel::logError() << static_cast<const void*>(m_instance) << " DorvelVSTPlugin " << operation
                       << (what ? ": exception " : ": unknown exception") << (what ? what : "");
}
