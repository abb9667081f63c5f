// The skin as the widgets see it: the default skin beside every plug-in build, a user skin over
// it, colours as wxColour, button images and badge image checks.

#include <gtest/gtest.h>
#include <wx/colour.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <filesystem>
#include <fstream>

#include "base/MessageBox.h"
#include "base/Translation.h"
#include "core/Skin.h"
#include "gui/widgets/GuiServices.h"
#include "gui/widgets/ImageFiles.h"
#include "gui/widgets/SkinGraphics.h"
#include "gui/windows/WindowHelpers.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

namespace fs = std::filesystem;

// Checks how a skin is read from disk and what the widgets make of it: colours, button bitmaps,
// panel backgrounds and image paths. Some tests load a local Skin from explicit roots. Those that
// go through widget helpers use the shared instance, which takes destroy, setRoots and load in
// that order. The shared skin, the bundle folder and the message presenter outlive a single test,
// so tests that change them put a plain state back at their end.
const char* const buildNames[] = {"DORVELVSTP2",  "DORVELVSTP216",  "DORVELVSTP232",  "DORVELVSTP264",
                                  "DORVELVSTIP2", "DORVELVSTIP216", "DORVELVSTIP232", "DORVELVSTIP264"};

// The macro is wrapped in a std::string first because two character pointers cannot be added.
// "DORVELVSTP2" becomes the plug-in folder followed by "/DORVELVSTP2".
std::string buildResources(const char* name) { return std::string(DORVEL_PLUGIN_FOLDER) + "/" + name; }

TEST(SkinGraphicsTest, DefaultSkinLoadsFromEveryBuildsResources) {
    for (const char* name : buildNames) {
        SkinRoots roots{buildResources(name), {}};
        Skin skin(roots);
        ASSERT_TRUE(skin.load("default")) << name;
        EXPECT_EQ(skin.m_name, "Dorvel Default") << name;
        EXPECT_EQ(skin.m_groupsFont, roots.resources + "/images/DIXON1.TTF") << name;
        EXPECT_TRUE(fs::is_regular_file(roots.resources + "/images/DIXON1-LICENCE.txt")) << name;
        EXPECT_TRUE(fs::is_regular_file(roots.resources + "/images/peakOn.gif")) << name;
        EXPECT_TRUE(fs::is_regular_file(skin.m_buttonUpImagePath)) << name;
        EXPECT_FALSE(skin.m_normalFont.empty());
        EXPECT_TRUE(skin.hasWindowBackground());
    }
}

TEST(SkinGraphicsTest, DefaultSkinSetsEveryKey) {
    SkinRoots roots{buildResources("DORVELVSTP2"), {}};
    std::ifstream in(roots.resources + "/Skins/default/skin");
    std::map<std::string, std::string> entries;
    // Reads the raw file without load(), so a key counts as present when the file itself sets it,
    // not when some fallback supplies a value.
    Skin::readEntries(in, entries, "default", false);
    for (const char* key :
         {"background.color", "cable.discrete.color.hover", "connector.magnitude.color.selected", "cable.magnitude.stipple",
          "body.color.top", "body.status.inactive.font.color", "defective.color", "outline.color", "radar.content.color",
          "selectionbox.color", "qbutton.color.down", "qbar.color", "dorvel.window.background.color",
          "application.window.background.color", "connector.in.spacing", "connector.out.spacing",
          "connector.hover.delta", "name", "author", "author.url", "description", "mute.image", "passthrough.image",
          "qbutton.up", "qbutton.down", "font.body.normal.mac", "font.body.state.mac", "font.HUD.mac",
          "font.body.groups.mac"})
        EXPECT_TRUE(entries.count(key)) << key;
    // The list above samples 29 keys; the total notices a key lost or added outside it. Entries
    // sit in a map, so a key written twice counts once.
    EXPECT_EQ(entries.size(), 69u) << "every key of the table";
}

