// The entry of one build's GUI object. The object is linked against that build alone: all it
// uses of the headless code is the build's own copy.

#include "base/ServiceHooks.h"
#include "gui/widgets/GuiServices.h"
#include "plugin/GuiObject.h"

extern "C" __attribute__((visibility("default"))) bool dorvelInstallGui(const void* buildServiceHooks) {
    // Refused where the references went to another copy of the build than the one loading us.
    if (buildServiceHooks != &quorel::serviceHooks()) return false;
    quorel::installGuiServices();
    return true;
}

// The loader calls it through this type.
[[maybe_unused]] constexpr quorel::GuiObjectEntry entryAsLoaded = &dorvelInstallGui;
