#pragma once
// The panel of a module by its class: the modules with a panel of their own get it, every other
// module the generic panel. The only place that knows which panel belongs to which module class,
// so the modules themselves stay free of the toolkit. GUI thread.

namespace quorel {

class ContainedGUI;
class Dorvel;
class ModuleWindow;

ContainedGUI* createModulePanel(Dorvel& module, ModuleWindow& window);

}  // namespace quorel
