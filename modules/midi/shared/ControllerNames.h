#pragma once
// The names of the 128 MIDI controllers, by controller number, as the CC filter and the CC
// remappers show them.

namespace quorel {

extern const char* const controllerNames[128];

}  // namespace quorel
