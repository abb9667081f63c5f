// Copy and paste through the toolkit's own clipboard in the real editor, as a user makes them: a
// click selects a comment whose text is beyond ASCII, Ctrl+C copies it, and the background menu's
// Paste brings a second comment with the same text.

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

#include "core/Parameter.h"
#include "gui/canvas/Body.h"
#include "gui/main/ClipboardCommands.h"
#include "modules/control/DorvelComment.h"
#include "registry/Factory.h"
#include "tests/gui/harness/RightPressPick.h"
#include "tests/gui/main/MainWindowFixture.h"

namespace quorel::test {
namespace {

// Waits for the pop-up menu, notes whether its item of that label can be chosen, then clicks it
// through the X server, or cancels the menu when the item is greyed. Gives up after three seconds.
class PickWhenShown : public wxTimer {
public:
    explicit PickWhenShown(std::string itemLabel) : label(std::move(itemLabel)) {}
    void Notify() override {
        GtkWidget* menu = shownMenu();
        // A greyed item is not clicked: the menu is cancelled, as is one the click did not close.
        if (++ticks > 150 || (picked && (menu == nullptr || !enabled))) {
            if (menu != nullptr) gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
            Stop();
            return;
        }
        if (menu == nullptr || picked) return;
        wxRect where;
        GtkWidget* item = nullptr;
        labels = menuLabels(menu, label, where, &item);
        if (item == nullptr || where.IsEmpty()) return;
        enabled = gtk_widget_get_sensitive(item);
        picked = true;
        if (!enabled) return;
        wxUIActionSimulator pointer;
        pointer.MouseMove(where.GetPosition() + wxPoint(where.width / 2, where.height / 2));
        pointer.MouseClick();
    }
    std::vector<std::string> labels;  // the shown menu's items
    bool picked = false, enabled = false;

private:
    std::string label;
    int ticks = 0;
};

using ClipboardTextTest = MainWindowFixture;

std::string commentOf(Dorvel& module) {
    Parameter* comment = module.getParameter(DorvelComment::idComment);
    return comment != nullptr ? comment->getStringValue() : std::string();
}

TEST_F(ClipboardTextTest, ACommentWithALatin1CharacterIsCopiedWithCtrlCAndPastedFromTheBackgroundMenu) {
    const std::string cafe = "caf\xC3\xA9";
    std::string probe;
    if (!clipboardAccess().setText("probe") || !clipboardAccess().getText(probe) || probe != "probe")
        GTEST_SKIP() << "the display offers no clipboard";
    clipboardAccess().clear();

    Dorvel* comment = Factory::instance()->newInstance(instance.get(), "com.quorel.Comment", "");
    ASSERT_NE(comment, nullptr);
    comment->init(instance.get(), instance->getDSPInfo());
    comment->setPlacement(WindowPlacement{-150, 100, 0, 0}, 0);
    comment->getParameter(DorvelComment::idComment)->setValue(cafe);
    root().addDorvel(comment);
    build();
    Patchbay& canvas = *window->getCanvas();
    canvas.setGroup(&root());
    pump(100);
    Scene& scene = *canvas.getScene();
    std::vector<Body*> boxes;
    Scene::findBodiesOf(scene.getChildren(), comment, boxes);
    ASSERT_EQ(boxes.size(), 1u);
    const Body& box = *boxes.front();

    // A click on the box selects it and gives the canvas the keys.
    pointerClick(&canvas, canvasWindowPoint(canvas, scene, box.getPosition().x + box.getWidth() / 2,
                                            box.getPosition().y + box.getHeight() / 2),
                 120);
    ASSERT_TRUE(box.isSelected()) << "the click selected no box";
    if (wxWindow::FindFocus() != &canvas) GTEST_SKIP() << "the X server gave the editor no focus";
    wxUIActionSimulator keys;
    keys.Char('c', wxMOD_CONTROL);
    pump(100);
    std::string copied;
    ASSERT_TRUE(clipboardAccess().getText(copied)) << "Ctrl+C put nothing on the clipboard";
    EXPECT_NE(copied.find(cafe), std::string::npos) << copied.substr(0, 200);

    // A right click on the canvas's background opens its menu: Paste can be chosen and is.
    const wxPoint background(canvas.GetSize().x * 3 / 4, canvas.GetSize().y * 3 / 4);
    wxUIActionSimulator pointer;
    pointer.MouseMove(canvas.ClientToScreen(background));
    pump(60);
    PickWhenShown pick("_Paste");
    pick.Start(20);
    pointer.MouseClick(wxMOUSE_BTN_RIGHT);
    for (int i = 0; i < 200 && pick.IsRunning(); ++i) pump(20);
    pick.Stop();
    pump(100);
    ASSERT_TRUE(pick.picked) << "no background menu with Paste; its items: " << ::testing::PrintToString(pick.labels);
    EXPECT_TRUE(pick.enabled) << "Paste is greyed";

    ASSERT_EQ(root().getMembers().size(), 2u) << "the paste made no module";
    for (const auto& [uid, module] : root().getMembers()) {
        EXPECT_EQ(module->getTypeId(), "com.quorel.Comment");
        EXPECT_EQ(commentOf(*module), cafe) << uid;
    }
    saveScreenshot(canvasFrame(canvas, scene), "clipboard-comment-pasted", 1);
    clipboardAccess().clear();
}

}  // namespace
}  // namespace quorel::test
