#pragma once
// What the audio thread hands on from its module: the latest value of each of a few parameters,
// published at once where it can be (set, carried along the links in this block and told to the
// owners, as a host value is), else on the idle side, and a count of items it had to refuse for
// want of room, to be logged there. The idle side also makes what a walk off the instance's
// thread leaves to it: the OSC sends of what was published. Posting never waits or allocates;
// a value posted twice before the idle side runs is published there once, with the later value,
// and relative steps posted meanwhile are applied once, summed.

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
    // Publishes a slot's value: slot index and latest value. It runs where the value is posted
    // (under a walk off the instance's thread, so it must neither allocate, lock nor log) unless
    // the slot is kept on the idle side.
    using Publisher = std::function<void(size_t slot, double value)>;
    // Idle side, after a slot was published off the instance's thread: its OSC sends.
    using FollowUp = std::function<void(size_t slot)>;

    // owner and ids: the default publisher sets parameter ids[slot] of owner and fires its
    // update without notifying the owner; the default follow-up sends that parameter and what
    // its links reach to OSC. what names the module in the log line.
    IdleHandOver(ParameterSource& owner, std::vector<int32_t> ids, std::string what);
    ~IdleHandOver() override;
    IdleHandOver(const IdleHandOver&) = delete;
    IdleHandOver& operator=(const IdleHandOver&) = delete;

    void setPublisher(Publisher publisher) { custom = std::move(publisher); }
    void setFollowUp(FollowUp followUp) { customFollowUp = std::move(followUp); }
    // The slot's publisher does what only the instance's thread may (a log line, an editable
    // flag): its values wait for the idle side. Before the slots are used.
    void publishOnIdleSide(size_t slot);
    // Control side, once the module has its instance: its non-GUI idle, and in a plug-in also
    // its every beat.
    void listen(DorvelContext* instance);

    // Any thread, lock-free: published at once, or on the idle side while a link edit is under
    // way, a value of the slot waits there already or the slot is kept there.
    void post(size_t slot, double value);
    // Relative steps of the parameters linked to a slot's parameter, made at once like post's
    // values, else summed until the idle side applies them (up when positive). Needs
    // enableSteps, made before the slots are used.
    void enableSteps();
    void postSteps(size_t slot, int32_t steps);
    void countRefused(uint64_t count = 1) { refused.fetch_add(count, std::memory_order_relaxed); }
    // Idle side: logs what was refused, publishes what waits and makes the OSC sends of what was
    // published at once, in slot order.
    void onNonGuiIdle() override;

private:
    enum SlotState : uint8_t { quiet, waiting, publishing };

    void publish(size_t slot, double value);
    void step(size_t slot, int32_t count);
    void followUp(size_t slot);
    // A published slot whose OSC sends the idle side makes.
    void markSent(size_t slot);

    ParameterSource& owner;
    std::vector<int32_t> ids;
    std::unique_ptr<std::atomic<double>[]> values;
    std::unique_ptr<std::atomic<uint8_t>[]> states;
    std::unique_ptr<std::atomic<bool>[]> sent;
    std::unique_ptr<std::atomic<int64_t>[]> steps;
    std::vector<bool> idleOnly;
    std::atomic<bool> pending{false};
    std::atomic<uint64_t> refused{0};
    std::string what;
    Publisher custom;
    FollowUp customFollowUp;
    DorvelContext* context = nullptr;
};

}  // namespace quorel
