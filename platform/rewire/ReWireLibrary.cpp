#include "platform/rewire/ReWireLibrary.h"

namespace quorel {

int32_t openReWireMixer(const ReWireOpenInfo&) { return reWireResultNoLibrary; }

void releaseReWireLibrary() {}

}  // namespace quorel
