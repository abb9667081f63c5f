/*
 * Looks up note names and frequencies in shared tables, built here on demand, and writes port
 * names into channel lists.
 */
#include "core/MIDIMessages.h"

#include <cstdio>

#include "base/Translation.h"
#include "core/SystemProbe.h"

namespace quorel::midi {

const char* noteName(uint32_t note) {
    if (!sharedTablesBuilt()) buildSharedTables();
    return noteNames[note & 0x7F];
}

const float* noteFrequencyTable() {
    if (!sharedTablesBuilt()) buildSharedTables();
    return noteFrequencies;
}

// The format must take a string, then an int; the result is cut to 63 characters.
std::string noteText(const char* format, uint32_t note) {
    char text[64];
    std::snprintf(text, sizeof text, format, noteName(note), static_cast<int>(note));
    return text;
}

void nameTwoOutputs(std::vector<ChannelInfo>& outputs, const char* first, const char* second) {
    namePort(outputs, portMIDI, 0, translate(first));
    namePort(outputs, portMIDI, 1, translate(second));
}

// Renames each port that matches; with no match the list stays as it was.
void namePort(std::vector<ChannelInfo>& ports, int32_t kind, uint32_t index, const std::string& name) {
    for (ChannelInfo& port : ports)
        if (port.kind == kind && port.indexInKind == index) port.name = name;
}

}  // namespace quorel::midi
