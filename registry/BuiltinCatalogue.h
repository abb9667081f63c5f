#pragma once
// The catalogue of built-in module types: one row per type, in registration order, and the
// list of module classes that exist. A row is offered (listed and creatable) only once its
// module class is in that list; until then a layout naming its type id gets the placeholder.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "registry/Generator.h"

namespace quorel {

struct CatalogueRow {
    const char* typeId;
    const char* displayName;
    const char* menuPath;
    // The module class, without the namespace ("DelayLine" for quorel::DelayLine).
    const char* moduleClass;
    // The types of the stored constructor values, one letter each in order: i int,
    // u unsigned int, b bool, s unsigned short. Empty: the class's constructor defaults.
    const char* argumentTypes;
    int32_t arguments[3];
};

// All 583 built-in types.
std::span<const CatalogueRow> builtinCatalogue();

// Makes the creator of one row for a class that exists; null when the class cannot be
// constructed with the row's values.
using CreatorMaker = std::unique_ptr<Generator> (*)(const CatalogueRow& row);

struct ModuleClassEntry {
    const char* name;
    CreatorMaker makeCreator;
};

// The module classes that exist (registry/OfferedModuleClasses.cpp).
std::span<const ModuleClassEntry> offeredModuleClasses();

// How many catalogue rows the built-in factory offers with the classes that exist.
size_t offeredCatalogueTypeCount();

}  // namespace quorel
