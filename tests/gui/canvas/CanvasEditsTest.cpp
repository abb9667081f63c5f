// Replace and delete on a shown canvas: after the step, its undo and its redo the scene holds
// what a fresh fill of the group would (boxes, pins, cables on the right pins) and is drawn as
// the group shown again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/ParameterPool.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/Connector.h"
#include "gui/main/ClipboardCommands.h"
#include "gui/main/GroupCommands.h"
#include "gui/main/ReplaceCommands.h"
#include "registry/DorvelFactory.h"
#include "registry/Factory.h"
#include "tests/gui/canvas/EditorWindowSupport.h"
#include "tests/support/WideModules.h"

namespace quorel::test {
namespace {

constexpr const char* wideType = "com.test.Wide3";
constexpr const char* widerType = "com.test.Wide4";

// A node as the user sees it, whatever the uids: a box by its module's name and place, its
// pins by direction, kind and index; a cable by the places of the boxes at its ends and its
// ports, and whether both of its pins hold it.
std::string describe(GLObject* node) {
    char text[160];
    if (auto* box = dynamic_cast<Body*>(node)) {
        std::string out;
        std::snprintf(text, sizeof text, "box %s at %.0f,%.0f:", box->getModule()->getName().c_str(),
                      box->getPosition().x, box->getPosition().y);
        out = text;
        for (GLObject* child : box->getChildren()) {
            auto* pin = dynamic_cast<Connector*>(child);
            if (pin == nullptr) continue;
            std::snprintf(text, sizeof text, " %s%d/%d@%.0f,%.0f", pin->isOutputPin() ? "out" : "in", pin->getIndex(),
                          pin->getKind(), pin->getPosition().x, pin->getPosition().y);
            out += text;
            if (pin->getModule() != box->getModule()) out += "(other module)";
        }
        return out;
    }
    if (auto* cable = dynamic_cast<Cable*>(node)) {
        const Connector* from = cable->getSource();
        const Connector* to = cable->getDestination();
        if (from == nullptr || to == nullptr) return "cable without pins";
        const bool held = from->getCables().count(cable->getId()) == 1 && to->getCables().count(cable->getId()) == 1;
        const bool onLink = from->getModule()->getUID() == cable->sourceModuleUID() &&
                            to->getModule()->getUID() == cable->destinationModuleUID() &&
                            from->getIndex() == static_cast<int32_t>(cable->link().producerChannel) &&
                            to->getIndex() == static_cast<int32_t>(cable->link().listenerChannel);
        std::snprintf(text, sizeof text, "cable %.0f,%.0f:%d -> %.0f,%.0f:%d%s%s%s", from->getPosition().x,
                      from->getPosition().y, from->getIndex(), to->getPosition().x, to->getPosition().y,
                      to->getIndex(), held ? "" : " (not held by its pins)", onLink ? "" : " (off its link)",
                      cable->isSelected() || cable->isHover() ? " (lit)" : "");
        return text;
    }
    return "node";
}

std::vector<std::string> sortedDescriptions(Scene& scene) {
    std::vector<std::string> out;
    for (GLObject* node : scene.getChildren()) out.push_back(describe(node));
    std::sort(out.begin(), out.end());
    return out;
}

class CanvasEditsTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::vector<ModuleInfo> infos;
        factory.getModuleInfos(infos);
        for (const ModuleInfo& info : infos) Factory::instance()->registerType(&factory, info);
        // Two sources into the middle module, two sinks from it, and a cable past it.
        const float places[5][2] = {{-250, 120}, {-250, -60}, {0, 30}, {250, 120}, {250, -60}};
        for (const auto& place : places) {
            Dorvel* module = factory.newInstance(instance.get(), wideType);
            EXPECT_TRUE(module->init(instance.get(), instance->getDSPInfo()));
            module->setPlacement(WindowPlacement{place[0], place[1], 0, 0}, 0);
            root().addDorvel(module);
            modules.push_back(module);
        }
        EXPECT_TRUE(link(root(), *modules[0], 0, *modules[2], 0));
        EXPECT_TRUE(link(root(), *modules[1], 1, *modules[2], 2));
        EXPECT_TRUE(link(root(), *modules[2], 0, *modules[3], 1));
        EXPECT_TRUE(link(root(), *modules[2], 2, *modules[4], 0));
        EXPECT_TRUE(link(root(), *modules[0], 1, *modules[3], 0));
        canvas->setGroup(&root());
        pump(20);
        scene().unselectAll();
    }
    void TearDown() override {
        EditorFixture::TearDown();
        for (const char* type : {wideType, widerType}) Factory::instance()->unregisterType(type);
    }
    // What a fresh fill of the group shows, described as describe() does.
    std::vector<std::string> freshFill() {
        Scene fresh(instance.get(), &root());
        fresh.backingScale = scene().backingScale;
        fillScene(fresh, root());
        return sortedDescriptions(fresh);
    }
    // The scene agrees with a fresh fill and with its own lookups, and the frame is drawn as the
    // canvas draws the group shown again (cables in the order of the group's links).
    void expectShownAsAFreshFill(const std::string& step) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(scene().lookupIndexAgrees());
        EXPECT_EQ(sortedDescriptions(scene()), freshFill());
        const wxImage now = frameImage();
        std::printf("screenshot: %s\n", saveScreenshot(now, "canvas-edits-" + step, 1).c_str());
        canvas->setGroup(&root());
        const wxImage fresh = frameImage();
        ASSERT_EQ(now.GetSize(), fresh.GetSize());
        int changed = 0, left = now.GetWidth(), top = now.GetHeight(), right = -1, bottom = -1;
        for (int y = 0; y < now.GetHeight(); ++y)
            for (int x = 0; x < now.GetWidth(); ++x) {
                if (now.GetRed(x, y) == fresh.GetRed(x, y) && now.GetGreen(x, y) == fresh.GetGreen(x, y) &&
                    now.GetBlue(x, y) == fresh.GetBlue(x, y))
                    continue;
                ++changed;
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
        EXPECT_EQ(changed, 0) << "pixels differ within x " << left << ".." << right << ", y " << top << ".." << bottom;
    }
    // The module's four cables are shown, and the scene is a fresh fill with lookups that agree.
    void expectFourCablesAt(const std::string& uid) {
        EXPECT_EQ(cablesAt(uid), 4u);
        EXPECT_TRUE(scene().lookupIndexAgrees());
        EXPECT_EQ(sortedDescriptions(scene()), freshFill());
    }
    size_t cablesAt(const std::string& uid) {
        size_t count = 0;
        for (GLObject* node : scene().getChildren())
            if (auto* cable = dynamic_cast<Cable*>(node))
                count += cable->sourceModuleUID() == uid || cable->destinationModuleUID() == uid;
        return count;
    }

