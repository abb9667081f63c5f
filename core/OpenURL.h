#pragma once

#include <string_view>

namespace quorel {

// Asks the desktop to open the URL with its default handler (xdg-open), without waiting for it.
// A text that is no ASCII URL is refused with an error line.
void openURL(std::string_view url);

// Whether the text is an address worth opening from outside input (a comment, a skin's author
// address): printable ASCII without blanks, "http://" or "https://" (any case) and more.
bool isWebAddress(std::string_view address);

}  // namespace quorel
