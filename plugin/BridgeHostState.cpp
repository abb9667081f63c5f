#include "plugin/BridgeHostState.h"

#include <cstring>

namespace quorel::bridge {

void BridgeHostState::begin() {
    ParameterArea& parameters = child.shared().control()->parameters;
    for (int32_t i = 0; i < maxParameters; ++i) parameters.current[i].store(0.0f);
}

void BridgeHostState::keep(VstInt32 opcode, VstIntPtr value, void* ptr, float opt) {
    std::lock_guard<std::mutex> held(settingsLock);
    switch (opcode) {
    case effOpen: settings.opened = true; break;
    case effSetSampleRate: settings.sampleRate = opt; break;
    case effSetBlockSize: settings.blockSize = value; break;
    case effSetBlockSizeAndSampleRate:
        settings.sampleRate = opt;
        settings.blockSize = value;
        break;
    case effSetProcessPrecision: settings.precision = value; break;
    case effMainsChanged: settings.resumed = value != 0; break;
    case effStartProcess: settings.processing = true; break;
    case effStopProcess: settings.processing = false; break;
    case effEditOpen: settings.editorWindow = reinterpret_cast<VstIntPtr>(ptr); break;
    case effEditClose: settings.editorWindow = 0; break;
    default: break;
    }
}

void BridgeHostState::keepChunk(const uint8_t* bytes, size_t size, VstInt32 index) {
    lastChunk.assign(bytes, bytes + size);
    lastChunkIndex = index;
    // The state kept here is newer than any the child kept so far.
    keptSeen = child.shared().control()->keptSerial.load();
}

void BridgeHostState::adoptKeptState() {
    const BlockView& view = child.shared();
    ControlHeader& control = *view.control();
    const uint32_t serial = control.keptSerial.load(std::memory_order_acquire);
    if (serial == keptSeen || serial % 2 != 0 || control.keptSize == 0 || control.keptSize > payloadCapacity) return;
    lastChunk.assign(view.kept(), view.kept() + control.keptSize);
    lastChunkIndex = 0;
    keptSeen = serial;
    child.discard(keptOffset, control.keptSize);
    control.keptSize = 0;
}

VstIntPtr BridgeHostState::handChunk(void** data) {
    handedChunk = lastChunk;
    *data = handedChunk.empty() ? nullptr : handedChunk.data();
    return static_cast<VstIntPtr>(handedChunk.size());
}

void BridgeHostState::setParameter(VstInt32 index, float value) {
    if (index < 0 || index >= maxParameters || child.shared().base == nullptr) return;
    ParameterArea& parameters = child.shared().control()->parameters;
    parameters.wanted[index].store(value, std::memory_order_relaxed);
    parameters.pending[index].store(1, std::memory_order_release);
    parameters.anyPending.store(1, std::memory_order_release);
    if (!child.alive()) parameters.current[index].store(value, std::memory_order_relaxed);
}

float BridgeHostState::getParameter(VstInt32 index) const {
    if (index < 0 || index >= maxParameters || child.shared().base == nullptr) return 0.0f;
    const ParameterArea& parameters = child.shared().control()->parameters;
    if (parameters.pending[index].load(std::memory_order_acquire) != 0)
        return parameters.wanted[index].load(std::memory_order_relaxed);
    return parameters.current[index].load(std::memory_order_relaxed);
}

void BridgeHostState::replay(uint32_t own) {
    ControlHeader& control = *child.shared().control();
    const Settings was = [&] {
        std::lock_guard<std::mutex> held(settingsLock);
        return settings;
    }();
    if (was.opened) child.callChild(effOpen, 0, 0, 0.0f, 0);
    if (was.sampleRate > 0) {
        control.host.sampleRate = static_cast<VstInt32>(was.sampleRate);
        child.callChild(effSetSampleRate, 0, 0, was.sampleRate, 0);
    }
    if (was.blockSize > 0) {
        control.host.blockSize = static_cast<VstInt32>(was.blockSize);
        child.callChild(effSetBlockSize, 0, was.blockSize, 0.0f, 0);
    }
    if (was.precision >= 0) child.callChild(effSetProcessPrecision, 0, was.precision, 0.0f, 0);
    if (!lastChunk.empty() && child.alive()) {
        std::memcpy(child.shared().payload(), lastChunk.data(), lastChunk.size());
        child.callChild(effSetChunk, lastChunkIndex, static_cast<VstIntPtr>(lastChunk.size()), 0.0f, lastChunk.size());
        child.releasePayload(lastChunk.size());
    }
    if (was.resumed) child.callChild(effMainsChanged, 0, 1, 0.0f, 0);
    if (was.processing) child.callChild(effStartProcess, 0, 0, 0.0f, 0);
    if (was.editorWindow != 0 && child.alive()) {
        child.callChild(effEditGetRect, 0, 0, 0.0f, 0);
        child.callChild(effEditOpen, 0, own != 0 ? own : was.editorWindow, 0.0f, 0);
    }
}

}  // namespace quorel::bridge
