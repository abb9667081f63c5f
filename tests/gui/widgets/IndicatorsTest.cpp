// The LED, the link label and the peak meter: ticks, rows and the pixels they draw.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gui/widgets/HyperLink.h"
#include "gui/widgets/LED2.h"
#include "gui/widgets/PeakMeter.h"
#include "gui/windows/WindowHelpers.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

// Checks the light, the link and the meter at two levels: plain functions fed with numbers, and
// real widgets whose pixels are read back. The LED rule is a pure step, so the test feeds each
// returned state and remaining time into the next call. The meter rows are first composed from
// one-byte pictures, then compared on a real meter with the same rows of its two source images.
// The widget tests need a display and stop at once without one. The link test swaps a static
// function pointer and the meter tests set a resource folder; both outlive a test, so both are set
// again at the end.
TEST(LedTest, TickRules) {
    // A clip light held for 500 ms, ticked every 20 ms: lit after 24 ticks, dark on the 25th.
    int state = LED_HOLD;
    double remaining = 500.0;
    bool dirty = false;
    int repaints = 0;
    for (int tick = 1; tick <= 25; ++tick) {
        const LedTick next = advanceLed(state, remaining, dirty, 20.0);
        state = next.state;
        remaining = next.remaining;
        if (next.repaint) ++repaints;
        if (tick == 24) {
            EXPECT_TRUE(ledLit(state));
        }
    }
    EXPECT_EQ(state, LED_OFF);
    EXPECT_EQ(remaining, 0.0);
    // The dirty flag stays false in the loop, so the one repaint comes from the change of state on
    // tick 25, when 500 - 25 * 20 reaches 0.
    EXPECT_EQ(repaints, 1) << "only the switch off repaints";
    EXPECT_TRUE(advanceLed(LED_ON, 0, true, 20).repaint);
    EXPECT_FALSE(advanceLed(LED_ON, 0, false, 20).repaint) << "not dirty";
    // A tick longer than the time left, 60 ms against 50, ends the flash in one step.
    EXPECT_EQ(advanceLed(LED_FLASH, 50, false, 60).state, LED_OFF);
    // Being lit is not the same as being nonzero: state 2 counts as dark.
    EXPECT_FALSE(ledLit(2));
    EXPECT_TRUE(ledLit(LED_FLASH));
}

TEST(LedTest, LitAndUnlitPixels) {
    REQUIRE_DISPLAY();
    TestFrame frame;
    auto* tall = new LED2(frame.panel(), wxID_ANY, *wxGREEN, wxSize(12, 30));
    auto* led = new LED2(frame.panel(), wxID_ANY, *wxGREEN, wxSize(12, 12));
    // Moved clear of the 12 pixel wide tall light, so that the window capture further down shows
    // this one uncovered.
    led->Move(40, 0);
    pump(20);
    // Draws through draw() into an image of the client size, so these checks don't depend on a
    // paint event reaching the window.
    auto render = [](LED2* light) { return renderToImage(light->GetClientSize(), [&](wxDC& dc) { light->draw(dc); }); };
    const wxImage unlit = render(led);
    EXPECT_EQ(pixelAt(unlit, 6, 6), (Rgb{0, 0, 0}));
    EXPECT_NE(pixelAt(unlit, 0, 0), (Rgb{0, 0, 0})) << "the corner is background";
    // State and time are set directly, without waiting for ticks. The lit centre is expected in
    // red although the light was constructed with wxGREEN.
    led->state = LED_HOLD;
    led->remaining = 500;
    const wxImage lit = render(led);
    EXPECT_EQ(pixelAt(lit, 6, 6), (Rgb{255, 0, 0}));
    saveScreenshot(lit, "led-lit", 8);
    saveScreenshot(unlit, "led-unlit", 8);
    // A tall light draws its circle by the width, centred in the height.
    tall->state = LED_ON;
    const wxImage tallImage = render(tall);
    // In a 12 by 30 window the circle is 12 across and centred on row 15, so it spans about rows 9
    // to 21. Row 3 would be red if the height set the diameter.
    EXPECT_EQ(pixelAt(tallImage, 6, 15), (Rgb{255, 0, 0}));
    EXPECT_NE(pixelAt(tallImage, 6, 3), (Rgb{255, 0, 0}));
    const wxImage shown = captureWindow(led);
    // A capture may hold more pixels than the window has units. With a 24 pixel wide image the
    // scale is 2 and the sample moves from (6, 6) to (12, 12).
    const int scale = shown.GetWidth() / 12;
    EXPECT_EQ(pixelAt(shown, 6 * scale, 6 * scale), (Rgb{255, 0, 0}));
    saveScreenshot(shown, "led-window", 8);
}

