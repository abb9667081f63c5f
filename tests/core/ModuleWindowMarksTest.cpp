// A module's window marked from another thread (the OSC receive thread, the audio thread) while
// the instance's thread closes it: the window is deleted only once the mark under way in it is
// out, never with a mark inside.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <thread>

#include "core/DorvelGUI.h"
#include "core/Parameter.h"
#include "tests/core/DorvelTestModules.h"

namespace quorel::test {
namespace {

// A window whose mark of the held parameter waits, inside the window, until the test lets it go
// (other marks, the close's own among them, pass). Its memory outlives it, so that a deletion
// with a mark inside is seen rather than crashed on.
class HeldMarkWindow : public GUIContainer {
public:
    static void* operator new(std::size_t bytes) {
        static_assert(sizeof(HeldMarkWindow) <= sizeof(storage));
        (void)bytes;
        return storage;
    }
    static void operator delete(void*) {}

    ~HeldMarkWindow() override {
        if (markInside.load()) deletedWithMarkInside.store(true);
        deleted.store(true);
    }
    bool isShown() const override { return false; }
    WindowPlacement getWindowRect() const override { return {}; }
    void onGuiIdle(double) override {}
    void show(bool) override {}
    void onDorvelRenamed(const std::string&) override {}
    void markParameterChanged(int32_t id) override {
        if (id != Dorvel::idMode) return;
        markInside.store(true);
        while (!letGo.load()) std::this_thread::yield();
        markInside.store(false);
    }
    void refreshPresetList() override {}
    bool handleWindowCommand(const std::string&, const std::string&) override { return false; }

    static inline std::atomic<bool> markInside{false}, letGo{false}, deleted{false}, deletedWithMarkInside{false};

private:
    alignas(std::max_align_t) static inline unsigned char storage[256];
};

TEST(ModuleWindowMarks, AWindowClosesOnlyOnceTheMarkInsideItIsOut) {
    ModuleWindowFactory previous = moduleWindowFactory();
    ModuleWindowFactory factory = previous;
    factory.createWindow = [](Dorvel&, const WindowPlacement&, wxWindow*) -> GUIContainer* {
        return new HeldMarkWindow;
    };
    setModuleWindowFactory(factory);
    FakeContext context;
    TestModule module;
    module.setContext(&context);
    module.openUI(nullptr);
    ASSERT_NE(module.getWindowGUI(), nullptr);

    std::thread marker([&] { module.setParameterValue(module.getParameter(Dorvel::idMode), int32_t{1}); });
    while (!HeldMarkWindow::markInside.load()) std::this_thread::yield();
    std::thread closer([&] { module.closeUI(); });
    // The close may not delete the window under the mark; given time, a close that does shows it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!HeldMarkWindow::deleted.load() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    HeldMarkWindow::letGo.store(true);
    marker.join();
    closer.join();
    EXPECT_TRUE(HeldMarkWindow::deleted.load());
    EXPECT_FALSE(HeldMarkWindow::deletedWithMarkInside.load()) << "the window was deleted with a mark inside it";
    EXPECT_EQ(module.getWindowGUI(), nullptr);
    // A mark after the close reaches no window.
    HeldMarkWindow::markInside.store(false);
    module.setParameterValue(module.getParameter(Dorvel::idMode), int32_t{2});
    EXPECT_FALSE(HeldMarkWindow::markInside.load());
    setModuleWindowFactory(previous);
}

}  // namespace
}  // namespace quorel::test
