#include "platform/midi/MIDIDriver.h"

#include "base/PluginLog.h"

std::map<int32_t, MIDIEndpointInfo>& MIDIDriver::endpoints() {
    static std::map<int32_t, MIDIEndpointInfo> table;
    return table;
}

void MIDIDriver::setupClient() {
    // No system MIDI backend is attached yet: the client consists of the in-process endpoints.
    quorel::logInfo() << "MIDIDriver::setupClient: " << endpoints().size() << " endpoints";
}

int32_t MIDIDriver::addEndpoint(const std::string& interfaceName, const std::string& name, uint32_t isInput,
                                uint32_t isOutput, bool working) {
    const int32_t id = nextId++;
    MIDIEndpointInfo& info = endpoints()[id];
    info.interfaceName = interfaceName;
    info.name = name;
    info.isInput = isInput;
    info.isOutput = isOutput;
    info.id = static_cast<uint32_t>(id);
    info.working = working;
    return id;
}

bool MIDIDriver::removeEndpoint(int32_t id) { return endpoints().erase(id) != 0; }

bool MIDIDriver::renameEndpoint(int32_t id, const std::string& name) {
    auto found = endpoints().find(id);
    if (found == endpoints().end()) return false;
    found->second.name = name;
    return true;
}

void MIDIDriver::shutdown() {
    endpoints().clear();
    nextId = 0;
    clientReady = false;
}
