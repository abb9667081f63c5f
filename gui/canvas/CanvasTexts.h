#pragma once
// The texts canvas objects put on the main window's information line, and the skin key words
// of the port kinds. Pure functions; the translated words go through the message catalogue.

#include <cstdint>
#include <string>
#include <vector>

#include "core/DorvelPorts.h"

namespace quorel {

// The skin's word for a port kind in its keys ("connector.<word>.color"); null outside 0..4.
// Port kinds count sample, MIDI, magnitude, frequency, discrete; the skin's colour numbers
// run otherwise, so colours are always looked up by key.
const char* portKindWord(int32_t kind);

// A pin's text: the port's name at index in the list, else the translated kind word ("MIDI ")
// and "output" or "input".
std::string portHoverText(const std::vector<ChannelInfo>& ports, int32_t index, int32_t kind, bool isOutput);

// "Source - port to Destination - port", " to " translated.
std::string cableHoverText(const std::string& sourceName, const std::string& sourcePort,
                           const std::string& destinationName, const std::string& destinationPort);

// "Name ( Type )", or the name alone when it contains the type name or there is none.
std::string bodyHoverText(const std::string& name, const std::string& typeName);

}  // namespace quorel
