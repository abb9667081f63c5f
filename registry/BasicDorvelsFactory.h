#pragma once
// The factory of the built-in module types. It registers its catalogue on the first request
// for its descriptors, creates modules by type id and names each new module after its type
// with a counter per type id ("Delay Line_0", "Delay Line_1", ...).
//
// Threads: no lock; one caller at a time (the engine instance's or the editor's thread).

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "registry/BuiltinCatalogue.h"
#include "registry/DorvelFactory.h"
#include "registry/Generator.h"

namespace quorel {

class BasicDorvelsFactory : public DorvelFactory {
public:
    // The built-in catalogue.
    BasicDorvelsFactory();
    // Another catalogue (tests).
    explicit BasicDorvelsFactory(std::span<const CatalogueRow> catalogue);
    ~BasicDorvelsFactory() override;

    // Registers the catalogue when the descriptor list is empty, logs the size and copies the
    // descriptors into list in registration order.
    void getModuleInfos(std::vector<ModuleInfo>& list) override;
    // The module gets the instance as context, the catalogue's display name as its type name
    // and a rename request to "<default name>_<n>", n counted per type id from 0. The counter
    // advances on every request, also for unknown ids and failed creations.
    Dorvel* newInstance(DorvelContext* instance, const std::string& typeId) override;
    // Empties the counters, the creators and the descriptors.
    void clear() override;

    // A new table of the built-in legacy type ids.
    LegacyTable mapLegacyType();

    const std::vector<ModuleInfo>& getDescriptors() const { return descriptors; }
    size_t getCreatorCount() const { return creators.size(); }
    bool hasCreator(const std::string& typeId) const { return creators.count(typeId) != 0; }
    // How many instances of the type id were requested; 0 when none.
    int32_t getInstanceCounter(const std::string& typeId) const;

    // At most this many characters of an instance name remain (the number may be cut off).
    static constexpr size_t maxInstanceNameLength = 126;

private:
    struct Creator {
        std::unique_ptr<Generator> generator;
        std::string displayName;
    };

    void registerModules();
    // The table keeps the first creator of a type id; a later one is destroyed.
    void registerCreator(const std::string& typeId, std::unique_ptr<Generator> creator,
                         const std::string& displayName);

    std::span<const CatalogueRow> catalogue;

    std::map<std::string, int32_t> instanceCounters;
    std::map<std::string, Creator> creators;
    std::vector<ModuleInfo> descriptors;  // registration order, duplicates included
};

}  // namespace quorel