TEST(SkinGraphicsTest, UserSkinOverridesTheDefault) {
    TempFolder user;
    fs::create_directories(user.file("Skins/Night"));
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // skin is loaded.
    std::ofstream(user.file("Skins/Night/skin")) << "name = Night\ndorvel.window.background.color = 20,30,40,255\n"
                                                  << "qbar.color = 300,-1,64,0\n";
    Skin skin(SkinRoots{buildResources("DORVELVSTP2"), {user.str(), "", ""}});
    ASSERT_TRUE(skin.load("Night"));
    EXPECT_EQ(skin.m_name, "Night");
    EXPECT_EQ(skin.m_author, "Quorel") << "from the default skin";
    const wxColour background = skin.getColour(Skin::windowBackgroundColour);
    EXPECT_EQ(background, wxColour(20, 30, 40));
    EXPECT_EQ(background.Alpha(), wxALPHA_OPAQUE);
    // From 300,-1,64,0 the channels become 255, 0 and 64, and the zero alpha does not make the
    // colour transparent.
    EXPECT_EQ(skin.getColour(Skin::toolbarColour), wxColour(255, 0, 64)) << "clamped, alpha ignored";
    EXPECT_EQ(skin.getColour(49), *wxWHITE);
    // Night has no line for this colour, so the white does not come from the user file.
    EXPECT_EQ(skin.getColour(Skin::applicationBackgroundColour), *wxWHITE);
}

TEST(SkinGraphicsTest, BadgeImageSizes) {
    struct Case {
        int width, height;
        const char* problem;
    };
    // Each side is judged by itself, so 32x128 passes without being square, and 1 is a power of
    // two. A zero side means there was no picture, which gives the loading text rather than the
    // size text.
    for (const Case& c : {Case{64, 64, ""}, Case{1, 1, ""}, Case{32, 128, ""}, Case{48, 64, "Image size not a power of 2: "},
                          Case{64, 3, "Image size not a power of 2: "}, Case{0, 64, "Unable to load: "}})
        EXPECT_EQ(badgeImageProblem(c.width, c.height), c.problem) << c.width << "x" << c.height;
}

TEST(SkinGraphicsTest, ButtonImagesFollowTheSkin) {
    // Dropping the shared skin first makes the next instance() a new one, so nothing loaded by an
    // earlier test is left in it.
    Skin::destroy();
    Skin::setRoots(SkinRoots{buildResources("DORVELVSTP2"), {}});
    ASSERT_TRUE(Skin::instance()->load("default"));
    EXPECT_EQ(skinButtonImage(false).GetSize(), wxSize(64, 16));
    EXPECT_EQ(skinButtonImage(true).GetSize(), wxSize(64, 16));
    // A skin naming a file that is not an image: logged, an empty image, no crash.
    TempFolder user;
    fs::create_directories(user.file("Skins/Broken"));
    // Just the up image is named, so the down image still comes from the default skin and stays
    // valid below.
    std::ofstream(user.file("Skins/Broken/skin")) << "qbutton.up = junk.png\n";
    std::ofstream(user.file("Skins/Broken/junk.png")) << "not a picture";
    Skin::destroy();
    Skin::setRoots(SkinRoots{buildResources("DORVELVSTP2"), {user.str(), "", ""}});
    LogCapture log;
    ASSERT_TRUE(Skin::instance()->load("Broken"));
    EXPECT_FALSE(skinButtonImage(false).IsOk());
    EXPECT_TRUE(skinButtonImage(true).IsOk());
    EXPECT_FALSE(log.texts("E:").empty());
    // A huge file is not decoded at all (a sparse file: nothing is written to the disk).
    fs::resize_file(user.file("Skins/Broken/junk.png"), maximumImageFileBytes + 1);
    // Loading the same skin again has the button image read anew, this time from the grown file.
    ASSERT_TRUE(Skin::instance()->load("Broken"));
    EXPECT_FALSE(skinButtonImage(false).IsOk());
    EXPECT_NE(log.texts("E:").back().find("junk.png"), std::string::npos);
    bool tooLarge = false;
    // The log still holds the error from the first, small junk file, so all lines are searched;
    // find() returning 0 means the line starts with the text.
    for (const std::string& line : log.texts("E:")) tooLarge = tooLarge || line.find("image file too large") == 0;
    EXPECT_TRUE(tooLarge);
    Skin::destroy();
    Skin::setRoots(SkinRoots{});
}

