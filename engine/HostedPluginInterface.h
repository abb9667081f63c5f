#pragma once
// What the engine instance needs of a module that hosts a VST2 plug-in.

namespace quorel {

class HostedPluginInterface {
public:
    virtual ~HostedPluginInterface() = default;
    // After the plug-in reported an IO change: rebuilds the pin buffers and re-links the existing
    // cables to the new pins by name.
    virtual void applyIOChange() = 0;
};

}  // namespace quorel
