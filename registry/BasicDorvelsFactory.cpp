#include "registry/BasicDorvelsFactory.h"

#include <cstdio>
#include <utility>

#include "base/PluginLog.h"
#include "core/Dorvel.h"

namespace quorel {

namespace {

// The creator of a row whose class exists, else null. A class that cannot be built with the
// row's values is a mismatch between the class and the catalogue: logged, the row not offered.
std::unique_ptr<Generator> makeCreator(const CatalogueRow& row) {
    if (row.makeCreator == nullptr) return nullptr;
    std::unique_ptr<Generator> creator = row.creator();
    if (!creator)
        logError() << "BasicDorvelsFactory: " << row.moduleClass << " cannot be constructed with ("
                   << row.argumentTypes << ") for " << row.typeId;
    return creator;
}

}  // namespace

BasicDorvelsFactory::BasicDorvelsFactory() : BasicDorvelsFactory(builtinCatalogue()) {}

BasicDorvelsFactory::BasicDorvelsFactory(std::span<const CatalogueRow> catalogue_) : catalogue(catalogue_) {}

BasicDorvelsFactory::~BasicDorvelsFactory() { clear(); }

void BasicDorvelsFactory::registerModules() {
    for (const CatalogueRow& row : catalogue) {
        std::unique_ptr<Generator> creator = makeCreator(row);
        if (!creator) continue;
        descriptors.emplace_back(row.typeId, row.displayName, row.menuPath, std::string(), false);
        registerCreator(row.typeId, std::move(creator), row.displayName);
    }
}

void BasicDorvelsFactory::registerCreator(const std::string& typeId, std::unique_ptr<Generator> creator,
                                          const std::string& displayName) {
    creators.try_emplace(typeId, Creator{std::move(creator), displayName});
}

void BasicDorvelsFactory::getModuleInfos(std::vector<ModuleInfo>& list) {
    if (descriptors.empty()) registerModules();
    logInfo() << "DorvelFactory size: " << descriptors.size();
    if (&list != &descriptors) list = descriptors;
}

int32_t BasicDorvelsFactory::getInstanceCounter(const std::string& typeId) const {
    auto found = instanceCounters.find(typeId);
    return found == instanceCounters.end() ? 0 : found->second;
}

Dorvel* BasicDorvelsFactory::newInstance(DorvelContext* instance, const std::string& typeId) {
    int32_t& counter = instanceCounters[typeId];
    const int32_t number = counter;
    counter = number + 1;

    auto found = creators.find(typeId);
    if (found == creators.end()) {
        logError() << "new instance of *" << typeId << "* unknown type!";
        return nullptr;
    }
    Dorvel* module = found->second.generator->create();
    if (module == nullptr) return nullptr;
    module->setContext(instance);

    std::string defaultName = module->getName();
    if (defaultName.empty()) defaultName = module->getTypeName();
    if (defaultName.empty()) defaultName = found->second.displayName;
    module->setTypeName(found->second.displayName);

    char name[maxInstanceNameLength + 2] = {};
    std::snprintf(name, maxInstanceNameLength + 1, "%s_%d", defaultName.c_str(), number);
    // Deferred through the instance: applied at once on its own thread, else on its next idle pass.
    module->setName(name);
    return module;
}

void BasicDorvelsFactory::clear() {
    instanceCounters.clear();
    creators.clear();
    descriptors.clear();
}

LegacyTable BasicDorvelsFactory::mapLegacyType() {
    LegacyTable table;
    table["com.quorel.Mixer"] = {"com.quorel.MonoMixer8", this};
    // The basic graphical envelope was also saved under this id; both load as the same type.
    table["com.quorel.GraphicalEnvelope_4"] = {"com.quorel.basic.GraphicalEnvelope_4", this};
    return table;
}

}  // namespace quorel
