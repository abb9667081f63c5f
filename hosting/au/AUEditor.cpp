#include "hosting/au/AUEditor.h"

namespace quorel {

namespace {
AUEditorFactory& installed() {
    static AUEditorFactory factory;
    return factory;
}
}  // namespace

void setAUEditorFactory(const AUEditorFactory& factory) { installed() = factory; }
const AUEditorFactory& auEditorFactory() { return installed(); }

}  // namespace quorel
