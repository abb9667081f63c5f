#pragma once
// What a key press in the window of a hosted VST2 plug-in's editor becomes for the plug-in: the
// arguments of effEditKeyDown and effEditKeyUp. Plain rules, testable without a display.

#include <cstdint>

namespace quorel {

struct VSTKeyArguments {
    int32_t character = 0;  // index: the key code below 300, letters in lower case, Return as 3
    int32_t virtualKey = 0;  // value: a VKEY_ code, 0 for keys without one
    float modifier = 0.0f;   // opt: one of MODIFIER_CONTROL (8), MODIFIER_SHIFT (1), MODIFIER_ALTERNATE (2)
};

// The VKEY_ code of a toolkit key code (WXK_), 0 for unlisted codes.
int32_t vstVirtualKey(int keyCode);

// Only one modifier is passed: control before shift before alt.
VSTKeyArguments vstKeyArguments(int keyCode, bool control, bool shift, bool alt);

}  // namespace quorel