    WideFactory factory{{{wideType, "Wide", "Test\tWide", 3}, {widerType, "Wider", "Test\tWider", 4}}};
    std::vector<Dorvel*> modules;
};

// A fresh module of the same type, and one of a type with other ports.
class CanvasReplaceTest : public CanvasEditsTest, public testing::WithParamInterface<const char*> {};

TEST_P(CanvasReplaceTest, AReplacedModuleKeepsItsBoxPlaceAndCablesThroughUndoAndRedo) {
    const std::string type = GetParam();
    std::printf("screenshot: %s\n", saveScreenshot(frameImage(), "canvas-edits-before", 1).c_str());
    EXPECT_EQ(sortedDescriptions(scene()), freshFill());
    // The middle module's cables selected: the fresh module's come unlit, as new ones would.
    for (GLObject* node : scene().getChildren())
        if (auto* cable = dynamic_cast<Cable*>(node); cable != nullptr && cable->sourceModuleUID() == modules[2]->getUID())
            cable->setSelected(true);
    const std::string old = modules[2]->getUID();
    auto* command = new ReplaceDorvelCommand(&root(), modules[2], type, instance.get());
    ASSERT_TRUE(instance->undoProcessor->submit(command));
    ASSERT_NE(command->getNewUID(), old);
    EXPECT_EQ(cablesAt(command->getNewUID()), 4u);
    // Steps on the same scene, then each step's frame against the group shown again.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(instance->undoProcessor->undo());
        expectFourCablesAt(command->getOldUID());
        ASSERT_TRUE(instance->undoProcessor->redo());
        expectFourCablesAt(command->getNewUID());
    }
    expectShownAsAFreshFill("replaced-by-" + type);
    ASSERT_TRUE(instance->undoProcessor->undo());
    expectShownAsAFreshFill("undone-" + type);
    ASSERT_TRUE(instance->undoProcessor->redo());
    expectShownAsAFreshFill("redone-" + type);
}

INSTANTIATE_TEST_SUITE_P(Types, CanvasReplaceTest, testing::Values(wideType, widerType));