TEST(SkinGraphicsTest, WindowBackgroundOnlyWhenTheSkinSetsOne) {
    REQUIRE_DISPLAY();
    TempFolder user;
    fs::create_directories(user.file("Skins/Plain"));
    std::ofstream(user.file("Skins/Plain/skin")) << "name = Plain\n";
    fs::create_directories(user.file("Skins/White"));
    // Opaque white counts as no background: the panel is expected to keep the system colour, just
    // as with Plain.
    std::ofstream(user.file("Skins/White/skin")) << "dorvel.window.background.color = 255,255,255,255\n";
    Skin::destroy();
    Skin::setRoots(SkinRoots{buildResources("DORVELVSTP2"), {user.str(), "", ""}});
    TestFrame frame;
    // Taken before a skin touches the panel, as the value that must survive the two skins below.
    const wxColour system = frame.panel()->GetBackgroundColour();
    // Other entries left out of a user skin, such as the author, come from the default skin. The
    // window background does not: Plain omits it and the panel keeps the system colour instead of
    // the default skin's 232,232,234.
    for (const char* name : {"Plain", "White"}) {
        ASSERT_TRUE(Skin::instance()->load(name));
        applySkinBackground(frame.panel());
        EXPECT_EQ(frame.panel()->GetBackgroundColour(), system) << name;
    }
    ASSERT_TRUE(Skin::instance()->load("default"));
    applySkinBackground(frame.panel());
    EXPECT_EQ(frame.panel()->GetBackgroundColour(), wxColour(232, 232, 234));
    Skin::destroy();
    Skin::setRoots(SkinRoots{});
}

TEST(SkinGraphicsTest, BundleImagePaths) {
    setBundleResourcesFolder(buildResources("DORVELVSTIP264"));
    // A marker value: a picture that does not exist must leave the caller's path untouched, not
    // clear it.
    std::string path = "kept";
    getBundleImagePath("no such picture.gif", path);
    EXPECT_EQ(path, "kept");
    getBundleImagePath("peakOff.gif", path);
    EXPECT_EQ(path, buildResources("DORVELVSTIP264") + "/images/peakOff.gif");
    setBundleResourcesFolder("");
}

TEST(GuiServicesTest, TheSharedMessageBoxIsARealBox) {
    REQUIRE_DISPLAY();
    // Replaces the presenter that records messages, so showMessage opens a wxMessageDialog, which
    // the wxTEST_DIALOG hook answers with OK.
    installGuiServices();
    wxTEST_DIALOG(EXPECT_EQ(showMessage("Unable to load: x.png", MessageError), wxID_OK),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe("the error box"));
    wxTEST_DIALOG(showMessage("About", MessageInformation), wxExpectModal<wxMessageDialog>(wxID_OK));
    // Without a catalogue the texts stay as they are.
    EXPECT_EQ(translate("Reset to default value"), "Reset to default value");
    // Puts a recording presenter back, since later tests read shownMessages() and a real box would
    // block them.
    setMessagePresenter([](const std::string& text, int) {
        shownMessages().push_back(text);
        return 0;
    });
}

TEST(SkinGraphicsTest, StartUpHooksLoadAndCloseTheSkin) {
    // What the start-up does through the service hooks, without an application: the skin exists
    // afterwards (a default skin the empty roots cannot read), and the exit deletes it.
    Skin::destroy();
    loadSkin("default");
    EXPECT_TRUE(Skin::isCreated());
    closeSkin();
    EXPECT_FALSE(Skin::isCreated());
}

}  // namespace
}  // namespace quorel::test
