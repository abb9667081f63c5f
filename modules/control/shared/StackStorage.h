#pragma once
// The storage of the stack modules: a double-ended queue of whole items with a fixed capacity,
// allocated once when the module is made, so that pushes and pops on the audio thread cost
// constant time and never allocate. Items are taken from the front; FIFO adds at the back,
// LIFO at the front. A push onto a full stack is refused (the stored items stay as they are)
// and counted; the count is reported on the idle side.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/PluginLog.h"
#include "core/DorvelContext.h"
#include "core/DorvelPorts.h"
#include "core/NonGuiIdleListener.h"

namespace quorel {
class Parameter;
class ParameterSource;
}  // namespace quorel

namespace quorel::stacks {

// Items a stack holds at most: about a third of a second of a push at every sample at 44.1 kHz.
inline constexpr size_t capacity = 16384;

template <class T>
class StackStorage : public NonGuiIdleListener {
public:
    // typeId names the module in the report.
    explicit StackStorage(const std::string& typeId) : items(capacity), owner(typeId) {}
    ~StackStorage() override { stopListening(); }
    StackStorage(const StackStorage&) = delete;
    StackStorage& operator=(const StackStorage&) = delete;

    bool empty() const { return count == 0; }
    size_t size() const { return count; }

    // Audio thread. False when the stack is full.
    bool push(const T& item, bool atFront) {
        if (count == items.size()) {
            refused.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        if (atFront) {
            head = head == 0 ? items.size() - 1 : head - 1;
            items[head] = item;
        } else {
            size_t at = head + count;
            if (at >= items.size()) at -= items.size();
            items[at] = item;
        }
        ++count;
        return true;
    }

    // Audio thread; the stack must not be empty.
    T popFront() {
        const T item = items[head];
        head = head + 1 == items.size() ? 0 : head + 1;
        --count;
        return item;
    }

    // Control side: report refused pushes through the instance's non-GUI idle list.
    void listen(DorvelContext* instance) {
        if (context != nullptr || instance == nullptr) return;
        context = instance;
        context->addNonGuiIdleListener(this);
    }
    void stopListening() {
        if (context != nullptr) context->removeNonGuiIdleListener(this);
        context = nullptr;
    }

    // Worker thread: one line for the pushes refused since the last report.
    void onNonGuiIdle() override {
        const uint64_t lost = refused.exchange(0, std::memory_order_relaxed);
        if (lost > 0)
            logError() << owner << ": the stack is full (" << static_cast<uint64_t>(capacity) << " items); " << lost
                       << " pushes refused";
    }

private:
    std::vector<T> items;
    size_t head = 0;
    size_t count = 0;
    std::atomic<uint64_t> refused{0};
    const std::string owner;
    DorvelContext* context = nullptr;
};

// Names the ports of one kind in a direction, in their order within the kind.
void namePorts(std::vector<ChannelInfo>& ports, int32_t kind, std::initializer_list<const char*> names);

// "Stack Type": 0 "FIFO", 1 "LIFO".
inline constexpr int32_t idStackType = 0;
Parameter* makeStackTypeParameter(ParameterSource* owner);
// After a change of parameter id (-1: all): the stack type the audio thread runs with.
void followStackType(int32_t id, ParameterSource& owner, std::atomic<bool>& lifo);

}  // namespace quorel::stacks
