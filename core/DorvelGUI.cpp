#include "core/DorvelGUI.h"

namespace quorel {

namespace {
ModuleWindowFactory g_windowFactory;
}

void setModuleWindowFactory(const ModuleWindowFactory& factory) { g_windowFactory = factory; }

const ModuleWindowFactory& moduleWindowFactory() { return g_windowFactory; }

}  // namespace quorel
