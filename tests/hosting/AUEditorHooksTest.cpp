// What the hosted Audio Unit module does with its editor through the maker it is given (here a
// recording stand-in, so no display is needed): showing, hiding and renaming it, and which
// parameter setters mark a standard parameter in it.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/Parameter.h"
#include "hosting/au/AUEditor.h"
#include "tests/hosting/AUTestSupport.h"

namespace quorel::test {
namespace {

// One object stands for the editor, its GUI and its idle listener, so a test can compare what the
// module hands out with the object the maker created.
class RecordingEditor : public AUEditor, public DorvelGUI, public GuiIdleListener {
public:
    bool isShown() const override { return shownFlag; }
    WindowPlacement getWindowRect() const override { return {}; }
    DorvelGUI& gui() override { return *this; }
    GuiIdleListener& idleListener() override { return *this; }
    void onGuiIdle(double) override {}
    // Keeps the ids in call order, duplicates included, so a test can tell one mark from two.
    bool markParameterChanged(int32_t id) override {
        marks.push_back(id);
        return true;
    }
    void setPresetLabels(const std::map<int32_t, std::string>&) override {}
    void selectPreset(int32_t) override {}
    int32_t selectedPreset() const override { return 0; }
    std::string presetLabel() const override { return {}; }
    void setPresetLabel(const std::string&) override {}
    void retitle(const std::string& text) override { title = text; }
    void placeAndShow() override { showWindow(true); }
    // Records the request without deleting anything, so the object stays readable. The tests
    // delete it themselves.
    void destroyEditor() override { destroyed = true; }

    std::vector<int32_t> marks;
    std::string title;
    bool destroyed = false;
};

// Globals, because the factory takes a plain function that cannot carry state of its own. Maker
// resets them for each test.
RecordingEditor* made = nullptr;
int makings = 0;

AUEditor* makeEditor(DorvelAU&, wxWindow*) {
    ++makings;
    return made = new RecordingEditor;
}

struct Maker {
    Maker() {
        made = nullptr;
        makings = 0;
        setAUEditorFactory({&makeEditor});
    }
    // Takes the recording maker out again, so it does not stay installed for tests that follow.
    ~Maker() { setAUEditorFactory({}); }
};

// A pass-through unit's module with the recording maker installed.
class AUEditorHooks : public testing::Test {
protected:
    // The order of these members matters. The module is built from the scan's factory and must
    // come after it and the maker; destruction runs the other way, so the module goes first.
    AUScanned scan;
    Maker maker;
    AUModule pass{*scan.factory, AUScanned::typeOf("aufx", "Dpas", 2, 2)};
};

TEST_F(AUEditorHooks, TheEditorIsMadeOnceShownHiddenAndRenamed) {
    ASSERT_TRUE(pass.opened);
    DorvelAU& m = *pass.module;
    // Nothing is made until the UI is first opened.
    EXPECT_EQ(m.getWindowGUI(), nullptr);
    m.openUI(nullptr);
    ASSERT_NE(made, nullptr);
    RecordingEditor* editor = made;
    EXPECT_EQ(m.getWindowGUI(), static_cast<DorvelGUI*>(editor));
    EXPECT_TRUE(editor->isShown());
    // Hiding keeps the editor, so the next openUI shows the same one and the count of makings
    // stays at 1.
    m.hideUI();
    EXPECT_FALSE(editor->isShown());
    m.openUI(nullptr);
    EXPECT_TRUE(editor->isShown());
    EXPECT_EQ(makings, 1);
    m.applyName("Pass 9");
    EXPECT_EQ(editor->title, "Pass 9");
    EXPECT_EQ(pass.unit()->contextName(), "Pass 9");
    // Makes the module forget the editor before it is deleted, so no dangling pointer is left for
    // the module's own destruction.
    m.editorClosed();
    EXPECT_EQ(m.getWindowGUI(), nullptr);
    delete editor;
}

TEST_F(AUEditorHooks, SettersMarkStandardParametersInTheEditorButNotSteps) {
    ASSERT_TRUE(pass.opened);
    DorvelAU& m = *pass.module;
    m.openUI(nullptr);
    ASSERT_NE(made, nullptr);
    RecordingEditor* editor = made;
    // A standard parameter, which the editor displays, is set against the unit's own parameter 0,
    // which must not produce a mark.
    Parameter* mode = m.getParameter(Dorvel::idMode);
    Parameter* own = m.getParameter(0);
    ASSERT_TRUE(mode != nullptr && own != nullptr);
    struct Case {
        const char* setter;
        std::function<bool(Parameter*)> set;
        bool marks;
    };
    // The argument's type selects the overload; the text is wrapped in std::string because a bare
    // literal would convert to bool first. Several cases write 1 over 1, so a mark is expected
    // even when the value does not change.
    const Case cases[] = {
        {"float", [&](Parameter* p) { return m.setParameterValue(p, 1.0f); }, true},
        {"int", [&](Parameter* p) { return m.setParameterValue(p, int32_t(1)); }, true},
        {"double", [&](Parameter* p) { return m.setParameterValue(p, 1.0); }, true},
        {"text", [&](Parameter* p) { return m.setParameterValue(p, std::string("1")); }, true},
        {"bool", [&](Parameter* p) { return m.setParameterValue(p, true); }, true},
        {"from", [&](Parameter* p) { return m.setParameterFrom(p, p); }, true},
        {"by id", [&](Parameter* p) { return m.setParameter(p->getId(), "1"); }, true},
        {"incremented", [&](Parameter* p) { return m.setParameterIncremented(p, 1, 1.0); }, false},
        {"decremented", [&](Parameter* p) { return m.setParameterDecremented(p, 1, 0.0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setter);
        editor->marks.clear();
        EXPECT_TRUE(c.set(mode));
        // The whole list is compared, so a second mark from the same call would fail as well.
        EXPECT_EQ(editor->marks, c.marks ? std::vector<int32_t>{Dorvel::idMode} : std::vector<int32_t>{});
        editor->marks.clear();
        EXPECT_TRUE(c.set(own));
        EXPECT_TRUE(editor->marks.empty()) << "the unit's own parameter is not the editor's to mark";
    }
    m.editorClosed();
    delete editor;
}

}  // namespace
}  // namespace quorel::test
