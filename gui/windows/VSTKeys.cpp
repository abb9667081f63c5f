/*
 * Turns a toolkit key code and the modifier state into the three numbers of a VST2 key event. A
 * table of code ranges yields the virtual key, and vstKeyArguments adds the character and one
 * modifier. Both functions depend on their arguments alone.
 */
#include "gui/windows/VSTKeys.h"

#include <wx/defs.h>

namespace quorel {

namespace {

// A single key has first equal to last. A longer range needs codes that count up in step on both
// sides: F5 to F12 give 44 to 51.
struct KeyRange {
    int first, last;  // toolkit codes, inclusive
    int32_t vkey;     // of the first; the range counts up
};

// VST 2.4's virtual keys (VKEY_BACK 1 ... VKEY_EQUALS 57).
constexpr KeyRange table[] = {
    {WXK_BACK, WXK_BACK, 1},
    {WXK_TAB, WXK_TAB, 2},
    {WXK_NUMPAD_TAB, WXK_NUMPAD_TAB, 2},
    {WXK_CLEAR, WXK_CLEAR, 3},
    {WXK_RETURN, WXK_RETURN, 4},
    {WXK_NUMPAD_ENTER, WXK_NUMPAD_ENTER, 4},
    {WXK_PAUSE, WXK_PAUSE, 5},
    {WXK_ESCAPE, WXK_ESCAPE, 6},
    {WXK_SPACE, WXK_SPACE, 7},
    {WXK_NUMPAD_SPACE, WXK_NUMPAD_SPACE, 7},
    {WXK_END, WXK_END, 9},
    {WXK_NUMPAD_END, WXK_NUMPAD_END, 9},
    {WXK_HOME, WXK_HOME, 10},
    {WXK_NUMPAD_HOME, WXK_NUMPAD_HOME, 10},
    {WXK_LEFT, WXK_LEFT, 11},
    {WXK_UP, WXK_UP, 12},
    {WXK_RIGHT, WXK_RIGHT, 13},
    {WXK_DOWN, WXK_DOWN, 14},
    {WXK_NUMPAD_LEFT, WXK_NUMPAD_LEFT, 11},
    {WXK_NUMPAD_UP, WXK_NUMPAD_UP, 12},
    {WXK_NUMPAD_RIGHT, WXK_NUMPAD_RIGHT, 13},
    {WXK_NUMPAD_DOWN, WXK_NUMPAD_DOWN, 14},
    {WXK_PAGEUP, WXK_PAGEUP, 15},
    {WXK_NUMPAD_PAGEUP, WXK_NUMPAD_PAGEUP, 15},
    {WXK_PAGEDOWN, WXK_PAGEDOWN, 16},
    {WXK_NUMPAD_PAGEDOWN, WXK_NUMPAD_PAGEDOWN, 16},
    {WXK_SELECT, WXK_SELECT, 17},
    {WXK_PRINT, WXK_PRINT, 18},
    {WXK_SNAPSHOT, WXK_SNAPSHOT, 20},
    {WXK_INSERT, WXK_INSERT, 21},
    {WXK_NUMPAD_INSERT, WXK_NUMPAD_INSERT, 21},
    {WXK_DELETE, WXK_DELETE, 22},
    {WXK_NUMPAD_DELETE, WXK_NUMPAD_DELETE, 22},
    {WXK_HELP, WXK_HELP, 23},
    {WXK_NUMPAD0, WXK_NUMPAD9, 24},
    {WXK_MULTIPLY, WXK_MULTIPLY, 34},
    {WXK_ADD, WXK_ADD, 35},
    {WXK_SEPARATOR, WXK_SEPARATOR, 36},
    {WXK_SUBTRACT, WXK_SUBTRACT, 37},
    {WXK_DECIMAL, WXK_DECIMAL, 38},
    {WXK_DIVIDE, WXK_DIVIDE, 39},
    {WXK_NUMPAD_MULTIPLY, WXK_NUMPAD_MULTIPLY, 34},
    {WXK_NUMPAD_ADD, WXK_NUMPAD_ADD, 35},
    {WXK_NUMPAD_SEPARATOR, WXK_NUMPAD_SEPARATOR, 36},
    {WXK_NUMPAD_SUBTRACT, WXK_NUMPAD_SUBTRACT, 37},
    {WXK_NUMPAD_DECIMAL, WXK_NUMPAD_DECIMAL, 38},
    {WXK_NUMPAD_DIVIDE, WXK_NUMPAD_DIVIDE, 39},
    {WXK_F1, WXK_F4, 40},
    {WXK_NUMPAD_F1, WXK_NUMPAD_F4, 40},
    {WXK_F5, WXK_F12, 44},
    {WXK_NUMLOCK, WXK_NUMLOCK, 52},
    {WXK_SCROLL, WXK_SCROLL, 53},
    {WXK_SHIFT, WXK_SHIFT, 54},
    {WXK_CONTROL, WXK_CONTROL, 55},
    {WXK_ALT, WXK_ALT, 56},
    {WXK_NUMPAD_EQUAL, WXK_NUMPAD_EQUAL, 57},
};

}  // namespace

// The first matching range wins. Numpad 3 lies three past the first code of its range and gives 24
// + 3 = 27; a letter matches none and gives 0.
int32_t vstVirtualKey(int keyCode) {
    for (const KeyRange& range : table)
        if (keyCode >= range.first && keyCode <= range.last) return range.vkey + (keyCode - range.first);
    return 0;
}

VSTKeyArguments vstKeyArguments(int keyCode, bool control, bool shift, bool alt) {
    VSTKeyArguments arguments;
    arguments.virtualKey = vstVirtualKey(keyCode);
    // The toolkit's special keys start at 300, so an arrow key has character 0 and is known by its
    // virtual key alone. Space lies below and sends both, 32 and 7.
    int32_t character = keyCode < 300 ? keyCode : 0;
    // Key-down events carry letters in upper case with or without shift, so Shift+A becomes 97
    // with modifier 1.
    if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
    // Return thus sends character 3 with virtual key 4, while numpad Enter, above 300, sends 0
    // with the same virtual key.
    if (character == WXK_RETURN) character = 3;
    arguments.character = character;
    // The values are not added up: control with shift gives 8, not 9.
    arguments.modifier = control ? 8.0f : shift ? 1.0f : alt ? 2.0f : 0.0f;
    return arguments;
}

}  // namespace quorel
