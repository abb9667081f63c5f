#pragma once
// A running module of any control class with its port buffers open to the test, and a layout
// round trip through the real registry.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/DiscreteEvent.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "engine/DSPInfo.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test::logic {

inline constexpr uint32_t blockLength = 64;

template <class M>
class Opened : public M {
public:
    using M::M;

    // Points sample input i at the test's own block (what a cable would hand over).
    void feed(uint32_t i, const std::vector<double>& block) {
        ownBlocks.resize(this->sampleInputs.size());
        ownBlocks[i] = block;
        ownBlocks[i].resize(this->portBlockSize, block.empty() ? 0.0 : block.back());
        this->sampleInputs[i] = ownBlocks[i].data();
    }
    std::vector<double> out(uint32_t i, size_t count) const {
        return std::vector<double>(this->m_sampleOut[i], this->m_sampleOut[i] + count);
    }
    double* outBlock(uint32_t i) { return this->m_sampleOut[i]; }
    double& inValue(uint32_t i) { return this->sampleInputValues[i]; }
    double outValue(uint32_t i) const { return this->sampleOutputValues[i]; }
    std::vector<DiscreteEvent>& eventsIn(uint32_t i) { return this->discreteInputs[i]; }
    std::vector<DiscreteEvent>& eventsOut(uint32_t i) { return this->discreteOutputs[i]; }
    // What the pull does around process: fresh output lists, then the block.
    void runEvents() {
        for (auto& list : this->discreteOutputs) list.clear();
        this->process();
        for (auto& list : this->discreteInputs) list.clear();
    }
    const std::vector<ChannelInfo>& inputs() const { return this->getPorts(portInput); }
    const std::vector<ChannelInfo>& outputs() const { return this->getPorts(portOutput); }

private:
    std::vector<std::vector<double>> ownBlocks;
};

// The settings and the recording instance the modules run in.
struct Bench {
    FakeContext context;
    DSPInfo settings{44100, static_cast<int32_t>(blockLength), 512, 2, 0, false};

    template <class M, class... A>
    std::unique_ptr<Opened<M>> make(A... arguments) {
        auto module = std::make_unique<Opened<M>>(arguments...);
        module->setContext(&context);
        EXPECT_TRUE(module->init(&context, &settings));
        return module;
    }
    size_t renames() const { return context.count(InstanceEvent::renameModule); }
    std::string lastRename() const {
        for (auto it = context.events.rbegin(); it != context.events.rend(); ++it)
            if (it->kind == InstanceEvent::renameModule && it->hadRecord) return it->record.payload.text;
        return "";
    }
};

inline DiscreteEvent value(uint32_t offset, double v) { return DiscreteEvent::makeValue(offset, v); }

// Saves a patch holding one module of the type, loads it back and returns the loaded module's
// copy (owned by the returned group). The caller prepares the module before the save.
class RoundTrip {
public:
    template <class Prepare>
    Dorvel* run(const std::string& typeId, Prepare prepare) {
        auto top = std::make_unique<DorvelGroup>(nullptr);
        top->init(&instance, instance.getDSPInfo());
        std::unique_ptr<Dorvel> module(Factory::instance()->newInstance(&instance, typeId, ""));
        if (module == nullptr) return nullptr;
        EXPECT_EQ(module->getTypeId(), typeId);
        module->init(&instance, instance.getDSPInfo());
        prepare(*module);
        const std::string uid = module->getUID();
        top->addDorvel(module.release());
        const std::string text = layout::layoutText(*top, &instance);
        const std::string path = folder.file("layout.dorvel");
        std::ofstream(path, std::ios::binary) << text;
        XMLSerializer reader;
        loaded.reset(reader.load(path, &instance, nullptr));
        if (loaded == nullptr) return nullptr;
        for (const auto& entry : loaded->getMembers())
            if (entry.second->getTypeId() == typeId) return entry.second;
        return nullptr;
    }

private:
    TempFolder folder;
    layout::Instance instance;
    std::unique_ptr<DorvelGroup> loaded;
};

}  // namespace quorel::test::logic
