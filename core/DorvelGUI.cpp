/*
 * Holds the two tables through which the core reaches a window toolkit, and checks saved window
 * positions against the connected displays. Each hook is tested for null before it is called, so
 * with no display positions fall back to the default, and status text and focus are skipped. An
 * edit made in a panel goes to the panel's owner first and to the module after that.
 */
#include "core/DorvelGUI.h"

#include "core/Dorvel.h"
#include "core/Parameter.h"

namespace quorel {

namespace {
ModuleWindowFactory g_windowFactory;
}

void setModuleWindowFactory(const ModuleWindowFactory& factory) { g_windowFactory = factory; }

const ModuleWindowFactory& moduleWindowFactory() { return g_windowFactory; }

WindowHooks& windowHooks() {
    // Built on the first call, so code that runs during static initialisation can already fill it
    // in.
    static WindowHooks hooks;
    return hooks;
}

bool displayContains(int x, int y) {
    if (windowHooks().displays == nullptr) return false;
    for (const DisplayBounds& display : windowHooks().displays())
        if (display.contains(x, y)) return true;
    return false;
}

void DorvelGUI::computeVisiblePosition(const WindowPlacement& stored, int& x, int& y, bool& useDefault) const {
    x = static_cast<int>(stored.x);
    y = static_cast<int>(stored.y);
    // A stored x of -1, or exactly 0,0, counts as no stored position and leads to the default.
    if (stored.x == -1.0f || (stored.x == 0.0f && stored.y == 0.0f)) x = y = -1;
    if (x == -1 && y == -1) {
        useDefault = true;
        return;
    }
    // Raised before the display test: a stored y of 10 is looked up, and returned, as 25.
    if (y <= 24) y = 25;
    // With x -300 and width 400 this test may fail while the next one probes x 80.
    if (displayContains(x, y)) return;
    // The top-right corner, 20 points in, may still be on a display.
    if (displayContains(static_cast<int>(stored.width - 20.0f + static_cast<float>(x)), y)) return;
    x = y = -1;
    useDefault = true;
}

const WindowPlacement* DorvelGUI::saveGeometry() {
    const int x = getX(), y = getY(), width = getWidth(), height = getHeight();
    remembered = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height)};
    return &remembered;
}

bool DorvelGUI::restoreGeometry(const WindowPlacement& rect) {
    if (!displayContains(static_cast<int>(rect.x), static_cast<int>(rect.y))) return false;
    // Written as a negation so that a NaN y is refused too.
    if (!(rect.y >= 20.0f)) return false;
    if (!(rect.width > 0.0f || rect.height > 0.0f)) return false;
    remembered = rect;
    return true;
}

void ContainedGUI::notifyParameterEdited(Dorvel* module, Parameter* parameter) {
    if (parameter != nullptr && parameter->isListed() && owner != nullptr) owner->parameterEdited(parameter);
    if (module != nullptr) module->fireParameterUpdate(parameter, true);
}

void ContainedGUI::notifyParameterEditedWithStatus(Dorvel* module, Parameter* parameter, wxFrame* frame,
                                                   double position) {
    if (parameter != nullptr) {
        double value = 0.0;
        // A position that cannot be converted leaves the value alone, yet the status text and the
        // notification still follow.
        if (parameter->fromNormalized(value, position)) parameter->setValue(value);
        if (frame != nullptr && module != nullptr && windowHooks().setStatusText != nullptr) {
            std::string text;
            module->formatValue(parameter, text);
            windowHooks().setStatusText(frame, parameter->getName() + ": " + text);
        }
    }
    notifyParameterEdited(module, parameter);
}

void ContainedGUI::setFocus() {
    if (focusControl != nullptr && windowHooks().focus != nullptr) windowHooks().focus(focusControl);
}

}  // namespace quorel
