/*
 * Passes parameter values to a draining thread through one atomic slot per index, where a newer
 * post overwrites an older one. Posting also raises a shared flag, so a drain with nothing new
 * returns without a walk. Follow-up marks travel alike, as bits that gather until taken. A
 * re-entrant turn, scoped by ParameterRelayTurn, admits one thread at a time.
 */
#include "plugin/ParameterRelay.h"

#include <sched.h>

#include <bit>

namespace quorel {

void ParameterRelay::post(int32_t index, float value) {
    if (index < 0 || index >= capacity) return;
    slots[index].store(waitingFlag | std::bit_cast<uint32_t>(value), std::memory_order_release);
    // Raised after the slot is written: the other way round, a drain could clear the flag, pass
    // the still empty slot and strand the value.
    anyPending.store(true, std::memory_order_release);
}

bool ParameterRelay::pending(int32_t index, float& value) const {
    if (index < 0 || index >= capacity) return false;
    const uint64_t slot = slots[index].load(std::memory_order_acquire);
    if ((slot & waitingFlag) == 0) return false;
    value = std::bit_cast<float>(static_cast<uint32_t>(slot));
    return true;
}

void ParameterRelay::discard(int32_t index) {
    if (index < 0 || index >= capacity) return;
    slots[index].fetch_and(~waitingFlag, std::memory_order_acq_rel);
}

bool ParameterRelay::tryTurn() {
    const std::thread::id self = std::this_thread::get_id();
    if (turnHolder.load(std::memory_order_acquire) == self) {
        // Only the holder gets here, so the depth needs no lock; each nested success needs its own
        // endTurn.
        ++turnDepth;
        return true;
    }
    if (turnTaken.exchange(true, std::memory_order_acquire)) return false;
    turnHolder.store(self, std::memory_order_release);
    turnDepth = 1;
    return true;
}

void ParameterRelay::waitTurn() {
    while (!tryTurn()) sched_yield();
}

void ParameterRelay::endTurn() {
    if (--turnDepth > 0) return;
    // Cleared before the turn is freed; later, it could wipe the id the next holder has just
    // stored.
    turnHolder.store(std::thread::id(), std::memory_order_release);
    turnTaken.store(false, std::memory_order_release);
}

int32_t ParameterRelay::drain(Apply apply, void* context) {
    // Cleared before the walk: a post during the walk raises it again for the next drain.
    if (!anyPending.exchange(false, std::memory_order_acq_rel)) return 0;
    int32_t applied = 0;
    for (int32_t index = 0; index < capacity; ++index) {
        uint64_t slot = slots[index].load(std::memory_order_acquire);
        if ((slot & waitingFlag) == 0) continue;
        // Shown by pending until it is applied, so getParameter answers it all along.
        if (apply) apply(context, index, std::bit_cast<float>(static_cast<uint32_t>(slot)));
        ++applied;
        // Fails when a different value was posted during apply: with 0.5 applied and 0.7 posted
        // meanwhile, 0.7 stays waiting for the next drain.
        if (!slots[index].compare_exchange_strong(slot, slot & ~waitingFlag, std::memory_order_acq_rel))
            anyPending.store(true, std::memory_order_release);
    }
    return applied;
}

void ParameterRelay::markFollowUp(int32_t index, FollowUp kind) {
    if (index < 0 || index >= capacity) return;
    followUp[index].fetch_or(kind, std::memory_order_release);
    anyFollowUp.store(true, std::memory_order_release);
}

int32_t ParameterRelay::drainFollowUps(ApplyFollowUp apply, void* context) {
    if (!anyFollowUp.exchange(false, std::memory_order_acq_rel)) return 0;
    int32_t taken = 0;
    for (int32_t index = 0; index < capacity; ++index) {
        // Takes the gathered bits in one step, so a mark added during apply is kept for the next
        // drain.
        const uint8_t kinds = followUp[index].exchange(0, std::memory_order_acq_rel);
        if (kinds == 0) continue;
        if (apply) apply(context, index, kinds);
        ++taken;
    }
    return taken;
}

ParameterRelayTurn::ParameterRelayTurn(ParameterRelay& relay, Mode mode) : relay(relay) {
    if (mode == wait) {
        relay.waitTurn();
        taken = true;
    } else {
        taken = relay.tryTurn();
    }
}

ParameterRelayTurn::~ParameterRelayTurn() {
    // A failed try must not end another thread's turn.
    if (taken) relay.endTurn();
}

}  // namespace quorel
