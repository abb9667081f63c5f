#pragma once
// The catalogue of built-in module types: one row per type, in registration order, each naming
// the module class that makes it (the rows are in catalogue/OfferedModuleClasses.cpp, the one
// file that includes the module classes).

#include <cstdint>
#include <memory>
#include <span>

#include "registry/Generator.h"

namespace quorel {

struct CatalogueRow;

// Makes the creator of one row for its class; null when the class cannot be constructed with
// the row's values.
using CreatorMaker = std::unique_ptr<Generator> (*)(const CatalogueRow& row);

struct CatalogueRow {
    const char* typeId;
    const char* displayName;
    const char* menuPath;
    // The module class, without the namespace ("DelayLine" for quorel::DelayLine), and the maker
    // of its creators: a row gives both with MODULE_CLASS(DelayLine) (registry/CatalogueCreators.h).
    // A row without a maker is not offered.
    const char* moduleClass;
    CreatorMaker makeCreator;
    // The types of the stored constructor values, one letter each in order: i int,
    // u unsigned int, b bool, s unsigned short. Empty: the class's constructor defaults.
    const char* argumentTypes;
    int32_t arguments[3];

    // The creator of this row; null when there is no class or it cannot take the values.
    std::unique_ptr<Generator> creator() const { return makeCreator ? makeCreator(*this) : nullptr; }
};

// All built-in types, in registration order.
std::span<const CatalogueRow> builtinCatalogue();

}  // namespace quorel
