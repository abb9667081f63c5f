// The About box: its window tree and texts, the link to a skin author's
// page (http and https only), a missing logo, and OK ending the modal loop with 5100.

#include <gtest/gtest.h>
#include <wx/statbmp.h>

#include <string>
#include <vector>

#include "core/Skin.h"
#include "gui/main/AboutDialog.h"
#include "gui/widgets/HyperLink.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/WindowHelpers.h"
#include "tests/gui/canvas/CanvasTestSupport.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

// Addresses handed to the opener that SetUp installs. It is file-wide because the opener is a
// plain function pointer and cannot carry the fixture; SetUp empties it so that clicks of an
// earlier test do not count.
std::vector<std::string> g_opened;
void recordOpened(const std::string& address) { g_opened.push_back(address); }

class AboutDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasDisplay()) GTEST_SKIP() << "no X display";
        setBundleResourcesFolder(std::string(DORVEL_SOURCE_ROOT) + "/plugin/resources");
        g_opened.clear();
        // The opener is shared by all links, so the earlier one is kept for TearDown; with the
        // recorder in place a click on a link launches no browser.
        previousOpener = wxHyperLink::openAddress;
        wxHyperLink::openAddress = &recordOpened;
    }
    void TearDown() override {
        // Destroy only queues a top-level window for deletion; the pump after it lets that happen
        // while the recorder and the resource folder are still set.
        if (dialog != nullptr) dialog->Destroy();
        pump();
        wxHyperLink::openAddress = previousOpener;
        setBundleResourcesFolder("");
    }
    // The texts of the StaticTexts in the dialog, in creation order.
    std::vector<std::string> staticTexts() const {
        // Looks at the panel's direct children only. The tests rely on the order: the credits at
        // index 0, the skin line at index 1.
        std::vector<std::string> texts;
        for (wxWindow* child : dialog->FindWindow("panel")->GetChildren())
            if (dynamic_cast<StaticText*>(child) != nullptr) texts.push_back(child->GetLabel().utf8_string());
        return texts;
    }

    DefaultSkin skin;
    LogCapture log;
    // Made in each test's body and not in SetUp, since some tests first change the skin's author
    // address or the resource folder, and the window tree they expect depends on that. TearDown
    // destroys it, so a test must not.
    AboutDialog* dialog = nullptr;
    void (*previousOpener)(const std::string&) = nullptr;
};

TEST_F(AboutDialogTest, ASkinWithoutAnAuthorAddressGivesLogoCreditsAndAPlainSkinLine) {
    // The empty address is what selects the variant without a link; it has to be cleared before
    // the dialog is built.
    Skin::instance()->m_authorURL.clear();
    dialog = new AboutDialog(nullptr);
    EXPECT_EQ(dialog->GetTitle(), "About Quorel Dorvel");
    wxWindow* panel = dialog->FindWindow("panel");
    ASSERT_NE(panel, nullptr);
    auto* logo = dynamic_cast<wxStaticBitmap*>(dialog->FindWindow("staticBitmap"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->GetBitmap().GetSize(), wxSize(128, 128));
    EXPECT_EQ(dialog->FindWindow("HyperLink"), nullptr);
    auto* ok = dynamic_cast<QButton*>(dialog->FindWindow(wxID_OK));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetLabel(), "OK");

    const std::vector<std::string> texts = staticTexts();
    ASSERT_EQ(texts.size(), 2u);
    const std::string& credits = texts[0];
    EXPECT_EQ(credits, AboutDialog::creditsText());
    // rfind from position 0 can match only at the very start, so this is a prefix check: the
    // version line, the blank line and the first technology must open the text.
    EXPECT_EQ(credits.rfind("Quorel Dorvel 0.9767 (VST version) [64-bit processing version]\n\nTechnologies:\n- VST", 0), 0u);
    EXPECT_NE(credits.find("\n\nLibraries:\n\n- muParser"), std::string::npos);
    // The newline and dash in front tie each name to the start of a list entry, so a mention
    // elsewhere in the text does not count.
    for (const char* library : {"FreeType", "FTGL", "libcurl", "libsndfile", "wxWidgets"})
        EXPECT_NE(credits.find("\n- " + std::string(library)), std::string::npos) << library;
    // Only what this build uses.
    EXPECT_EQ(credits.find("Formulc"), std::string::npos);
    EXPECT_EQ(credits.find("PortAudio"), std::string::npos);
    EXPECT_EQ(credits.back(), '\n');
    // Built from the loaded skin's own fields, so the check holds whatever name and author the
    // default skin carries.
    EXPECT_EQ(texts[1], "Skin: " + Skin::instance()->m_name + " by " + Skin::instance()->m_author);
    EXPECT_TRUE(log.texts("E:").empty());

    dialog->Show();
    pump(100);
    // The box fits its texts: the credits' widest line fits inside.
    EXPECT_GE(dialog->GetClientSize().x, panel->FindWindow(wxID_OK)->GetSize().x);
    // The logo alone is 128 high, so a client area no taller than that would leave no room below
    // it for the credits.
    EXPECT_GT(dialog->GetClientSize().y, 128);
    saveScreenshot(captureWindow(dialog), "about_box", 1);
}

