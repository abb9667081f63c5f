// Every menu item of the main window's pull-ups, the canvas's two context menus and the module
// window's preset menu, on a real editor: the enabled and checked states for each selection,
// clipboard and group level against a table, and every item that makes a command run through
// do, undo and redo, which must give back the state chunk byte for byte.

#include <gtest/gtest.h>
#include <wx/glcanvas.h>
#include <zlib.h>

#include <cstring>
#include <sstream>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/DorvelGroup.h"
#include "engine/UndoProcessor.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Patchbay.h"
#include "gui/main/CommandManager.h"
#include "gui/main/DorvelMainWindow.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/windows/ModuleWindow.h"
#include "persistence/DorvelDocument.h"
#include "registry/Factory.h"
#include "tests/gui/canvas/CanvasTestSupport.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/main/MainWindowFixture.h"
#include "tests/persistence/DocumentTestSupport.h"

namespace quorel::test {
namespace {

// The layout inside a state chunk ("CroD", the text's length, the compressed text).
std::string layoutOf(const std::string& chunk) {
    // Eight bytes or fewer leave no compressed data after the tag and the length, so there is
    // nothing to inflate. An empty result stands for every chunk that can't be read: too short, a
    // length of zero or less, or a zlib error.
    if (chunk.size() <= 8) return {};
    int32_t size = 0;
    // The length sits at offset 4, behind the four-character tag, and the data starts at offset 8.
    // It is copied out with memcpy because the char buffer promises no alignment for an int32_t,
    // and it is read in the machine's own byte order.
    std::memcpy(&size, chunk.data() + 4, 4);
    if (size <= 0) return {};
    std::string text(static_cast<size_t>(size), '\0');
    // For uncompress this is both input and output: going in it is the room in text, coming out it
    // is the number of bytes written. A text longer than the stored length makes the call fail
    // instead of running past the buffer.
    uLongf length = static_cast<uLongf>(size);
    if (uncompress(reinterpret_cast<Bytef*>(text.data()), &length, reinterpret_cast<const Bytef*>(chunk.data() + 8),
                   static_cast<uLong>(chunk.size() - 8)) != Z_OK)
        return {};
    // Drops the zero bytes left at the end when the text turns out shorter than its stored length.
    text.resize(length);
    return text;
}

// Equal chunks, or the first layout line where they part.
::testing::AssertionResult sameChunk(const std::string& expected, const std::string& actual) {
    // The bytes decide the verdict. The layouts are unpacked only after a mismatch, to give a
    // readable message, so chunks with equal layouts but different bytes still fail.
    if (expected == actual) return ::testing::AssertionSuccess();
    std::istringstream a(layoutOf(expected)), b(layoutOf(actual));
    std::string left, right;
    for (int line = 1;; ++line) {
        // Both streams are read in every round, so the line numbers stay in step even when one
        // text ends first.
        const bool moreA = static_cast<bool>(std::getline(a, left)), moreB = static_cast<bool>(std::getline(b, right));
        if (!moreA && !moreB) return ::testing::AssertionFailure() << "the chunks differ, their layouts do not";
        // The end flags are needed beside the text, because a getline that starts at the end of
        // its stream leaves the old string in place. With "a\nb" against "a\nb\nb", the third
        // round has "b" on both sides and only moreA != moreB shows the difference.
        if (moreA != moreB || left != right)
            return ::testing::AssertionFailure() << "layout line " << line << ": expected\n  " << (moreA ? left : "<end>")
                                                 << "\nbut got\n  " << (moreB ? right : "<end>");
    }
}

// What is selected on the shown level. The group is a case of its own because it is a single box,
// like one module, yet has menu items that a plain module lacks.
enum class Picked { nothing, one, two, group };
const char* nameOf(Picked picked) {
    switch (picked) {
    case Picked::nothing: return "nothing selected";
    case Picked::one: return "one module";
    case Picked::two: return "two modules";
    case Picked::group: return "a group";
    }
    // Reached only by a value outside the enumerators; it gives the function a result on every
    // path.
    return "?";
}

// What a popup is opened on.
struct Situation {
    bool nested = false;   // the canvas shows a group inside the top group
    Picked picked = Picked::nothing;
    bool copied = false;   // the clipboard holds a copied selection
};

// The table: an item's enabled state in a situation.
struct ItemRule {
    // The id finds the item in the menu and is also what the sweep sends as a command. The text
    // serves only the failure messages.
    int32_t id;
    const char* text;
    std::function<bool(const Situation&)> enabled;
};

bool any(const Situation& s) { return s.picked != Picked::nothing; }
bool bodies(const Situation& s) { return any(s); }
// True for exactly one selected box, be it a module or a group; two modules give false.
bool oneBox(const Situation& s) { return s.picked == Picked::one || s.picked == Picked::group; }

// Expected states of the menu that opens on a selected box, so it is consulted only when something
// is picked. Replace with Paste shows two conditions at once: with one module picked it is enabled
// after a copy and disabled on an empty clipboard, and with two modules it is disabled either way.
const std::vector<ItemRule>& objectMenuRules() {
    static const std::vector<ItemRule> rules = {
        {menuid::cut, "Cut", any},
        {menuid::copy, "Copy", any},
        {menuid::erase, "Delete", any},
        {menuid::paste, "Paste", [](const Situation& s) { return s.copied; }},
        {menuid::alignment, "Alignment", [](const Situation& s) { return s.picked == Picked::two; }},
        {menuid::changeColour, "Change colour", bodies},
        {menuid::resetColour, "Reset colour", bodies},
        {menuid::locateSource, "Locate (source)", oneBox},
        {menuid::locateTarget, "Locate (target)", oneBox},
        {menuid::replace, "Replace", bodies},
        {menuid::reInit, "ReInit", bodies},
        {menuid::replaceWithPaste, "Replace with Paste", [](const Situation& s) { return oneBox(s) && s.copied; }},
        {menuid::polyphony, "Polyphony", [](const Situation&) { return false; }},
        {menuid::dspOneSample, "DSP 1-sample", [](const Situation& s) { return s.picked == Picked::group; }},
        {menuid::dspSampleRate, "DSP sample rate", [](const Situation& s) { return s.picked == Picked::group; }},
        {menuid::parentGroup, "Parent group", [](const Situation& s) { return s.nested; }},
        {menuid::saveSelectedGroup, "Save group", [](const Situation& s) { return s.picked == Picked::group; }},
        {menuid::groupProperties, "Group properties", [](const Situation& s) { return s.picked == Picked::group; }},
        {menuid::groupParameters, "Group parameters", [](const Situation& s) { return s.picked == Picked::group; }},
        {menuid::expandGroup, "Expand", [](const Situation& s) { return s.picked == Picked::group; }},
    };
    return rules;
}

// Expected states of the menu on the bare canvas, consulted only when nothing is picked, so the
// entries that use any expect a disabled item. Some ids occur in both tables under different
// rules: the group parameters follow the selected group there, but the shown group here.
const std::vector<ItemRule>& backgroundMenuRules() {
    static const std::vector<ItemRule> rules = {
        {menuid::cut, "Cut", any},
        {menuid::copy, "Copy", any},
        {menuid::paste, "Paste", [](const Situation& s) { return s.copied; }},
        {menuid::hideAllWindows, "Hide all windows", [](const Situation&) { return true; }},
        {menuid::groupSelection, "New group", any},
        {menuid::saveCurrentGroup, "Save current group", [](const Situation& s) { return s.nested; }},
        {menuid::currentGroupProperties, "Properties", [](const Situation& s) { return s.nested; }},
        {menuid::groupParameters, "Parameters", [](const Situation& s) { return s.nested; }},
        {menuid::parentGroup, "Parent group", [](const Situation& s) { return s.nested; }},
        {menuid::expandGroup, "Expand", [](const Situation&) { return false; }},
        {menuid::addFirst, "the first module type", [](const Situation&) { return true; }},
    };
    return rules;
}

// Builds one document and canvas for each test and offers the steps the tests share: enter sets up
// a situation, rightClick opens its popup, and choose sends an item's command. Modules are
// remembered by uid and looked up again each time, so the helpers don't depend on a pointer
// staying valid across undo and redo.
class MenuSweepTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be asked for
        // here before anything is built on the fixture.
        if (IsSkipped()) return;
        setClipboardAccess(&clipboard);
        // Two cabled modules and a group at the top; the group holds the same again.
        for (DorvelGroup* level : {&root(), addGroup(root(), 0, -150)}) {
            Dorvel* a = addGain(*level, -200, 50);
            Dorvel* b = addGain(*level, 0, 50);
            ASSERT_TRUE(link(*level, *a, 0, *b, 0));
            Dorvel* inner = addGroup(*level, 200, 50);
            // The first round stores the top group and the second the nested one, which is the
            // order enter and rightClick rely on when they index with nested ? 1 : 0. The inner
            // group is a further, empty group on each level, not the nested level itself.
            cast.push_back({level->getUID(), a->getUID(), b->getUID(), inner->getUID()});
        }
        canvas = build()->getCanvas();
        // Records which menu each popup was: true for the one on boxes, false for the background.
        canvas->popupHook = [this](wxMenu&, bool objects) { popups.push_back(objects); };
        // Answers the colour question with a fixed colour, so Change colour can run to its end
        // without a dialog.
        canvas->askColour = [](wxColour& colour) {
            colour = wxColour(10, 200, 30);
            return true;
        };
        canvas->askYesNo = [](const std::string&) { return false; };
        // A copied selection to paste: one module of the top group.
        selectModules({cast[0].a});
        wxCommandEvent copy(wxEVT_MENU, menuid::copy);
        canvas->GetEventHandler()->ProcessEvent(copy);
        // Kept apart from the clipboard, since the swept items may overwrite that; enter puts this
        // text back whenever a situation calls for a copied selection.
        copiedText = clipboard.text;
        ASSERT_FALSE(copiedText.empty());
        // Whatever the setup put into the history is dropped, so that the tests start with nothing
        // to undo.
        instance->undoProcessor->clearCommands();
    }
    void TearDown() override {
        // The base goes first, so the test clipboard is still installed while the fixture is taken
        // down. It must be detached afterwards because it is a member and dies with this object.
        MainWindowFixture::TearDown();
        setClipboardAccess(nullptr);
    }

