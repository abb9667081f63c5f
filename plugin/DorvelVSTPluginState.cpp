// The lazy start of the plug-in object, resume and suspend, the release of the buffers, and the
// host's state calls. The host's main thread, or whichever thread switches the effect off and on.

#include <unistd.h>

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "base/PluginLog.h"
#include "core/DSPInfo.h"
#include "core/Preferences.h"
#include "engine/DeviceManager.h"
#include "engine/DorvelInstance.h"
#include "engine/HostGUITimerInterface.h"
#include "engine/PluginDeviceModule.h"
#include "persistence/DorvelDocument.h"
#include "persistence/StateChunk.h"
#include "plugin/Adapter.h"
#include "plugin/BridgeProtocol.h"
#include "plugin/DorvelVSTPlugin.h"
#include "plugin/HostGUITimer.h"
#include "plugin/ParameterRelay.h"
#include "plugin/PluginDeviceInterface.h"

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

int32_t nextPowerOfTwoAtLeast(int32_t value) {
    int32_t power = 1;
    while (power < value && power < (1 << 30)) power <<= 1;
    return power;
}

// Hosts that split their cycles wherever they like (export start, locate, loop and punch
// points): for them the adapter runs from the start, its latency reported at resume, since a
// switch out of direct mode in the middle of a render would move the output by one engine block.
bool hostVariesItsBlocks(const std::string& product) {
    static const char* const products[] = {"Ardour", "Mixbus"};
    for (const char* name : products)
        if (startsWith(product, name)) return true;
    return false;
}

}  // namespace

// Keeps process calls out while suspend or resume frees and rebuilds their buffers, after
// waiting for the calls under way (a host thread that processes while the effect is switched
// off and on). The wait is bounded: a call that never ends must not hang the host's main thread,
// which then switches the effect anyway.
class RebuildGuard {
public:
    explicit RebuildGuard(DorvelVSTPlugin& plugin) : plugin(plugin) {
        if (!plugin.holdCalls())
            quorel::logError() << static_cast<const void*>(plugin.m_instance)
                               << " a process call did not end while the effect was switched";
    }
    ~RebuildGuard() { plugin.releaseCalls(); }
    RebuildGuard(const RebuildGuard&) = delete;
    RebuildGuard& operator=(const RebuildGuard&) = delete;

private:
    DorvelVSTPlugin& plugin;
};

int32_t DorvelVSTPlugin::engineBlockSizeFor(int32_t hostMaximum, bool& direct) {
    direct = false;
    if (hostMaximum > 2048) return 512;
    if (hostMaximum < 32) return 32;
    const int32_t power = nextPowerOfTwoAtLeast(hostMaximum);
    direct = power == hostMaximum;
    return power;
}

std::string DorvelVSTPlugin::hostPreferenceKey(const char* name) const {
    return quorel::vstHostKey(m_hostProduct, name);
}

int32_t DorvelVSTPlugin::readHostPreference(const char* name, int32_t defaultValue) const {
    const std::string key = hostPreferenceKey(name);
    int32_t value = defaultValue;
    quorel::readConfigInt(key, &value);
    quorel::logInfo() << key << ": " << value;
    return value;
}

void DorvelVSTPlugin::readHostStrings() {
    std::memset(m_hostString, 0, sizeof(m_hostString));
    getHostVendorString(m_hostString);
    m_hostString[sizeof(m_hostString) - 1] = 0;
    m_hostVendor = m_hostString;

    std::memset(m_hostString, 0, sizeof(m_hostString));
    getHostProductString(m_hostString);
    m_hostString[sizeof(m_hostString) - 1] = 0;
    m_hostProduct = m_hostString;

    m_hostVersion = getHostVendorVersion();
    quorel::logInfo() << "Vendor: " << m_hostVendor;
    quorel::logInfo() << "Product: " << m_hostProduct << " version: " << m_hostVersion;
}

void DorvelVSTPlugin::createInstance() {
    // Kept only once its init has returned: a failing init leaves no half-built instance.
    auto instance = std::make_unique<quorel::DorvelInstance>();
    instance->numHostInputs = m_numIns;
    instance->numHostMidiInputs = 1;
    instance->numHostOutputs = m_numOuts;
    instance->numHostMidiOutputs = 1;
    instance->sampleRate = static_cast<int32_t>(updateSampleRate());
    // Made at the engine block size straight away: settings at the host's maximum would have
    // to be rebuilt before the first block.
    bool direct = false;
    instance->blockSize = engineBlockSizeFor(updateBlockSize(), direct);
    instance->hostLink = this;
    instance->init();
    m_instance = instance.release();
    quorel::HostGUITimer* timer = quorel::HostGUITimer::existingInstance();
    if (m_instance->isInitialised() && timer != nullptr) timer->addBeatListener(m_relayBeat.get());
}

