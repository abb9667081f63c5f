#pragma once
// The process-wide MIDI client and its endpoint table: every MIDI endpoint the system can use,
// under small integer ids that stay fixed while the client stays set up (removing an endpoint
// leaves a gap). The table also holds in-process endpoints, which need no sound hardware and
// which tests fill; a system MIDI backend fills the same table. Main thread only.

#include <cstdint>
#include <map>
#include <string>

struct MIDIEndpointInfo {
    std::string interfaceName;  // "virtual" for the system's own virtual ports
    std::string name;
    uint32_t isInput = 0;   // 1: MIDI enters the system through the endpoint
    uint32_t isOutput = 0;  // 1: the system sends MIDI through it
    uint32_t id = 0;        // equal to its key in the table
    bool working = true;
};

class MIDIDriver {
public:
    // The endpoint table, by id.
    static std::map<int32_t, MIDIEndpointInfo>& endpoints();

    // Set by whoever ran setupClient; cleared by shutdown.
    static inline bool clientReady = false;

    // Creates the client and enters the system's endpoints; the in-process endpoints stay.
    // Callers guard it with clientReady.
    static void setupClient();

    // An in-process endpoint under the next free id, which is returned.
    static int32_t addEndpoint(const std::string& interfaceName, const std::string& name, uint32_t isInput,
                               uint32_t isOutput, bool working);
    // False when the id is not in the table.
    static bool removeEndpoint(int32_t id);
    static bool renameEndpoint(int32_t id, const std::string& name);

    // Takes the client down: the table is emptied, ids start again at 0 and the client is
    // marked as not set up.
    static void shutdown();

private:
    static inline int32_t nextId = 0;
};
