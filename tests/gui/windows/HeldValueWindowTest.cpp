// A Gain loaded from a layout that names its amplitude beyond the range: its window shows the
// held value, a finite number of decibels, not an overflowed or infinite one.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "core/DorvelGroup.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/GUIGeneric.h"
#include "persistence/XMLSerializer.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/HeldValueCases.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

// Each case goes the whole way from layout text through the loader and the opened window to the
// text in the box, so the expected amplitude is compared as decibels: 10.0 must read 20, 1.0 must
// read 0.
TEST(HeldValueWindowTest, TheWindowShowsTheHeldAmplitude) {
    REQUIRE_DISPLAY();
    setUpWindows();
    TempFolder folder;
    for (const HeldValueCase& c : heldAmplitudeCases()) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text);
        const std::string path = folder.file("held.dorvel");
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the load below. Truncation matters because every case reuses the same path.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n\t<DorvelGroup id=\"G_top\">\n"
               "\t\t<Dorvel type=\""
            << c.type << "\" id=\"W_gain\" displayName=\"Gain\">\n\t\t\t<Parameter id=\"0\">" << c.text
            << "</Parameter>\n\t\t</Dorvel>\n\t</DorvelGroup>\n</BoardLayout>\n";
        layout::Instance context;
        XMLSerializer reader;
        // Owns the group for this iteration; the gain reference below points into it, so the
        // window is closed before it goes out of scope.
        std::unique_ptr<DorvelGroup> loaded(reader.load(path, &context, nullptr));
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->getMembers().count("W_gain"), 1u);
        Dorvel& gain = *loaded->getMembers().at("W_gain");
        gain.openUI(nullptr);
        ModuleWindow* window = windowOf(gain);
        ASSERT_NE(window, nullptr);
        pump(200);
        auto* panel = dynamic_cast<GUIGeneric*>(window->panel());
        ASSERT_NE(panel, nullptr);
        // The text box is found by the id one above the control's own.
        auto* box = dynamic_cast<TextBox*>(wxWindow::FindWindowById(panel->controlOf(0)->controlId + 1, window));
        ASSERT_NE(box, nullptr);
        const std::string shown = textOf(box);
        // The box shows decibels.
        char* end = nullptr;
        const double decibels = std::strtod(shown.c_str(), &end);
        // Without a number strtod returns 0.0, which is finite and would match an expected
        // amplitude of 1.0; only the unmoved end pointer tells them apart.
        EXPECT_NE(end, shown.c_str()) << shown;
        // strtod also parses "inf" and "nan", so a successful parse alone does not prove a finite
        // value.
        EXPECT_TRUE(std::isfinite(decibels)) << shown;
        // An amplitude of 0 shows as the decibel text's floor.
        EXPECT_NEAR(decibels, c.expected > 0.0 ? 20.0 * std::log10(c.expected) : -99999.0, 0.001) << shown;
        saveScreenshot(captureShown(window), std::string("held_value_") + (c.held ? "held" : "kept"));
        gain.closeUI();
        pump(50);
    }
}

}  // namespace
}  // namespace quorel::test
