// The keyboard command table: its 39 rows in the table's notation, their order, the accelerator
// entries the toolkit gets (Command and Control both as Ctrl), and the keys a focused text field
// keeps.

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <set>
#include <tuple>
#include <vector>

#include "base/ServiceHooks.h"
#include "gui/main/CommandManager.h"

namespace quorel::test {
namespace {

// Compares the table of named key bindings, row by row, with a literal list, then checks what is
// derived from it: the toolkit's accelerator entries, the flags translated for them, and the rule
// for keys typed into a focused text field. One table serves the whole process: instance() makes
// it on demand and destroy() removes it, so the fixture destroys it around every test and each one
// starts from the default rows. The modifiers here are the table's own bits, not the toolkit's
// flags; toolkitFlags() turns one into the other.
struct Row {
    const char* name;
    int modifiers;
    int keyCode;
    int commandId;
};

// Rows are looked up by name, so their order here is free and differs from the table's. Modifier
// 12 is 8 plus 4, which toolkitFlags() turns into Ctrl with Shift. A command id may appear twice
// under different names, as 1034 does for Delete and Delete2, but a name may not.
const std::vector<Row> expectedRows = {
    {"Parameter Pool", 8, 'P', 1010},     {"Media Pool", 8, 'E', 1009},
    {"Save", 8, 'S', 1004},               {"New", 8, 'N', 1002},
    {"Group Selected Dorvels", 8, 'G', 1071}, {"Open", 8, 'O', 1003},
    {"Undo", 8, 'Z', 5007},               {"Redo", 12, 'Z', 5008},
    {"Palette", 8, 'B', 1011},            {"Cut", 8, 'X', 5031},
    {"Copy", 8, 'C', 5032},               {"Paste", 8, 'V', 5033},
    {"Copy+Paste", 8, 'D', 1028},         {"Delete", 0, 127, 1034},
    {"Delete2", 0, 8, 1034},              {"Select All", 8, 'A', 1035},
    {"Scene Parent", 0, 9, 1044},         {"Find dorvel", 8, 'F', 1046},
    {"Mode Processing", 8, '1', 1059},    {"Mode Mute", 8, '2', 1060},
    {"Mode Bypass", 8, '3', 1061},        {"Group Properties", 8, '9', 1062},
    {"Group Parameters", 8, '0', 1063},   {"Monitoring", 8, '8', 1064},
    {"Edit Polyphony", 8, '7', 1065},     {"Locate Parameters Source", 8, '[', 1069},
    {"Locate Parameters Target", 8, ']', 1070}, {"Scene Rename", 0, 341, 1045},
    {"Scene Home", 0, 313, 1042},         {"Scene Unselect All", 0, 27, 1043},
    {"Scene Zoom In", 2, 315, 1040},      {"Scene Zoom Out", 2, 317, 1041},
    {"Scene Zoom In 2", 0, 366, 1040},    {"Scene Zoom Out 2", 0, 367, 1041},
    {"Scene Left", 0, 314, 1036},         {"Scene Right", 0, 316, 1037},
    {"Scene Up", 0, 315, 1038},           {"Scene Down", 0, 317, 1039},
    {"Play - Stop", 2, 32, 1030},
};

class CommandManagerTest : public ::testing::Test {
protected:
    // The table outlives a test, so one left by an earlier test in the same process would
    // otherwise be reused here with whatever state it had.
    void SetUp() override { CommandManager::destroy(); }
    void TearDown() override { CommandManager::destroy(); }
};

TEST_F(CommandManagerTest, TheTableHoldsTheThirtyNineRowsInNameOrder) {
    CommandManager* table = CommandManager::instance();
    const auto& rows = table->getRows();
    // The size check closes the comparison: the list has 39 different names and each is found
    // below, so an equal size means that the table holds no row beyond them.
    ASSERT_EQ(rows.size(), 39u);
    for (const Row& row : expectedRows) {
        auto found = rows.find(row.name);
        // This has to be an ASSERT, since the next line reads through the iterator and must not do
        // so at end().
        ASSERT_NE(found, rows.end()) << row.name;
        EXPECT_EQ(found->second, (KeyBinding{row.modifiers, row.keyCode, row.commandId})) << row.name;
    }
    // Byte-wise name order: upper case before lower case, "+" before letters.
    std::vector<std::string> names;
    for (const auto& entry : rows) names.push_back(entry.first);
    EXPECT_EQ(names.front(), "Copy");
    EXPECT_EQ(names[1], "Copy+Paste");
    EXPECT_EQ(names.back(), "Undo");
    // A name that is the beginning of another sorts first, so the plain zoom row comes before its
    // "2" variant.
    EXPECT_LT(std::find(names.begin(), names.end(), "Scene Zoom In") - names.begin(),
              std::find(names.begin(), names.end(), "Scene Zoom In 2") - names.begin());
}

TEST_F(CommandManagerTest, AcceleratorEntriesFollowTheRowsWithCommandAndControlAsCtrl) {
    CommandManager* table = CommandManager::instance();
    EXPECT_EQ(CommandManager::toolkitFlags(8), wxACCEL_CTRL);
    EXPECT_EQ(CommandManager::toolkitFlags(2), wxACCEL_CTRL);
    EXPECT_EQ(CommandManager::toolkitFlags(12), wxACCEL_CTRL | wxACCEL_SHIFT);
    EXPECT_EQ(CommandManager::toolkitFlags(0), wxACCEL_NORMAL);

    // getAcceleratorEntries() gets a bare array without a length, so the caller has to provide
    // room for acceleratorCount entries.
    wxAcceleratorEntry entries[CommandManager::acceleratorCount];
    table->getAcceleratorEntries(entries);
    size_t slot = 0;
    // Rows that differ in the table can meet after translation, because bits 8 and 2 both become
    // Ctrl: a key bound once with 8 and once with 2 would fail here. Scene Up (0, 315) and Scene
    // Zoom In (2, 315) stay apart as plain and Ctrl.
    std::set<std::pair<int, int>> keys;
    for (const auto& [name, binding] : table->getRows()) {
        // The entries carry no names, so they are paired with the rows by position: entry 0
        // belongs to the first name in order, entry 1 to the second. The fill has to walk the rows
        // in the same order.
        const wxAcceleratorEntry& entry = entries[slot++];
        EXPECT_EQ(entry.GetFlags(), CommandManager::toolkitFlags(binding.modifiers)) << name;
        EXPECT_EQ(entry.GetKeyCode(), binding.keyCode) << name;
        EXPECT_EQ(entry.GetCommand(), binding.commandId) << name;
        // After the translation still no two rows share a key: the entry order never decides.
        EXPECT_TRUE(keys.insert({entry.GetFlags(), entry.GetKeyCode()}).second) << name;
    }
    EXPECT_TRUE(table->getAcceleratorTable().IsOk());
}

TEST_F(CommandManagerTest, OneKeyTwoModifiersTwoCommandsAndTwoKeysOneCommand) {
    const auto& rows = CommandManager::instance()->getRows();
    auto command = [&](const char* name) { return rows.at(name).commandId; };
    EXPECT_EQ(command("Delete"), command("Delete2"));
    EXPECT_EQ(command("Scene Zoom In"), command("Scene Zoom In 2"));
    EXPECT_EQ(command("Scene Zoom Out"), command("Scene Zoom Out 2"));
    EXPECT_EQ(rows.at("Scene Up").keyCode, rows.at("Scene Zoom In").keyCode);
    EXPECT_NE(command("Scene Up"), command("Scene Zoom In"));
    // Only the modifiers separate these two, 8 for Undo and 12 for Redo, so a translation that
    // lost the Shift bit would make them one key.
    EXPECT_EQ(rows.at("Undo").keyCode, rows.at("Redo").keyCode);
    EXPECT_NE(command("Undo"), command("Redo"));
}

TEST_F(CommandManagerTest, ARebuildKeepsTheRowsAndTheSameBindings) {
    CommandManager* table = CommandManager::instance();
    // Plain auto makes a copy here. A reference would follow the rebuild and the comparison below
    // would hold the rows against themselves.
    const auto before = table->getRows();
    table->buildAcceleratorTable();
    EXPECT_EQ(CommandManager::instance(), table);
    EXPECT_EQ(table->getRows(), before);
    // Filling a table that is already full must leave it equal, with neither doubled nor changed
    // rows.
    table->fillDefaults();
    EXPECT_EQ(table->getRows(), before);
}

TEST_F(CommandManagerTest, TheExitHandlersStepDeletesTheTable) {
    CommandManager::instance();
    // The GUI services (installed by the test harness as by the plug-in) bring the step.
    ASSERT_NE(serviceHooks().closeCommandManager, nullptr);
    serviceHooks().closeCommandManager();
    // existingInstance() only looks, whereas instance() would build a new table and hide whether
    // the step had deleted the old one.
    EXPECT_EQ(CommandManager::existingInstance(), nullptr);
    // A later editor build makes it anew, with its rows.
    EXPECT_EQ(CommandManager::instance()->getRows().size(), 39u);
}

TEST_F(CommandManagerTest, TextFieldsKeepTheirTypingAndEditingKeysAndLeaveTheOtherCommands) {
    struct Case {
        int keyCode;
        int modifiers;
        bool kept;
    };
    // Modifiers are the toolkit's wxMOD values here, not the table's bits. The same key can fall
    // on either side: Up alone stays with the field although the table binds it to Scene Up, while
    // Ctrl with Up goes to the editor; Space behaves likewise. Ctrl alone does not decide either,
    // as Ctrl with Left is still the field's word move.
    const Case cases[] = {
        // Typing and editing without Ctrl: characters, Backspace, Delete, arrows, Tab, Escape.
        {'A', wxMOD_NONE, true},        {'A', wxMOD_SHIFT, true},        {WXK_BACK, wxMOD_NONE, true},
        {WXK_DELETE, wxMOD_NONE, true}, {WXK_LEFT, wxMOD_SHIFT, true},   {WXK_UP, wxMOD_NONE, true},
        {WXK_TAB, wxMOD_NONE, true},    {WXK_ESCAPE, wxMOD_NONE, true},  {WXK_HOME, wxMOD_NONE, true},
        {WXK_SPACE, wxMOD_NONE, true},  {WXK_PAGEUP, wxMOD_NONE, true},
        // The field's own Ctrl keys: select all, the clipboard, word moves and deletes.
        {'A', wxMOD_CONTROL, true},     {'C', wxMOD_CONTROL, true},      {'V', wxMOD_CONTROL, true},
        {'X', wxMOD_CONTROL, true},     {WXK_LEFT, wxMOD_CONTROL, true}, {WXK_BACK, wxMOD_CONTROL, true},
        // The editor's other commands, undo and redo among them.
        {'Z', wxMOD_CONTROL, false},    {'Z', wxMOD_CONTROL | wxMOD_SHIFT, false},
        {WXK_F2, wxMOD_NONE, false},    {'S', wxMOD_CONTROL, false},     {'B', wxMOD_CONTROL, false},
        {'1', wxMOD_CONTROL, false},    {WXK_UP, wxMOD_CONTROL, false},  {WXK_SPACE, wxMOD_CONTROL, false},
        {'A', wxMOD_ALT, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandManager::textFieldKeepsKey(c.keyCode, c.modifiers), c.kept) << c.keyCode << " " << c.modifiers;
}

}  // namespace
}  // namespace quorel::test
