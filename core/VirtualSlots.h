#pragma once
// Whether an object's virtual function is still a given class's own definition (not an
// override), read from the vtables of the Itanium C++ ABI that g++ and clang both follow on
// x86-64: a pointer to a virtual member function holds one plus the byte offset of its slot, an
// object's first word points at its vtable's slots, and a class's own vtable (its _ZTV symbol)
// starts with its virtual base and call offsets, then the offset to the top (0 in the primary
// vtable) and the type_info, right before the slots. Where any of that does not hold, the answer
// is false, which every caller takes as the safe one. An override, or a thunk to one, never sits
// in the class's own slot.

#include <cstddef>
#include <cstring>
#include <typeinfo>

namespace quorel::vtables {

// The byte offset of a virtual member function's slot, or -1 for a pointer to anything else.
template <typename Member>
ptrdiff_t slotOffset(Member member) {
    static_assert(sizeof(Member) == 2 * sizeof(ptrdiff_t), "a pointer to member function of the Itanium ABI");
    ptrdiff_t words[2];
    std::memcpy(words, &member, sizeof words);
    return (words[0] & 1) != 0 && words[1] == 0 ? words[0] - 1 : -1;
}

inline const void* entryAt(const char* slots, ptrdiff_t offset) {
    const void* entry = nullptr;
    std::memcpy(&entry, slots + offset, sizeof entry);
    return entry;
}

// classVtable is Class's own vtable symbol, declared with its mangled name.
template <typename Class, typename Member>
bool callsOwn(const Class& object, Member member, const char* classVtable) {
    const ptrdiff_t offset = slotOffset(member);
    if (offset < 0) return false;
    // The slots start after the type_info, found among the first few words.
    constexpr ptrdiff_t word = sizeof(void*);
    const char* classSlots = nullptr;
    for (ptrdiff_t at = word; at < 64 * word && classSlots == nullptr; at += word)
        if (entryAt(classVtable, at) == &typeid(Class) && entryAt(classVtable, at - word) == nullptr)
            classSlots = classVtable + at + word;
    if (classSlots == nullptr) return false;
    const char* objectSlots = nullptr;
    std::memcpy(&objectSlots, static_cast<const void*>(&object), sizeof objectSlots);
    return entryAt(objectSlots, offset) == entryAt(classSlots, offset);
}

}  // namespace quorel::vtables