    Dorvel* addGain(DorvelGroup& group, float x, float y) {
        Dorvel* module = Factory::instance()->newInstance(instance.get(), "com.quorel.Gain", "");
        EXPECT_NE(module, nullptr);
        module->init(instance.get(), group.getDSPInfo());
        module->setPlacement(WindowPlacement{x, y, 0, 0}, 0);
        group.addDorvel(module);
        return module;
    }
    DorvelGroup* addGroup(DorvelGroup& parent, float x, float y) {
        // The raw pointer is handed to the parent by addDorvel below; nothing in this class
        // deletes it.
        auto* group = new DorvelGroup(&parent);
        group->init(instance.get(), parent.getDSPInfo());
        group->setPlacement(WindowPlacement{x, y, 0, 0}, 0);
        parent.addDorvel(group);
        return group;
    }
    std::string chunk() {
        const uint8_t* data = nullptr;
        uint64_t size = 0;
        if (!document().saveDocumentChunk(data, size) || data == nullptr) return {};
        // Copies the bytes into a string of its own, so that a chunk taken before a command can
        // still be compared after later saves. A failed save gives an empty string.
        return std::string(reinterpret_cast<const char*>(data), size);
    }
    // The module's box on the level the canvas shows now. The result is null for an unknown uid
    // and for a module with no box in the current scene, so the right level has to be entered
    // first.
    Body* boxOf(const std::string& uid) {
        Dorvel* module = Dorvel::findByUID(uid);
        if (module == nullptr) return nullptr;
        std::vector<Body*> boxes;
        Scene::findBodiesOf(canvas->getScene()->getChildren(), module, boxes);
        return boxes.empty() ? nullptr : boxes.front();
    }
    void selectModules(const std::vector<std::string>& uids) {
        // Clearing first makes the list the whole selection; an empty list therefore means nothing
        // selected. A uid without a box is passed over.
        canvas->getScene()->unselectAll();
        for (const std::string& uid : uids)
            if (Body* box = boxOf(uid)) box->setSelected(true);
    }
    // Shows the level, selects what the situation says and sets the clipboard.
    void enter(const Situation& s) {
        const Cast& c = cast[s.nested ? 1 : 0];
        canvas->setGroup(dynamic_cast<DorvelGroup*>(Dorvel::findByUID(c.group)));
        // Lets pending events run after the change of level, before boxOf searches the scene for
        // the boxes to select.
        pump(10);
        switch (s.picked) {
        case Picked::nothing: selectModules({}); break;
        case Picked::one: selectModules({c.a}); break;
        case Picked::two: selectModules({c.a, c.b}); break;
        case Picked::group: selectModules({c.inner}); break;
        }
        // Set last and in every situation, so a clipboard left over from an earlier item never
        // carries into the next one.
        clipboard.text = s.copied ? copiedText : std::string();
    }
    // A right click where the situation's popup opens: on the first selected box, else on the
    // bare canvas below the boxes.
    void rightClick(const Situation& s) {
        const Cast& c = cast[s.nested ? 1 : 0];
        wxPoint at(400, 500);
        if (s.picked != Picked::nothing) {
            Body* box = boxOf(s.picked == Picked::group ? c.inner : c.a);
            const Scene& scene = *canvas->getScene();
            const double scale = canvas->getBackingScale();
            const double z = scene.getZoom();
            // The middle of the box in scene units, half its size on from its position.
            const double x = box->getPosition().x + box->getWidth() / 2, y = box->getPosition().y + box->getHeight() / 2;
            // Scene to window coordinates: the origin lies in the middle of the viewport, the
            // scene's y runs upwards while the window's runs down, and the backing scale turns
            // viewport pixels into window units. With a viewport 800 by 600, zoom 1, no pan and
            // scale 2, the scene point (100, 100) becomes ((400 + 100) / 2, (300 - 100) / 2) =
            // (250, 100).
            at = wxPoint(static_cast<int>((scene.viewport[2] / 2 + z * (x + scene.panX())) / scale),
                         static_cast<int>((scene.viewport[3] / 2 - z * (y + scene.panY())) / scale));
        }
        // Sends press and release as a pair. ProcessEvent runs the handlers before it returns, so
        // the caller can look at popups straight away without pumping.
        for (wxEventType type : {wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP}) {
            wxMouseEvent event(type);
            event.SetPosition(at);
            event.SetEventObject(canvas);
            event.m_rightDown = type == wxEVT_RIGHT_DOWN;
            canvas->GetEventHandler()->ProcessEvent(event);
        }
    }
    static std::string describe(const Situation& s) {
        return std::string(s.nested ? "nested" : "top") + ", " + nameOf(s.picked) + (s.copied ? ", copied" : ", empty clipboard");
    }
    // Every combination of level, selection and clipboard: 2 x 4 x 2 = 16 situations. The
    // clipboard changes fastest and the level slowest.
    static std::vector<Situation> situations() {
        std::vector<Situation> all;
        for (bool nested : {false, true})
            for (Picked picked : {Picked::nothing, Picked::one, Picked::two, Picked::group})
                for (bool copied : {false, true}) all.push_back({nested, picked, copied});
        return all;
    }
    // The item's command as the menu sends it; how many steps the history took (an item on
    // several modules may make a command for each).
    size_t choose(wxEvtHandler* target, int32_t id) {
        const size_t before = instance->undoProcessor->commandCount();
        wxCommandEvent event(wxEVT_MENU, id);
        // The event goes straight to the handler, past the menu, so a disabled item would be
        // carried out too; callers that care about the enabled state check it themselves.
        target->ProcessEvent(event);
        pump(5);
        const size_t after = instance->undoProcessor->commandCount();
        // The counts are unsigned, so a history that got shorter has to be reported as 0 instead
        // of wrapping round to a huge number.
        return after > before ? after - before : 0;
    }
    // Walks the history back or forward by count steps and stops with false at the first one that
    // is refused. A count of zero succeeds without touching anything.
    bool steps(size_t count, bool back) {
        for (size_t i = 0; i < count; ++i)
            if (!(back ? instance->undoProcessor->undo() : instance->undoProcessor->redo())) return false;
        return true;
    }
    // Do, undo and redo of the item in the situation: each step's chunk against the one before.
    void sweepCommand(const Situation& s, wxEvtHandler* target, int32_t id, const char* text) {
        SCOPED_TRACE(std::string(text) + " (" + std::to_string(id) + "), " + describe(s));
        // Enters the situation afresh for every item, because the item before may have changed the
        // selection, the level or the clipboard. The reference chunk must be taken after this, not
        // before.
        enter(s);
        const std::string before = chunk();
        const std::string clipboardBefore = clipboard.text;
        const size_t made = choose(target, id);
        // With no command made there is nothing to undo, so the document itself must be unchanged.
        if (made == 0) {
            EXPECT_TRUE(sameChunk(before, chunk())) << "a change outside the history";
            return;
        }
        const std::string after = chunk();
        // All steps of the item are taken back together: if a command on two modules made two
        // entries, made is 2 and only the second undo is expected to reach the old chunk.
        ASSERT_TRUE(steps(made, true));
        EXPECT_TRUE(sameChunk(before, chunk())) << "undo";
        ASSERT_TRUE(steps(made, false));
        EXPECT_TRUE(sameChunk(after, chunk())) << "redo";
        // The second undo shows that redo left a history that can be walked back again, and it
        // returns the document to its starting state for the next item.
        ASSERT_TRUE(steps(made, true));
        EXPECT_TRUE(sameChunk(before, chunk())) << "undo after redo";
        instance->undoProcessor->clearCommands();
        clipboard.text = clipboardBefore;
    }

