#pragma once
// The bridge's child process as its stand-in lives with it: the shared block and the signals
// between the two, the child's start (and the making of the plug-in in it), the main thread's
// messages to it, its end, a hang, and its successor (three a minute at most). A thread of its
// own, the watcher, reaps an ended child at once, takes a child whose beat has stopped for
// hangLimit for hung and asks for a new child; the host's main thread starts it at its next idle
// call or GLib tick, and where none comes within restartGrace (a host that only processes), the
// watcher starts it itself.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/bridge/ProcessLink.h"
#include "platform/vst2/VstInterface.h"
#include "plugin/BridgeBeat.h"
#include "plugin/BridgeProtocol.h"

namespace quorel::bridge {

class BridgeChild {
public:
    static constexpr int restartsPerWindow = 3;

    // What the child's life asks of the stand-in around it.
    class Owner {
    public:
        // Host main thread: a host callback the child made inside a call (in the message slot).
        virtual void serveCallback() = 0;
        // Before a child starts; a successor's: what the ended child kept of the plug-in's state.
        virtual void beforeLaunch(bool successor) = 0;
        // The plug-in is made in a new child; a successor gets what the host gave the one before.
        virtual void childMade(bool successor) = 0;
        // A child taken for hung or ended: what the editor's place says until the next covers it.
        virtual void tell(const std::string& what) = 0;
        // No more children: the place says so.
        virtual void tellGivenUp() = 0;
        // A successor runs; whether it got the editor.
        virtual bool childBack() = 0;
        // The watcher's turn (about every 20 ms): ENDED, the child it looked at has ended.
        virtual void watcherTurn(bool ended) = 0;

    protected:
        ~Owner() = default;
    };

    explicit BridgeChild(Owner& owner) : owner(owner) {}

    // Makes the shared block. False with the reason.
    bool create(std::string& error);
    // Starts the first child from PROGRAM, which loads BUILD, and the watcher. False with the reason.
    bool start(const std::string& program, const std::string& build, const std::string& reason, std::string& error);
    // Stops the watcher and ends the child: effClose, then at most closeLimit for it to leave.
    void stopWatching();
    void close();

    const BlockView& shared() const { return view; }
    // Gives the pages of a large state back to the system in both processes.
    void releasePayload(size_t used);
    void discard(size_t offset, size_t bytes) { block.discard(offset, bytes); }

    // Calls from a thread of the stand-in's own (under controlLock): the child's callbacks in them
    // are queued for the host's GUI thread.
    void detachCalls(bool detached) { messageFlags = detached ? messageDetached : 0; }
    // The message slot holds an answer for the child (a callback's).
    void raiseToChild() { toChild.raise(); }
    // Fills the slot with a dispatcher call and sends it (see roundTrip).
    VstIntPtr callChild(VstInt32 opcode, VstInt32 index, VstIntPtr value, float opt, uint64_t payloadSize);

    // The child is talked to; and it runs now (its beat moved lately, and it is not stopped): a
    // call sent to it is answered without a wait for it.
    // (On the host's audio thread, STOPPED false: a stop shows in the beat only, a second later.)
    bool alive() const { return talking.load(); }
    bool answers(bool stopped = true) const;
    pid_t pid() const { return process.pid(); }
    int processDescriptor() const { return process.processDescriptor(); }
    // Children made so far: the audio thread meets a new one by it.
    uint32_t generation() const { return made.load(std::memory_order_acquire); }

    // The child is no longer talked to (ended, or about to be): the audio thread stops handing it
    // blocks at once; the watcher reaps it and starts another. Any thread.
    void ended();

    // Blocks go to the child; the audio thread's calls inside the block, which an end waits out.
    bool audioLive() const { return blocksLive.load(std::memory_order_seq_cst); }
    std::atomic<uint32_t>& audioInside() { return inside; }

    // Host main thread (DETACHED false) or the watcher's: a successor, when one is wanted.
    bool restartWanted() const { return wanted.load(); }
    void restart(bool detached);
    bool givenUp() const { return noMore.load(); }

    // Main-thread messages go one thread at a time.
    std::recursive_mutex controlLock;

private:
    VstIntPtr roundTrip();
    void hung(const std::string& why);
    void endChild();
    void waitForTheAudioThread();
    void resetBlock();
    bool launch(bool detached, std::string& error);
    void watch();
    void collectEndedChild(uint32_t startsSeen);
    void requestRestart();

    Owner& owner;
    SharedBlock block;
    BlockView view;
    EventSignal toChild, toParent;
    ChildProcess process;
    std::string program, build, startReason;
    std::atomic<bool> talking{false};
    std::atomic<bool> blocksLive{false};
    std::atomic<uint32_t> inside{0};
    uint32_t messageFlags = 0;  // for the messages of a launch from the watcher: messageDetached

    std::thread watcher;
    BeatWatch watcherBeat;  // the watcher's, read by the host's main thread (answers)
    std::atomic<bool> closing{false};
    std::atomic<bool> takenForHung{false};
    std::atomic<bool> wanted{false};
    std::atomic<int64_t> wantedAt{0};
    std::atomic<uint32_t> made{0};    // children made
    std::atomic<uint32_t> starts{0};  // children started, made or not
    std::vector<int64_t> restarts;    // when, within the last minute (under controlLock)
    std::atomic<bool> noMore{false};
};

// The bridge's child program's name, in the build's resource folder.
inline constexpr const char* bridgeProgramName = "dorvel-bridge";

}  // namespace quorel::bridge
