#pragma once
// The placeholder for a module type that no factory can create (a plug-in that is not
// installed, a module of a newer version, a MIDI device that is not connected). It keeps the
// module's identity, its parameters as texts, its ports and whatever the layout reader hands
// it, so that the patch keeps its shape and is saved again without loss. It produces nothing.

#include <cstdint>
#include <map>
#include <string>

#include "core/Dorvel.h"

namespace quorel {

class UnknownDorvel : public Dorvel {
public:
    // unknownTypeId: the type id the layout named; it is also the type name and the display name.
    explicit UnknownDorvel(const std::string& unknownTypeId);
    ~UnknownDorvel() override;

    void process() override {}
    // Creates a text parameter for an id the placeholder does not have yet, then sets it.
    bool setParameter(int32_t id, const std::string& text) override;
    // Stores the instance and the settings only: no ports, no initialize. A placeholder for a
    // missing MIDI device tells the device manager which device the patch waits for.
    bool init(DorvelContext* instance, DSPInfo* settings) override;

    // The parameter with the id, created (as the text "0.0") when missing.
    Parameter* getOrCreateParameter(int32_t id);

    const std::string& getUnknownTypeId() const { return unknownTypeId; }
    // Entries of the unknown module that the layout reader keeps for the writer.
    std::map<std::string, std::string>& getExtraEntries() { return extraEntries; }
    const std::map<std::string, std::string>& getExtraEntries() const { return extraEntries; }

    // The layout reader sets the saved port counts (direction 0 inputs / 1 outputs, kind 0 to 4)
    // and then creates the ports with createChannels once the module has its settings.
    // Counts above maxPortsPerKind and unknown kinds are refused with an error line.
    bool setPortCount(int32_t direction, int32_t kind, uint32_t count);

private:
    Parameter* createParameter(int32_t id, const std::string& value);
    bool waitsForMIDIInput() const;
    bool waitsForMIDIOutput() const;

    std::string unknownTypeId;
    std::map<std::string, std::string> extraEntries;
};

}  // namespace quorel