    // The uids of one level: the group itself, its two cabled modules and the group inside it.
    struct Cast {
        std::string group, a, b, inner;  // uids
    };
    std::vector<Cast> cast;
    MemoryClipboard clipboard;
    std::string copiedText;
    Patchbay* canvas = nullptr;
    std::vector<bool> popups;
};

TEST_F(MenuSweepTest, CanvasMenuStatesFollowTheSelectionTheClipboardAndTheLevel) {
    for (const Situation& s : situations()) {
        SCOPED_TRACE(describe(s));
        enter(s);
        // The click comes before the states are read, so they are the ones the menu has when it
        // opens in this situation.
        rightClick(s);
        ASSERT_FALSE(popups.empty());
        ASSERT_EQ(popups.back(), s.picked != Picked::nothing) << "which menu opened";
        const MenuModel& menu = s.picked == Picked::nothing ? canvas->getBackgroundMenu() : canvas->getObjectMenu();
        for (const ItemRule& rule : s.picked == Picked::nothing ? backgroundMenuRules() : objectMenuRules()) {
            // A missing item stops the test here, so the state below is asked only of an item that
            // exists.
            ASSERT_NE(menu.find(rule.id), nullptr) << rule.text;
            EXPECT_EQ(menu.isEnabled(rule.id), rule.enabled(s)) << rule.text;
        }
    }
}

