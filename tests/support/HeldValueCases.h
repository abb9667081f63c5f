#pragma once
// Amplitudes a file, a state chunk or an OSC sender may name for a Gain's "Amplitude" (hard
// range 0 to +10 dB) and a Gain (unlimited)'s (0 to +100 dB), with the value a load must make of
// each: the range's nearer end, the default for no number, and a value inside the range to the
// bit. The tests of each way in run this one table.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace quorel::test {

struct HeldValueCase {
    const char* type;   // the module's type id
    const char* text;   // the value as the outside names it
    double expected;    // the amplitude the module must take
    bool held;          // a log line must name the module and parameter
};

inline constexpr double plusTenDecibels = 3.1622776601683795;

inline const std::vector<HeldValueCase>& heldValueCases() {
    static const std::vector<HeldValueCase> cases = {
        {"com.quorel.Gain", "100", plusTenDecibels, true},
        {"com.quorel.Gain", "1e30", plusTenDecibels, true},
        {"com.quorel.Gain", "1e308", plusTenDecibels, true},
        {"com.quorel.Gain", "1e400", plusTenDecibels, true},  // beyond every double
        {"com.quorel.Gain", "nan", 1.0, true},
        {"com.quorel.Gain", "-inf", 1.0, true},
        {"com.quorel.GainUnlimited", "1e6", 100000.0, true},
        {"com.quorel.Gain", "0.30000000000000004", 0.30000000000000004, false},
    };
    return cases;
}

inline void PrintTo(const HeldValueCase& c, std::ostream* out) { *out << c.type << " at " << c.text; }

// The case's test name: the type's last word and the text, letters and digits only.
inline std::string heldValueCaseName(const testing::TestParamInfo<HeldValueCase>& info) {
    std::string type = info.param.type;
    std::string name = type.substr(type.rfind('.') + 1) + "_";
    for (const char* c = info.param.text; *c != 0; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : (*c == '-' ? 'm' : '_');
    return name;
}

// The log lines among texts that name the module's uid and the parameter.
inline size_t heldLinesNaming(const std::vector<std::string>& texts, const std::string& uid,
                              const std::string& parameter = "Amplitude") {
    size_t count = 0;
    for (const std::string& line : texts)
        if (line.find("(" + uid + ")") != std::string::npos &&
            line.find("parameter \"" + parameter + "\"") != std::string::npos)
            ++count;
    return count;
}

}  // namespace quorel::test
