#pragma once

#include <string_view>

namespace quorel {

// Asks the desktop to open the URL with its default handler (xdg-open), without waiting for it.
// A text that is no ASCII URL is refused with an error line.
void openURL(std::string_view url);

}  // namespace quorel
