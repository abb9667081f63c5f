#pragma once
// An engine instance as a plug-in build makes it: the host pins of the two-channel effect build.

#include <memory>

#include "engine/DorvelInstance.h"
#include "engine/PluginHostInterface.h"

namespace quorel::test {

// An initialised instance of two host channels and one MIDI port each way, at 44.1 kHz, the host
// link given (or none).
inline std::unique_ptr<DorvelInstance> makeHostedInstance(int32_t blockSize, PluginHostInterface* host = nullptr) {
    auto made = std::make_unique<DorvelInstance>();
    made->numHostInputs = 2;
    made->numHostOutputs = 2;
    made->numHostMidiInputs = 1;
    made->numHostMidiOutputs = 1;
    made->sampleRate = 44100;
    made->blockSize = blockSize;
    made->hostLink = host;
    made->init();
    return made;
}

}  // namespace quorel::test
