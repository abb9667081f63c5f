#include "modules/shared/IdleHandOver.h"

#include <cstdint>

#include "base/PluginLog.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "core/ParameterSource.h"

namespace quorel {

namespace {

// Makes the change under a walk off the instance's thread; false while a link edit is under way.
template <typename Change>
bool madeAtOnce(Change change) {
    const ParameterSource::ForeignWalk walk;
    if (!walk.admitted()) return false;
    change();
    return true;
}

}  // namespace

IdleHandOver::IdleHandOver(ParameterSource& source, std::vector<int32_t> parameterIds, std::string name)
    : owner(source),
      ids(std::move(parameterIds)),
      values(new std::atomic<double>[ids.size()]),
      states(new std::atomic<uint8_t>[ids.size()]),
      sent(new std::atomic<bool>[ids.size()]),
      idleOnly(ids.size(), false),
      what(std::move(name)) {
    for (size_t k = 0; k < ids.size(); ++k) {
        values[k].store(0.0, std::memory_order_relaxed);
        states[k].store(quiet, std::memory_order_relaxed);
        sent[k].store(false, std::memory_order_relaxed);
    }
}

IdleHandOver::~IdleHandOver() {
    if (context == nullptr) return;
    context->removeNonGuiIdleListener(this);
    context->removeBeatListener(this);
}

void IdleHandOver::publishOnIdleSide(size_t slot) {
    if (slot < ids.size()) idleOnly[slot] = true;
}

void IdleHandOver::listen(DorvelContext* instance) {
    if (context != nullptr || instance == nullptr) return;
    context = instance;
    context->addNonGuiIdleListener(this);
    // In a plug-in the beat comes every 20 ms: a value the audio thread moved is told (its OSC
    // sends) within a beat, not only at the next non-GUI idle, which a later move would overtake.
    context->addBeatListener(this);
}

void IdleHandOver::post(size_t slot, double value) {
    if (slot >= ids.size()) return;
    values[slot].store(value, std::memory_order_relaxed);
    // A value already waiting for the idle side keeps the order: this one waits behind it.
    if (!idleOnly[slot] && states[slot].load(std::memory_order_acquire) == quiet && madeAtOnce([&] {
            publish(slot, value);
            markSent(slot);
        }))
        return;
    states[slot].store(waiting, std::memory_order_release);
    pending.store(true, std::memory_order_release);
}

void IdleHandOver::enableSteps() {
    if (steps) return;
    steps.reset(new std::atomic<int64_t>[ids.size()]);
    for (size_t k = 0; k < ids.size(); ++k) steps[k].store(0, std::memory_order_relaxed);
}

void IdleHandOver::postSteps(size_t slot, int32_t count) {
    if (slot >= ids.size() || !steps) return;
    if (!idleOnly[slot] && madeAtOnce([&] {
            step(slot, count);
            markSent(slot);
        }))
        return;
    steps[slot].fetch_add(count, std::memory_order_relaxed);
    pending.store(true, std::memory_order_release);
}

void IdleHandOver::markSent(size_t slot) {
    sent[slot].store(true, std::memory_order_release);
    pending.store(true, std::memory_order_release);
}

void IdleHandOver::publish(size_t slot, double value) {
    if (custom) {
        custom(slot, value);
        return;
    }
    if (Parameter* parameter = owner.getParameter(ids[slot])) {
        owner.setParameterValue(parameter, value);
        owner.fireParameterUpdate(parameter, false);
    }
}

void IdleHandOver::step(size_t slot, int32_t count) {
    Parameter* parameter = count != 0 ? owner.getParameter(ids[slot]) : nullptr;
    if (parameter != nullptr && count > 0) owner.incrementParameter(parameter, count);
    if (parameter != nullptr && count < 0) owner.decrementParameter(parameter, -count);
}

void IdleHandOver::followUp(size_t slot) {
    if (customFollowUp)
        customFollowUp(slot);
    else
        ParameterSource::sendAlongLinksToOSC(owner.getParameter(ids[slot]));
}

void IdleHandOver::onNonGuiIdle() {
    const uint64_t lost = refused.exchange(0, std::memory_order_relaxed);
    if (lost > 0) logError() << what << ": no room left; " << lost << " items not kept";
    if (!pending.exchange(false, std::memory_order_acquire)) return;
    for (size_t k = 0; k < ids.size(); ++k) {
        // Plain loads first: a tick over thousands of quiet slots makes no read-modify-writes.
        if (steps && steps[k].load(std::memory_order_relaxed) != 0) {
            const int64_t count = steps[k].exchange(0, std::memory_order_relaxed);
            step(k, static_cast<int32_t>(count > INT32_MAX ? INT32_MAX : count < -INT32_MAX ? -INT32_MAX : count));
        }
        uint8_t state = waiting;
        if (states[k].load(std::memory_order_relaxed) == waiting &&
            states[k].compare_exchange_strong(state, publishing, std::memory_order_acq_rel)) {
            publish(k, values[k].load(std::memory_order_relaxed));
            // A value posted meanwhile waits for the next tick (a publisher that posts again
            // must not hold this one).
            state = publishing;
            if (!states[k].compare_exchange_strong(state, quiet, std::memory_order_acq_rel))
                pending.store(true, std::memory_order_release);
        }
        if (sent[k].load(std::memory_order_relaxed) && sent[k].exchange(false, std::memory_order_acquire)) followUp(k);
    }
}

}  // namespace quorel
