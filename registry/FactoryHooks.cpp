#include "registry/FactoryHooks.h"

namespace quorel {

FactoryHooks& factoryHooks() {
    static FactoryHooks hooks;
    return hooks;
}

}  // namespace quorel
