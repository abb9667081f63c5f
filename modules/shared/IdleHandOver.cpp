#include "modules/shared/IdleHandOver.h"

#include <cstdint>

#include "base/PluginLog.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "core/ParameterSource.h"

namespace quorel {

IdleHandOver::IdleHandOver(ParameterSource& source, std::vector<int32_t> parameterIds, std::string name)
    : owner(source),
      ids(std::move(parameterIds)),
      values(new std::atomic<double>[ids.size()]),
      dirty(new std::atomic<bool>[ids.size()]),
      what(std::move(name)) {
    for (size_t k = 0; k < ids.size(); ++k) {
        values[k].store(0.0, std::memory_order_relaxed);
        dirty[k].store(false, std::memory_order_relaxed);
    }
}

IdleHandOver::~IdleHandOver() {
    if (context != nullptr) context->removeNonGuiIdleListener(this);
}

void IdleHandOver::listen(DorvelContext* instance) {
    if (context != nullptr || instance == nullptr) return;
    context = instance;
    context->addNonGuiIdleListener(this);
}

void IdleHandOver::post(size_t slot, double value) {
    if (slot >= ids.size()) return;
    values[slot].store(value, std::memory_order_relaxed);
    dirty[slot].store(true, std::memory_order_release);
    pending.store(true, std::memory_order_release);
}

void IdleHandOver::enableSteps() {
    if (steps) return;
    steps.reset(new std::atomic<int64_t>[ids.size()]);
    for (size_t k = 0; k < ids.size(); ++k) steps[k].store(0, std::memory_order_relaxed);
}

void IdleHandOver::postSteps(size_t slot, int32_t count) {
    if (slot >= ids.size() || !steps) return;
    steps[slot].fetch_add(count, std::memory_order_relaxed);
    pending.store(true, std::memory_order_release);
}

void IdleHandOver::onNonGuiIdle() {
    const uint64_t lost = refused.exchange(0, std::memory_order_relaxed);
    if (lost > 0) logError() << what << ": no room left; " << lost << " items not kept";
    if (!pending.exchange(false, std::memory_order_acquire)) return;
    for (size_t k = 0; k < ids.size(); ++k) {
        // Plain loads first: a tick over thousands of quiet slots makes no read-modify-writes.
        if (steps && steps[k].load(std::memory_order_relaxed) != 0) {
            const int64_t count = steps[k].exchange(0, std::memory_order_relaxed);
            Parameter* parameter = count != 0 ? owner.getParameter(ids[k]) : nullptr;
            const int32_t held =
                static_cast<int32_t>(count > INT32_MAX ? INT32_MAX : count < -INT32_MAX ? -INT32_MAX : count);
            if (parameter != nullptr && held > 0) owner.incrementParameter(parameter, held);
            if (parameter != nullptr && held < 0) owner.decrementParameter(parameter, -held);
        }
        if (!dirty[k].load(std::memory_order_relaxed) || !dirty[k].exchange(false, std::memory_order_acquire)) continue;
        const double value = values[k].load(std::memory_order_relaxed);
        if (custom) {
            custom(k, value);
            continue;
        }
        if (Parameter* parameter = owner.getParameter(ids[k])) {
            owner.setParameterValue(parameter, value);
            owner.fireParameterUpdate(parameter, false);
        }
    }
}

}  // namespace quorel
