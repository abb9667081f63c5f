#include "plugin/BridgeHostState.h"

#include <algorithm>
#include <cstring>

#include "base/PluginLog.h"

namespace quorel::bridge {

void BridgeHostState::begin() {
    ParameterArea& parameters = child.shared().control()->parameters;
    for (int32_t i = 0; i < maxParameters; ++i) parameters.current[i].store(0.0f);
}

// effOpen and the editor's open and close are left out although keep records them, and effSetChunk
// is left out because a state is kept by keepChunk.
bool BridgeHostState::isSetting(VstInt32 opcode) {
    switch (opcode) {
    case effSetSampleRate:
    case effSetBlockSize:
    case effSetBlockSizeAndSampleRate:
    case effSetProcessPrecision:
    case effMainsChanged:
    case effStartProcess:
    case effStopProcess:
    case effSetProgram:
    case effSetBypass: return true;
    default: return false;
    }
}

void BridgeHostState::keep(VstInt32 opcode, VstIntPtr value, void* ptr, float opt) {
    std::lock_guard<std::mutex> held(settingsLock);
    switch (opcode) {
    case effOpen: host.opened = true; break;
    case effSetSampleRate: host.sampleRate = opt; break;
    case effSetBlockSize: host.blockSize = value; break;
    case effSetBlockSizeAndSampleRate:
        host.sampleRate = opt;
        host.blockSize = value;
        break;
    case effSetProcessPrecision: host.precision = value; break;
    case effMainsChanged: host.resumed = value != 0; break;
    case effStartProcess: host.processing = true; break;
    case effStopProcess: host.processing = false; break;
    case effSetProgram:
        host.program = value;
        // A repeated program gets a new stamp too, and bring compares stamps, so setting program 3
        // twice counts as two settings.
        host.programStamp = nextStamp();
        break;
    case effSetBypass:
        // Stored as 0 or 1 only, which leaves -1 free to mean that the host never set a bypass.
        host.bypass = value != 0 ? 1 : 0;
        host.bypassStamp = nextStamp();
        break;
    case effEditOpen:
        host.editorWindow = reinterpret_cast<VstIntPtr>(ptr);
        ++host.editorOpens;
        break;
    case effEditClose: host.editorWindow = 0; break;
    default: break;
    }
}

// The value comes from host and not from the call, so keep must have recorded the setting before
// this runs.
void BridgeHostState::delivered(VstInt32 opcode, VstIntPtr answer) {
    std::lock_guard<std::mutex> held(settingsLock);
    switch (opcode) {
    case effOpen: given.opened = host.opened; break;
    case effSetSampleRate: given.sampleRate = host.sampleRate; break;
    case effSetBlockSize: given.blockSize = host.blockSize; break;
    case effSetBlockSizeAndSampleRate:
        given.sampleRate = host.sampleRate;
        given.blockSize = host.blockSize;
        break;
    case effSetProcessPrecision: given.precision = host.precision; break;
    case effMainsChanged: given.resumed = host.resumed; break;
    case effStartProcess:
    case effStopProcess: given.processing = host.processing; break;
    case effSetProgram:
        given.program = host.program;
        given.programStamp = host.programStamp;
        break;
    case effSetBypass:
        given.bypass = host.bypass;
        given.bypassStamp = host.bypassStamp;
        break;
    case effEditOpen:
    case effEditClose:
        given.editorWindow = host.editorWindow;
        given.editorOpens = host.editorOpens;
        // Leaves before the answer is stored: what the plug-in said to an editor call is not
        // reused as an answer by owe.
        return;
    default: return;
    }
    answers[opcode] = answer;
}

VstIntPtr BridgeHostState::owe(VstInt32 opcode) {
    if (child.givenUp()) {
        // No child will take it: the host learns so, once per kind of call.
        if (refusalsLogged.insert(opcode).second)
            logError() << "Bridge: the plug-in's process is not started again: the host's call (opcode " << opcode
                       << ") is not carried out";
        return 0;
    }
    startOwing();
    // Answered ahead of the lookup because delivered stores no answer for effSetChunk.
    if (opcode == effSetChunk) return 1;
    const auto known = answers.find(opcode);
    if (known != answers.end()) return known->second;
    // Not asked of any child yet: the build's own answer (only the precision is taken with 1).
    return opcode == effSetProcessPrecision ? 1 : 0;
}

void BridgeHostState::keepChunk(const uint8_t* bytes, size_t size, VstInt32 index, bool fromHost, bool taken,
                                uint64_t stamp) {
    lastChunk.assign(bytes, bytes + size);
    lastChunkIndex = index;
    // The state kept here is newer than any the child kept so far.
    keptSeen = child.shared().control()->keptSerial.load();
    std::lock_guard<std::mutex> held(settingsLock);
    // A caller's own stamp places the state earlier in the order. With a state stamped 7 and a
    // parameter stamped 8, a successor gets the state and then the parameter; a fresh stamp of 9
    // would make the parameter count as part of the state.
    host.chunkStamp = stamp != 0 ? stamp : nextStamp();
    // Equal stamps tell bring that the running child needs no copy; a successor gets the state
    // regardless.
    if (taken) given.chunkStamp = host.chunkStamp;
    // startOwing takes no lock, so it can run while settingsLock is held.
    if (fromHost && !taken) startOwing();
}

void BridgeHostState::startOwing() {
    // Only the call that turns the flag from false to true goes on to raise held.
    if (owed.exchange(true)) return;
    child.shared().control()->parameters.held.store(1, std::memory_order_seq_cst);
}

void BridgeHostState::adoptKeptState() {
    const BlockView& view = child.shared();
    ControlHeader& control = *view.control();
    const uint32_t serial = control.keptSerial.load(std::memory_order_acquire);
    // Nothing is adopted if the serial is the one already seen or is odd, or if the size is zero
    // or beyond payloadCapacity. host.chunkStamp stays as it was after an adoption, so parameters
    // set since the last stamped state are still sent on top of this one.
    if (serial == keptSeen || serial % 2 != 0 || control.keptSize == 0 || control.keptSize > payloadCapacity) return;
    lastChunk.assign(view.kept(), view.kept() + control.keptSize);
    lastChunkIndex = 0;
    keptSeen = serial;
    child.discard(keptOffset, control.keptSize);
    control.keptSize = 0;
}

VstIntPtr BridgeHostState::handChunk(void** data) {
    // The host reads through the pointer after the return, so it gets a copy that a later change
    // of lastChunk cannot move. The pointer holds until the next handChunk; an empty state gives
    // null and 0.
    handedChunk = lastChunk;
    *data = handedChunk.empty() ? nullptr : handedChunk.data();
    return static_cast<VstIntPtr>(handedChunk.size());
}

uint64_t BridgeHostState::setParameter(VstInt32 index, float value) {
    if (index < 0 || index >= maxParameters || child.shared().base == nullptr) return 0;
    ParameterArea& parameters = child.shared().control()->parameters;
    const uint64_t stamp = nextStamp();
    // The value is written first and the flags last: a reader that sees pending with acquire order
    // also sees the value and its stamp. Stamps start at 1, so the 0 returned for a refused index
    // cannot be mistaken for one.
    parameters.wanted[index].store(value, std::memory_order_relaxed);
    parameters.stamp[index].store(stamp, std::memory_order_release);
    parameters.pending[index].store(1, std::memory_order_release);
    parameters.anyPending.store(1, std::memory_order_seq_cst);
    return stamp;
}

float BridgeHostState::getParameter(VstInt32 index) const {
    if (index < 0 || index >= maxParameters || child.shared().base == nullptr) return 0.0f;
    const ParameterArea& parameters = child.shared().control()->parameters;
    // Until the child has taken the newest value, the host reads back its own. With stamp 12 and
    // taken 9 that is wanted; once taken reaches 12 it is current.
    if (parameters.taken[index].load(std::memory_order_acquire) < parameters.stamp[index].load(std::memory_order_acquire))
        return parameters.wanted[index].load(std::memory_order_relaxed);
    return parameters.current[index].load(std::memory_order_relaxed);
}

void BridgeHostState::newChild() {
    {
        std::lock_guard<std::mutex> held(settingsLock);
        // Back at the defaults, given makes each setting the host has made look missing to bring.
        given = {};
    }
    // A successor gets the values in the host's order among its other settings (see bring).
    ParameterArea& parameters = child.shared().control()->parameters;
    parameters.anyPending.store(0);
    for (int32_t i = 0; i < maxParameters; ++i) parameters.pending[i].store(0);
}

VstIntPtr BridgeHostState::call(VstInt32 opcode, VstIntPtr value, float opt) {
    if (!child.alive()) return 0;
    const VstIntPtr result = child.callChild(opcode, 0, value, opt, 0);
    // If the child ended during the call, nothing is recorded and the setting still counts as not
    // given.
    if (child.alive()) delivered(opcode, result);
    return result;
}

void BridgeHostState::giveChunk(bool successor) {
    const size_t size = lastChunk.size();
    std::memcpy(child.shared().payload(), lastChunk.data(), size);
    const VstIntPtr result = child.callChild(effSetChunk, lastChunkIndex, static_cast<VstIntPtr>(size), 0.0f, size);
    child.releasePayload(size);
    if (!child.alive()) return;
    if (result == 0)
        logError() << "Bridge: the plug-in did not take "
                   << (successor ? "its last state" : "the state the host set while its process did not answer") << " ("
                   << size << " bytes)";
    std::lock_guard<std::mutex> held(settingsLock);
    // Recorded even when the plug-in answered 0, so a refused state is not offered to the same
    // child again by the next bring.
    given.chunkStamp = host.chunkStamp;
}

void BridgeHostState::bring(bool successor, uint32_t own) {
    // Cleared before the settings are copied, so a setting that becomes owed after the copy raises
    // the flag again and owes() stays true.
    owed.store(false);
    ParameterArea& parameters = child.shared().control()->parameters;
    parameters.held.store(1, std::memory_order_seq_cst);
    // Lowers held on each way out, including the early return when the child ends among the steps.
    struct Release {
        ParameterArea& parameters;
        ~Release() { parameters.held.store(0, std::memory_order_seq_cst); }
    } release{parameters};
    Settings want, had;
    {
        // The lock covers the copying only. call ends in delivered, which takes the same
        // non-recursive mutex, so holding it further would deadlock.
        std::lock_guard<std::mutex> held(settingsLock);
        want = host;
        had = given;
    }
    ControlHeader& control = *child.shared().control();
    if (want.opened && !had.opened) call(effOpen, 0);

    // The rate, block size and precision are the host's to set while the plug-in is suspended.
    const bool rate = want.sampleRate > 0 && want.sampleRate != had.sampleRate;
    const bool block = want.blockSize > 0 && want.blockSize != had.blockSize;
    const bool precision = want.precision >= 0 && want.precision != had.precision;
    // Going from 44100 to 48000 while playing sends effStopProcess, effMainsChanged 0,
    // effSetSampleRate, then at the end effMainsChanged 1 and effStartProcess. Clearing the flags
    // in had is what makes the last two go out.
    if ((rate || block || precision) && had.processing) {
        call(effStopProcess, 0);
        had.processing = false;
    }
    if ((rate || block || precision) && had.resumed) {
        call(effMainsChanged, 0);
        had.resumed = false;
    }
    if (rate) {
        control.host.sampleRate = static_cast<VstInt32>(want.sampleRate);
        call(effSetSampleRate, 0, want.sampleRate);
    }
    if (block) {
        control.host.blockSize = static_cast<VstInt32>(want.blockSize);
        call(effSetBlockSize, want.blockSize);
    }
    if (precision) call(effSetProcessPrecision, want.precision);

    // The state, the program, the bypass and (for a successor) the parameters in the order the
    // host set them: a parameter set before the state is the state's.
    enum class Kind { parameter, chunk, program, bypass };
    struct Step {
        uint64_t stamp;
        Kind kind;
        int32_t index;
    };
    std::vector<Step> steps;
    const bool chunk = !lastChunk.empty() && (successor || want.chunkStamp != had.chunkStamp);
    if (chunk) steps.push_back({want.chunkStamp, Kind::chunk, 0});
    if (want.program >= 0 && want.programStamp != had.programStamp) steps.push_back({want.programStamp, Kind::program, 0});
    if (want.bypass >= 0 && want.bypassStamp != had.bypassStamp) steps.push_back({want.bypassStamp, Kind::bypass, 0});
    if (successor) {
        // With a state stamped 20, a parameter stamped 15 is only marked as taken, so getParameter
        // reads current for it, while one stamped 23 becomes a step. Without a state the floor is
        // 0 and each parameter ever set is sent.
        const uint64_t floor = chunk ? want.chunkStamp : 0;
        for (int32_t i = 0; i < maxParameters; ++i) {
            const uint64_t stamp = parameters.stamp[i].load(std::memory_order_acquire);
            if (stamp > floor)
                steps.push_back({stamp, Kind::parameter, i});
            else if (stamp != 0)
                parameters.taken[i].store(stamp, std::memory_order_release);
        }
    } else {
        // What the host set while the child did not answer waits pending.
        for (int32_t i = 0; i < maxParameters; ++i)
            if (parameters.pending[i].exchange(0, std::memory_order_acq_rel) != 0)
                steps.push_back({parameters.stamp[i].load(std::memory_order_acquire), Kind::parameter, i});
    }
    // On equal stamps the order of insertion stands, so a state goes before a program or bypass
    // that shares its stamp.
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.stamp < b.stamp; });
    for (const Step& step : steps) {
        if (!child.alive()) return;
        switch (step.kind) {
        case Kind::parameter:
            // The child takes pending values before the next call it serves.
            parameters.pending[step.index].store(1, std::memory_order_release);
            parameters.anyPending.store(1, std::memory_order_seq_cst);
            break;
        case Kind::chunk: giveChunk(successor); break;
        case Kind::program: call(effSetProgram, want.program); break;
        case Kind::bypass: call(effSetBypass, want.bypass); break;
        }
    }

    // Processing stops before the plug-in is suspended and starts only after it is resumed.
    if (had.processing && !want.processing) call(effStopProcess, 0);
    if (had.resumed != want.resumed) call(effMainsChanged, want.resumed ? 1 : 0);
    if (want.processing && !had.processing) call(effStartProcess, 0);
    // The editor where the host has it now (opened or closed while the child did not answer; the
    // place the child's editor was in is gone where the host closed it meanwhile).
    const bool editorMoved = want.editorWindow != had.editorWindow || want.editorOpens != had.editorOpens;
    if (editorMoved && had.editorWindow != 0 && child.alive()) child.callChild(effEditClose, 0, 0, 0.0f, 0);
    if (editorMoved && want.editorWindow != 0 && child.alive()) {
        child.callChild(effEditGetRect, 0, 0, 0.0f, 0);
        child.callChild(effEditOpen, 0, own != 0 ? own : want.editorWindow, 0.0f, 0);
    }
    if (child.alive()) {
        std::lock_guard<std::mutex> held(settingsLock);
        // These calls went straight to callChild, so delivered did not run. The copy in want is
        // stored, not host, so an editor opened meanwhile still shows as a difference.
        given.editorWindow = want.editorWindow;
        given.editorOpens = want.editorOpens;
    }
}

}  // namespace quorel::bridge
