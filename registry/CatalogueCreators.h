#pragma once
// Creator makers for catalogue rows: MODULE_CLASS(T) names module class T in a row, with the
// maker that builds the row's creator, the row's values converted to the stored types.

#include <memory>
#include <string_view>
#include <type_traits>

#include "registry/BuiltinCatalogue.h"
#include "registry/Generator.h"

namespace quorel {

namespace catalogue {

template <class T>
std::unique_ptr<Generator> make0(const int32_t*) {
    if constexpr (std::is_default_constructible_v<T>)
        return std::make_unique<Generator0<T>>();
    else
        return nullptr;
}

template <class T, class A1>
std::unique_ptr<Generator> make1(const int32_t* v) {
    if constexpr (std::is_constructible_v<T, A1>)
        return std::make_unique<Generator1<T, A1>>(static_cast<A1>(v[0]));
    else
        return nullptr;
}

template <class T, class A1, class A2>
std::unique_ptr<Generator> make2(const int32_t* v) {
    if constexpr (std::is_constructible_v<T, A1, A2>)
        return std::make_unique<Generator2<T, A1, A2>>(static_cast<A1>(v[0]), static_cast<A2>(v[1]));
    else
        return nullptr;
}

template <class T, class A1, class A2, class A3>
std::unique_ptr<Generator> make3(const int32_t* v) {
    if constexpr (std::is_constructible_v<T, A1, A2, A3>)
        return std::make_unique<Generator3<T, A1, A2, A3>>(static_cast<A1>(v[0]), static_cast<A2>(v[1]),
                                                           static_cast<A3>(v[2]));
    else
        return nullptr;
}

// Every stored-type combination that the catalogue uses.
template <class T>
std::unique_ptr<Generator> makeCreator(const CatalogueRow& row) {
    static_assert(std::is_base_of_v<Dorvel, T>, "a catalogue class is a module");
    using U = unsigned int;
    using S = unsigned short;
    const std::string_view types = row.argumentTypes ? row.argumentTypes : "";
    const int32_t* v = row.arguments;
    if (types.empty()) return make0<T>(v);
    if (types == "i") return make1<T, int>(v);
    if (types == "u") return make1<T, U>(v);
    if (types == "b") return make1<T, bool>(v);
    if (types == "s") return make1<T, S>(v);
    if (types == "bi") return make2<T, bool, int>(v);
    if (types == "ib") return make2<T, int, bool>(v);
    if (types == "iu") return make2<T, int, U>(v);
    if (types == "ub") return make2<T, U, bool>(v);
    if (types == "ui") return make2<T, U, int>(v);
    if (types == "uu") return make2<T, U, U>(v);
    if (types == "ss") return make2<T, S, S>(v);
    if (types == "ubi") return make3<T, U, bool, int>(v);
    if (types == "uuu") return make3<T, U, U, U>(v);
    return nullptr;
}

}  // namespace catalogue

}  // namespace quorel

// A catalogue row's class, written once: its name (without the namespace) and its creator maker.
#define MODULE_CLASS(Class) #Class, &::quorel::catalogue::makeCreator<Class>