bool DorvelVSTPlugin::allocateScratch() {
    m_inScratch = Adapter::allocateRings<float>(m_numIns, scratchFrames);
    m_outScratch = Adapter::allocateRings<float>(m_numOuts, scratchFrames);
    m_inScratchDouble = Adapter::allocateRings<double>(m_numIns, scratchFrames);
    m_outScratchDouble = Adapter::allocateRings<double>(m_numOuts, scratchFrames);
    m_accumulateScratch = Adapter::allocateRings<float>(m_numOuts, scratchFrames);
    const bool insOk = m_numIns == 0 || (m_inScratch && m_inScratchDouble);
    const bool outsOk = m_numOuts == 0 || (m_outScratch && m_outScratchDouble && m_accumulateScratch);
    // A missing kind keeps the process calls silent rather than half-working.
    m_scratchIns = insOk && outsOk ? m_numIns : -1;
    m_scratchOuts = insOk && outsOk ? m_numOuts : -1;
    if (!insOk || !outsOk) quorel::logError() << static_cast<const void*>(m_instance) << " scratch buffers missing";
    return insOk && outsOk;
}

void DorvelVSTPlugin::freeScratch() {
    Adapter::freeRings(m_inScratch);
    Adapter::freeRings(m_outScratch);
    Adapter::freeRings(m_inScratchDouble);
    Adapter::freeRings(m_outScratchDouble);
    Adapter::freeRings(m_accumulateScratch);
    m_scratchIns = 0;
    m_scratchOuts = 0;
}

void DorvelVSTPlugin::init() {
    quorel::logInfo() << static_cast<const void*>(m_instance) << " init() in";
    if (m_instance == nullptr) createInstance();

    allocateScratch();
    readHostStrings();
    if (startsWith(m_hostProduct, "Cakewalk")) m_ignoreArrangement = true;

    m_transport.reset();
    m_transport.sampleRate = getSampleRate();

    m_outEvents = new (std::nothrow) VstEventsBlock<outEventCapacity>();
    m_outMidiEvents = new (std::nothrow) VstMidiEvent[outEventCapacity]();
    m_midiIn.clear();
    m_midiOut.clear();

    m_hostSendsTimeInfo = canHostDo("sendVstTimeInfo") != 0;
    m_iter = 0;
    m_direct = false;
    m_forceAdapter = false;

    int32_t engineBlock = 0;
    const int32_t hostMaximum = getBlockSize();
    try {
        quorel::logInfo() << "DorvelVSTPlugin::init() max: " << hostMaximum
                          << " next Power2: " << nextPowerOfTwoAtLeast(hostMaximum);
        engineBlock = engineBlockSizeFor(hostMaximum, m_direct);
        m_instance->blockSize = engineBlock;

        if (readHostPreference(quorel::pref::vstHostAdapterAlwaysOn, hostVariesItsBlocks(m_hostProduct) ? 1 : 0) != 0) {
            m_forceAdapter = true;
            m_direct = false;
        }
        m_useInitialDelay = readHostPreference(quorel::pref::vstHostUseInitialDelay, 1) != 0;
        if (!m_useInitialDelay) quorel::logInfo() << "not using initialDelay";
        if (readHostPreference(quorel::pref::vstHostDisableSetSpeakerArrangement, 0) != 0) {
            m_arrangementDisabled = true;
            quorel::logInfo() << "not listening to setSpeakerArrangement";
        }

        if (m_direct)
            quorel::logInfo() << "DorvelVSTPlugin::init() Direct match with Dorvel(" << hostMaximum << ")";
        else
            quorel::logInfo() << "DorvelVSTPlugin::init() incompatible buffer size (" << hostMaximum
                              << ") repackaging for: " << engineBlock;

        m_adapter = new Adapter(m_numIns, m_numOuts, engineBlock, hostMaximum, this, m_doublePrecision);
    } catch (...) {
        quorel::logError() << static_cast<const void*>(m_instance)
                           << " DorvelVSTPlugin::init() unknown exception occurred trying to acquire ressources";
        delete m_adapter;
        m_adapter = nullptr;
        // Nothing of this attempt stays behind: the next resume starts from scratch.
        freeScratch();
        delete m_outEvents;
        m_outEvents = nullptr;
        delete[] m_outMidiEvents;
        m_outMidiEvents = nullptr;
        return;
    }

    for (int32_t& size : m_lastSizes) size = engineBlock;
    m_preparedBlockSize = hostMaximum;
    quorel::logInfo() << "DorvelVSTPlugin::init() out";
    m_initialized = true;

    if (quorel::PluginLog::hostProcessName() == "VSTBridgeApp") quorel::logInfo() << "Cubase VSTBridgeApp on OS X";
}

