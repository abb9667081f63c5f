#pragma once
// The reference counting and interface answer of host objects a plug-in may keep: counts change
// by atomic adds that act as full barriers, the last release deletes the object, and
// queryInterface answers FUnknown and the object's own interface (adding a reference) and
// kNoInterface for anything else.

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/vst3/VST3Interfaces.h"

namespace quorel::vst3 {

template <class Object, class Interface>
Steinberg::tresult answerCounted(Object* self, const Steinberg::TUID iid, void** obj) {
    if (Steinberg::sameId(iid, Steinberg::FUnknown::iid) || Steinberg::sameId(iid, Interface::iid)) {
        self->addRef();
        *obj = static_cast<Interface*>(self);
        return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

inline Steinberg::uint32 addCounted(std::atomic<int32_t>& references) {
    return static_cast<Steinberg::uint32>(references.fetch_add(1, std::memory_order_acq_rel) + 1);
}

template <class Object>
Steinberg::uint32 releaseCounted(Object* self, std::atomic<int32_t>& references) {
    const int32_t left = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete self;
    return static_cast<Steinberg::uint32>(std::max(left, 0));
}

}  // namespace quorel::vst3
