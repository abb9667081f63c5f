#pragma once
// Host parameter changes made on a thread other than the instance's own wait here, newest value
// per parameter, until the next process call applies them on the process thread (before its
// block), or the idle side does while no process call comes. Lock-free and allocation-free.
//
// One application at a time: whoever applies values (a drain, or the instance's thread setting
// a value itself) holds the relay's turn, so two threads never carry host values into the patch
// at once and the value the host set last is the one that stays. The process thread only tries
// for the turn; the instance's thread may wait the few microseconds a drain takes.

#include <atomic>
#include <cstdint>
#include <thread>

namespace quorel {

class ParameterRelay {
public:
    static constexpr int32_t capacity = 512;

    // Any thread: remembers value as the newest for index; out-of-range indices are ignored.
    void post(int32_t index, float value);
    // The value waiting for index, if one is.
    bool pending(int32_t index, float& value) const;
    // A change made on the instance's thread supersedes the one waiting (call with the turn held).
    void discard(int32_t index);
    bool hasPending() const { return anyPending.load(std::memory_order_acquire); }

    // The turn to apply values: tryTurn never waits, waitTurn yields until it has it. The
    // holder may take it again (a host that sets a value from inside a call the walk makes).
    bool tryTurn();
    void waitTurn();
    void endTurn();

    // With the turn held: hands every waiting value to apply (in index order) and forgets it,
    // unless a newer one came meanwhile (that one waits on). Returns how many were applied.
    using Apply = void (*)(void* context, int32_t index, float value);
    int32_t drain(Apply apply, void* context);

    // What a change walked off the instance's thread left for that thread to do: the OSC echo
    // of the parameters a host value reached, the host's automation record of a host parameter
    // the patch moved. Marked by the walker, taken by the idle side.
    enum FollowUp : uint8_t { oscEcho = 1, hostEcho = 2 };
    void markFollowUp(int32_t index, FollowUp kind = oscEcho);
    bool hasFollowUp() const { return anyFollowUp.load(std::memory_order_acquire); }
    // Hands each marked index with the kinds marked for it (in index order), and forgets them.
    using ApplyFollowUp = void (*)(void* context, int32_t index, uint8_t kinds);
    int32_t drainFollowUps(ApplyFollowUp apply, void* context);

private:
    // Per parameter the float bits, and above them the waiting flag: one word, so that a value
    // is forgotten only when no newer one came while it was being applied.
    static constexpr uint64_t waitingFlag = uint64_t(1) << 32;
    std::atomic<uint64_t> slots[capacity] = {};
    std::atomic<bool> anyPending{false};
    std::atomic<uint8_t> followUp[capacity] = {};
    std::atomic<bool> anyFollowUp{false};
    std::atomic<bool> turnTaken{false};
    std::atomic<std::thread::id> turnHolder{};
    int32_t turnDepth = 0;  // the holder's own count
};

// Holds the relay's turn for a scope: waiting for it, or only when it is free.
class ParameterRelayTurn {
public:
    enum Mode { wait, tryOnly };
    ParameterRelayTurn(ParameterRelay& relay, Mode mode);
    ~ParameterRelayTurn();
    ParameterRelayTurn(const ParameterRelayTurn&) = delete;
    ParameterRelayTurn& operator=(const ParameterRelayTurn&) = delete;
    bool held() const { return taken; }

private:
    ParameterRelay& relay;
    bool taken = false;
};

}  // namespace quorel
