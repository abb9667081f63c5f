#pragma once
// Installs what the GUI library brings to the process-wide services: the skin's start and close,
// the message box presenter, the message catalogue lookup, the editor runtime and the editor's
// content. Every plug-in build calls it once
// before its first plug-in object starts; nothing here needs a display until a box is shown.

#include <string>

namespace quorel {

void installGuiServices();

// Creates the skin over the application's folders and loads the named skin (the start-up's
// step); closeSkin deletes it so that a later start makes a new one.
void loadSkin(const std::string& name);
void closeSkin();

}  // namespace quorel
