#pragma once
// The layout and preset attributes in which a per-bin graph is saved. Two of them share their
// spelling with preference keys without being any: they live in a module's attribute map only.

namespace quorel::graphattributes {

inline constexpr const char* values = "valuesForBin";
inline constexpr const char* sampleRate = "SampleRate";
inline constexpr const char* fftSize = "FFTSize";

}  // namespace quorel::graphattributes
