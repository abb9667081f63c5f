/*
 * Builds the port name texts that show a frequency range, with the limit taken from the DSP
 * settings.
 */
#include "modules/shared/Ports.h"

#include <charconv>

#include "base/Translation.h"
#include "core/DSPInfo.h"

namespace quorel {

std::string frequencyRangeSuffix(double upperLimit) {
    char digits[32];
    auto result = std::to_chars(digits, digits + sizeof digits, upperLimit, std::chars_format::general, 6);
    std::string text = " [0, ";
    // to_chars writes no terminating zero, so the length comes from result.ptr.
    text.append(digits, result.ptr);
    text += "]";
    return text;
}

std::string frequencyPortName(const char* text, const DSPInfo* settings) {
    std::string name = translate(text);
    if (settings != nullptr) name += frequencyRangeSuffix(settings->nyquist);
    return name;
}

}  // namespace quorel
