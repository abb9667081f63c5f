// The module window's rules without a display: refresh marks, bars by flags, sizes, message
// routing, the knob's arithmetic and the generic panel's cells.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "core/Dorvel.h"
#include "gui/widgets/ControlArithmetic.h"
#include "gui/windows/GUIGeneric.h"
#include "gui/windows/ModuleWindowRules.h"
#include "gui/windows/RefreshMarks.h"

namespace quorel::test {
namespace {

using Ids = std::vector<int32_t>;

// Ids from 0 up are parameters and negative ones are standard parameters; they come out as two
// ascending lists. Marks are kept as bits, so a thousand marks of id 3 yield one entry.
TEST(RefreshMarksTest, CoalescesAndSortsEachTick) {
    RefreshMarks marks(10);
    for (int i = 0; i < 1000; ++i) marks.mark(3);
    marks.mark(70 - 64);  // within the first word
    marks.mark(0);
    marks.mark(-5);
    marks.mark(-2);
    marks.mark(-6);
    marks.mark(-2);
    marks.mark(-100);  // standard ids beyond the known ones are ignored
    Ids standard, parameters;
    // False means that no parameter id fell outside the bits. The ignored -100 does not turn it
    // into true.
    EXPECT_FALSE(marks.take(standard, parameters));
    EXPECT_EQ(standard, (Ids{-6, -5, -2}));
    EXPECT_EQ(parameters, (Ids{0, 3, 6}));
    // The same vectors are passed again, so take must also clear what they held from the previous
    // tick.
    EXPECT_FALSE(marks.take(standard, parameters));
    EXPECT_TRUE(standard.empty());
    EXPECT_TRUE(parameters.empty()) << "each tick empties the marks";
}

// With 64 bits the last id that fits is 63. Both 64 and 1 << 30 set the one request for
// everything, which the next take no longer reports.
TEST(RefreshMarksTest, AnIdBeyondTheBitsAsksForEverythingOnce) {
    RefreshMarks marks(64);
    EXPECT_EQ(marks.capacity(), 64);
    marks.mark(63);
    marks.mark(64);
    marks.mark(1 << 30);
    Ids standard, parameters;
    EXPECT_TRUE(marks.take(standard, parameters));
    // The mark that did fit is still delivered along with the request for everything.
    EXPECT_EQ(parameters, (Ids{63}));
    EXPECT_FALSE(marks.take(standard, parameters));
}

TEST(RefreshMarksTest, ClosedMarksAreIgnored) {
    RefreshMarks marks(128);
    marks.close();
    marks.mark(5);
    // 500 is beyond the 128 bits, yet on closed marks it does not raise the request for everything
    // either.
    marks.mark(500);
    Ids standard, parameters;
    EXPECT_FALSE(marks.take(standard, parameters));
    EXPECT_TRUE(parameters.empty());
}

// Marks made on other threads while the GUI thread takes are never lost.
TEST(RefreshMarksTest, NoMarkIsLostUnderContention) {
    RefreshMarks marks(4096);
    // Touched by the collecting thread alone: neighbouring elements of a vector<bool> share
    // storage and could not be written from two threads.
    std::vector<bool> seen(4096, false);
    std::thread writer([&] {
        // Each id is marked exactly once, so a mark dropped during a take has no second chance and
        // shows up in the count.
        for (int32_t id = 0; id < 4096; ++id) marks.mark(id);
    });
    Ids standard, parameters;
    // Every take replaces the two lists, so the ids are gathered in seen across calls.
    auto collect = [&] {
        marks.take(standard, parameters);
        for (int32_t id : parameters) seen[static_cast<size_t>(id)] = true;
    };
    for (int i = 0; i < 200; ++i) collect();
    writer.join();
    // Run after the join to pick up marks made since the last of the 200 takes.
    collect();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 4096);
}

// In these cases 32 brings the presets and 16 the parameter buttons, and either one brings the
// presets bar. The panel sits in row 2 when that bar exists and in row 1 otherwise.
TEST(WindowRulesTest, BarsByFlags) {
    struct Case {
        uint32_t flags;
        bool hasParameters, isGroup;
        bool presetsBar, presets, buttons, learn, mode, sync, syncShown;
        int panelRow;
    };
    // 124 is 4 + 8 + 16 + 32 + 64; it lacks 2, so a plain module has no sync control. A group has
    // one even with flags 0, but it is shown only once 2 is set.
    const Case cases[] = {
        {124, true, false, true, true, true, true, true, false, false, 2},   // the default
        {124, false, false, true, true, true, false, true, false, false, 2}, // no parameters: no learn
        {4 | 8, true, false, false, false, false, true, true, false, false, 1},
        {32, true, false, true, true, false, false, false, false, false, 2},
        {16, true, false, true, false, true, false, false, false, false, 2},
        {2, true, false, false, false, false, false, false, true, true, 1},
        {0, true, true, false, false, false, false, false, true, false, 1},  // a group that cannot follow
        {2, true, true, false, false, false, false, false, true, true, 1},
    };
    for (const Case& c : cases) {
        const WindowBars bars = windowBars(c.flags, c.hasParameters, c.isGroup);
        EXPECT_EQ(bars.presetsBar, c.presetsBar) << c.flags;
        EXPECT_EQ(bars.presets, c.presets) << c.flags;
        EXPECT_EQ(bars.parameterButtons, c.buttons) << c.flags;
        EXPECT_EQ(bars.midiLearn, c.learn) << c.flags;
        EXPECT_EQ(bars.mode, c.mode) << c.flags;
        EXPECT_EQ(bars.sync, c.sync) << c.flags;
        EXPECT_EQ(bars.syncShown, c.syncShown) << c.flags;
        EXPECT_EQ(bars.panelRow, c.panelRow) << c.flags;
    }
}

TEST(WindowRulesTest, SizeAndCentredTop) {
    // A remembered width of 300 means the remembered size is taken unchanged. Without one, the
    // panel's 150 x 90 gets a margin of 20 across and 1 down, giving 170 x 91.
    EXPECT_EQ(moduleWindowSize(300, 200, 150, 90).width, 300);
    EXPECT_EQ(moduleWindowSize(300, 200, 150, 90).height, 200);
    EXPECT_EQ(moduleWindowSize(0, 0, 150, 90).width, 170);
    EXPECT_EQ(moduleWindowSize(0, 0, 150, 90).height, 91);
    EXPECT_EQ(moduleWindowSize(0, 120, 150, 90).height, 121) << "a remembered height without a width";
    // The top is held at 50 or lower on the screen: 49 and -30 are both raised to 50, while 300
    // stays.
    EXPECT_EQ(centredWindowTop(49), 50);
    EXPECT_EQ(centredWindowTop(-30), 50);
    EXPECT_EQ(centredWindowTop(50), 50);
    EXPECT_EQ(centredWindowTop(300), 300);
    // A frame taller or wider than the work area is cut to it, with room for the top 50 down.
    EXPECT_EQ(limitWindowSize({400, 3000}, 1280, 1024).height, 974);
    // The two dimensions are cut independently. The height limit is 1024 - 50 = 974, and the width
    // of 400 fits and is kept.
    EXPECT_EQ(limitWindowSize({400, 3000}, 1280, 1024).width, 400);
    EXPECT_EQ(limitWindowSize({2000, 300}, 1280, 1024).width, 1280);
    EXPECT_EQ(limitWindowSize({2000, 300}, 1280, 1024).height, 300);
    // 30 - 50 would be -20, so the height is held at 0 instead of going negative.
    EXPECT_EQ(limitWindowSize({100, 100}, 800, 30).height, 0) << "no room at all";
}

// The ten-character prefix alone decides the route. An unknown name after it still reaches the
// window, and the panel receives its message with the prefix removed.
TEST(WindowRulesTest, MessageRouting) {
    EXPECT_EQ(routeUIMessage("CONTAINER_"), MessageRoute::window);
    EXPECT_EQ(routeUIMessage("CONTAINER_Unknown"), MessageRoute::window);
    EXPECT_EQ(routeUIMessage("CONTAINED_choice_reset"), MessageRoute::panel);
    EXPECT_EQ(panelMessage("CONTAINED_choice_reset"), "choice_reset");
    EXPECT_EQ(routeUIMessage("CONTAINER"), MessageRoute::none) << "9 characters";
    EXPECT_EQ(routeUIMessage("SOMETHING_ELSE"), MessageRoute::none);
    EXPECT_EQ(routeUIMessage(""), MessageRoute::none);
}

TEST(KnobArithmeticTest, DragWheelAndRing) {
    struct Drag {
        int value, lastX, lastY, x, y;
        bool shift;
        int expected;
    };
    // One pixel up adds 5, or 1 with shift held, and down subtracts. Sideways movement counts from
    // three pixels. Results stay within 0 to 255: from 2, a step of 5 down ends at 0.
    const Drag drags[] = {
        {100, 10, 10, 10, 9, false, 105},   // one pixel up
        {100, 10, 10, 12, 10, false, 100},  // two sideways: nothing
        {100, 10, 10, 13, 10, false, 105},  // three right
        {100, 10, 10, 7, 10, false, 95},
        {100, 10, 10, 10, 11, true, 99},
        {255, 10, 10, 10, 5, false, 255},
        {2, 10, 10, 10, 20, false, 0},
    };
    for (const Drag& d : drags)
        EXPECT_EQ(knobDragValue(d.value, d.lastX, d.lastY, d.x, d.y, d.shift), d.expected) << d.value << " " << d.x;
    // One full wheel notch, 120 of 120, moves the value by 1; half a notch leaves it where it was.
    EXPECT_EQ(sliderWheelValue(100, 0, 255, wheelDirection(120, 120), true, false), 101);
    EXPECT_EQ(sliderWheelValue(100, 0, 255, wheelDirection(60, 120), false, false), 100);
    // The ring starts at 120 degrees and sweeps 300 over 255 steps. For 204 that is 120 + 240 =
    // 360, still unwrapped; for 205 it is 361.176, shown as 1.176; for 255 it is 420, shown as 60.
    EXPECT_FLOAT_EQ(knobValueAngle(0), 120.0f);
    EXPECT_FLOAT_EQ(knobValueAngle(255), 60.0f);
    EXPECT_FLOAT_EQ(knobValueAngle(204), 360.0f);
    EXPECT_NEAR(knobValueAngle(205), 1.176f, 0.001f) << "past 360 it wraps";
    // The fill appears from value 4 upwards.
    EXPECT_FALSE(knobShowsFill(3));
    EXPECT_TRUE(knobShowsFill(4));
}

// The position is scaled to 0 to 255 and truncated, so 0.5 gives 127. Vertical sliders scale 1 -
// position, which is why 0.5 gives 127 there too and not 128. NaN counts as position 0. Limiting
// must come before the conversion to int, which is undefined for infinity, NaN or 1e300.
TEST(SliderArithmeticTest, APositionOutsideTheUserRangeHoldsTheThumbAtItsEnd) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double position;
        int horizontal, vertical;
    } cases[] = {
        {0.0, 0, 255}, {0.5, 127, 127}, {1.0, 255, 0}, {1.5, 255, 0}, {-0.5, 0, 255},
        {1e300, 255, 0}, {inf, 255, 0}, {-inf, 0, 255}, {std::nan(""), 0, 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sliderValueForPosition(c.position, false), c.horizontal) << c.position;
        EXPECT_EQ(sliderValueForPosition(c.position, true), c.vertical) << c.position;
    }
}

