#pragma once
// What the host set on a bridged plug-in, kept by its stand-in for the child that runs now and
// for any successor: the sample rate, block size, precision, activation, program, bypass, the
// editor's window, the plug-in's state (the last one got from or given to the plug-in, or kept by
// the ended child) and the parameters' values. What the host sets while no child answers (none
// runs, or it is stalled) is kept and given to the child once it answers, or to the next one, in
// the host's order; the host's call meanwhile gets what it would get from the plug-in.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/vst2/VstInterface.h"
#include "plugin/BridgeChild.h"

namespace quorel::bridge {

class BridgeHostState {
public:
    explicit BridgeHostState(BridgeChild& child) : child(child) {}

    // Once the shared block is made: the plug-in's values start at 0.
    void begin();

    // The dispatcher calls a later child gets too (see isSetting), and the ones kept for a
    // successor only (effOpen, the editor's window). Any thread but the audio thread.
    void keep(VstInt32 opcode, VstIntPtr value, void* ptr, float opt);
    static bool isSetting(VstInt32 opcode);
    // The running child took the call (a setting, effOpen, the editor's open or close), and
    // answered it so.
    void delivered(VstInt32 opcode, VstIntPtr answer);
    // The running child did not get the setting: it gets it once it answers. The answer the host
    // gets meanwhile: what the plug-in answered to it last (a state the plug-in would take: 1).
    VstIntPtr owe(VstInt32 opcode);
    bool owes() const { return owed.load(); }
    // The editor opened or closed without the running child: it follows once the child answers.
    void oweEditor() {
        if (!child.givenUp()) startOwing();
    }
    // The program the host set last (-1: none).
    VstIntPtr program() const {
        std::lock_guard<std::mutex> held(settingsLock);
        return host.program;
    }

    // Host main thread, under the child's controlLock: the plug-in's state. FROM_HOST: the host's
    // effSetChunk (else the plug-in's own answer to effGetChunk); TAKEN: the running child has it;
    // STAMP: where it stands among the host's settings (0: after all so far).
    void keepChunk(const uint8_t* bytes, size_t size, VstInt32 index, bool fromHost, bool taken, uint64_t stamp = 0);
    // The stamp of the host's last setting so far.
    uint64_t stampNow() const { return stamps.load(std::memory_order_acquire); }
    // The state the ended child kept after the last one the host got or gave, if it kept one.
    void adoptKeptState();
    // The last state, for the host's effGetChunk: its size, *data pointing at it.
    VstIntPtr handChunk(void** data);

    // Any thread, no lock, no allocation: the host's value goes to the shared block (pending for
    // the child); its stamp, 0 for an index the bridge does not carry.
    uint64_t setParameter(VstInt32 index, float value);
    float getParameter(VstInt32 index) const;

    // Host main thread, under controlLock, the child answering: what it has not got of what the
    // host set, in the host's order. A successor (SUCCESSOR) has got nothing yet, and gets the
    // editor in OWN (the editor place's window; 0: none) too. newChild comes before its start.
    void newChild();
    void bring(bool successor, uint32_t own);

private:
    struct Settings {
        bool opened = false;
        float sampleRate = 0.0f;
        VstIntPtr blockSize = 0;
        VstIntPtr precision = -1;
        bool resumed = false;
        bool processing = false;
        VstIntPtr program = -1;
        VstIntPtr bypass = -1;
        // When the host set the program, the bypass and the state (the parameters' stamps' count).
        uint64_t programStamp = 0, bypassStamp = 0, chunkStamp = 0;
        VstIntPtr editorWindow = 0;  // the host's window the editor is open in
        // The host's effEditOpen calls: an editor closed and opened again in the same window is
        // in a new place of the stand-in's.
        uint32_t editorOpens = 0;
    };

    VstIntPtr call(VstInt32 opcode, VstIntPtr value, float opt = 0.0f);
    void startOwing();
    void giveChunk(bool successor);
    uint64_t nextStamp() { return stamps.fetch_add(1, std::memory_order_acq_rel) + 1; }

    BridgeChild& child;
    std::atomic<uint64_t> stamps{0};
    mutable std::mutex settingsLock;  // host and given, set by any thread but the audio thread
    Settings host;                    // what the host set
    Settings given;                   // what the running child got
    std::atomic<bool> owed{false};
    std::map<VstInt32, VstIntPtr> answers;  // what the plug-in answered to each setting last
    std::set<VstInt32> refusalsLogged;
    std::vector<uint8_t> lastChunk;  // the last state got from or given to the plug-in
    VstInt32 lastChunkIndex = 0;
    uint32_t keptSeen = 0;  // the kept state's serial when lastChunk was last set
    std::vector<uint8_t> handedChunk;  // what the host's last effGetChunk points at
};

}  // namespace quorel::bridge