void DorvelVSTPlugin::clean() {
    quorel::logInfo() << static_cast<const void*>(m_instance) << " clean()";
    try {
        freeScratch();
        quorel::logInfo() << "clean1";
        m_midiIn.clear();
        m_midiOut.clear();
        quorel::logInfo() << "clean2";
        delete m_outEvents;
        m_outEvents = nullptr;
        quorel::logInfo() << "clean3";
        delete[] m_outMidiEvents;
        m_outMidiEvents = nullptr;
        quorel::logInfo() << "clean4";
        delete m_adapter;
        m_adapter = nullptr;
        m_preparedBlockSize = 0;
        quorel::logInfo() << "clean9";
    } catch (...) {
        quorel::logError() << static_cast<const void*>(m_instance) << " CALISSSSSSSSSSSSSSSE";
    }
}

void DorvelVSTPlugin::resume() {
    if (!isLive()) return;
    const RebuildGuard guard(*this);
    applyPendingParameters();
    updateSampleRate();
    updateBlockSize();
    if (m_instance) m_instance->sampleRate = static_cast<int32_t>(sampleRate);
    quorel::logInfo() << " resume()";

    // Buffers and adapter follow a new maximum block size and new channel counts: a host may
    // change either (speaker arrangement, state call before the first resume) without a suspend.
    if (m_adapter && m_initialized &&
        (m_adapter->m_hostSize != blockSize || m_numIns != m_scratchIns || m_numOuts != m_scratchOuts)) {
        clean();
        m_initialized = false;
    }
    if (!m_initialized) init();
    if (m_instance == nullptr) return;
    // Asked again in each resume, a call from the host: a lazy start outside one (the bridge's
    // child keeping its state before the host's first resume) gets no answer from the host, and
    // the patch would never follow the host's transport.
    m_hostSendsTimeInfo = canHostDo("sendVstTimeInfo") != 0;

    const int32_t hostRate = static_cast<int32_t>(sampleRate);
    if (const quorel::DSPInfo* settings = m_instance->getDSPInfo();
        settings && static_cast<float>(settings->sampleRateInt) != sampleRate) {
        quorel::logInfo() << "DorvelVSTPlugin::resume() sr change! from " << settings->sampleRateInt << " to " << sampleRate;
        m_instance->resetStaticDSP(hostRate, m_instance->blockSize, 0, 0, -1);
    }
    applyEngineBlockSize();

    quorel::PluginDeviceInterface* target = device();
    if (m_instance->numHostInputs != m_numIns || m_instance->numHostOutputs != m_numOuts) {
        m_instance->numHostInputs = m_numIns;
        m_instance->numHostOutputs = m_numOuts;
        if (target) {
            quorel::logInfo() << "setNumInsOuts ins: " << m_numIns << " outs: " << m_numOuts;
            if (!target->setNumInsOuts(m_numIns, m_numOuts))
                quorel::logError() << "setNumInsOuts failed ins: " << m_numIns << " outs: " << m_numOuts;
            m_instance->resetStaticDSP(hostRate, 0, 0, 0, -1);
            target = device();
        }
    }

    if (getCurrentProcessLevel() == kVstProcessLevelOffline) {
        if (!m_instance->isOffline()) {
            quorel::logInfo() << "resume switching to offline";
            m_instance->setOffline(true);
        }
    } else if (m_instance->isOffline()) {
        quorel::logInfo() << "resume switching from offline";
        m_instance->setOffline(false);
    }

    for (int32_t& size : m_lastSizes) size = m_instance->blockSize;

    if (m_useInitialDelay) {
        if (!m_direct) quorel::logInfo() << " resume() setting latency to " << m_instance->blockSize;
        setInitialDelay(latencySamples(target ? target->getLatencyMs() : 0.0));
    }

    if (target) target->hostResumed();
    wantEvents(1);
}

