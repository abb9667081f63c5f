/*
 * Keeps the Audio Unit editor factory in one slot that setter and getter share.
 */
#include "hosting/au/AUEditor.h"

namespace quorel {

void setAUEditorFactory(const AUEditorFactory& factory) { installedWindowMakers<AUEditorFactory>() = factory; }
const AUEditorFactory& auEditorFactory() { return installedWindowMakers<AUEditorFactory>(); }

}  // namespace quorel