TEST_F(MenuSweepTest, MainWindowItemsFollowTheHistoryAndTheCanvas) {
    wxMenu* edit = window->getMenu(1);
    UndoProcessor& history = *instance->undoProcessor;
    // Compares the menu with the history itself rather than with fixed values, so it can be called
    // after any step. After the undo and redo below it is called without pumping, so the items
    // must already be up to date when those calls return.
    auto historyStates = [&] {
        EXPECT_EQ(edit->IsEnabled(wxID_UNDO), history.canUndo());
        EXPECT_EQ(edit->IsEnabled(wxID_REDO), history.canRedo());
    };
    historyStates();
    enter({false, Picked::one, false});
    // Cut has to make at least one command; otherwise the undo and redo below would have nothing
    // to work on.
    ASSERT_TRUE(choose(window, wxID_CUT));
    historyStates();
    ASSERT_TRUE(history.undo());
    historyStates();
    ASSERT_TRUE(history.redo());
    historyStates();
    // Hide Cables is a check item the scene follows, both ways.
    for (bool hidden : {true, false}) {
        // The mark is set by hand because a command event sent by the test doesn't toggle the item
        // as a real click would, and Check sends no event of its own.
        edit->Check(DorvelMainWindow::idHideCables, hidden);
        choose(window, DorvelMainWindow::idHideCables);
        EXPECT_EQ(canvas->getScene()->cablesHidden, hidden);
    }
    // Items the history has no part in stay enabled whatever is selected.
    for (int id : {static_cast<int>(wxID_CUT), static_cast<int>(wxID_COPY), static_cast<int>(wxID_PASTE), static_cast<int>(DorvelMainWindow::idCopyPaste)})
        EXPECT_TRUE(edit->IsEnabled(id)) << id;
}

