#pragma once
// A saved layout compared with the text the hosted modules wrote when its fixture was made
// (tests/fixtures/hosting/<name>), so that a change to the module classes cannot change what a
// layout holds. Set DORVEL_WRITE_FIXTURES=1 to write the fixture from the current code instead.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace quorel::test {

// The text without the module element of the given type (a plug-in that not every machine has).
inline std::string withoutModule(std::string text, const std::string& typeId) {
    for (size_t at = text.find("<Dorvel id="); at != std::string::npos; at = text.find("<Dorvel id=", at + 1)) {
        const size_t tag = text.find('>', at);
        if (text.substr(at, tag - at).find(" type=\"" + typeId + "\"") == std::string::npos) continue;
        const size_t lineStart = text.rfind('\n', at) + 1;
        const size_t end = text.find("</Dorvel>\n", at);
        if (end == std::string::npos) break;
        text.erase(lineStart, end + 10 - lineStart);
        break;
    }
    return text;
}

// Module ids are made afresh in every run; they are compared as placeholders.
inline void expectLayoutAsFixture(const std::string& saved, const std::string& name) {
    const std::string text = std::regex_replace(saved, std::regex("UID_[0-9]+"), "UID_n");
    const std::string path = std::string(DORVEL_FIXTURES) + "/hosting/" + name;
    if (const char* write = std::getenv("DORVEL_WRITE_FIXTURES"); write != nullptr && std::string(write) == "1") {
        std::ofstream(path, std::ios::binary) << text;
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no fixture " << path;
    std::ostringstream stored;
    stored << in.rdbuf();
    EXPECT_EQ(text, stored.str()) << "the layout differs from " << path;
}

}  // namespace quorel::test
