// The badge textures of module boxes, made in a real GL context (Mesa) as the canvas makes them.

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <wx/glcanvas.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Skin.h"
#include "gui/widgets/SkinGraphics.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

namespace fs = std::filesystem;

TEST(BadgeTexturesTest, DefaultBadgesLoadAndBadSizesAreAnsweredAndLoggedWithoutABox) {
    REQUIRE_DISPLAY();
    TestFrame frame(wxSize(64, 64));
    const int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0};
    auto* canvas = new wxGLCanvas(frame.panel(), wxID_ANY, attributes, wxDefaultPosition, wxSize(64, 64));
    pump(50);
    wxGLContext context(canvas);
    ASSERT_TRUE(context.IsOK());
    ASSERT_TRUE(canvas->SetCurrent(context));

    const std::string resources = std::string(DORVEL_PLUGIN_FOLDER) + "/DORVELVSTP2";
    TempFolder user;
    fs::create_directories(user.file("Skins/Odd"));
    fs::copy_file(resources + "/Skins/default/qbutton.up.png", user.file("Skins/Odd/wide.png"));  // 64 x 16
    std::ofstream(user.file("Skins/Odd/skin")) << "passthrough.image = wide.png\n";
    Skin skin(SkinRoots{resources, {user.str(), "", ""}});

    ASSERT_TRUE(skin.load("default"));
    shownMessages().clear();
    EXPECT_EQ(skin.loadStateImages(), "");
    ASSERT_NE(g_muteTexture, 0u);
    EXPECT_TRUE(glIsTexture(g_muteTexture));
    glBindTexture(GL_TEXTURE_2D, g_muteTexture);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    // The texture's first row is the picture's bottom row: the mute ring's lowest point.
    std::vector<unsigned char> pixels(32 * 32 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_GT(pixels[(3 * 32 + 16) * 3], 200) << "the red ring near the bottom";
    EXPECT_LT(pixels[(3 * 32 + 16) * 3 + 1], 100);

    // The mute file the skin does not have comes from the default skin; a 64 x 16 passthrough
    // badge is fine, a picture that is not a power of two is answered and logged as an error.
    // No box: the canvas sets its badges up inside the host's paint and idle calls.
    ASSERT_TRUE(skin.load("Odd"));
    EXPECT_EQ(skin.loadStateImages(), "");
    fs::copy_file(resources + "/images/peakOn.gif", user.file("Skins/Odd/wide.png"), fs::copy_options::overwrite_existing);
    LogCapture log;
    const std::string notPowerOfTwo = "Image size not a power of 2: " + user.file("Skins/Odd/wide.png");
    EXPECT_EQ(skin.loadStateImages(), notPowerOfTwo);
    std::ofstream(user.file("Skins/Odd/wide.png")) << "garbage";
    const std::string unreadable = "Unable to load: " + user.file("Skins/Odd/wide.png");
    EXPECT_EQ(skin.loadStateImages(), unreadable);
    EXPECT_TRUE(shownMessages().empty());
    const std::vector<std::string> errors = log.texts("E:");
    for (const std::string& line : {notPowerOfTwo, unreadable})
        EXPECT_NE(std::find(errors.begin(), errors.end(), line), errors.end()) << line;

    // An empty default skin names no badge image: none is looked for, and that is no error.
    TempFolder bare;
    fs::create_directories(bare.file("Skins/default"));
    std::ofstream(bare.file("Skins/default/skin")) << "";
    Skin empty(SkinRoots{bare.str(), {}});
    ASSERT_TRUE(empty.load("default"));
    LogCapture emptyLog;
    EXPECT_EQ(empty.loadStateImages(), "");
    EXPECT_NE(g_muteTexture, 0u);
    EXPECT_NE(g_passthroughTexture, 0u);
    EXPECT_EQ(emptyLog.texts("E:"), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorel::test