void DorvelVSTPlugin::applyEngineBlockSize() {
    const quorel::DSPInfo* settings = m_instance != nullptr ? m_instance->getDSPInfo() : nullptr;
    if (settings == nullptr || static_cast<int32_t>(settings->blockSize) == m_instance->blockSize) return;
    quorel::logInfo() << "DorvelVSTPlugin::resume() engine block change! from " << settings->blockSize << " to "
                      << m_instance->blockSize;
    m_instance->resetStaticDSP(static_cast<int32_t>(settings->sampleRateInt), m_instance->blockSize, 0, 0, -1);
}

void DorvelVSTPlugin::suspend() {
    if (!isLive()) return;
    const RebuildGuard guard(*this);
    quorel::logInfo() << " suspend()";
    applyPendingParameters();
    if (m_initialized) clean();
    if (m_instance == nullptr) createInstance();
    if (quorel::PluginDeviceInterface* target = device()) target->hostSuspended();
    m_initialized = false;
}

// The bridge's child keeps the state for itself every half second: quietly (QuietStateChunks).
VstIntPtr DorvelVSTPlugin::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    // What the host sets or asks for is no edit of the patch (its state, its settings, the
    // editor's opening); the user's input comes through the editor's idle and keys. Only on the
    // instance's thread: effProcessEvents comes from the host's audio thread.
    std::optional<quorel::NotAnEdit> hostCall;
    const bool editorInput = opcode == effEditIdle || opcode == effEditKeyDown || opcode == effEditKeyUp;
    const bool instanceThread = m_instance != nullptr && m_instance->isInitialised()
                                    ? m_instance->isInitThread()
                                    : pthread_equal(pthread_self(), m_mainThread) != 0;
    if (!editorInput && instanceThread) hostCall.emplace();
    if (opcode == effGetChunk && value == quorel::bridge::quietChunkRequest) {
        const quorel::QuietStateChunks quiet;
        m_keepingQuietly = true;
        const VstIntPtr size = AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
        m_keepingQuietly = false;
        return size;
    }
    return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
}

VstInt32 DorvelVSTPlugin::getChunk(void** data, bool /*isPreset*/) {
    if (!isLive() || data == nullptr) return 0;
    if (m_instance == nullptr) {
        quorel::logError() << "DorvelVSTPlugin::getChunk called before init!";
        if (!m_initialized) init();
        if (m_instance == nullptr) return 0;
    }
    applyPendingParameters(true, m_keepingQuietly);
    // What the blocks so far did to the patch on their thread reaches it on this one (a module's
    // name that follows a host value): the state holds it, as an idle tick would have applied it.
    m_instance->applyQueuedEvents();
    auto* document = dynamic_cast<quorel::DorvelDocument*>(m_instance->document);
    const uint8_t* chunk = nullptr;
    uint64_t size = 0;
    if (document == nullptr || !document->saveDocumentChunk(chunk, size) || chunk == nullptr) {
        quorel::logError() << "DorvelVSTPlugin::getChunk no chunk from the document";
        return 0;
    }
    if (size > static_cast<uint64_t>(std::numeric_limits<VstInt32>::max())) {
        quorel::logError() << "DorvelVSTPlugin::getChunk chunk too large for the host: " << size;
        return 0;
    }
    *data = const_cast<uint8_t*>(chunk);
    return static_cast<VstInt32>(size);
}

VstInt32 DorvelVSTPlugin::setChunk(void* data, VstInt32 byteSize, bool /*isPreset*/) {
    if (!isLive()) return 0;
    if (m_instance == nullptr) {
        quorel::logError() << "DorvelVSTPlugin::setChunk called before init!";
        if (!m_initialized) init();
        if (m_instance == nullptr) return 0;
    }
    if (m_instance->document == nullptr) {
        quorel::logError() << "DorvelVSTPlugin::setChunk without document";
        return 0;
    }
    applyPendingParameters();
    // An empty chunk goes to the document too, which says what it means for a saved patch.
    const bool empty = data == nullptr || byteSize <= 0;
    const bool opened = m_instance->document->openDocumentChunk(empty ? nullptr : static_cast<const uint8_t*>(data),
                                                                empty ? 0 : static_cast<uint64_t>(byteSize));
    // A host need not call its idle: the new patch's compiled pull is worked out here.
    if (quorel::DeviceManager* devices = quorel::DeviceManager::existingInstance())
        if (quorel::PluginDeviceModule* target = devices->getPluginDevice(m_instance)) target->refreshSchedule();
    return opened ? 1 : 0;
}
