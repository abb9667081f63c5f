/*
 * Builds the parameters the OSC modules have in common, applies the address command, and converts
 * between numbers and text with formats typed by the user. Both scanOne and printOne pass the
 * format through checkFormat before the C library sees it, because sscanf and snprintf trust the
 * format to match the argument they are given.
 */
#include "modules/osc/OSCModuleShared.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/Parameter.h"
#include "core/StringRoutines.h"

namespace quorel::osc {

// The discrete form ignores the count. Otherwise a base "X" gives "X" for 8 and "X_16" for 16.
std::string variantTypeId(const char* base, uint32_t count, bool discrete, const char* discreteBase) {
    if (discrete) return discreteBase;
    return count == 8 ? std::string(base) : std::string(base) + "_" + std::to_string(count);
}

Parameter* makeAddressParameter(ParameterSource* owner) {
    auto* address = new Parameter(owner, idAddress, "OSC Address", "", 4, true, "", Parameter::curveLinear);
    address->setAttribute("useLargeTextBox400", "1");
    return address;
}

Parameter* makeTypeParameter(ParameterSource* owner, int32_t id, uint32_t position,
                             const std::vector<const char*>& labels) {
    char name[64];
    std::snprintf(name, sizeof name, "OSC Parameter %u Type", position);
    // The value is an index into labels, so three labels give the range 0 to 2. The list must not
    // be empty, since the size is unsigned and subtracting one would wrap.
    auto* type = new Parameter(owner, id, name, 3, true, 0.0, 0.0, double(labels.size() - 1), 1.0, "", 0,
                               Parameter::curveLinear, "");
    std::vector<std::string> choices;
    for (const char* label : labels) choices.push_back(translate(label));
    type->setChoices(choices);
    return type;
}

Parameter* makeValueParameter(ParameterSource* owner, int32_t id, uint32_t position) {
    char name[64];
    std::snprintf(name, sizeof name, "OSC Parameter %u Value", position);
    auto* value = new Parameter(owner, id, name, "", 4, true, "", Parameter::curveLinear);
    value->setAttribute("useLargeTextBox", "1");
    return value;
}

bool handleAddressSet(Dorvel& module, const std::string& command, const std::vector<OSCArgument>& arguments) {
    if (command != "address_set") return false;
    if (arguments.empty() || arguments.front().type != OSCArgument::typeString) return true;
    Parameter* address = module.getParameter(idAddress);
    if (address == nullptr) return true;
    // The value is set before the update is fired, so the announcement finds the new text in
    // place.
    module.setParameterValue(address, arguments.front().stringValue);
    module.fireParameterUpdate(address, true);
    return true;
}

std::vector<std::string> splitValueList(const std::string& value) {
    std::string trimmed;
    // Trimming acts on the whole text before the cut, not on the single pieces.
    trim(value, trimmed);
    std::vector<std::string> list;
    splitString(trimmed, ";", list);
    return list;
}

namespace {

// The check of isSafeFormat; tells whether the one conversion carries the "l" modifier.
bool checkFormat(const std::string& format, FormatKind kind, bool& longModifier) {
    // Set first, so that every early return leaves the caller a defined value.
    longModifier = false;
    const bool scanning = kind == FormatKind::scanFloat || kind == FormatKind::scanInt;
    const bool floating = kind == FormatKind::scanFloat || kind == FormatKind::printDouble;
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        ++i;
        // "%%" prints or matches a percent sign and takes no argument, so it is not counted.
        if (i < format.size() && format[i] == '%') continue;
        if (!scanning)
            while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr) ++i;
        // Steps over a run of digits and accepts up to two, including none: "%12d" passes, "%123d"
        // does not.
        auto digits = [&] {
            size_t start = i;
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
            return i - start <= 2;
        };
        if (!digits()) return false;
        if (!scanning && i < format.size() && format[i] == '.') {
            ++i;
            if (!digits()) return false;
        }
        // Only one "l" is stepped over, so in "%llf" the second one fails as a conversion letter.
        if (floating && i < format.size() && format[i] == 'l') {
            longModifier = true;
            ++i;
        }
        // The text ended inside a conversion, as in "%5".
        if (i >= format.size()) return false;
        const char* allowed = floating ? "fFeEgGaA" : scanning ? "di" : "dioxXuc";
        if (std::strchr(allowed, format[i]) == nullptr) return false;
        // "F" is in the letters shared with printing but is refused for scanning.
        if (scanning && format[i] == 'F') return false;
        ++conversions;
    }
    // With no conversion the number would be left out; with two, as in "%d %d", the C library
    // would reach for an argument that was not passed.
    return conversions == 1;
}

}  // namespace

bool isSafeFormat(const std::string& format, FormatKind kind) {
    bool longModifier = false;
    return checkFormat(format, kind, longModifier);
}

// The formats are the user's, checked above: one conversion of the argument's own type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
bool scanOne(const std::string& text, const std::string& format, FormatKind kind, double& value) {
    // sscanf writes a double for "%lf" but a float for "%f", so the modifier decides which
    // variable's address is passed; a mismatch would corrupt memory or the result.
    bool longModifier = false;
    if (!checkFormat(format, kind, longModifier)) return false;
    if (kind == FormatKind::scanInt) {
        int scanned = 0;
        // Empty text makes sscanf return EOF, which fails here too, and value keeps its old
        // content. Literal text after the number is not verified: "%d Hz" accepts "5".
        if (std::sscanf(text.c_str(), format.c_str(), &scanned) != 1) return false;
        value = scanned;
    } else if (longModifier) {
        double scanned = 0.0;
        if (std::sscanf(text.c_str(), format.c_str(), &scanned) != 1) return false;
        value = scanned;
    } else {
        float scanned = 0.0f;
        if (std::sscanf(text.c_str(), format.c_str(), &scanned) != 1) return false;
        value = scanned;
    }
    return true;
}

bool printOne(char* buffer, size_t size, const std::string& format, FormatKind kind, double value) {
    // The size is tested first because the next line writes a terminator into the buffer.
    if (size == 0 || !isSafeFormat(format, kind)) return false;
    buffer[0] = 0;
    // For example -2.7 gives -2 and 3e9 gives 2147483647; NaN fails all three comparisons and
    // gives 0.
    if (kind == FormatKind::printInt) {
        // Truncated toward zero; out of range saturates instead of being undefined.
        int integer = value >= 2147483647.0 ? 2147483647 : value <= -2147483648.0 ? int(-2147483647 - 1)
                      : value == value                  ? int(value)
                                                        : 0;
        std::snprintf(buffer, size, format.c_str(), integer);
    } else {
        // printf takes a double for both "%f" and "%lf", so the modifier needs no separate branch
        // as in scanOne. Output longer than the buffer is cut and still returns true.
        std::snprintf(buffer, size, format.c_str(), value);
    }
    return true;
}
#pragma GCC diagnostic pop

}  // namespace quorel::osc
