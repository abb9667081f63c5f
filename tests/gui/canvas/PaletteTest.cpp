// The module palette beside a real canvas: the category tree and its order, types coming and
// going, the history counts and their order, activation, "Use Next", and real drags from the tree
// and the history onto the canvas through xdotool.

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/notebook.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

#include "gui/canvas/DorvelsTree.h"
#include "gui/widgets/TextControls.h"
#include "gui/widgets/TreeSearcher.h"
#include "registry/DorvelFactory.h"
#include "registry/Factory.h"
#include "tests/gui/canvas/EditorWindowSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// Types of the test's own, made as port modules.
class PaletteTypes : public DorvelFactory {
public:
    void getModuleInfos(std::vector<ModuleInfo>& list) override { list = types; }
    // The type id doubles as the module's name, and the caller takes over the new object.
    Dorvel* newInstance(DorvelContext*, const std::string& typeId) override {
        return new PortModule(typeId, typeId, PinCounts{1}, PinCounts{1});
    }
    void clear() override { types.clear(); }
    std::vector<ModuleInfo> types;
};

class PaletteTest : public EditorFixture {
protected:
    // Three types in one category, registered before any palette exists. Their labels mix upper
    // and lower case, so that byte order and alphabetical order give different results.
    void SetUp() override {
        EditorFixture::SetUp();
        // The base may skip or fail, and neither leaves this function by itself. Returning here
        // keeps the types out of the shared factory when there is no editor to test with.
        if (IsSkipped() || HasFatalFailure()) return;
        add({"t.zeta", "Zeta", "Test\tZeta", "", false});
        add({"t.alpha", "alpha", "Test\talpha", "", false});
        add({"t.beta", "Beta", "Test\tBeta", "", false});
    }
    void TearDown() override {
        // The palette goes first, while the types it shows and the frame it sits in still exist.
        // Types taken out through remove() have left the list already and are not unregistered
        // twice.
        palette.reset();
        for (const ModuleInfo& info : factory.types) Factory::instance()->unregisterType(info);
        EditorFixture::TearDown();
    }
    void add(const ModuleInfo& info) {
        // The factory's own list is filled before the type is announced, so whatever asks it
        // during registration already finds the entry. A palette that is open at the time follows
        // the arrival.
        factory.types.push_back(info);
        Factory::instance()->registerType(&factory, info);
    }
    void remove(const std::string& typeId) {
        auto found = std::find_if(factory.types.begin(), factory.types.end(),
                                  [&](const ModuleInfo& info) { return info.typeId == typeId; });
        ASSERT_NE(found, factory.types.end());
        // A copy is needed, because erasing the entry invalidates the iterator before the type is
        // unregistered.
        const ModuleInfo info = *found;
        factory.types.erase(found);
        Factory::instance()->unregisterType(info);
    }
    void build() {
        // May be called again within a test. The new palette is built from the types registered at
        // that moment, and only then is the former one destroyed.
        palette = std::unique_ptr<DorvelsTree, Destroyer>(new DorvelsTree(frame->panel(), wxSize(265, 460)));
        palette->SetPosition(wxPoint(520, 0));
        pump(20);
    }
    wxTreeCtrl& tree() { return *palette->getTree(); }
    // Lists the direct children only, in the order the tree shows them, so it checks content and
    // order in one comparison.
    std::vector<std::string> labelsUnder(const wxTreeItemId& parent) {
        std::vector<std::string> labels;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree().GetFirstChild(parent, cookie); child.IsOk();
             child = tree().GetNextChild(parent, cookie))
            labels.push_back(tree().GetItemText(child).utf8_string());
        return labels;
    }
    std::vector<std::pair<std::string, std::string>> historyRows() {
        std::vector<std::pair<std::string, std::string>> rows;
        wxListCtrl& list = *palette->getHistoryList();
        for (long i = 0; i < list.GetItemCount(); ++i)
            rows.emplace_back(list.GetItemText(i, 0).utf8_string(), list.GetItemText(i, 1).utf8_string());
        return rows;
    }
    // Sends the activation event straight to the tree's handler and returns when it has been
    // handled. No pointer is needed, and the results can be checked on the next line.
    void activate(const wxTreeItemId& item) {
        wxTreeEvent event(wxEVT_TREE_ITEM_ACTIVATED, &tree(), item);
        tree().GetEventHandler()->ProcessEvent(event);
    }
    // Checks one level and then goes down into each child. A level without children counts as
    // sorted, which ends the recursion. std::string compares bytes, so capitals come before small
    // letters.
    bool allSortedBelow(const wxTreeItemId& parent) {
        const std::vector<std::string> labels = labelsUnder(parent);
        if (!std::is_sorted(labels.begin(), labels.end())) return false;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree().GetFirstChild(parent, cookie); child.IsOk();
             child = tree().GetNextChild(parent, cookie))
            if (!allSortedBelow(child)) return false;
        return true;
    }

    // A wx window is taken down with Destroy() rather than a plain delete, so the owning pointer
    // needs this deleter.
    struct Destroyer {
        void operator()(DorvelsTree* window) const { window->Destroy(); }
    };
    ScopedPreferences preferences;
    PaletteTypes factory;
    std::unique_ptr<DorvelsTree, Destroyer> palette;
};

