#pragma once
// The control kinds of a parameter: which editor shows it.

#include <cstdint>

namespace quorel {

inline constexpr int32_t controlHidden = 0;
inline constexpr int32_t controlSlider = 1;
inline constexpr int32_t controlCheckBox = 2;
inline constexpr int32_t controlChoice = 3;
inline constexpr int32_t controlTextBox = 4;
inline constexpr int32_t controlTextArea = 5;
inline constexpr int32_t controlPushButton = 6;
inline constexpr int32_t controlFileSelector = 7;
inline constexpr int32_t controlValueDisplay = 10;
inline constexpr int32_t controlLargeDisplay = 13;  // a read-only text in a large font
inline constexpr int32_t controlKnob = 14;

}  // namespace quorel
