#pragma once
// Numbers to and from text, independent of the process locale (which belongs to the host).

#include <string>
#include <string_view>

namespace quorel {

// Parses leading white space and control characters, an optional sign, digits with "." or ","
// as the decimal separator and an optional exponent ("e", "E", "d" or "D").
// No digit: out = 0, false. An empty or null text: false, out untouched.
// A value beyond the double range: errno = ERANGE, false, out untouched.
// A value too small for a double gives 0 (errno = ERANGE).
// Otherwise out is written, and the result is true only when the whole text was used.
bool QStringToDouble(std::string_view text, double& out);
bool QStringToDouble(const char* text, double& out);

// Whole numbers as "%.1f" (3 -> "3.0"); magnitudes of at least 1e12 or at most 1e-6 as "%.16e";
// everything else as "%f". The decimal point is always "."; forceDot is kept for callers that
// ask for it explicitly.
void doubleToString(std::string& out, bool forceDot, double value);

// 20 log10 of a gain as doubleToString writes it, taken first to the six places "%f" shows: a gain
// computed from typed decibels reads back as typed ("-6" as "-6.0", not "-6.000000"), as a whole
// number of decibels already did. `silent` is the text of a gain of 0 or less.
void decibelsToString(std::string& out, double gain, const char* silent);

}  // namespace quorel