TEST_F(MenuSweepTest, EveryCanvasCommandUndoesAndRedoesToTheSameChunk) {
    for (const Situation& s : situations()) {
        for (const ItemRule& rule : s.picked == Picked::nothing ? backgroundMenuRules() : objectMenuRules()) {
            // choose would send a disabled item's command all the same, so the table decides what
            // is swept.
            if (!rule.enabled(s)) continue;
            // Windows, files and dialogs: no command of the history.
            if (rule.id == menuid::hideAllWindows || rule.id == menuid::saveCurrentGroup ||
                rule.id == menuid::saveSelectedGroup || rule.id == menuid::locateSource ||
                rule.id == menuid::locateTarget || rule.id == menuid::groupProperties ||
                rule.id == menuid::currentGroupProperties || rule.id == menuid::groupParameters ||
                rule.id == menuid::copy || rule.id == menuid::alignment || rule.id == menuid::replace)
                continue;
            sweepCommand(s, canvas->GetEventHandler(), rule.id, rule.text);
        }
        // Alignment and Replace are skipped in the loop, so one of their entries is driven here by
        // its own id, in a situation where the table has the parent item enabled.
        if (s.picked == Picked::two) sweepCommand(s, canvas->GetEventHandler(), menuid::alignFirst, "Align first");
        if (s.picked == Picked::one) sweepCommand(s, canvas->GetEventHandler(), menuid::replaceBase, "Replace by the first type");
        if (s.picked == Picked::group)
            sweepCommand(s, canvas->GetEventHandler(), menuid::dspRateFirst + 7, "DSP adapter 16x");
    }
}

