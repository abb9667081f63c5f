#pragma once
// The ".vstpreset" file: a 48-byte header ("VST3", version 1, the class id as 32 hex digits, the
// offset of the chunk list), the chunks, then the chunk list ("List", a count, and per entry a
// four-letter id, offset and size). Little-endian. We write the "Comp" (component state) and
// "Cont" (controller state) chunks and no meta information.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vst3/VST3Interfaces.h"

namespace quorel::vst3 {

inline constexpr int32_t presetHeaderSize = 48;
inline constexpr int32_t presetFormatVersion = 1;

struct PresetChunks {
    Steinberg::TUID classId = {};
    bool hasComponent = false;
    bool hasController = false;
    std::vector<uint8_t> component;
    std::vector<uint8_t> controller;
};

// Reads and checks a whole preset from the stream (position anywhere); false with the reason for
// anything malformed: a bad header, a list outside the file, a chunk outside the file, a
// missing component chunk.
bool readPresetChunks(Steinberg::IBStream* stream, PresetChunks& out, std::string& reason);

// Writes header, the component's state, the controller's state (when there is a controller)
// and the list. False when a write failed or the component refused its state.
bool savePreset(Steinberg::IBStream* stream, const Steinberg::TUID classId, Steinberg::Vst::IComponent* component,
                Steinberg::Vst::IEditController* controller);

// Reads the file, checks that its class id is classId, then gives the component chunk to the
// component's setState and (with a controller) to setComponentState, and the controller chunk to
// the controller's setState. Every call must answer kResultOk or kNotImplemented. Nothing is
// handed over unless the whole file checked out.
bool loadPreset(Steinberg::IBStream* stream, const Steinberg::TUID classId, Steinberg::Vst::IComponent* component,
                Steinberg::Vst::IEditController* controller, std::string& reason);

}  // namespace quorel::vst3