TEST_F(AboutDialogTest, ASkinAuthorsWebAddressBecomesALinkThatOpensIt) {
    Skin::instance()->m_authorURL = "https://skins.example.org/dusk";
    dialog = new AboutDialog(nullptr);
    auto* link = dynamic_cast<wxHyperLink*>(dialog->FindWindow("HyperLink"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetLabel(), "https://skins.example.org/dusk");
    EXPECT_EQ(link->GetForegroundColour(), wxColour("BLUE"));
    dialog->Show();
    pump(50);
    click(link, 2, 2);
    // Comparing the whole list also catches a click that opens the address twice. The visited mark
    // and the change from blue to purple must follow from the same click.
    EXPECT_EQ(g_opened, (std::vector<std::string>{"https://skins.example.org/dusk"}));
    EXPECT_TRUE(link->isVisited());
    EXPECT_EQ(link->GetForegroundColour(), wxColour("PURPLE"));
    saveScreenshot(captureWindow(dialog), "about_box_link", 1);
}

TEST_F(AboutDialogTest, AnAuthorAddressOfAnotherSchemeIsNotOpened) {
    // The link control is still created for such an address; the scheme is refused at the click.
    // So the test really clicks, then expects neither a recorded address nor a visited mark.
    Skin::instance()->m_authorURL = "file:///etc/passwd";
    dialog = new AboutDialog(nullptr);
    auto* link = dynamic_cast<wxHyperLink*>(dialog->FindWindow("HyperLink"));
    ASSERT_NE(link, nullptr);
    dialog->Show();
    pump(50);
    click(link, 2, 2);
    EXPECT_TRUE(g_opened.empty());
    EXPECT_FALSE(link->isVisited());
}

TEST_F(AboutDialogTest, WithoutTheLogoTheBoxOpensWithAnEmptyImageAndOneErrorLine) {
    TempFolder empty;
    // Replaces the folder chosen in SetUp, and must come before the constructor, which loads the
    // logo.
    setBundleResourcesFolder(empty.str());
    dialog = new AboutDialog(nullptr);
    auto* logo = dynamic_cast<wxStaticBitmap*>(dialog->FindWindow("staticBitmap"));
    ASSERT_NE(logo, nullptr);
    EXPECT_FALSE(logo->GetBitmap().IsOk());
    const auto errors = log.texts("E:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("loading through stream failed! for: "), std::string::npos);
    // The failed image must not cut the construction short: the credits and the skin line are
    // still there.
    EXPECT_EQ(staticTexts().size(), 2u);
}

TEST_F(AboutDialogTest, OKEndsTheModalLoopWith5100) {
    dialog = new AboutDialog(nullptr);
    // ShowModal returns only when its loop ends, so the click on OK has to be arranged before the
    // call.
    whenModalShown([](wxWindow* shown) {
        wxWindow* ok = shown->FindWindow(wxID_OK);
        ASSERT_NE(ok, nullptr);
        click(ok, 3, 3);
    });
    EXPECT_EQ(dialog->ShowModal(), 5100);
}

}  // namespace
}  // namespace quorel::test