TEST_F(PaletteTest, EveryTypeSitsInItsCategoryInByteOrder) {
    build();
    const wxTreeItemId test = palette->findPath("Test");
    ASSERT_TRUE(test.IsOk());
    EXPECT_EQ(labelsUnder(test), (std::vector<std::string>{"Beta", "Zeta", "alpha"})) << "capitals first";
    EXPECT_EQ(palette->typeIdOf(palette->findPath("Test\tBeta")), "t.beta");
    EXPECT_EQ(palette->typeIdOf(test), "") << "a category carries no type";
    EXPECT_TRUE(allSortedBelow(tree().GetRootItem())) << "the whole catalogue too";
    EXPECT_EQ(tree().GetItemText(tree().GetRootItem()), "Available Dorvels");
    ModuleInfoList types;
    Factory::instance()->getTypeIds(types);
    // Covers the whole catalogue and not just the test's own types: whatever the factory knows
    // must be reachable by its menu path.
    for (const ModuleInfo& info : types) EXPECT_TRUE(palette->findPath(info.menuPath).IsOk()) << info.menuPath;
}

TEST_F(PaletteTest, CategoriesAreSharedComeAndGoWithTheirTypes) {
    build();
    // These arrive while the palette is open. The first one makes both "Nest" and "Inner"; the
    // second must find them and add only its own leaf.
    add({"t.deep1", "One", "Nest\tInner\tOne", "", false});
    add({"t.deep2", "Two", "Nest\tInner\tTwo", "", true});
    add({"t.flat", "Flat", "Flat", "", true});
    const wxTreeItemId inner = palette->findPath("Nest\tInner");
    ASSERT_TRUE(inner.IsOk());
    EXPECT_EQ(labelsUnder(inner), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(labelsUnder(palette->findPath("Nest")), std::vector<std::string>{"Inner"});
    // An item without a font of its own may report an invalid one, so IsOk() is asked before the
    // style is read.
    auto italic = [this](const char* path) {
        const wxFont font = tree().GetItemFont(palette->findPath(path));
        return font.IsOk() && font.GetStyle() == wxFONTSTYLE_ITALIC;
    };
    EXPECT_TRUE(italic("Nest\tInner\tTwo")) << "group types in the group font";
    EXPECT_FALSE(italic("Nest\tInner\tOne"));
    EXPECT_FALSE(italic("Flat")) << "never directly under the root";
    EXPECT_EQ(tree().GetItemParent(palette->findPath("Flat")), tree().GetRootItem());

    // "Inner" must outlive this removal because "Two" still needs it. Once the last type goes,
    // "Inner" is empty and is removed, which empties "Nest" and removes that as well.
    remove("t.deep1");
    EXPECT_TRUE(inner.IsOk());
    EXPECT_EQ(labelsUnder(palette->findPath("Nest\tInner")), std::vector<std::string>{"Two"});
    remove("t.deep2");
    EXPECT_FALSE(palette->findPath("Nest\tInner").IsOk());
    EXPECT_FALSE(palette->findPath("Nest").IsOk()) << "empty categories go up to the root";
    EXPECT_TRUE(palette->findPath("Test").IsOk());
    remove("t.flat");
}

// A category's items are made when it is first asked for; they must be the ones inserting the
// types one by one makes: the first type to reach an item decides its data and font.
TEST_F(PaletteTest, CategoriesMadeOnDemandMatchTypesInsertedOneByOne) {
    const std::vector<ModuleInfo> tricky = {
        {"t.g1", "G1", "Nest\tDeep\tG1", "", true},      // makes "Nest\tDeep" in the group font
        {"t.shared", "Shared", "Nest\tDeep", "", false},  // shares that category item
        {"t.same1", "Same", "Nest\tOther", "", false},
        {"t.same2", "Same 2", "Nest\tOther", "", false},  // one item, the first type's
        {"t.lower", "lower", "Nest\tlower", "", false},
        {"t.upper", "Upper", "Nest\tDeep\tUpper", "", false},
    };
    // Writes an item as label=type, "/i" for italic, and its children in brackets, each followed
    // by a space. One string thus compares structure, order, data and font. It is a std::function
    // because the lambda calls itself.
    std::function<std::string(const wxTreeItemId&)> dump = [&](const wxTreeItemId& item) {
        const wxFont font = tree().GetItemFont(item);
        std::string text = tree().GetItemText(item).utf8_string() + "=" + palette->typeIdOf(item) +
                           (font.IsOk() && font.GetStyle() == wxFONTSTYLE_ITALIC ? "/i" : "") + "(";
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree().GetFirstChild(item, cookie); child.IsOk();
             child = tree().GetNextChild(item, cookie))
            text += dump(child) + " ";
        return text + ")";
    };
    build();
    // The palette is already open, so each type is inserted singly. This result is the reference
    // for the categories made on demand below.
    for (const ModuleInfo& info : tricky) add(info);
    const std::string oneByOne = dump(palette->findPath("Nest"));
    // "Deep" has no type but is italic: G1 made it on its way down, and t.shared, coming later to
    // the same item, changes nothing. "Other" keeps t.same1 for the same reason, and t.same2
    // leaves no trace.
    EXPECT_EQ(oneByOne, "Nest=(Deep=/i(G1=t.g1/i() Upper=t.upper() ) Other=t.same1() lower=t.lower() )");

    // Now the types are known before the palette is built, so the items under "Nest" are not made
    // until something asks for them.
    build();
    const wxTreeItemId nest = palette->findPath("Nest");
    // Asked before dump() walks the children, since the walk itself would fill the category and
    // the button would prove nothing.
    EXPECT_TRUE(tree().ItemHasChildren(nest)) << "an unopened category shows its expand button";
    EXPECT_FALSE(tree().IsExpanded(nest));
    EXPECT_EQ(dump(nest), oneByOne);

    // Search, removal and arrivals reach into categories nobody has opened.
    build();
    palette->getSearcher()->getTextField()->SetValue("upp");
    // The search goes on from the selected item, so selecting the root makes it start at the top.
    tree().SelectItem(tree().GetRootItem());
    palette->getSearcher()->findNext();
    EXPECT_EQ(palette->typeIdOf(tree().GetSelection()), "t.upper");
    EXPECT_TRUE(tree().IsExpanded(palette->findPath("Nest\tDeep")));
    build();
    // Both changes hit a palette built just above, whose "Nest" has not been opened. The removal
    // must not leave "lower" behind, and "Late" must take its sorted place between "G1" and
    // "Upper".
    remove("t.lower");
    add({"t.late", "Late", "Nest\tDeep\tLate", "", false});
    EXPECT_FALSE(palette->findPath("Nest\tlower").IsOk());
    EXPECT_EQ(labelsUnder(palette->findPath("Nest\tDeep")), (std::vector<std::string>{"G1", "Late", "Upper"}));
    EXPECT_EQ(tree().GetChildrenCount(palette->findPath("Nest"), false), 2u);
}

