#pragma once
// Texts shared by the port names of the generators and gate modules.

#include <string>

namespace quorel {

// " [0, " + the value as a default-formatted stream prints a double (six significant digits,
// "22050") + "]": the tail of a port name that shows a frequency range. Locale-free.
std::string frequencyRangeSuffix(double upperLimit);

}  // namespace quorel