TEST(HyperLinkTest, OpensOnlyWebAddressesAndTurnsVisited) {
    REQUIRE_DISPLAY();
    // Static because the lambda below becomes a plain function pointer and so can't capture a
    // local. It survives a repeated run of the test, hence the clear().
    static std::vector<std::string> opened;
    opened.clear();
    auto* saved = wxHyperLink::openAddress;
    // Records the address in place of opening it. From here to the restore at the end the test
    // uses EXPECT and no ASSERT, since an early return would leave this function installed for
    // later tests.
    wxHyperLink::openAddress = [](const std::string& address) { opened.push_back(address); };
    TestFrame frame;
    auto* link = new wxHyperLink(frame.panel(), wxID_ANY, "https://quorel.example/skins", "https://quorel.example/skins");
    auto* unsafe = new wxHyperLink(frame.panel(), wxID_ANY, "file", "file:///etc/passwd");
    auto* empty = new wxHyperLink(frame.panel(), wxID_ANY, "nothing", "");
    unsafe->Move(0, 30);
    empty->Move(0, 60);
    EXPECT_EQ(link->GetForegroundColour(), wxColour("BLUE"));
    sendMouse(link, wxEVT_ENTER_WINDOW, 2, 2);
    EXPECT_TRUE(link->GetCursor().IsOk());
    sendMouse(link, wxEVT_LEFT_DOWN, 2, 2);
    // wxWidgets delivers the second press of a double click as its own event type, so a handler
    // for plain presses alone would miss it.
    sendMouse(link, wxEVT_LEFT_DCLICK, 2, 2);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://quorel.example/skins", "https://quorel.example/skins"}))
        << "a double click asks twice";
    EXPECT_TRUE(link->isVisited());
    EXPECT_EQ(link->GetForegroundColour(), wxColour("PURPLE"));
    sendMouse(unsafe, wxEVT_LEFT_DOWN, 2, 2);
    sendMouse(empty, wxEVT_ENTER_WINDOW, 2, 2);
    sendMouse(empty, wxEVT_LEFT_DOWN, 2, 2);
    // The count is still the two openings of the first link, so neither the file address nor the
    // empty one reached openAddress.
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_FALSE(unsafe->isVisited()) << "a refused address is not shown as visited";
    EXPECT_FALSE(empty->isVisited());
    pump(20);
    saveScreenshot(captureWindow(frame.panel()), "hyperlinks", 1);
    wxHyperLink::openAddress = saved;
}

