#pragma once
// What the audio thread hands to the idle side of its module: the latest value of each of a few
// parameters, to be published there (links, observers, OSC and the window all run code the
// audio thread must not), and a count of items it had to refuse for want of room, to be logged.
// Posting is a pair of relaxed atomic stores, so the audio thread never waits or allocates; a
// value posted twice before the idle side runs is published once, with the later value, and
// relative steps posted meanwhile are applied once, summed.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/NonGuiIdleListener.h"

namespace quorel {

class DorvelContext;
class ParameterSource;

class IdleHandOver : public NonGuiIdleListener {
public:
    // Called on the idle side for a slot whose value changed: slot index and latest value.
    using Publisher = std::function<void(size_t slot, double value)>;

    // owner and ids: the default publisher sets parameter ids[slot] of owner and fires its
    // update without notifying the owner. what names the module in the log line.
    IdleHandOver(ParameterSource& owner, std::vector<int32_t> ids, std::string what);
    ~IdleHandOver() override;
    IdleHandOver(const IdleHandOver&) = delete;
    IdleHandOver& operator=(const IdleHandOver&) = delete;

    void setPublisher(Publisher publisher) { custom = std::move(publisher); }
    // Control side, once the module has its instance.
    void listen(DorvelContext* instance);

    // Any thread, lock-free.
    void post(size_t slot, double value);
    // Relative steps of the parameters linked to a slot's parameter, summed until the idle side
    // applies them (up when positive). Needs enableSteps, made before the slots are used.
    void enableSteps();
    void postSteps(size_t slot, int32_t steps);
    void countRefused(uint64_t count = 1) { refused.fetch_add(count, std::memory_order_relaxed); }
    // Idle side: logs what was refused and publishes what was posted, in slot order.
    void onNonGuiIdle() override;

private:
    ParameterSource& owner;
    std::vector<int32_t> ids;
    std::unique_ptr<std::atomic<double>[]> values;
    std::unique_ptr<std::atomic<bool>[]> dirty;
    std::unique_ptr<std::atomic<int64_t>[]> steps;
    std::atomic<bool> pending{false};
    std::atomic<uint64_t> refused{0};
    std::string what;
    Publisher custom;
    DorvelContext* context = nullptr;
};

}  // namespace quorel
