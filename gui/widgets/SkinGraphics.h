#pragma once
// What the skin gives the toolkit: its button images and the badge textures of module boxes.
// Main (GUI) thread; the textures need the canvas's GL context current.

#include <string>

class wxImage;

namespace quorel {

// The images named by "qbutton.up" and "qbutton.down", read once the GUI runs and again after
// each skin load; empty images when the skin names none or they fail to load.
const wxImage& skinButtonImage(bool down);

// The mute and passthrough badges of module boxes (GL texture names; 0 until loadStateImages).
extern unsigned int g_muteTexture;
extern unsigned int g_passthroughTexture;

// Why a badge image cannot become a texture: "" when it can; otherwise the message start
// ("Unable to load: ", "Image size not a power of 2: ").
std::string badgeImageProblem(int width, int height);

// Makes a texture from the image file: bound, repeat wrapping, linear filters, modulate. A
// failure is logged and leaves the texture name without an image; the answer says what failed
// ("" when nothing did). It shows no box: it runs inside the host's paint and idle calls.
std::string loadTexture(const std::string& path, unsigned int& texture);

}  // namespace quorel