TEST_F(PaletteTest, HistoryCountsComeFirstAndFollowEveryCreation) {
    {
        wxFileName::Mkdir(wxFileName(wxString::FromUTF8(DorvelsTree::historyFilePath())).GetPath(), wxS_DIR_DEFAULT,
                          wxPATH_MKDIR_FULL);
        // The block matters: wxFileConfig writes its file when it is destroyed, so the counts are
        // on disk before the palette is built and reads them.
        wxFileConfig store(wxEmptyString, wxEmptyString, wxString::FromUTF8(DorvelsTree::historyFilePath()),
                           wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        store.Write("/History/t.zeta", 3L);
        store.Write("/History/t.beta", 7L);
        store.Write("/History/t.gone", 9L);
    }
    build();
    // Rows run from the highest count down. The stored 9 would come first, but no such type is
    // registered, so it gets no row.
    EXPECT_EQ(historyRows(), (std::vector<std::pair<std::string, std::string>>{{"Beta", "7"}, {"Zeta", "3"}}));

    const wxTreeItemId alpha = palette->findPath("Test\talpha");
    const wxPoint before = canvas->lastClick;
    activate(alpha);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_TRUE(recordedIs<AddDorvelCommand>(0));
    EXPECT_EQ(canvas->lastClick, before + wxPoint(20, 20)) << "the next one goes diagonally on";
    // A type without a stored count starts at 1 and is put at the end; with 7 and 3 above it, that
    // is also its sorted place.
    EXPECT_EQ(historyRows().back(), std::make_pair(std::string("alpha"), std::string("1")));
    palette->onGuiIdle(20);
    EXPECT_EQ(historyRows().back(), std::make_pair(std::string("alpha"), std::string("1")));
    // Eight more on top of the stored 3 make 11, which passes Beta's 7. The row is expected at the
    // front once the idle handler has run.
    for (int i = 0; i < 8; ++i) activate(palette->findPath("Test\tZeta"));
    palette->onGuiIdle(20);
    EXPECT_EQ(historyRows().front(), std::make_pair(std::string("Zeta"), std::string("11")));

    // Destroying the palette comes before the file is opened again, so that the counts read below
    // are those it leaves behind.
    palette.reset();
    wxFileConfig store(wxEmptyString, wxEmptyString, wxString::FromUTF8(DorvelsTree::historyFilePath()),
                       wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    EXPECT_EQ(store.ReadLong("/History/t.zeta", 0), 11);
    EXPECT_EQ(store.ReadLong("/History/t.gone", 0), 9) << "an unknown type's entry stays";
    // Starts at -1, a value the check does not accept, so the 0 must have been read from the
    // preferences.
    int32_t shown = -1;
    EXPECT_TRUE(readConfigInt("Palette.shown", &shown));
    EXPECT_EQ(shown, 0);
}

TEST_F(PaletteTest, ActivatingACategoryAddsNothingAndUseNextAddsTheMatch) {
    build();
    const wxTreeItemId test = palette->findPath("Test");
    // Opened first, so that an activation that toggled the category would show, and so that the
    // later folding has something to close.
    tree().Expand(test);
    activate(test);
    EXPECT_TRUE(recorded.empty());
    EXPECT_TRUE(tree().IsExpanded(test)) << "the event is consumed, the category stays as it was";

    palette->getSearcher()->getTextField()->SetValue("zet");
    // With the root selected, the search for "zet" begins at the top and "Use Next" takes its
    // first match, Zeta.
    tree().SelectItem(tree().GetRootItem());
    wxCommandEvent useNext(wxEVT_MENU, DorvelsTree::useNextId);
    palette->GetEventHandler()->ProcessEvent(useNext);
    ASSERT_EQ(recorded.size(), 1u);
    bool zeta = false;
    for (const auto& [uid, module] : root().getMembers()) zeta = zeta || module->getTypeId() == "t.zeta";
    EXPECT_TRUE(zeta);

    wxKeyEvent home(wxEVT_KEY_DOWN);
    home.m_keyCode = WXK_HOME;
    home.SetShiftDown(true);
    // A tree key event carries the original key event inside it, so Shift+Home is built first and
    // wrapped. It folds the categories but leaves the root open and selected.
    wxTreeEvent fold(wxEVT_TREE_KEY_DOWN, &tree(), tree().GetRootItem());
    fold.SetKeyEvent(home);
    tree().GetEventHandler()->ProcessEvent(fold);
    EXPECT_FALSE(tree().IsExpanded(test));
    EXPECT_TRUE(tree().IsExpanded(tree().GetRootItem()));
    EXPECT_EQ(tree().GetSelection(), tree().GetRootItem());

    saveScreenshot(captureWindow(frame->frame()), "palette_beside_canvas", 1);
}

// A drag from a row of the tree (what a search selects) or of the history, pressed and moved
// with X Test input: the palette tracks it itself (no toolkit drag protocol), and the release
// on the canvas of a zoomed view puts the type's module where it comes up, as one add.
struct PaletteDragCase {
    const char* name;
    bool fromHistory;
    const char* type;
};

TEST_F(PaletteTest, ADragByThePointerDropsTheTypeWhereItIsReleasedOnTheCanvas) {
    // The drags need real pointer input, which this tool supplies; without it the test is skipped,
    // not failed.
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    {
        wxFileName::Mkdir(wxFileName(wxString::FromUTF8(DorvelsTree::historyFilePath())).GetPath(), wxS_DIR_DEFAULT,
                          wxPATH_MKDIR_FULL);
        wxFileConfig store(wxEmptyString, wxEmptyString, wxString::FromUTF8(DorvelsTree::historyFilePath()),
                           wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        store.Write("/History/t.zeta", 3L);
    }
    // The zoom is set on the root and marked as changed in the scene, and the refresh lets the
    // canvas take it up before any drop is converted. At zoom 1 a missing conversion could go
    // unnoticed.
    root().setZoom(1.5);
    canvas->getScene()->previousZoom = 1.0;
    canvas->getScene()->zoomChanged = true;
    canvas->refreshCanvas();
    build();
    const double s = canvas->GetContentScaleFactor();
    // The toolkit counts in logical units and xdotool in device pixels, so coordinates are
    // multiplied by the content scale and cut to whole numbers.
    auto px = [s](int v) { return std::to_string(static_cast<int>(v * s)); };
    // Press on the row, move a few steps (the history's list starts its drag at the third), on to
    // the canvas and a little further, release there.
    auto dragWithThePointer = [&](const wxPoint& from, const wxPoint& to) {
        const std::string drag = "xdotool mousemove " + px(from.x) + " " + px(from.y) + " mousedown 1 sleep 0.2 mousemove " +
                                 px(from.x + 5) + " " + px(from.y) + " sleep 0.1 mousemove " + px(from.x + 10) + " " +
                                 px(from.y) + " sleep 0.1 mousemove " + px(from.x + 15) + " " + px(from.y) +
                                 " sleep 0.2 mousemove " + px(to.x - 3) + " " +
                                 px(to.y - 3) + " sleep 0.3 mousemove " + px(to.x) + " " + px(to.y) +
                                 " sleep 0.3 mouseup 1 >/dev/null 2>&1 &";
        const size_t before = recorded.size();
        // The command ends in "&", so this returns at once and only reports that the shell
        // started. The pointer must move while the test pumps events, otherwise the palette could
        // not follow the drag.
        ASSERT_EQ(std::system(drag.c_str()), 0);
        // Stops as soon as an add is recorded and gives up after 150 rounds, so a lost drag fails
        // the check below instead of hanging.
        for (int i = 0; i < 150 && recorded.size() == before; ++i) pump(20);
        // Goes on for a while after the first add, so that an unwanted second one would be counted
        // too.
        pump(100);
    };
    const PaletteDragCase cases[] = {
        {"a type of the tree", false, "t.beta"},
        {"a row of the history", true, "t.zeta"},
    };
    int n = 0;
    for (const PaletteDragCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* pages = static_cast<wxNotebook*>(palette->getHistoryList()->GetParent());
        pages->SetSelection(c.fromHistory ? 1 : 0);
        pump(100);
        wxRect row;
        wxWindow* source = nullptr;
        if (c.fromHistory) {
            wxListCtrl& list = *palette->getHistoryList();
            // Row 0 is Zeta: its stored count is 3, and the drop of Beta before it adds at most
            // one row with a lower count.
            ASSERT_TRUE(list.GetItemRect(0, row));
            source = &list;
        } else {
            const wxTreeItemId beta = palette->findPath("Test\tBeta");
            tree().Expand(palette->findPath("Test"));
            tree().SelectItem(beta);
            tree().EnsureVisible(beta);
            // Expanding and scrolling move the rows, so events are handled before the rectangle is
            // read; a stale one would press on the wrong row.
            pump(100);
            ASSERT_TRUE(tree().GetBoundingRect(beta, row, true));
            source = &tree();
        }
        // Presses at half the row's height and at most 40 units in, which stays on the row even
        // when it is narrow.
        const wxPoint from = source->ClientToScreen(row.GetPosition() + wxPoint(std::min(row.width / 2, 40), row.height / 2));
        // The place changes with the case, (200, 300) and then (260, 260), so the two modules do
        // not land on each other.
        const wxPoint dropAt(200 + 60 * n, 300 - 40 * n);
        const size_t before = recorded.size();
        // An ASSERT inside the lambda leaves only the lambda; this wrapper makes the test stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(dragWithThePointer(from, canvas->ClientToScreen(dropAt)));
        ASSERT_EQ(recorded.size(), before + 1) << "one add, one undo step";
        EXPECT_TRUE(recordedIs<AddDorvelCommand>(before));
        EXPECT_TRUE(palette->draggedType().empty()) << "the drag ends with the release";
        // canvasPointOf() is given device pixels here, hence the content scale. The result
        // includes the zoom and is compared with the stored placement, within 1 to allow for
        // rounding.
        const glm::vec2 expected = canvas->canvasPointOf(wxPoint(static_cast<int>(dropAt.x * s), static_cast<int>(dropAt.y * s)));
        int made = 0;
        for (const auto& [uid, module] : root().getMembers()) {
            if (module->getTypeId() != c.type) continue;
            ++made;
            EXPECT_NEAR(module->getPlacement(0).x, expected.x, 1.0);
            EXPECT_NEAR(module->getPlacement(0).y, expected.y, 1.0);
        }
        EXPECT_EQ(made, 1);
        ++n;
    }
    // Activation moves this point on by (20, 20), but a drop brings its own position and must not
    // use one up.
    EXPECT_EQ(canvas->lastClick, wxPoint(100, 100)) << "a drop leaves the palette's next place alone";
    saveScreenshot(captureWindow(frame->frame()), "palette_dragged_onto_canvas", 1);

    // Released off the canvas (back over the palette): nothing comes in.
    const size_t before = recorded.size();
    wxRect row;
    ASSERT_TRUE(palette->getHistoryList()->GetItemRect(0, row));
    const wxPoint from = palette->getHistoryList()->ClientToScreen(row.GetPosition() + wxPoint(20, row.height / 2));
    // No "&" this time: the call waits until the whole drag is over, and the queued events are
    // handled by the pump afterwards. The release is only 30 across and 60 down from the press, so
    // it never reaches the canvas.
    const std::string drag = "xdotool mousemove " + px(from.x) + " " + px(from.y) + " mousedown 1 sleep 0.2 mousemove " +
                             px(from.x + 15) + " " + px(from.y + 20) + " sleep 0.2 mousemove " + px(from.x + 30) + " " +
                             px(from.y + 60) + " sleep 0.3 mouseup 1 >/dev/null 2>&1";
    ASSERT_EQ(std::system(drag.c_str()), 0);
    pump(300);
    EXPECT_EQ(recorded.size(), before);
    EXPECT_TRUE(palette->draggedType().empty());
}

TEST(CanvasDropPoint, InsideTheClientAreaOnlyInItsOwnUnits) {
    struct Case {
        wxPoint screen;
        std::optional<wxPoint> expected;
    };
    const wxPoint origin(300, 200);
    const wxSize size(800, 600);
    // The origin is subtracted: 650 - 300 = 350 and 410 - 200 = 210. The far edges are excluded,
    // so with a width of 800 the last column is 1099, giving 799, and 1100 is already outside.
    const Case cases[] = {
        {{300, 200}, wxPoint(0, 0)},    {{1099, 799}, wxPoint(799, 599)}, {{650, 410}, wxPoint(350, 210)},
        {{299, 400}, std::nullopt},     {{1100, 400}, std::nullopt},      {{500, 199}, std::nullopt},
        {{500, 800}, std::nullopt},     {{-5, -5}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.screen.x << "," << c.screen.y);
        EXPECT_EQ(canvasDropPoint(c.screen, origin, size), c.expected);
    }
    // With no width or height even the origin is outside, since the far edge coincides with the
    // near one.
    EXPECT_EQ(canvasDropPoint({300, 200}, origin, wxSize(0, 0)), std::nullopt) << "a canvas of no size takes nothing";
}

}  // namespace
}  // namespace quorel::test
