/*
 * Builds the single hook set on the first call, so load-time installers find it ready.
 */
#include "base/ServiceHooks.h"

namespace quorel {

ServiceHooks& serviceHooks() {
    static ServiceHooks hooks;
    return hooks;
}

}  // namespace quorel
