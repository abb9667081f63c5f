#pragma once
// The build's editor inside a real host's window, as its tests read it from the screen and drive
// it: its audio pins counted in the pixels, a module inserted from the canvas's menu, the saved
// state's layout read back.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/testhost/HostDisplay.h"

namespace quorel::test {

inline bool isPinColour(const Rgb& c) { return c.red > 200 && c.green > 170 && c.green < 230 && c.blue < 100; }

// The editor's audio pins (yellow 5 by 5 squares: cables are too thin to hold one) in the picture.
inline int audioPins(const Pixels& pixels) {
    std::vector<std::pair<int, int>> corners;
    const Rect& a = pixels.area;
    for (int y = a.y; y + 5 < a.y + a.height; ++y)
        for (int x = a.x; x + 5 < a.x + a.width; ++x) {
            bool block = true;
            for (int dy = 0; dy < 5 && block; ++dy)
                for (int dx = 0; dx < 5 && block; ++dx) block = isPinColour(pixels.at(x + dx, y + dy));
            if (!block) continue;
            bool known = false;
            for (const auto& [cx, cy] : corners) known = known || (std::abs(cx - x) < 8 && std::abs(cy - y) < 8);
            if (!known) corners.emplace_back(x, y);
        }
    return static_cast<int>(corners.size());
}

// The editor of the host's window HOST: the window of that size inside it (800 by 600, the
// editor's size), once it shows; empty after LIMIT.
inline std::optional<Rect> editorIn(HostDisplay& screen, Window host, std::chrono::seconds limit) {
    std::optional<Window> inside;
    if (!waitUntil([&] { return (inside = screen.childSized(host, 800, 600)).has_value(); }, limit)) return std::nullopt;
    return screen.geometry(*inside);
}

// A click on the canvas's background at the editor's (120, 420), then its menu there (a right
// click): the first submenu's first module (Down lights the menu's first row, Right opens its
// submenu, Return takes its first entry). True once the module's pins show; the menu's picture
// goes to MENUSHOT.
inline bool insertFromTheCanvasMenu(HostDisplay& screen, const Rect& editor, const std::filesystem::path& menuShot) {
    const int x = editor.x + 120, y = editor.y + 420;
    const int before = audioPins(screen.grab(editor));
    screen.click(x, y);
    screen.click(x, y, 3);
    // The menu opens at the pointer: light rows right of it where the canvas was even.
    if (!waitUntil(
            [&] {
                const Rgb inMenu = screen.grab({x + 40, y + 8, 1, 1}).rgb[0];
                return inMenu.red > 150 && inMenu.green > 150 && inMenu.blue > 150;
            },
            std::chrono::seconds(30)))
        return false;
    screen.screenshot(DefaultRootWindow(screen.display), menuShot);
    screen.key("Down");
    screen.key("Right");
    screen.key("Return");
    return waitUntil([&] { return audioPins(screen.grab(editor)) > before; }, std::chrono::seconds(60));
}

// The bytes of base64 TEXT; characters outside the alphabet (line breaks, indentation) are skipped.
inline std::vector<uint8_t> base64Bytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        else if (c >= '0' && c <= '9') value = c - '0' + 52;
        else if (c == '+') value = 62;
        else if (c == '/') value = 63;
        if (value < 0) continue;
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<uint8_t>((buffer >> bits) & 0xff));
        }
    }
    return bytes;
}

// The text between OPEN (an element's start, up to its '>') and CLOSE after it in TEXT.
inline std::string elementText(const std::string& text, const std::string& open, const std::string& close) {
    const size_t element = text.find(open);
    if (element == std::string::npos) return {};
    const size_t start = text.find('>', element), end = text.find(close, element);
    if (start == std::string::npos || end == std::string::npos || end < start) return {};
    return text.substr(start + 1, end - start - 1);
}

}  // namespace quorel::test
