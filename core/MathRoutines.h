#pragma once

#include <array>

namespace quorel {

// Red, green and blue (0..1) of light of the given wavelength in nanometres (380..780 visible).
void wavelengthToRGB(std::array<float, 3>& rgb, double wavelengthNm);

// Base-2 logarithm as ln(x) * (1 / ln 2); for x <= 0 (or NaN) the natural logarithm's own
// result (-inf or NaN) is returned unscaled.
double log2Checked(double x);

}  // namespace quorel
