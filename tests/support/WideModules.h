#pragma once
// Modules of plain audio pins only, as many of each as their type says, and a factory offering
// such types: enough for edits and replacements that must move many cables.

#include <cstdint>
#include <string>
#include <vector>

#include "core/UnknownDorvel.h"
#include "registry/DorvelFactory.h"
#include "registry/ModuleInfo.h"

namespace quorel::test {

class WideDorvel : public UnknownDorvel {
public:
    WideDorvel(const std::string& type, uint32_t ports) : UnknownDorvel(type) {
        typeId = type;
        setPortCount(portInput, portSample, ports);
        setPortCount(portOutput, portSample, ports);
    }
    bool init(DorvelContext* context, DSPInfo* settings) override {
        return UnknownDorvel::init(context, settings) && createChannels();
    }
};

struct WideType {
    const char* typeId;
    const char* name;
    const char* menuPath;
    uint32_t ports;  // inputs, and as many outputs
};

class WideFactory : public DorvelFactory {
public:
    explicit WideFactory(std::vector<WideType> types) : types(std::move(types)) {}

    void getModuleInfos(std::vector<ModuleInfo>& list) override {
        list.clear();
        for (const WideType& type : types) list.emplace_back(type.typeId, type.name, type.menuPath, "", false);
    }
    // Null for a type this factory does not offer.
    Dorvel* newInstance(DorvelContext* context, const std::string& typeId) override {
        for (const WideType& type : types) {
            if (typeId != type.typeId) continue;
            auto* module = new WideDorvel(typeId, type.ports);
            module->setContext(context);
            return module;
        }
        return nullptr;
    }
    void clear() override {}

private:
    std::vector<WideType> types;
};

}  // namespace quorel::test
