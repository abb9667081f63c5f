// One parameter written on the audio thread (a module's own change, published in its block)
// while the instance's thread holds an offline file's choice text, saves the value and shows it,
// and the OSC thread sets it too. Every reader sees a value and its text as one: a choice text
// that names a choice, a stored text that reads back as one of the written numbers. Built with
// ThreadSanitizer (scripts/tsan.sh) it also reports any access the threads share without order.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/Parameter.h"
#include "tests/support/ParameterTestSupport.h"

namespace quorel::test {
namespace {

constexpr int rounds = 20000;

TEST(ParameterThreads, AValueAndItsTextStayOneRecordAcrossThreads) {
    RecordingSource owner("switcher");
    Parameter* active = owner.add(
        new Parameter(&owner, 0, "Active Output", 3, true, 0.0, 0.0, 3.0, 1.0, "", 0, Parameter::curveLinear, ""));
    active->setChoices({"Output 1", "Output 2", "Output 3", "Output 4"});
    const std::vector<std::string> choices = active->getChoices();

    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int k = 0; k < rounds; ++k) active->setValue(static_cast<double>(k % 4));
    });
    std::thread osc([&] {
        for (int k = 0; !done.load(); ++k) active->setValue(static_cast<int32_t>(3 - k % 4));
    });
    int badTexts = 0;
    int badStored = 0;
    for (int k = 0; k < rounds; ++k) {
        if (k % 16 == 0) active->holdChoiceText("Output 9");
        std::string shown;
        active->getValue(shown);
        if (std::find(choices.begin(), choices.end(), shown) == choices.end()) ++badTexts;
        const std::string held = active->getHeldChoiceText();
        if (!held.empty() && held != "Output 9") ++badStored;
        std::string stored;
        StoredValueText(*active).get(stored);
        const double number = std::stod(stored);
        if (number != 0.0 && number != 1.0 && number != 2.0 && number != 3.0) ++badStored;
    }
    audio.join();
    done.store(true);
    osc.join();
    EXPECT_EQ(badTexts, 0);
    EXPECT_EQ(badStored, 0);
}

}  // namespace
}  // namespace quorel::test