TEST(GenericPanelRulesTest, CellsPerKind) {
    const int expected[] = {0, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 2, 2, 2, 2, 0};
    // The table is indexed by kind and has 21 entries, so it must grow together with the loop's
    // upper bound.
    for (int kind = 0; kind <= 20; ++kind) EXPECT_EQ(genericCellCount(kind), expected[kind]) << kind;
    // A negative kind has no cells.
    EXPECT_EQ(genericCellCount(-1), 0);
}

}  // namespace
}  // namespace quorel::test

#include "gui/widgets/FileSelectorRules.h"

namespace quorel::test {
namespace {

// For saving audio, the preferred format puts its filter first in the list: 1 starts with Wave, 0
// with AIFF. For loading audio or MIDI, the wildcard passed in by the caller is used.
TEST(FileSelectorRulesTest, DialogsExtensionsAndNames) {
    struct Case {
        const char *operation, *type;
        int format;
        bool valid, save;
        std::string title, key, wildcardStart;
    };
    const Case cases[] = {
        {"save", "audio", 1, true, true, "Select a file", "Application.audioDir", "Wave (*.wav)"},
        {"save", "audio", 0, true, true, "Select a file", "Application.audioDir", "AIFF (*.aiff)"},
        {"save", "MIDI", 0, true, true, "Select a file", "Application.midiDir", "MIDI (*.mid)|*.mid"},
        {"save", "PVOC", 0, true, true, "Select a file", "Application.pvocDir", "pvoc (*.pv)|*.pv"},
        {"load", "audio", 0, true, false, "Open an audio file", "Application.audioDir", "AUDIO"},
        {"load", "MIDI", 0, true, false, "Open a MIDI file", "Application.midiDir", "MIDIFILES"},
        {"load", "PVOC", 0, true, false, "Open a PVOC file", "Application.pvocDir", "PVOC (*.pv)|*.pv"},
        {"copy", "audio", 0, false, false, "", "", ""},
        {"load", "video", 0, false, false, "", "", ""},
    };
    for (const Case& c : cases) {
        const FileSelectorDialog dialog = fileSelectorDialog(c.operation, c.type, c.format, "AUDIO", "MIDIFILES");
        EXPECT_EQ(dialog.valid, c.valid) << c.operation << " " << c.type;
        // An unknown operation or type is reported through valid alone; the other fields are not
        // looked at then.
        if (!c.valid) continue;
        EXPECT_EQ(dialog.save, c.save);
        EXPECT_EQ(dialog.title, c.title);
        EXPECT_EQ(dialog.folderKey, c.key);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(dialog.wildcard.rfind(c.wildcardStart, 0), 0u) << dialog.wildcard;
    }
    // The arguments are the type, the chosen filter's index and the preferred format. Index 0 is
    // the preferred format's own filter, so format 1 gives wav and format 0 gives aiff.
    EXPECT_EQ(withExtension("/a/take", expectedSaveExtension("audio", 0, 1)), "/a/take.wav");
    // Extensions are compared without regard to case, so .WAV is kept as typed.
    EXPECT_EQ(withExtension("/a/take.WAV", expectedSaveExtension("audio", 0, 1)), "/a/take.WAV");
    // A different extension is replaced, not followed by a second one.
    EXPECT_EQ(withExtension("/a/take.aiff", expectedSaveExtension("audio", 0, 1)), "/a/take.wav");
    EXPECT_EQ(withExtension("/a/take.wav", expectedSaveExtension("audio", 0, 0)), "/a/take.aiff");
    EXPECT_EQ(withExtension("/a.b/take", "mid"), "/a.b/take.mid") << "a dot in a folder is no extension";
    EXPECT_EQ(withExtension("/a/take", expectedSaveExtension("audio", 7, 0)), "/a/take") << "no filter, no extension";
    EXPECT_EQ(expectedSaveExtension("audio", 2, 0), "flac");
    EXPECT_EQ(expectedSaveExtension("audio", 3, 1), "w64");
    EXPECT_EQ(expectedSaveExtension("PVOC", 0, 0), "pv");
    EXPECT_EQ(shownFileName("/a/b/take.wav"), "take.wav");
    EXPECT_EQ(shownFileName(""), "");
}

}  // namespace
}  // namespace quorel::test