TEST_F(CanvasEditsTest, AReplaceWithPasteOfAModuleOfTheSameTypeLeavesTheSceneAsAFreshFill) {
    Dorvel* saved = factory.newInstance(instance.get(), wideType);
    ASSERT_TRUE(saved->init(instance.get(), instance->getDSPInfo()));
    saved->setName("Pasted");
    root().addDorvel(saved);
    const std::string text = modulesDocument({saved}, {});
    delete root().removeDorvel(saved->getUID(), true, true);
    ASSERT_FALSE(text.empty());

    auto* command = ReplaceDorvelCommand::fromSelection(&root(), modules[2], instance.get(), text);
    ASSERT_TRUE(instance->undoProcessor->submit(command));
    expectFourCablesAt(command->getNewUID());
    ASSERT_TRUE(instance->undoProcessor->undo());
    expectFourCablesAt(command->getOldUID());
}

TEST_F(CanvasEditsTest, DeletedBoxesLeaveTheOthersAsAFreshFillWouldAndUndoDrawsThemAgain) {
    std::vector<GLObject*> selection;
    for (Dorvel* module : {modules[2], modules[3]}) selection.push_back(boxOf(module));
    ASSERT_TRUE(instance->undoProcessor->submit(new CutSelectionCommand(&root(), selection, instance.get(),
                                                                        CutSelectionCommand::modeDelete,
                                                                        "Delete Selection")));
    EXPECT_TRUE(scene().lookupIndexAgrees());
    EXPECT_EQ(sortedDescriptions(scene()), freshFill());
    EXPECT_EQ(root().getLinkList().size(), 0u);
    std::printf("screenshot: %s\n", saveScreenshot(frameImage(), "canvas-edits-deleted", 1).c_str());
    ASSERT_TRUE(instance->undoProcessor->undo());
    expectShownAsAFreshFill("delete-undone");
    ASSERT_TRUE(instance->undoProcessor->redo());
    EXPECT_TRUE(scene().lookupIndexAgrees());
    EXPECT_EQ(sortedDescriptions(scene()), freshFill());
}

// A deleted module's closed window is not closed again, unless its "Open UI" is linked: the
// link still carries the "off" to its target, as it did when every window was closed.
TEST_F(CanvasEditsTest, DeletingAModuleWithAClosedWindowStillCarriesOpenUIOffAlongItsLinks) {
    Parameter* openUI = modules[2]->getParameter(Dorvel::idOpenUI);
    Parameter* fades = modules[0]->getParameter(Dorvel::idUseFades);
    ASSERT_NE(openUI, nullptr);
    ASSERT_NE(fades, nullptr);
    ASSERT_TRUE(ParameterPool::instance()->linkParameters(openUI, fades, nullptr, true));
    bool on = false;
    ASSERT_TRUE(fades->getValue(on));
    ASSERT_TRUE(on);
    ASSERT_TRUE(instance->undoProcessor->submit(new CutSelectionCommand(&root(), {boxOf(modules[2])}, instance.get(),
                                                                        CutSelectionCommand::modeDelete,
                                                                        "Delete Selection")));
    ASSERT_TRUE(fades->getValue(on));
    EXPECT_FALSE(on);
    EXPECT_EQ(sortedDescriptions(scene()), freshFill());
}

// A cable made after the selection was taken goes with its module too.
TEST_F(CanvasEditsTest, ADeleteTakesOutACableMadeAfterTheSelectionWasTaken) {
    const std::string uid = modules[3]->getUID();
    auto* command = new CutSelectionCommand(&root(), {boxOf(modules[3])}, instance.get(),
                                            CutSelectionCommand::modeDelete, "Delete Selection");
    ASSERT_TRUE(link(root(), *modules[1], 0, *modules[3], 2));
    canvas->setGroup(&root());
    ASSERT_EQ(cablesAt(uid), 3u);
    ASSERT_TRUE(instance->undoProcessor->submit(command));
    for (const LinkInfo& left : root().getLinkList()) {
        EXPECT_NE(left.producerId, uid);
        EXPECT_NE(left.listenerId, uid);
    }
    EXPECT_EQ(root().getLinkList().size(), 3u);
    EXPECT_TRUE(scene().lookupIndexAgrees());
    EXPECT_EQ(sortedDescriptions(scene()), freshFill());
}

}  // namespace
}  // namespace quorel::test
