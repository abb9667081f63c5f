#include "core/NumberText.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace quorel {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// White space and control characters of the ASCII range; bytes with the top bit set are neither.
bool isBlankOrControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
}

}  // namespace

bool QStringToDouble(std::string_view text, double& out) {
    if (text.empty()) return false;

    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    while (p != end && isBlankOrControl(*p)) ++p;

    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }

    // The number is rebuilt in the one form std::from_chars reads ("digits.digitsE-exp"), which
    // gives the correctly rounded value whatever the locale.
    std::string number;
    number.reserve(static_cast<size_t>(end - p) + 2);
    size_t integerDigits = 0;
    size_t digits = 0;
    size_t leadingZeros = 0;  // zeros before the first non-zero digit, integer and fraction alike
    auto takeDigits = [&](bool integerPart) {
        while (p != end && isDigit(*p)) {
            if (leadingZeros == digits && *p == '0') ++leadingZeros;
            number.push_back(*p);
            ++digits;
            if (integerPart) ++integerDigits;
            ++p;
        }
    };
    takeDigits(true);
    if (p != end && (*p == '.' || *p == ',')) {
        number.push_back('.');
        ++p;
        takeDigits(false);
    }
    if (digits == 0) {
        out = 0.0;
        return false;
    }

    // The exponent letter counts only when at least one digit follows it.
    int64_t exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')) {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (q != end && (*q == '-' || *q == '+')) {
            negativeExponent = *q == '-';
            ++q;
        }
        if (q != end && isDigit(*q)) {
            // Saturates far beyond any double's range instead of wrapping.
            constexpr int64_t exponentLimit = 1000000000;
            while (q != end && isDigit(*q)) {
                if (exponent < exponentLimit) exponent = exponent * 10 + (*q - '0');
                ++q;
            }
            if (exponent > exponentLimit) exponent = exponentLimit;
            if (negativeExponent) exponent = -exponent;
            number.push_back('e');
            number += std::to_string(exponent);
            p = q;
        }
    }

    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                        std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Power of ten of the leading non-zero digit decides between overflow and underflow.
        const int64_t leadingPower =
            static_cast<int64_t>(integerDigits) - 1 - static_cast<int64_t>(leadingZeros) + exponent;
        errno = ERANGE;
        if (leadingPower > 0) return false;  // beyond the largest double: no value to report
        value = 0.0;
    } else if (result.ec != std::errc()) {
        out = 0.0;
        return false;
    }

    out = negative ? -value : value;
    return p == end;
}

bool QStringToDouble(const char* text, double& out) {
    if (text == nullptr) return false;
    return QStringToDouble(std::string_view(text, std::strlen(text)), out);
}

void doubleToString(std::string& out, bool forceDot, double value) {
    // The text never depends on the locale, so there is no decimal comma to mend.
    (void)forceDot;

    // A value outside the 64-bit range has no integer truncation and never counts as whole.
    constexpr double twoTo63 = 9223372036854775808.0;
    bool whole = false;
    if (value >= -twoTo63 && value < twoTo63) {
        const auto truncated = static_cast<int64_t>(value);
        whole = std::fabs(value - static_cast<double>(truncated)) <= 2.220446049250313e-16;
    }

    char buffer[128];
    std::to_chars_result written;
    if (whole) {
        written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    } else if (std::fabs(value) >= 1e12 || std::fabs(value) <= 1e-6) {
        written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 16);
    } else {
        written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    }
    if (written.ec != std::errc()) {
        out = "0.0";
        return;
    }
    out.assign(buffer, written.ptr);
}

void decibelsToString(std::string& out, double gain, const char* silent) {
    if (!(gain > 0.0)) {
        out = silent;
        return;
    }
    // A double's decibels stay within +-6,500, so the rounding loses nothing beyond the sixth place;
    // adding 0.0 turns a -0.0 it leaves into 0.0. What is left whole reads as doubleToString writes
    // it, the rest in its six places (also 0.000001, which doubleToString would write in full).
    const double decibels = std::round(20.0 * std::log10(gain) * 1e6) / 1e6 + 0.0;
    if (decibels == std::trunc(decibels)) {
        doubleToString(out, true, decibels);
        return;
    }
    char buffer[32];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, decibels, std::chars_format::fixed, 6);
    out.assign(buffer, written.ptr);
}

}  // namespace quorel
