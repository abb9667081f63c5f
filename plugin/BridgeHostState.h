#pragma once
// What the host set on a bridged plug-in, kept by its stand-in for the child that runs now and
// for any successor: the sample rate, block size, precision, activation, the editor's window,
// the plug-in's state (the last one got from or given to the plug-in, or kept by the ended child)
// and the parameters' values.

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/vst2/VstInterface.h"
#include "plugin/BridgeChild.h"

namespace quorel::bridge {

class BridgeHostState {
public:
    explicit BridgeHostState(BridgeChild& child) : child(child) {}

    // Once the shared block is made: the plug-in's values start at 0.
    void begin();

    // A dispatcher call the host made (any thread but the audio thread).
    void keep(VstInt32 opcode, VstIntPtr value, void* ptr, float opt);

    // Host main thread, under the child's controlLock: the plug-in's state.
    void keepChunk(const uint8_t* bytes, size_t size, VstInt32 index);
    // The state the ended child kept after the last one the host got or gave, if it kept one.
    void adoptKeptState();
    // The last state, for the host's effGetChunk: its size, *data pointing at it.
    VstIntPtr handChunk(void** data);

    // Any thread.
    void setParameter(VstInt32 index, float value);
    float getParameter(VstInt32 index) const;

    // A successor gets what the host gave the one before, in the host's order; OWN is the editor
    // place's window (0: none).
    void replay(uint32_t own);

private:
    struct Settings {
        bool opened = false;
        float sampleRate = 0.0f;
        VstIntPtr blockSize = 0;
        VstIntPtr precision = -1;
        bool resumed = false;
        bool processing = false;
        VstIntPtr editorWindow = 0;  // the host's window the editor is open in
    };

    BridgeChild& child;
    std::mutex settingsLock;  // settings, set by any thread but the audio thread
    Settings settings;
    std::vector<uint8_t> lastChunk;  // the last state got from or given to the plug-in
    VstInt32 lastChunkIndex = 0;
    uint32_t keptSeen = 0;  // the kept state's serial when lastChunk was last set
    std::vector<uint8_t> handedChunk;  // what the host's last effGetChunk points at
};

}  // namespace quorel::bridge
