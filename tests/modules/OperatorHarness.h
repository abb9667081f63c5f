#pragma once
// What the binary and unary operator tests share: the module with its Operator and Clip
// parameters set as the generic panel sets them, a fixture that makes either form, the match
// of a result to its expected bits, and both forms of a type saved in one layout and loaded back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test::operators {

template <class M>
class Choosing : public M {
public:
    using M::M;
    void choose(int32_t op) { set(M::idOperator, static_cast<double>(op)); }
    void setClip(bool on) {
        Parameter* p = this->getParameter(M::idClip);
        p->setValue(on);
        this->parameterChanged(M::idClip, p);
    }

private:
    void set(int32_t id, double value) {
        Parameter* p = this->getParameter(id);
        p->setValue(value);
        this->parameterChanged(id, p);
    }
};

// Makes modules of the harness class H (0 the audio form, 1 the discrete form) on blocks of 8.
template <class H>
class Fixture : public ::testing::Test {
protected:
    static constexpr uint32_t blockSize = 8;

    std::unique_ptr<H> make(int discrete) {
        auto module = std::make_unique<H>(discrete);
        EXPECT_TRUE(module->init(&bench.context, &bench.settings));
        return module;
    }

    harness::Bench bench{44100, static_cast<int32_t>(blockSize)};
};

inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The expected bits, or any NaN where a NaN is expected.
inline ::testing::AssertionResult matches(double expected, double actual) {
    if (std::isnan(expected) ? std::isnan(actual) : sameBits(expected, actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

// Saves a layout holding the audio and the discrete form of a type, each with operator op, the
// clip on where there is one and the name `name`, and loads it back: check(loaded module) sees
// each copy, the layout's text comes back unchanged and nothing is logged as an error.
template <class M, class Check>
void roundTripBothForms(const char* audioTypeId, const char* discreteTypeId, int32_t op, const std::string& name,
                        Check check) {
    LogCapture log;
    TempFolder folder;
    layout::Instance instance;
    std::string first;
    {
        DorvelGroup top(nullptr);
        top.init(&instance, instance.getDSPInfo());
        for (const char* type : {audioTypeId, discreteTypeId}) {
            bool refused = false;
            Dorvel* module = Factory::instance()->newInstanceOrPlaceholder(&instance, type, "", refused);
            ASSERT_NE(module, nullptr);
            module->init(&instance, instance.getDSPInfo());
            top.addDorvel(module);
            Parameter* choice = module->getParameter(M::idOperator);
            choice->setValue(static_cast<double>(op));
            module->parameterChanged(M::idOperator, choice);
            if (Parameter* clip = module->getParameter(M::idClip)) {
                clip->setValue(true);
                module->parameterChanged(M::idClip, clip);
            }
            module->applyName(name);
        }
        first = layout::layoutText(top);
    }
    const std::string path = folder.file("operators.dorvel");
    { std::ofstream(path, std::ios::binary) << first; }
    XMLSerializer reader;
    std::unique_ptr<DorvelGroup> loaded(reader.load(path, &instance, nullptr));
    ASSERT_NE(loaded, nullptr);
    int found = 0;
    for (const auto& [uid, member] : loaded->getMembers()) {
        auto* module = dynamic_cast<M*>(member);
        ASSERT_NE(module, nullptr) << member->getTypeId();
        ++found;
        EXPECT_EQ(module->isClipping(), !module->isDiscreteForm());
        EXPECT_EQ(module->getName(), name);
        check(*module);
    }
    EXPECT_EQ(found, 2);
    EXPECT_EQ(layout::layoutText(*loaded), first);
    EXPECT_TRUE(log.texts("E:").empty());
}

}  // namespace quorel::test::operators
