#pragma once
// Posting key presses and releases to the system, as the key sender module does. The codes are
// the ones the module's tables hold (the virtual key codes of the desktop the layouts come
// from); the poster maps them to the keys of the X display. Events reach X11 and XWayland
// clients only.

#include <cstdint>

namespace quorel::keyevents {

// The X keysym of a key code, 0 for a code the table does not hold.
unsigned long keysymOf(uint16_t code);

class Poster {
public:
    virtual ~Poster() = default;
    // GUI thread. False when nothing was posted (no display, no XTest, an unknown code).
    virtual bool post(uint16_t code, bool down) = 0;
};

// The X Test poster on the display that DISPLAY names, opened on first use. Without a display,
// or without the XTest extension, it posts nothing and says so once in the log.
Poster& systemPoster();

}  // namespace quorel::keyevents
