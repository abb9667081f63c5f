#pragma once
// Values a file, a state chunk or an OSC sender may name for a Gain's "Amplitude" (hard range 0
// to +10 dB) and a Gain (unlimited)'s (0 to +100 dB), for choices and an integer, and for a value
// the module itself writes beyond its nominal range, with the value a load must make of each:
// the range's nearer end (infinities too), the default for NaN, the entry the module reads for a
// choice between two, the value it had for a text with no number (or no finite one where no
// range holds), and a value inside the range (or one the module wrote) to the bit. The tests of each
// way in run this one table.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quorel::test {

struct HeldValueCase {
    const char* type;   // the module's type id
    const char* text;   // the value as the outside names it
    double expected;    // the value the module must take
    bool held;          // a log line must name the module and parameter
    bool noNumber = false;  // the text holds none: the parameter keeps the value it had
    int32_t id = 0;
    const char* parameter = "Amplitude";
};

inline constexpr double plusTenDecibels = 3.1622776601683795;

inline const std::vector<HeldValueCase>& heldValueCases() {
    static const std::vector<HeldValueCase> cases = {
        {"com.quorel.Gain", "100", plusTenDecibels, true},
        {"com.quorel.Gain", "1e30", plusTenDecibels, true},
        {"com.quorel.Gain", "1e308", plusTenDecibels, true},
        {"com.quorel.Gain", "1e400", plusTenDecibels, true},  // beyond every double
        {"com.quorel.Gain", "nan", 1.0, true},
        {"com.quorel.Gain", "-inf", 0.0, true},
        {"com.quorel.Gain", "inf", plusTenDecibels, true},
        {"com.quorel.Gain", "abc", 1.0, true, true},
        {"com.quorel.Gain", "1e", 1.0, true, true},
        {"com.quorel.Gain", "", 1.0, true, true},
        {"com.quorel.GainUnlimited", "1e6", 100000.0, true},
        {"com.quorel.Gain", "0.30000000000000004", 0.30000000000000004, false},
        {"com.quorel.BiquadFilter", "99", 7.0, true, false, 0, "Filter Type"},
        {"com.quorel.DelayLine2", "-1", 0.0, true, false, 0, "Interpolation"},
        {"com.quorel.Oscillator", "12", 5.0, true, false, 0, "Wave Type"},
        {"com.quorel.LogicGate", "1e10", 11.0, true, false, 0, "Operator"},
        {"com.quorel.LogicGate", "1e308", 11.0, true, false, 0, "Operator"},
        {"com.quorel.LogicGate", "11", 11.0, false, false, 0, "Operator"},
        {"com.quorel.VariableInt", "1e10", 2147483647.0, true, false, 0, "Value"},
        {"com.quorel.VariableInt", "1e30", 2147483647.0, true, false, 0, "Value"},
        {"com.quorel.VariableInt", "1e308", 2147483647.0, true, false, 0, "Value"},
        {"com.quorel.VariableInt", "-1e400", -2147483647.0, true, false, 0, "Value"},
        {"com.quorel.VariableInt", "abc", 0.0, true, true, 0, "Value"},
        {"com.quorel.FrequencyValueExtractor", "689.0625", 689.0625, false, false, 0, "Frequency Value"},
        // Between two entries of a choice: the entry the module reads for it.
        {"com.quorel.BiquadFilter", "2.5", 2.0, true, false, 0, "Filter Type"},
        {"com.quorel.DelayLine2", "1.6", 2.0, true, false, 0, "Interpolation"},
        {"com.quorel.Oscillator", "3.5", 4.0, true, false, 0, "Wave Type"},
        {"com.quorel.LogicGate", "2.5", 2.0, true, false, 0, "Operator"},
        {"com.quorel.SyncCreator", "6.5", 6.0, true, false, 0, "Time signature numerator"},
        {"com.quorel.AudioSwitcher", "2.5", 2.0, true, false, 0, "Active Output"},
        {"com.quorel.VariableInt", "1e", 0.0, true, true, 0, "Value"},
        {"com.quorel.VariableInt", "17x", 0.0, true, true, 0, "Value"},
        // No finite number, for values no range holds: the value the module had.
        {"com.quorel.FrequencyValueExtractor", "nan", 0.0, true, true, 0, "Frequency Value"},
        {"com.quorel.FrequencyValueExtractor.Terminal", "inf", 0.0, true, true, 0, "Frequency Value"},
        {"com.quorel.MagnitudeValueExtractor", "1e400", 0.0, true, true, 0, "Magnitude Value"},
        {"com.quorel.MagnitudeValueExtractor.Terminal", "-inf", 0.0, true, true, 0, "Magnitude Value"},
    };
    return cases;
}

// The cases of a Gain's amplitude alone: what a render through the Gain or its decibels show.
inline std::vector<HeldValueCase> heldAmplitudeCases() {
    std::vector<HeldValueCase> cases;
    for (const HeldValueCase& c : heldValueCases())
        if (std::string(c.parameter) == "Amplitude") cases.push_back(c);
    return cases;
}

inline void PrintTo(const HeldValueCase& c, std::ostream* out) { *out << c.type << " at " << c.text; }

// The case's test name: the type's last word and the text, letters and digits only.
inline std::string heldValueCaseName(const testing::TestParamInfo<HeldValueCase>& info) {
    std::string type = info.param.type;
    std::string name = type.substr(type.rfind('.') + 1) + "_";
    for (const char* c = info.param.text; *c != 0; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : (*c == '-' ? 'm' : '_');
    if (*info.param.text == 0) name += "empty";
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
