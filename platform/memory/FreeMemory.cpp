/*
 * Has the C library's allocator return unused heap pages to the system.
 */
#include "platform/memory/FreeMemory.h"

#include <malloc.h>

namespace quorel::memory {

bool returnFreeMemory() { return ::malloc_trim(0) != 0; }

}  // namespace quorel::memory