TEST(PeakMeterRowsTest, RowsAtLevels) {
    struct Case {
        float level;
        int unlitRows;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The scale is not linear: 0.125 leaves 49 of 100 rows unlit, where a linear one would leave
    // about 87. Levels above 1 count as full, while negative levels and NaN count as silence.
    for (const Case& c : {Case{0.0f, 100}, Case{1.0f, 0}, Case{4.0f, 0}, Case{0.125f, 49}, Case{0.001f, 89},
                          Case{-0.5f, 100}, Case{nan, 100}})
        EXPECT_EQ(meterUnlitRows(c.level, 100), c.unlitRows) << c.level;
    EXPECT_EQ(meterPeakRow(1.0f, 100), 0);
    // Row 100 is one past the last row of the picture, which is how a silent peak ends up with no
    // marker.
    EXPECT_EQ(meterPeakRow(0.0f, 100), 100);
    EXPECT_EQ(meterPeakRow(-1.0f, 100), 100);

    // Pictures of one byte per row: 'L' lit, 'U' unlit.
    auto picture = [](int height, uint8_t value) {
        MeterPicture p;
        p.width = 1;
        p.height = height;
        // With one byte per row, out[y] below is simply row y.
        p.bytesPerRow = 1;
        p.pixels.assign(static_cast<size_t>(height), value);
        return p;
    };
    const MeterPicture lit = picture(100, 'L'), unlit = picture(100, 'U');
    std::vector<uint8_t> out(100, 0);
    // Level 0.125 puts the boundary at row 49: rows 0 to 48 unlit, 49 to 99 lit. The peak of 0.9
    // adds a single lit row at 3, inside the unlit part.
    composeMeterRows(out.data(), 1, 100, lit, unlit, 0.125f, 0.9f);
    EXPECT_EQ(out[48], 'U');
    EXPECT_EQ(out[49], 'L');
    const int peak = meterPeakRow(0.9f, 100);
    EXPECT_EQ(peak, 3);
    EXPECT_EQ(out[peak - 1], 'U');
    EXPECT_EQ(out[peak], 'L') << "the peak marker";
    EXPECT_EQ(out[peak + 1], 'U');
    // A peak on the bottom row gets no marker of its own.
    std::vector<uint8_t> bottom(100, 0);
    composeMeterRows(bottom.data(), 1, 100, lit, unlit, 0.0f, 0.000001f);
    EXPECT_EQ(meterPeakRow(0.000001f, 100), 99);
    EXPECT_EQ(bottom[99], 'U');
    // With the peak cache, a new peak still moves the marker.
    MeterPeakCache cache;
    std::vector<uint8_t> cached(100, 0);
    composeMeterRows(cached.data(), 1, 100, lit, unlit, 0.0f, 0.9f, &cache);
    EXPECT_EQ(cached[peak], 'L');
    // Composes over the earlier result with the same cache. Row 3 held the marker for 0.9 and has
    // to return to unlit when the peak drops to 0.5, or a stale marker would remain.
    composeMeterRows(cached.data(), 1, 100, lit, unlit, 0.001f, 0.5f, &cache);
    EXPECT_EQ(cached[peak], 'U');
    EXPECT_EQ(cached[meterPeakRow(0.5f, 100)], 'L');
    // A shorter lit picture: only the rows all share are written, nothing beyond.
    const MeterPicture shortLit = picture(60, 'L');
    std::vector<uint8_t> bounded(100, 0);
    // At full level the lit rows start at 0, but the lit picture ends after row 59. Row 60 keeps
    // the 0 it was filled with, which is neither 'L' nor 'U'.
    composeMeterRows(bounded.data(), 1, 100, shortLit, unlit, 1.0f, 1.0f);
    EXPECT_EQ(bounded[59], 'L');
    EXPECT_EQ(bounded[60], 0);
}

struct MeterFixture : ::testing::Test {
    std::string lit, unlit;
    void SetUp() override {
        setBundleResourcesFolder(std::string(DORVEL_PLUGIN_FOLDER) + "/DORVELVSTP2");
        // The folder has to be set before this lookup, which writes the path into its second
        // argument.
        getBundleImagePath("peakOn.gif", lit);
        getBundleImagePath("peakOff.gif", unlit);
    }
    void TearDown() override { setBundleResourcesFolder(""); }
};

TEST_F(MeterFixture, RowsOnScreenFollowTheLevel) {
    REQUIRE_DISPLAY();
    ASSERT_FALSE(lit.empty());
    TestFrame frame;
    auto* meter = new PeakMeter(frame.panel(), lit, unlit);
    ASSERT_TRUE(meter->isComplete());
    EXPECT_EQ(meter->GetSize(), wxSize(10, 100));
    wxImage litImage(wxString::FromUTF8(lit)), unlitImage(wxString::FromUTF8(unlit));
    auto row = [](const wxImage& image, int y) { return pixelAt(image, 5, y); };
    struct Case {
        float level, peak;
    };
    for (const Case& c : {Case{0.001f, 0.0f}, Case{0.125f, 0.9f}, Case{1.0f, 1.0f}}) {
        meter->setLevels(c.level, c.peak);
        const wxImage shown = meter->composedBitmap()->ConvertToImage();
        const int unlitRows = meterUnlitRows(c.level, 100);
        const int peakRow = meterPeakRow(c.peak, 100);
        // Samples the top, both sides of the boundary and the bottom. At level 1.0 there are no
        // unlit rows, so unlitRows - 1 is -1 and gets skipped below.
        for (int y : {0, unlitRows - 1, unlitRows, 99}) {
            if (y < 0 || y > 99) continue;
            const bool shownLit = y >= unlitRows || (y == peakRow && peakRow < 99);
            EXPECT_EQ(row(shown, y), row(shownLit ? litImage : unlitImage, y)) << c.level << " row " << y;
        }
        // Holds for the middle case alone, with peak row 3 above boundary 49. In the first case
        // the peak row is 100, and in the last one the lit part starts at the peak row itself.
        if (peakRow < unlitRows && peakRow >= 0) {
            EXPECT_EQ(row(shown, peakRow), row(litImage, peakRow)) << "peak " << c.peak;
        }
    }
    meter->setLevels(0.3f, 0.7f);
    const wxImage window = captureWindow(meter);
    saveScreenshot(window, "peak-meter-window", 4);
    const int scale = window.GetHeight() / 100;
    const int unlitRows = meterUnlitRows(0.3f, 100);
    // Reads one row below the boundary, and half a row further down when scaled, so that blending
    // at the edge can't change the colour.
    EXPECT_EQ(pixelAt(window, 5 * scale, (unlitRows + 1) * scale + scale / 2), row(litImage, unlitRows + 1));
    // A level already shown with a new peak changes nothing.
    meter->setLevels(0.3f, 1.0f);
    EXPECT_EQ(meter->peak(), 0.7f);
}

TEST_F(MeterFixture, MissingPictureLeavesTheMeterIncomplete) {
    REQUIRE_DISPLAY();
    TestFrame frame;
    // Has to exist before the meter, because the pictures are loaded and the error logged during
    // construction.
    LogCapture log;
    auto* meter = new PeakMeter(frame.panel(), lit, "/nonexistent/peakOff.gif");
    EXPECT_FALSE(meter->isComplete());
    const auto errors = log.texts("E:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "loading through stream failed! for: /nonexistent/peakOff.gif");
    // An incomplete meter must still get through a paint; the refresh and the pump give it the
    // chance.
    meter->Refresh();
    pump(20);
}

}  // namespace
}  // namespace quorel::test
