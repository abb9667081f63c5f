#pragma once
// Texts shared by the port names of the audio and control modules.

#include <string>

namespace quorel {

class DSPInfo;

// " [0, " + the value in the general format with six significant digits + "]", locale-free:
// the tail of a port name that shows a frequency range. 22050 gives " [0, 22050]", 5512.5 gives
// " [0, 5512.5]".
std::string frequencyRangeSuffix(double upperLimit);

// The translated base text followed by the Nyquist range of the settings (none without settings).
std::string frequencyPortName(const char* text, const DSPInfo* settings);

}  // namespace quorel