TEST_F(MenuSweepTest, EveryMainWindowCommandUndoesAndRedoesToTheSameChunk) {
    struct Row {
        int id;
        const char* text;
    };
    const Row rows[] = {{wxID_CUT, "Cut"},          {wxID_PASTE, "Paste"},
                        {DorvelMainWindow::idCopyPaste, "Copy+Paste"}, {DorvelMainWindow::idDelete, "Delete"},
                        {DorvelMainWindow::idParent, "Parent"},        {wxID_COPY, "Copy"}};
    // Unlike the canvas sweep, no row is left out for its enabled state: each command is sent in
    // all 16 situations. Where it makes no command, as can happen with nothing selected,
    // sweepCommand still requires an unchanged chunk.
    for (const Situation& s : situations())
        for (const Row& row : rows) sweepCommand(s, window, row.id, row.text);
}

TEST_F(MenuSweepTest, TheModuleWindowsPresetItemsFollowThePresets) {
    Dorvel* gain = Dorvel::findByUID(cast[0].a);
    ASSERT_NE(gain, nullptr);
    auto* moduleWindow = new ModuleWindow(*gain, WindowPlacement{}, window);
    pump(20);
    QPullUpButton* presets = nullptr;
    // Picks the button out of the presets bar by its menu, since other children may be pull-up
    // buttons without one.
    for (wxWindow* child : moduleWindow->presetsBarControl()->GetChildren())
        if (auto* button = dynamic_cast<QPullUpButton*>(child); button != nullptr && button->m_menu != nullptr) presets = button;
    ASSERT_NE(presets, nullptr);
    wxMenu* menu = presets->m_menu;
    const int presetItems[] = {205, 220, 210, 219, 208};  // Rename, Remove, Save, Organize, Remove multiple
    // Items expected to stay enabled with and without presets.
    const int alwaysItems[] = {206, 217, 207, 216, 218, 209};
    auto states = [&](bool havePresets) {
        SCOPED_TRACE(havePresets ? "with presets" : "without presets");
        for (int id : presetItems) EXPECT_EQ(menu->IsEnabled(id), havePresets) << id;
        for (int id : alwaysItems) EXPECT_TRUE(menu->IsEnabled(id)) << id;
        EXPECT_EQ(moduleWindow->presetChoiceControl()->IsEnabled(), havePresets);
    };
    // The module may or may not come with presets, so the first check follows what it has.
    states(!gain->getPresets().empty());
    gain->clearPresets();
    // The presets were cleared on the module directly, behind the window's back, so the window has
    // to be told. After Add and Remove below there is no such call: those items must refresh the
    // window themselves.
    moduleWindow->refreshPresetList();
    states(false);
    choose(moduleWindow, 206);  // Add
    // Stops here if Add failed, since Remove needs that one preset; the count goes from 0 to 1 and
    // back to 0.
    ASSERT_EQ(gain->getPresets().size(), 1u);
    states(true);
    choose(moduleWindow, 220);  // Remove
    EXPECT_TRUE(gain->getPresets().empty());
    states(false);
    // Destroy puts off the deletion of a top-level window until events are handled, so the pump
    // after it lets the window go before the fixture is taken down.
    moduleWindow->Destroy();
    pump();
}

}  // namespace
}  // namespace quorel::test
